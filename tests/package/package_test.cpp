// The .deb files as a user installs them: their names, files and control
// fields, lintian's verdict, the desktop's validators, the binary's hardening
// and the folders it looks in, and the binary run from the unpacked tree.

// The launcher first: it brings gtest before Xlib's None and Bool macros.
#include "Launcher.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

std::string ReadFile(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Contains(const std::string& s, const std::string& sPart)
{
    return s.find(sPart) != std::string::npos;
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

// The program's package, for this machine's architecture, and its media's,
// for every architecture.
const std::string& ProgramDeb()
{
    static const std::string s = std::string(SKERRY_DEB_DIR) + "/skerry_" + SKERRY_PACKAGE_VERSION +
                                 "_" + Trimmed(Shell({"dpkg", "--print-architecture"}).sOut) +
                                 ".deb";
    return s;
}

const std::string& DataDeb()
{
    static const std::string s =
        std::string(SKERRY_DEB_DIR) + "/skerry-data_" + SKERRY_PACKAGE_VERSION + "_all.deb";
    return s;
}

std::string Field(const std::string& sDeb, const char* szField)
{
    return Trimmed(Shell({"dpkg-deb", "--field", sDeb, szField}).sOut);
}

// The paths a package installs, each from its leading "/".
std::vector<std::string> Contents(const std::string& sDeb)
{
    const ProgramRun list = Shell({"dpkg-deb", "--contents", sDeb});
    EXPECT_EQ(list.iStatus, 0) << list.sErr;
    std::vector<std::string> paths;
    std::istringstream in(list.sOut);
    for (std::string line; std::getline(in, line);)
        paths.push_back(line.substr(line.find("./") + 1));
    return paths;
}

// Packages unpacked into a root of their own, as dpkg would install them.
std::string Unpacked(const char* szName, const std::vector<std::string>& debs)
{
    const std::string sRoot = Scratch(szName);
    for (const std::string& sDeb : debs)
    {
        const ProgramRun run = Shell({"dpkg-deb", "-x", sDeb, sRoot});
        EXPECT_EQ(run.iStatus, 0) << run.sErr;
    }
    return sRoot;
}

// Both, as `apt install` of the two puts them.
const std::string& InstalledRoot()
{
    static const std::string s = Unpacked("root", {ProgramDeb(), DataDeb()});
    return s;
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
        for (const std::string& s : {ProgramDeb(), DataDeb()})
            ASSERT_TRUE(fs::exists(s))
                << s << " is missing: the Package.Build test makes it (scripts/package)";
    }
};

} // namespace

