/*
 * Tests the demo product end to end. Its setup package is unpacked into a temporary sandbox, and
 * shortcuts are written as the installer would write them. The product and its uninstaller then
 * run as child processes, with HOME, MSS_ROOT_PREFIX and PATH pointing into the sandbox. The
 * checks cover what the product records when started, what the uninstaller removes and keeps, its
 * refusal of a folder without the block file, and the manifest describing the package.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/property_tree/ptree.hpp>
#include <filesystem>
#include <boost/property_tree/xml_parser.hpp>
#include <sstream>

#include "DesktopEntryCleaner.h"
#include "app/product/ProductConstants.h"
#include "install/PackageInfo.h"
#include "install/SetupPackageUnpacker.h"
#include "platform/DesktopEntry.h"
#include "platform/IconTheme.h"
#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// lstat, so a link counts as present even when its target is gone.
bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Renders the entry with the installer's own formatter. Returns the text after the first Exec=
// key, or an empty string when there is none.
std::string ExecLine(const platform::DesktopEntry& entry) {
    std::istringstream text(platform::FormatDesktopEntry(entry));
    std::string line;
    while (std::getline(text, line)) {
        if (line.rfind("Exec=", 0) == 0) return line.substr(5);
    }
    return std::string();
}

// The paths carry backslashes, percent signs, quotes, a dollar, a backquote and a leading space,
// which the formatter escapes. The cleaner must undo that and stop before the arguments.
TEST(DesktopEntryCleaner, ReadsBackTheProgramOfEveryExecLineTheInstallerWrites) {
    for (const std::string path : {"/opt/Mirvak/Serac Studio/Mirvak Serac Studio.exe", "/opt/a\\b/c.exe",
                                   "/opt/100% \"sure\" $x`y/p.exe", " /lead"}) {
        platform::DesktopEntry entry;
        entry.target = path;
        entry.arguments = "--installmode /source:x";
        EXPECT_EQ(DesktopEntryCleaner::ExecProgram(ExecLine(entry)), path) << ExecLine(entry);
    }
    EXPECT_EQ(DesktopEntryCleaner::ExecProgram("/usr/bin/other %U"), "/usr/bin/other");
}

// The demo package installed into a sandbox, with the shortcuts the
// installer makes and a registry tool that records what it is asked.
class DemoInstallation : public ::testing::Test {
protected:
    // TMPDIR points into the sandbox while unpacking. Both menu trees get the product's shortcuts
    // plus one from another vendor, which the uninstaller must leave.
    void SetUp() override {
        ScopedEnv tmpdir("TMPDIR", sandbox.path());
        ASSERT_EQ(UnpackSetupPackage(MSS_DEMO_PACKAGE, UnpackNotify(), folder, true, true), S_OK);
        MakeShortcut(sandbox.Path("home/Desktop"), "Mirvak Serac Studio", folder + "/Mirvak Serac Studio.exe");
        MakeShortcut(sandbox.Path("home/Desktop"), "Other", "/usr/bin/other");
        for (const std::string& applications :
             {sandbox.Path("home/.local/share/applications"), sandbox.Path("root/usr/local/share/applications")}) {
            MakeShortcut(applications + "/Mirvak Serac Studio", "Mirvak Serac Studio", folder + "/Mirvak Serac Studio.exe");
            MakeShortcut(applications + "/Mirvak Serac Studio", "Uninstall Mirvak Serac Studio", folder + "/uninstall.exe");
            MakeShortcut(applications + "/Mirvak Serac Studio", "Mirvak Serac Studio Online", "https://www.example.com/1.0.1.2");
            MakeShortcut(applications + "/Other Vendor", "Other Online", "https://other.example.org/");
        }
    }

    void MakeShortcut(const std::string& directory, const std::string& name, const std::string& target) {
        platform::DesktopEntry entry;
        entry.name = name;
        entry.target = target;
        std::filesystem::create_directories(directory);
        ASSERT_TRUE(platform::WriteDesktopEntry(directory + "/" + name + ".desktop", entry, 0644));
    }

    // A registry tool beside the uninstaller that writes its arguments to a file.
    void PlaceRegistryTool() {
        const std::string tool = folder + "/mss-reg";
        // The script appends each argument followed by a bar to registry-calls, so one call can be
        // compared exactly. The path is the same file as folder plus "/mss-reg".
        sandbox.WriteFile("install/Mirvak/Serac Studio/mss-reg",
                          "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + sandbox.Path("registry-calls") + "'\n");
        chmod(tool.c_str(), 0755);
    }

    // A PATH naming a missing folder leaves no program to be found by name.
    std::vector<std::string> Environment(const std::string& path = "/usr/bin:/bin") const {
        return {"HOME=" + sandbox.Path("home"), "MSS_ROOT_PREFIX=" + sandbox.Path("root"), "PATH=" + path};
    }

    TempDir sandbox;
    const std::string folder = sandbox.Path("install/Mirvak/Serac Studio");
};

TEST_F(DemoInstallation, TheProductRecordsItsStartsAndDoesItsFirstRunWork) {
    const std::string program = folder + "/Mirvak Serac Studio.exe";
    // The log holds one line per start, with the arguments joined by spaces, in start order.
    EXPECT_EQ(RunProgram(program, {"/install", "/new", "/option:demo"}, Environment()), 0);
    EXPECT_TRUE(Exists(folder + "/firstrun.done"));
    EXPECT_EQ(RunProgram(program, {"--installmode"}, Environment()), 0);
    EXPECT_EQ(TempDir::ReadFile(folder + "/launches.log"), "/install /new /option:demo\n--installmode\n");
}

TEST_F(DemoInstallation, TheUninstallerRemovesWhatTheInstallerPutInPlace) {
    PlaceRegistryTool();
    // The product's icon in both themes, and another program's beside it.
    for (const std::string& theme :
         {sandbox.Path("home/.local/share/icons/hicolor"), sandbox.Path("root/usr/local/share/icons/hicolor")}) {
        // Every size, scalable included, in both themes, so the uninstaller must clear all of
        // them; the other program's 48-pixel icon must stay.
        for (const int size : {16, 48, 256, platform::kScalableIconSize}) {
            ASSERT_TRUE(platform::InstallIconFile(theme, product::DesktopAppId(), size, "picture"));
        }
    }
    const std::string otherIcon =
        platform::IconFilePath(sandbox.Path("home/.local/share/icons/hicolor"), "org.example.Other", 48);
    ASSERT_TRUE(platform::InstallIconFile(sandbox.Path("home/.local/share/icons/hicolor"), "org.example.Other", 48,
                                          "other"));
    EXPECT_EQ(RunProgram(folder + "/uninstall.exe", {"/SILENT"}, Environment()), 0);

    EXPECT_FALSE(Exists(folder));
    EXPECT_FALSE(Exists(sandbox.Path("home/Desktop/Mirvak Serac Studio.desktop")));
    EXPECT_FALSE(Exists(sandbox.Path("home/.local/share/applications/Mirvak Serac Studio")));
    EXPECT_FALSE(Exists(sandbox.Path("root/usr/local/share/applications/Mirvak Serac Studio")));
    EXPECT_TRUE(Exists(sandbox.Path("home/Desktop/Other.desktop")));
    EXPECT_TRUE(Exists(sandbox.Path("home/.local/share/applications/Other Vendor/Other Online.desktop")));
    for (const char* theme : {"home/.local/share/icons", "root/usr/local/share/icons"}) {
        // Any file or folder left under either icon tree whose path holds the product's id fails
        // the test.
        for (const auto& item : std::filesystem::recursive_directory_iterator(sandbox.Path(theme))) {
            EXPECT_EQ(item.path().string().find(product::DesktopAppId()), std::string::npos) << item.path();
        }
    }
    EXPECT_TRUE(Exists(otherIcon));
    EXPECT_EQ(TempDir::ReadFile(sandbox.Path("registry-calls")),
              "delete|HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Serac Studio|/f|");
}

TEST_F(DemoInstallation, WithoutARegistryToolTheRestIsStillRemoved) {
    // With no registry tool to be found, the uninstall must still succeed and remove the files and
    // shortcuts.
    EXPECT_EQ(RunProgram(folder + "/uninstall.exe", {"/SILENT"}, Environment(sandbox.Path("nothing-here"))), 0);
    EXPECT_FALSE(Exists(folder));
    EXPECT_FALSE(Exists(sandbox.Path("home/Desktop/Mirvak Serac Studio.desktop")));
}

TEST_F(DemoInstallation, AFolderWithoutTheBlockFileIsLeftAlone) {
    // Without uninstall.exe.bin the uninstaller exits with 1 and removes nothing; an unknown
    // switch gives 2.
    ASSERT_EQ(unlink((folder + "/uninstall.exe.bin").c_str()), 0);
    EXPECT_EQ(RunProgram(folder + "/uninstall.exe", {"/SILENT"}, Environment()), 1);
    EXPECT_TRUE(Exists(folder + "/Mirvak Serac Studio.exe"));
    EXPECT_TRUE(Exists(sandbox.Path("home/Desktop/Mirvak Serac Studio.desktop")));
    EXPECT_EQ(RunProgram(folder + "/uninstall.exe", {"/bogus"}, Environment()), 2);
}

TEST(DemoPackage, ManifestListsTheLoopbackMirrorsAndDescribesThePackage) {
    PackageInfo info = MakeFreshPackageInfo();
    ASSERT_EQ(ReadPackageInfo(MSS_DEMO_PACKAGE, info), S_OK);
    EXPECT_EQ(PackageInfoText(info.folderName), "Serac Studio");
    EXPECT_EQ(info.x64, 1);

    const std::string package = TempDir::ReadFile(MSS_DEMO_PACKAGE);
    boost::property_tree::ptree tree;
    std::istringstream xml(TempDir::ReadFile(MSS_DEMO_MANIFEST));
    boost::property_tree::read_xml(xml, tree);
    EXPECT_EQ(tree.get<std::size_t>("download.<xmlattr>.size"), package.size());
    EXPECT_EQ(tree.get<std::string>("download.<xmlattr>.name"), "MirvakSeracStudio_x64.exe");
    EXPECT_EQ(tree.get<std::string>("download.url.item_0.<xmlattr>.value"),
              "http://127.0.0.2:18081/download/MirvakSeracStudio_x64.exe");
    EXPECT_EQ(tree.get<std::string>("download.url.item_2.<xmlattr>.value"),
              "http://127.0.0.4:18083/download/MirvakSeracStudio_x64.exe");
    // One hash per started mebibyte, plus one. Example: a 2621440-byte package gives (2621440 +
    // 1048575) / 1048576 + 1 = 3 + 1 = 4.
    EXPECT_EQ(tree.get<std::size_t>("download.hash.<xmlattr>.size"), (package.size() + 1048575) / 1048576 + 1);
}

}  // namespace
