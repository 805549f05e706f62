// Every seed of the fuzz corpus and every input that once made a loader fail,
// replayed through the same harness the fuzzer runs. Under the sanitizer build
// an out-of-bounds read here is a report, not a silent pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/seams/TestSeams.h"
#include "tests/fuzz/FuzzHarness.h"

namespace fs = std::filesystem;

namespace
{

struct Input
{
    std::string sTarget; // "bitmap" or "texture"
    fs::path path;
};

std::vector<Input> Inputs()
{
    std::vector<Input> inputs;
    for (const char* szKind : {"corpus", "regressions"})
        for (const char* szTarget : {"bitmap", "texture"})
        {
            const fs::path dir = fs::path(SKERRY_FUZZ_INPUTS) / szKind / szTarget;
            if (!fs::is_directory(dir))
                continue;
            for (const fs::directory_entry& entry : fs::directory_iterator(dir))
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                    inputs.push_back({szTarget, entry.path()});
        }
    std::sort(inputs.begin(), inputs.end(),
              [](const Input& a, const Input& b) { return a.path < b.path; });
    return inputs;
}

std::string NameOf(const ::testing::TestParamInfo<Input>& info)
{
    const fs::path& p = info.param.path;
    std::string s = p.parent_path().parent_path().filename().string() + "_" + info.param.sTarget +
                    "_" + p.filename().string();
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return s;
}

void PrintTo(const Input& input, std::ostream* pOut)
{
    *pOut << input.path.lexically_relative(SKERRY_FUZZ_INPUTS).string();
}

class KeptInput : public ::testing::TestWithParam<Input>
{
};

} // namespace

TEST_P(KeptInput, LoadsOrIsRefusedWithNothingLeftAlive)
{
    std::ifstream in(GetParam().path, std::ios::binary);
    ASSERT_TRUE(in) << GetParam().path;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    // The harness aborts on any fault it can see itself (a leaked device
    // object, a query that disagrees with its reference); reaching the end is
    // the pass.
    if (GetParam().sTarget == "bitmap")
        fuzzing::BitmapThenTerrain(bytes.data(), bytes.size());
    else
        fuzzing::TextureFromBytes(bytes.data(), bytes.size());
    SUCCEED();
}

INSTANTIATE_TEST_SUITE_P(Files, KeptInput, ::testing::ValuesIn(Inputs()), NameOf);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KeptInput);
