// The .deb as a user installs it: its name, its files, its control fields,
// the desktop's validators, and its binary run from the unpacked tree.

// The launcher first: it brings gtest before Xlib's None and Bool macros.
#include "Launcher.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace
{

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// A scratch folder of the test's own, made empty.
std::string Scratch(const char* szName)
{
    const fs::path dir = fs::path(SKERRY_E2E_WORK) / szName;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

ProgramRun Shell(const std::vector<std::string>& args)
{
    static const std::string sDir = Scratch("commands");
    return RunProgram(args, sDir, 60.0);
}

std::string DebPath()
{
    const ProgramRun arch = Shell({"dpkg", "--print-architecture"});
    return std::string(SKERRY_DEB_DIR) + "/skerry_" + SKERRY_PACKAGE_VERSION + "_" +
           Trimmed(arch.sOut) + ".deb";
}

// The package unpacked once into a root of its own, as dpkg would install it.
const std::string& UnpackedRoot()
{
    static const std::string sRoot = [] {
        const std::string s = Scratch("root");
        const ProgramRun run = Shell({"dpkg-deb", "-x", DebPath(), s});
        EXPECT_EQ(run.iStatus, 0) << run.sErr;
        return s;
    }();
    return sRoot;
}

// The value of Key= in a desktop entry, or an empty string.
std::string DesktopKey(const std::string& sFile, const std::string& sKey)
{
    std::ifstream in(sFile);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(sKey + "=", 0) == 0)
            return line.substr(sKey.size() + 1);
    return "";
}

class Package : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(DebPath()))
            << DebPath() << " is missing: the Package.Build test makes it (cpack -G DEB)";
    }
};

} // namespace

TEST_F(Package, HoldsTheFilesOfAnInstalledProgram)
{
    const ProgramRun list = Shell({"dpkg-deb", "--contents", DebPath()});
    ASSERT_EQ(list.iStatus, 0) << list.sErr;
    std::vector<std::string> paths;
    std::istringstream in(list.sOut);
    for (std::string line; std::getline(in, line);)
        paths.push_back(line.substr(line.find("./") + 1));
    auto Has = [&](const std::string& s) {
        return std::find(paths.begin(), paths.end(), s) != paths.end();
    };
    const char* aszWanted[] = {
        "/usr/bin/skerry",
        "/usr/share/skerry/media/land/earthheightmap.bmp",
        "/usr/share/skerry/media/land/earthcolormap.bmp",
        "/usr/share/skerry/media/ocean/ocean.jpg",
        "/usr/share/skerry/media/skybox/front.jpg",
        "/usr/share/skerry/media/skybox/bottom.jpg",
        "/usr/share/applications/skerry.desktop",
        "/usr/share/metainfo/invalid.skerry.skerry.metainfo.xml",
        "/usr/share/man/man6/skerry.6.gz",
        "/usr/share/doc/skerry/copyright",
        "/usr/share/doc/skerry/changelog.gz",
    };
    for (const char* szPath : aszWanted)
        EXPECT_TRUE(Has(szPath)) << szPath << " is not in the package";
    for (int iSize : {16, 22, 24, 32, 48, 64, 128, 256})
    {
        const std::string sSize = std::to_string(iSize);
        EXPECT_TRUE(Has("/usr/share/icons/hicolor/" + sSize + "x" + sSize + "/apps/skerry.png"))
            << sSize << " px icon";
    }
    for (const std::string& s : paths)
        EXPECT_EQ(s.rfind("/usr/", 0), 0u) << s << " lies outside /usr";

    const ProgramRun depends = Shell({"dpkg-deb", "--field", DebPath(), "Depends"});
    // The font and the GL driver are opened at run time, so shlibdeps cannot
    // see them; the SDL and GL loader libraries it finds in the binary.
    for (const char* szPackage :
         {"fonts-liberation2", "libgl1-mesa-dri", "libglx-mesa0", "libsdl2-2.0-0", "libepoxy0"})
        EXPECT_NE(depends.sOut.find(szPackage), std::string::npos)
            << szPackage << " not in Depends: " << depends.sOut;
    EXPECT_EQ(Trimmed(Shell({"dpkg-deb", "--field", DebPath(), "Version"}).sOut),
              SKERRY_PACKAGE_VERSION);
}