TEST_F(Package, TheProgramAndItsMediaComeAsTwoPackagesOfOneVersion)
{
    const std::vector<std::string> program = Contents(ProgramDeb());
    const std::vector<std::string> data = Contents(DataDeb());
    auto Has = [](const std::vector<std::string>& paths, const std::string& s) {
        return std::find(paths.begin(), paths.end(), s) != paths.end();
    };
    std::vector<std::string> programFiles = {
        "/usr/games/skerry",
        "/usr/share/applications/skerry.desktop",
        "/usr/share/metainfo/invalid.skerry.skerry.metainfo.xml",
        "/usr/share/man/man6/skerry.6.gz",
        "/usr/share/doc/skerry/copyright",
        "/usr/share/doc/skerry/changelog.gz",
    };
    for (int iSize : {16, 22, 24, 32, 48, 64, 128, 256})
    {
        const std::string sSize = std::to_string(iSize);
        programFiles.push_back("/usr/share/icons/hicolor/" + sSize + "x" + sSize +
                               "/apps/skerry.png");
    }
    const std::vector<std::string> dataFiles = {
        "/usr/share/skerry/media/land/earthheightmap.bmp",
        "/usr/share/skerry/media/land/earthcolormap.bmp",
        "/usr/share/skerry/media/ocean/ocean.jpg",
        "/usr/share/skerry/media/skybox/front.jpg",
        "/usr/share/skerry/media/skybox/bottom.jpg",
        "/usr/share/doc/skerry-data/copyright",
        "/usr/share/doc/skerry-data/changelog.gz",
    };
    for (const std::string& s : programFiles)
        EXPECT_TRUE(Has(program, s)) << s << " is not in the program's package";
    for (const std::string& s : dataFiles)
        EXPECT_TRUE(Has(data, s)) << s << " is not in the media's package";
    // A game's binary lives in /usr/games and nowhere else; the media are only
    // in theirs, so that the two can be installed together.
    for (const std::string& s : program)
    {
        EXPECT_EQ(s.rfind("/usr/", 0), 0u) << s << " lies outside /usr";
        EXPECT_NE(s.rfind("/usr/bin/", 0), 0u) << s;
        EXPECT_NE(s.rfind("/usr/share/skerry/", 0), 0u) << s << " belongs to skerry-data";
    }
    for (const std::string& s : data)
        EXPECT_TRUE(s == "/usr/" || s == "/usr/share/" || s.rfind("/usr/share/skerry/", 0) == 0 ||
                    s.rfind("/usr/share/doc/", 0) == 0)
            << s << " is not the media's";

    EXPECT_EQ(Field(ProgramDeb(), "Package"), "skerry");
    EXPECT_EQ(Field(DataDeb(), "Package"), "skerry-data");
    EXPECT_EQ(Field(ProgramDeb(), "Architecture"),
              Trimmed(Shell({"dpkg", "--print-architecture"}).sOut));
    EXPECT_EQ(Field(DataDeb(), "Architecture"), "all");
    for (const std::string& sDeb : {ProgramDeb(), DataDeb()})
        EXPECT_EQ(Field(sDeb, "Version"), SKERRY_PACKAGE_VERSION) << sDeb;

    const std::string sDepends = Field(ProgramDeb(), "Depends");
    // The font and the GL driver are opened at run time, so shlibdeps cannot
    // see them; the SDL and GL loader libraries it finds in the binary. The
    // media must be this version's: the program reads their exact sizes.
    for (const std::string& sPackage :
         {std::string("fonts-liberation2"), std::string("libgl1-mesa-dri"),
          std::string("libglx-mesa0"), std::string("libegl-mesa0"), std::string("libsdl2-2.0-0"),
          std::string("libepoxy0"), "skerry-data (= " + std::string(SKERRY_PACKAGE_VERSION) + ")"})
        EXPECT_TRUE(Contains(sDepends, sPackage)) << sPackage << " not in Depends: " << sDepends;
    // Wayland's title bar is drawn by a libdecor plugin the libraries do not pull in.
    EXPECT_TRUE(Contains(Field(ProgramDeb(), "Recommends"), "libdecor-0-plugin-1-cairo"))
        << Field(ProgramDeb(), "Recommends");
}

TEST_F(Package, LintianFindsNothingToSayEvenPedantically)
{
    const ProgramRun lintian =
        Shell({"lintian", "--pedantic", "--display-info", ProgramDeb(), DataDeb()});
    ASSERT_NE(lintian.iStatus, -1)
        << "lintian could not run (it is Debian's package lintian): " << lintian.sErr;
    EXPECT_EQ(lintian.iStatus, 0) << lintian.sOut << lintian.sErr;
    // Its tags go to stdout; stderr has only its remark on running as root.
    EXPECT_EQ(lintian.sOut, "");
}

