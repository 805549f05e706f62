#pragma once
// The one way a test names a file outside the build folder: below a folder of
// its own, which mkdtemp names, so nothing else on the machine can meet it by
// name (the suite's other processes run beside it, and so may a second
// checkout's suite). Every other way to the shared temporary folder is refused
// by the suite's own check (tests/support/temp_paths.sh).

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testfolder
{

// A new empty folder below parent (the temporary folder unless one is given),
// its name the prefix and a suffix mkdtemp makes unique. Throws when none can
// be made: a test's body or fixture then fails, naming the cause.
inline std::filesystem::path Make(
    const std::string& sPrefix,
    const std::filesystem::path& parent = std::filesystem::temp_directory_path())
{
    std::string sTemplate = (parent / (sPrefix + "-XXXXXX")).string();
    if (mkdtemp(sTemplate.data()) == nullptr)
        throw std::runtime_error("mkdtemp " + sTemplate + ": " + std::strerror(errno));
    return sTemplate;
}

} // namespace testfolder

// A folder of the test's own, removed with everything in it when the test is
// done with it.
class TestFolder
{
  public:
    explicit TestFolder(const std::string& sPrefix = "skerry-test")
        : path(testfolder::Make(sPrefix))
    {
    }
    ~TestFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& Path() const { return path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path / name; }

  private:
    std::filesystem::path path;
};