TEST_F(Package, TheUnpackedFilesPassTheDesktopsValidators)
{
    const std::string& sRoot = UnpackedRoot();
    const std::string sBinary = sRoot + "/usr/bin/skerry";
    const ProgramRun type = Shell({"file", "-b", sBinary});
    EXPECT_NE(type.sOut.find(", stripped"), std::string::npos) << type.sOut;
    EXPECT_EQ(type.sOut.find("debug_info"), std::string::npos) << type.sOut;

    const std::string sDesktop = sRoot + "/usr/share/applications/skerry.desktop";
    const ProgramRun desktop = Shell({"desktop-file-validate", sDesktop});
    EXPECT_EQ(desktop.iStatus, 0) << desktop.sOut << desktop.sErr;
    EXPECT_EQ(desktop.sOut + desktop.sErr, "") << "warnings count too";
    EXPECT_EQ(DesktopKey(sDesktop, "Exec"), "skerry");
    EXPECT_EQ(DesktopKey(sDesktop, "Icon"), "skerry");
    EXPECT_EQ(DesktopKey(sDesktop, "StartupWMClass"), "skerry");

    const std::string sMetainfo = sRoot + "/usr/share/metainfo/invalid.skerry.skerry.metainfo.xml";
    const ProgramRun metainfo = Shell({"appstreamcli", "validate", "--no-net", sMetainfo});
    EXPECT_EQ(metainfo.iStatus, 0) << metainfo.sOut << metainfo.sErr;
    std::ifstream metainfoFile(sMetainfo);
    const std::string sXml((std::istreambuf_iterator<char>(metainfoFile)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(sXml.find("<launchable type=\"desktop-id\">skerry.desktop</launchable>"),
              std::string::npos);
    EXPECT_NE(sXml.find("<screenshot type=\"default\">"), std::string::npos);
    EXPECT_NE(sXml.find(std::string("version=\"") + SKERRY_PACKAGE_VERSION + "\""),
              std::string::npos);

    // Each icon is the size its folder says.
    for (int iSize : {16, 22, 24, 32, 48, 64, 128, 256})
    {
        const std::string sSize = std::to_string(iSize);
        const ProgramRun icon =
            Shell({"file", "-b",
                   sRoot + "/usr/share/icons/hicolor/" + sSize + "x" + sSize + "/apps/skerry.png"});
        EXPECT_EQ(icon.sOut.rfind("PNG image data, " + sSize + " x " + sSize + ",", 0), 0u)
            << icon.sOut;
    }

    // man reports what groff warns about on stderr; a clean page says nothing.
    const ProgramRun man =
        Shell({"man", "--warnings", "-l", "-Tutf8", sRoot + "/usr/share/man/man6/skerry.6.gz"});
    EXPECT_EQ(man.iStatus, 0) << man.sErr;
    EXPECT_EQ(man.sErr, "");
    EXPECT_NE(man.sOut.find("milliseconds"), std::string::npos) << man.sOut;
}

TEST_F(Package, TheUnpackedProgramFindsItsMediaShowsItsFirstFrameAndEndsWithEscape)
{
    const std::string sBinary = UnpackedRoot() + "/usr/bin/skerry";
    const ProgramRun version = Shell({sBinary, "--version"});
    EXPECT_EQ(version.sOut, std::string("skerry ") + SKERRY_PACKAGE_VERSION + "\n");

    CXDisplay x;
    ASSERT_TRUE(x.Start());
    // The unpacked tree's media, linked into the working folder.
    const std::string sRun = Scratch("run");
    fs::create_directory_symlink(UnpackedRoot() + "/usr/share/skerry/media", sRun + "/media");
    CXProgram app;
    ASSERT_TRUE(app.Start(x, {.sProgram = sBinary, .sWorkDir = sRun}));
    const Window w = x.FindWindow("Skerry");
    ASSERT_NE(w, 0u) << "no window; stderr: " << app.Stderr();
    // The whole scene is there, and so the media were found.
    EXPECT_TRUE(ShowsTheScene(x, w)) << "stderr: " << app.Stderr();
    EXPECT_EQ(x.Grab(w).nWidth, 600);

    Display* pDisplay = x.Connection();
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(pDisplay, w, &hint));
    const std::string sClass = hint.res_class != nullptr ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    EXPECT_EQ(sClass, DesktopKey(UnpackedRoot() + "/usr/share/applications/skerry.desktop",
                                 "StartupWMClass"));
    // _NET_WM_ICON: width, height, then that many ARGB pixels.
    Atom type = 0;
    int iFormat = 0;
    unsigned long nItems = 0, nAfter = 0;
    unsigned char* pData = nullptr;
    const Atom icon = XInternAtom(pDisplay, "_NET_WM_ICON", False);
    ASSERT_EQ(XGetWindowProperty(pDisplay, w, icon, 0, 2 + 64 * 64, False, XA_CARDINAL, &type,
                                 &iFormat, &nItems, &nAfter, &pData),
              Success);
    ASSERT_NE(pData, nullptr) << "the window has no icon";
    const long* pIcon = reinterpret_cast<const long*>(pData);
    ASSERT_GE(nItems, 2u);
    EXPECT_EQ(pIcon[0], 64);
    EXPECT_EQ(pIcon[1], 64);
    EXPECT_EQ(nItems, 2u + 64 * 64);
    // The ball sits in the icon's lower middle: magenta.
    const unsigned long uCentre = static_cast<unsigned long>(pIcon[2 + 46 * 64 + 32]);
    EXPECT_GT((uCentre >> 16) & 0xFF, 0xC0u) << std::hex << uCentre;
    EXPECT_LT((uCentre >> 8) & 0xFF, 0x60u) << std::hex << uCentre;
    XFree(pData);

    EXPECT_TRUE(x.HoldKeyUntil(w, "Escape", [&] { return app.Ended(); }));
    EXPECT_EQ(app.WaitExit(), 0) << app.Stderr();
    EXPECT_EQ(app.Stderr(), "");
}