TEST_F(Package, TheBinaryIsHardenedAsDebianBuildsItsOwn)
{
    const std::string sBinary = InstalledRoot() + "/usr/games/skerry";
    const ProgramRun type = Shell({"file", "-b", sBinary});
    EXPECT_TRUE(Contains(type.sOut, "pie executable")) << type.sOut;
    EXPECT_TRUE(Contains(type.sOut, ", stripped")) << type.sOut;
    EXPECT_FALSE(Contains(type.sOut, "debug_info")) << type.sOut;

    const ProgramRun dynamic = Shell({"readelf", "--dynamic", "--wide", sBinary});
    ASSERT_EQ(dynamic.iStatus, 0) << "readelf (binutils): " << dynamic.sErr;
    EXPECT_TRUE(Contains(dynamic.sOut, "BIND_NOW")) << "not linked with -z now";
    const ProgramRun segments = Shell({"readelf", "--segments", "--wide", sBinary});
    EXPECT_TRUE(Contains(segments.sOut, "GNU_RELRO")) << "not linked with -z relro";
    const ProgramRun symbols = Shell({"readelf", "--dyn-syms", "--wide", sBinary});
    EXPECT_TRUE(Contains(symbols.sOut, "__stack_chk_fail")) << "no stack protector";
    EXPECT_TRUE(Contains(symbols.sOut, "_chk@")) << "no fortified calls (_FORTIFY_SOURCE)";
}

// The program's numbers are defined to the bit: the hardened build, with the
// same float rules, must draw what this build draws.
TEST_F(Package, TheHardenedBuildDrawsTheSamePixels)
{
    const std::vector<std::string> args = {"--frames", "1,600", "--keys", "up:100-220,space:300"};
    std::vector<std::string> folders;
    for (const char* szTool : {SKERRY_CAPTURE, SKERRY_PACKAGE_CAPTURE})
    {
        const std::string sOut = Scratch(folders.empty() ? "frames" : "frames-hardened");
        std::vector<std::string> command = {szTool, "--out", sOut};
        command.insert(command.end(), args.begin(), args.end());
        const ProgramRun run = RunProgram(command, sOut, 120.0);
        ASSERT_EQ(run.iStatus, 0) << szTool << ": " << run.sErr;
        folders.push_back(sOut);
    }
    for (const char* szFrame : {"frame-0001.png", "frame-0600.png"})
    {
        const std::string sOrdinary = ReadFile(folders[0] + "/" + szFrame);
        ASSERT_FALSE(sOrdinary.empty()) << szFrame;
        EXPECT_TRUE(sOrdinary == ReadFile(folders[1] + "/" + szFrame))
            << szFrame << " differs: compare " << folders[0] << " with " << folders[1];
    }
}

TEST_F(Package, TheUnpackedFilesPassTheDesktopsValidatorsAndAllSayGame)
{
    const std::string& sRoot = InstalledRoot();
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
    // The stricter validator finds nothing but what cannot be met honestly:
    // translations (the program has none) and a homepage (there is none).
    // Its problems are one a line, "KIND : MESSAGE", below the file's name.
    const ProgramRun strict = Shell({"appstream-util", "validate-strict", "--nonet", sMetainfo});
    ASSERT_TRUE(Contains(strict.sOut, sMetainfo))
        << "appstream-util (package appstream-util) did not run: " << strict.sErr;
    std::istringstream problems(strict.sOut);
    for (std::string sLine; std::getline(problems, sLine);)
    {
        const bool bProblem = Contains(sLine, " : ");
        EXPECT_TRUE(!bProblem || Contains(sLine, " has no translations") ||
                    Contains(sLine, "<url> is not present"))
            << sLine;
    }
    const std::string sXml = ReadFile(sMetainfo);
    EXPECT_TRUE(Contains(sXml, "<launchable type=\"desktop-id\">skerry.desktop</launchable>"));
    EXPECT_TRUE(Contains(sXml, std::string("version=\"") + SKERRY_PACKAGE_VERSION + "\""));
    // A validator with the network fetches every address: none may be one
    // that never resolves (a host on the reserved .invalid domain).
    for (std::size_t at = sXml.find("://"); at != std::string::npos; at = sXml.find("://", at + 3))
    {
        const std::size_t end = sXml.find_first_of("/<\" ", at + 3);
        const std::string sHost = sXml.substr(at + 3, end - (at + 3));
        EXPECT_FALSE(sHost == "invalid" || sHost.ends_with(".invalid"))
            << sHost << " cannot be reached";
    }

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
    const std::string sPage = sRoot + "/usr/share/man/man6/skerry.6.gz";
    const ProgramRun man = Shell({"man", "--warnings", "-l", "-Tutf8", sPage});
    EXPECT_EQ(man.iStatus, 0) << man.sErr;
    EXPECT_EQ(man.sErr, "");
    EXPECT_TRUE(Contains(man.sOut, "milliseconds")) << man.sOut;

    // One voice: the archive's section, the manual's and the menu's.
    for (const std::string& sDeb : {ProgramDeb(), DataDeb()})
        EXPECT_EQ(Field(sDeb, "Section"), "games") << sDeb;
    const ProgramRun title = Shell({"sh", "-c", "zcat \"$0\" | grep '^\\.TH'", sPage});
    EXPECT_TRUE(title.sOut.starts_with(".TH SKERRY 6 ")) << title.sOut;
    EXPECT_TRUE(Contains(title.sOut, "\"Games\"")) << title.sOut;
    EXPECT_TRUE(Contains(";" + DesktopKey(sDesktop, "Categories"), ";Game;"))
        << DesktopKey(sDesktop, "Categories");
}

// The folder list the binary prints when no folder holds its media: the
// packaged binary, without its media and with the machine's own installed
// media out of sight, names the folders it was built to look in.
TEST_F(Package, TheBinaryLooksForItsMediaWhereThePackagePutsThem)
{
    const std::string sRoot = Unpacked("program-only", {ProgramDeb()});
    CXDisplay x;
    ASSERT_TRUE(x.Start());
    CXProgram app;
    ASSERT_TRUE(
        app.Start(x, {.sProgram = sRoot + "/usr/games/skerry",
                      .sWorkDir = Scratch("no-media"),
                      .args = {"--frames", "1"},
                      .environment = {std::string("LD_PRELOAD=") + SKERRY_HIDE_INSTALLED_MEDIA}}));
    // The list is one line; whatever the program does next (a message box)
    // is not this test's business.
    ASSERT_TRUE(PollUntil(20.0,
                          [&] {
                              const std::string s = app.Stderr();
                              const std::size_t at = s.find("share/skerry/media");
                              return at != std::string::npos &&
                                     s.find('\n', at) != std::string::npos;
                          }))
        << "no folder list; stderr: " << app.Stderr();
    std::vector<std::string> folders;
    std::istringstream words(app.Stderr());
    for (std::string s; words >> s;)
    {
        s.erase(0, s.find_first_not_of("'\"("));
        s.erase(s.find_last_not_of("'\"),;:.") + 1);
        if (s.starts_with("/"))
            folders.push_back(s);
    }
    const std::string sList = app.Stderr();
    auto Named = [&](const std::string& s) {
        return std::find(folders.begin(), folders.end(), s) != folders.end();
    };
    EXPECT_TRUE(Named("/usr/share/skerry/media")) << sList;
    EXPECT_TRUE(Named(sRoot + "/usr/share/skerry/media")) << "beside its own tree: " << sList;
    for (const std::string& s : folders)
        EXPECT_FALSE(s.starts_with("/usr/local")) << "configured for /usr/local: " << sList;
}

TEST_F(Package, TheInstalledProgramFindsItsMediaShowsItsFirstFrameAndEndsWithEscape)
{
    const std::string sBinary = InstalledRoot() + "/usr/games/skerry";
    const ProgramRun version = Shell({sBinary, "--version"});
    EXPECT_EQ(version.sOut.substr(0, version.sOut.find('\n')),
              std::string("skerry ") + SKERRY_PACKAGE_VERSION);

    CXDisplay x;
    ASSERT_TRUE(x.Start());
    // From an empty folder, as from the menu: the media come from the tree
    // the binary was unpacked into, ../share/skerry/media from /usr/games.
    CXProgram app;
    ASSERT_TRUE(app.Start(x, {.sProgram = sBinary, .sWorkDir = Scratch("run")}));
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
    EXPECT_EQ(sClass, DesktopKey(InstalledRoot() + "/usr/share/applications/skerry.desktop",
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
