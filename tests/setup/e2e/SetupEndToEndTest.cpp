// The installer as a user meets it: the real program in its window under
// Xvfb, pressed with the mouse through the X server, downloading from real
// mirrors on loopback and reporting to the real statistics service. Each test
// is one whole run, from the start page to the end of the process.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "reporting/StoredReports.h"
#include "setup/e2e/LoopbackBench.h"
#include "setup/e2e/PackageContents.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Success and cancel reports arrive at this endpoint. A failed install's report carries its log
// and arrives at kUploadEndpoint instead.
constexpr const char* kJsonEndpoint = "/api/common_json_post/";
constexpr const char* kUploadEndpoint = "/api/common_post/";
// This is the entry that UninstallEntry reads back through mss-reg.
constexpr const char* kUninstallKey = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Serac Studio";

std::string ReadFile(const fs::path& path) {
    return TempDir::ReadFile(path.string());
}

// On failure it returns a marker text, not an empty string, so a failed EXPECT_EQ shows whether
// the JSON or the member was the problem. No expected value equals a marker.
std::string StringMember(const StoredRow& row, const std::string& key) {
    const std::unique_ptr<JsonNode> json = ParseReportJson(row.json);
    if (!json) return "<not a JSON object>";
    const JsonNode* member = FindJsonMember(*json, key);
    return member != nullptr && member->type == JsonType::String ? member->text : "<no string " + key + ">";
}

// The statuses keep the order of the stored rows, so a test checks both which reports arrived and
// in what order.
std::vector<std::string> Statuses(const std::vector<StoredRow>& rows) {
    std::vector<std::string> statuses;
    for (const auto& row : rows) statuses.push_back(row.installStatus);
    return statuses;
}

// The reports arrive while the installer exits; wait for the result report.
std::vector<StoredRow> WaitForReports(const LoopbackBench& bench, std::size_t count) {
    // Rows are read again every 200 ms until count rows exist or 20 s pass. On timeout it returns
    // the rows that did arrive, and the caller's status check then prints them.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::vector<StoredRow> rows = ReadStoredReports(bench.StatsDatabase());
    while (rows.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        rows = ReadStoredReports(bench.StatsDatabase());
    }
    return rows;
}

// The values of the uninstall entry as mss-reg shows them ("    Name    TYPE    data").
std::map<std::string, std::string> UninstallEntry(const LoopbackBench& bench) {
    // mss-reg runs with the same sandbox environment and user as the installer, so it queries the
    // registry the installer wrote.
    const ToolResult result =
        RunTool({MSS_REG_BINARY, "query", kUninstallKey}, 20s, bench.SandboxEnvironment(), bench.installerUser());
    std::map<std::string, std::string> values;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("    ", 0) != 0) continue;
        line.erase(0, 4);
        const std::size_t nameEnd = line.find("    ");
        if (nameEnd == std::string::npos) continue;
        const std::size_t dataStart = line.find("    ", nameEnd + 4);
        if (dataStart == std::string::npos) continue;
        values[line.substr(0, nameEnd)] = line.substr(dataStart + 4);
    }
    return values;
}

// A missing folder yields no entries and no error. That is how the tests check the Desktop folder
// for "no shortcut there".
std::vector<fs::path> DesktopEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    // The error_code overloads never throw. An unreadable folder ends the walk and keeps the
    // entries found so far.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".desktop") entries.push_back(it->path());
    }
    return entries;
}

// Every regular file below folder, as paths relative to it.
std::set<std::string> FilesBelow(const fs::path& folder) {
    // Paths are relative to folder so they can be compared with the package's own relative paths.
    std::set<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file()) files.insert(fs::relative(it->path(), folder).string());
    }
    return files;
}

// The tests use height 580 for the window with its options panel open and 405 with it closed. The
// height is polled every 100 ms for up to 10 s.
bool WaitForWindowHeight(LoopbackBench& bench, int height) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (bench.x11().Geometry(bench.window()).height != height) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// The file is read in full every 200 ms until the text appears or the timeout passes.
bool WaitForFileText(const fs::path& path, const std::string& text, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (ReadFile(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(200ms);
    }
    return true;
}

// The footer band of the finish page, where its main button (a link there) is
// drawn: a plain fill unless the button shows.
constexpr ScreenRect kFinishButtonArea{91, 358, 440, 32};
constexpr unsigned kFooterBand = 0xF7FBFD;

// The area holds 440 × 32 = 14080 pixels. The result is 0 when all of them are the footer fill.
// The success test expects more than 100 once the button is drawn. A result of -1 (window
// unreadable) fails both of those checks.
int FinishButtonPixels(LoopbackBench& bench) {
    return bench.x11().CountPixelsOtherThan(bench.window(), kFinishButtonArea, kFooterBand);
}

// For example, "\"/opt/x/uninstall.exe\"" becomes /opt/x/uninstall.exe. Text without quotes at
// both ends, or a lone quote character, comes back unchanged.
std::string Unquoted(const std::string& text) {
    return text.size() >= 2 && text.front() == '"' && text.back() == '"' ? text.substr(1, text.size() - 2) : text;
}

// The installed folder holds the package's files byte for byte, its
// uninstaller and information block, and what the product's first run wrote.
void ExpectPackageInstalled(const fs::path& folder, const std::string& packagePath) {
    // ASSERT returns only from this helper. The calling test goes on with its other checks.
    const PackageContents package = ReadPackageContents(packagePath);
    ASSERT_TRUE(package.ok) << package.error;
    ASSERT_FALSE(package.files.empty());
    // Besides the package's files, these four are the only files allowed. The set equality below
    // fails on any extra or missing file.
    std::set<std::string> expected = {"uninstall.exe", "uninstall.exe.bin", "launches.log", "firstrun.done"};
    for (const auto& [path, content] : package.files) {
        expected.insert(path);
        // The comparison sits inside EXPECT_TRUE, so a mismatch prints the path and not both
        // binary contents.
        EXPECT_TRUE(ReadFile(folder / path) == content) << path << " differs from the package's";
    }
    EXPECT_TRUE(ReadFile(folder / "uninstall.exe") == package.uninstaller);
    EXPECT_TRUE(ReadFile(folder / "uninstall.exe.bin") == package.infoBlock);
    EXPECT_EQ(FilesBelow(folder), expected);
    // Only the owner's execute bit is checked.
    EXPECT_TRUE(fs::perms::none != (fs::status(folder / "Mirvak Serac Studio.exe").permissions() & fs::perms::owner_exec))
        << "the main program is not executable";
}

void ExpectValidDesktopEntries(const std::vector<fs::path>& entries, const fs::path& folder) {
    for (const fs::path& entry : entries) {
        // A non-zero exit from desktop-file-validate fails the test with the tool's output.
        const ToolResult check = RunTool({"/usr/bin/desktop-file-validate", entry.string()}, 20s);
        EXPECT_EQ(check.exitCode, 0) << entry << ": " << check.output;
        // Program entries start what was installed; the "Online" entry opens the web page.
        const std::string content = ReadFile(entry);
        EXPECT_TRUE(content.find(folder.string()) != std::string::npos || content.find("https://") != std::string::npos)
            << entry << " names neither the install folder nor a web page:\n" << content;
    }
}

}  // namespace

TEST(SetupEndToEnd, MainButtonInstallsWhatWasChosenAndReportsSuccess) {
    LoopbackBench bench("success");
    ASSERT_EQ(bench.Start(), "");
    ASSERT_EQ(bench.StartMirrors(MSS_E2E_PACKAGE), "");
    // asDesktopUser changes only how the installer is started. This is the only test that passes
    // true.
    ASSERT_EQ(bench.StartInstaller(MSS_E2E_SETUP, /*asDesktopUser=*/true), "");
    bench.Screenshot("start-page");

    // The person opens the options, leaves out the desktop shortcut, closes
    // the options again and presses "Click to Install".
    ASSERT_TRUE(bench.Click(kCustomToggle));
    // The heights show the options panel opening and closing. A click that missed kCustomToggle
    // shows up here.
    EXPECT_TRUE(WaitForWindowHeight(bench, 580)) << "the options panel did not open";
    bench.Screenshot("options-open");
    ASSERT_TRUE(bench.Click(kDesktopCheckBox));
    ASSERT_TRUE(bench.Click(kCustomToggle));
    EXPECT_TRUE(WaitForWindowHeight(bench, 405)) << "the options panel did not close";
    ASSERT_TRUE(bench.Click(kMainButton));
    // The log marker shows the click reached the install handler. The 10 s limit covers only that,
    // while the download and unpack get 120 s below.
    ASSERT_TRUE(bench.WaitForLog("OnBtnInstall(OnInstall)", 10s)) << bench.InstallLog();
    bench.Screenshot("progress");
    ASSERT_TRUE(bench.WaitForLog("Finish(AfterInstall)", 120s)) << bench.InstallLog() << bench.InstallerOutput();
    // The finish page is given a second to draw before the screenshot and the pixel count.
    std::this_thread::sleep_for(1s);
    bench.Screenshot("finish-page");
    EXPECT_GT(FinishButtonPixels(bench), 100) << "no \"Start Mirvak Serac Studio\" on the finish page";

    const fs::path folder = bench.FindInstallFolder();
    ASSERT_FALSE(folder.empty()) << "the product's main program was installed nowhere";
    // The product's set-up run writes "/install" into launches.log soon after installing. The
    // launch from the finish page later adds "--installmode".
    EXPECT_TRUE(WaitForFileText(folder / "launches.log", "/install", 5s)) << "the product's set-up run did not happen";

    const auto entry = UninstallEntry(bench);
    // A missing UninstallString becomes an empty path, which is not equivalent to the installed
    // uninstaller.
    const std::string uninstaller = Unquoted(entry.count("UninstallString") ? entry.at("UninstallString") : "");
    EXPECT_TRUE(fs::equivalent(uninstaller, folder / "uninstall.exe")) << uninstaller;
    // The quiet form must be the quoted uninstaller path followed by /SILENT.
    EXPECT_EQ(entry.count("QuietUninstallString") ? entry.at("QuietUninstallString") : "",
              "\"" + uninstaller + "\" /SILENT");
    EXPECT_TRUE(fs::equivalent(entry.count("InstallLocation") ? entry.at("InstallLocation") : "/nowhere", folder));
    EXPECT_TRUE(fs::equivalent(entry.count("DisplayIcon") ? entry.at("DisplayIcon") : "/nowhere",
                               folder / "Mirvak Serac Studio.exe"));
    // mss-reg shows DWORD values in hex, so they are compared as text such as "0x1".
    const std::map<std::string, std::string> fixedValues = {
        {"DisplayName", "Mirvak Serac Studio (2021-06-01)"},
        {"DisplayVersion", "1.0.1.2"},
        {"Version", "1.0.1.2"},
        {"InstallDate", "20210601"},
        {"Publisher", "Copyright (C) Mirvak. All rights reserved."},
        {"NoModify", "0x1"},
        {"NoRepair", "0x1"},
        {"EstimatedSize", "0x376c8"},
        // "Join" kept, the desktop shortcut left out.
        {"cfg_flag", "0x2"},
    };
    for (const auto& [name, value] : fixedValues) {
        EXPECT_EQ(entry.count(name) ? entry.at(name) : "<missing>", value) << name;
    }
    for (const char* link : {"HelpLink", "URLInfoAbout", "URLUpdateInfo"}) {
        // Each link only has to contain "/serac-studio". A missing link becomes an empty string
        // and fails.
        EXPECT_NE((entry.count(link) ? entry.at(link) : "").find("/serac-studio"), std::string::npos) << link;
    }

    // Start-menu entries, valid and naming the installed program; none on the desktop.
    const auto entries = DesktopEntries(bench.home());
    EXPECT_FALSE(entries.empty());
    // The desktop-shortcut check box was unchecked above, so the Desktop folder must hold no
    // entries.
    EXPECT_TRUE(DesktopEntries(fs::path(bench.home()) / "Desktop").empty()) << "a desktop shortcut though unchecked";
    ExpectValidDesktopEntries(entries, folder);

    // "Start Mirvak Serac Studio" launches the product and ends the installer.
    ASSERT_TRUE(bench.Click(kMainButton));
    const auto exitStatus = bench.installer().WaitExit(30s);
    ASSERT_TRUE(exitStatus.has_value()) << "the installer did not end after the launch";
    EXPECT_EQ(*exitStatus, 0);
    EXPECT_TRUE(WaitForFileText(folder / "launches.log", "--installmode", 10s)) << ReadFile(folder / "launches.log");
    EXPECT_NE(bench.InstallLog().find("Exit app."), std::string::npos);
    ExpectPackageInstalled(folder, MSS_E2E_PACKAGE);

    const auto rows = WaitForReports(bench, 2);
    // Two reports are expected: "start" when the install begins, then the result. Both go to the
    // JSON endpoint and share one uuid, which ties them to one run.
    ASSERT_EQ(Statuses(rows), (std::vector<std::string>{"start", "success"}));
    EXPECT_EQ(rows[0].endpoint, kJsonEndpoint);
    EXPECT_EQ(rows[1].endpoint, kJsonEndpoint);
    EXPECT_EQ(rows[0].uuid, rows[1].uuid);
    // These values follow the choices above: create_desktop is "false" because of the unchecked
    // box, and run_app is "true" because of the launch.
    const std::map<std::string, std::string> chosen = {
        {"install_status", "success"}, {"auto_install", "false"},   {"run_app", "true"},
        {"change_install_path", "false"}, {"add_plan", "true"}, {"create_desktop", "false"},
        {"show_thankyou", "true"},
    };
    for (const auto& [key, value] : chosen) EXPECT_EQ(StringMember(rows[1], key), value) << key;
}

TEST(SetupEndToEnd, FailedDownloadShowsRetryAndTryAgainInstallsOnceMirrorsAreBack) {
    LoopbackBench bench("retry");
    ASSERT_EQ(bench.Start(), "");
    // No mirrors run yet, so the download must fail and the installer must offer its retry page.
    ASSERT_EQ(bench.StartInstaller(MSS_E2E_SETUP), "");
    ASSERT_TRUE(bench.Click(kMainButton));
    ASSERT_TRUE(bench.WaitForLog("Download Failed. Show retry.", 120s)) << bench.InstallLog();
    std::this_thread::sleep_for(1s);
    bench.Screenshot("retry-page");

    // With the mirrors up, the same button, now labelled "Try Again", starts the install again.
    // The log marker below confirms the handler ran.
    ASSERT_EQ(bench.StartMirrors(MSS_E2E_PACKAGE), "");
    ASSERT_TRUE(bench.Click(kMainButton));  // "Try Again"
    ASSERT_TRUE(bench.WaitForLog("SetupDlg::OnBtnInstall, eInstall(3)", 10s)) << bench.InstallLog();
    ASSERT_TRUE(bench.WaitForLog("Finish(AfterInstall)", 120s)) << bench.InstallLog();
    std::this_thread::sleep_for(1s);
    bench.Screenshot("finish-page");
    const fs::path folder = bench.FindInstallFolder();
    ASSERT_FALSE(folder.empty());
    // The options were left alone: a desktop shortcut among the entries.
    EXPECT_FALSE(DesktopEntries(fs::path(bench.home()) / "Desktop").empty());
    auto entries = DesktopEntries(bench.home());
    // Entries under the system root are validated together with those under the home folder.
    const auto systemEntries = DesktopEntries(bench.systemRoot());
    entries.insert(entries.end(), systemEntries.begin(), systemEntries.end());
    ExpectValidDesktopEntries(entries, folder);

    ASSERT_TRUE(bench.Click(kCloseButton));
    // The close button on the finish page must end the process. Only the exit is required here,
    // not its status.
    ASSERT_TRUE(bench.installer().WaitExit(30s).has_value()) << "the close button did not end the installer";
    ExpectPackageInstalled(folder, MSS_E2E_PACKAGE);
    const auto rows = WaitForReports(bench, 2);
    EXPECT_EQ(Statuses(rows), (std::vector<std::string>{"start", "success"}));
}

TEST(SetupEndToEnd, PackageThatCannotBeUnpackedEndsOnTheFinishPageWithoutLaunchAndReportsItsLog) {
    LoopbackBench bench("unpack-failure");
    ASSERT_EQ(bench.Start(), "");
    // The damaged package comes with its own installer build, MSS_E2E_DAMAGED_SETUP.
    ASSERT_EQ(bench.StartMirrors(MSS_E2E_DAMAGED_PACKAGE), "");
    ASSERT_EQ(bench.StartInstaller(MSS_E2E_DAMAGED_SETUP), "");
    ASSERT_TRUE(bench.Click(kMainButton));

    // The "Install Failed!" box: a system message box captioned "ERROR".
    const unsigned long box = bench.x11().WaitForWindow(bench.installer().pid(), "ERROR", 120s);
    ASSERT_NE(box, 0u) << "no message box; log:\n" << bench.InstallLog();
    std::this_thread::sleep_for(500ms);
    bench.Screenshot("install-failed-box", box);
    bench.x11().Focus(box);
    ASSERT_TRUE(bench.PressKey("Return"));
    // The box is polled every 100 ms for up to 10 s until it is gone, and the assertion below then
    // checks that it closed.
    const auto boxDeadline = std::chrono::steady_clock::now() + 10s;
    while (bench.x11().FindWindow(bench.installer().pid(), "ERROR") != 0 &&
           std::chrono::steady_clock::now() < boxDeadline) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(bench.x11().FindWindow(bench.installer().pid(), "ERROR"), 0u) << "OK did not close the box";
    ASSERT_TRUE(bench.WaitForLog("Install File FAILED", 10s)) << bench.InstallLog();
    // The finish page is given 1.5 s to draw before its button area is sampled.
    std::this_thread::sleep_for(1500ms);
    bench.Screenshot("finish-page-after-failure");
    EXPECT_EQ(FinishButtonPixels(bench), 0) << "the finish page shows its main button after a failed unpack";

    // No main button on this finish page: pressing where it would be starts nothing.
    ASSERT_TRUE(bench.Click(kMainButton));
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(bench.installer().Running());
    EXPECT_EQ(bench.InstallLog().find("Run Vek!!!"), std::string::npos);

    ASSERT_TRUE(bench.Click(kCloseButton));
    ASSERT_TRUE(bench.installer().WaitExit(30s).has_value()) << "the close button did not end the installer";
    const auto rows = WaitForReports(bench, 2);
    ASSERT_EQ(Statuses(rows), (std::vector<std::string>{"start", "install_fail"}));
    const StoredRow& result = rows[1];
    // The failure report goes to the upload endpoint with the install log attached. The log is
    // named by the run's uuid and must contain the unpack failure.
    EXPECT_EQ(result.endpoint, kUploadEndpoint);
    EXPECT_EQ(result.uploadType, "install_fail");
    EXPECT_EQ(result.logName, result.uuid);
    ASSERT_TRUE(result.log.has_value()) << "no log attached";
    EXPECT_NE(result.log->find("Install File FAILED"), std::string::npos);
    // This member names the failing step.
    EXPECT_EQ(StringMember(result, "install_last_error"), "UnzipFileError");
}

TEST(SetupEndToEnd, ClosingTheWindowDuringTheDownloadReportsCancelAndEndsTheProcess) {
    LoopbackBench bench("close-during-download");
    ASSERT_EQ(bench.Start(), "");
    // Six transfers of 16 KiB/s: the 4 MiB download takes minutes.
    ASSERT_EQ(bench.StartMirrors(MSS_E2E_PACKAGE, 16 * 1024), "");
    ASSERT_EQ(bench.StartInstaller(MSS_E2E_SETUP), "");
    ASSERT_TRUE(bench.Click(kMainButton));
    // "Url :" in the log shows a download has begun. The check below then makes sure it has not
    // already finished after the 3 s wait.
    ASSERT_TRUE(bench.WaitForLog("Url :", 30s)) << bench.InstallLog();
    std::this_thread::sleep_for(3s);
    bench.Screenshot("downloading");
    ASSERT_EQ(bench.InstallLog().find("Download Finish Result"), std::string::npos) << "the download was not slow";

    // Time is measured from the close request to the process exit.
    const auto closedAt = std::chrono::steady_clock::now();
    bench.x11().RequestClose(bench.window());
    const auto exitStatus = bench.installer().WaitExit(15s);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - closedAt).count();
    ASSERT_TRUE(exitStatus.has_value()) << "the installer still runs 15 s after the close request";
    // The result report and the five seconds the exit waits for the workers.
    EXPECT_LE(seconds, 12.0);
    EXPECT_EQ(*exitStatus, 0);
    EXPECT_NE(bench.InstallLog().find("Exit app."), std::string::npos);

    const auto rows = WaitForReports(bench, 2);
    // A download closed this way must be reported with this status text, exactly as stored, after
    // the "start" report.
    ASSERT_EQ(Statuses(rows), (std::vector<std::string>{"start", "donwload_cancel"}));
    EXPECT_EQ(rows[1].endpoint, kJsonEndpoint);
    EXPECT_EQ(StringMember(rows[1], "auto_install"), "false");
}

TEST(SetupEndToEnd, ClosingDuringTheInstallationFinishesItThenClosesAndReportsSuccess) {
    LoopbackBench bench("close-during-install");
    ASSERT_EQ(bench.Start(), "");
    ASSERT_EQ(bench.StartMirrors(MSS_E2E_PACKAGE), "");
    ASSERT_EQ(bench.StartInstaller(MSS_E2E_SETUP), "");
    ASSERT_TRUE(bench.Click(kMainButton));
    // "Begin depack file." marks the start of unpacking, so the close request below comes while
    // the install folder is being written.
    ASSERT_TRUE(bench.WaitForLog("Begin depack file.", 120s)) << bench.InstallLog() << bench.InstallerOutput();

    // The window manager's close glyph, right as the install folder is being written.
    bench.x11().RequestClose(bench.window());
    std::this_thread::sleep_for(300ms);
    bench.Screenshot("close-asked-while-installing");
    // The limit is 120 s because the close request must let the installation finish before the
    // process exits.
    const auto exitStatus = bench.installer().WaitExit(120s);
    ASSERT_TRUE(exitStatus.has_value()) << "the installer still runs 120 s after the close request";
    EXPECT_EQ(*exitStatus, 0);
    const std::string log = bench.InstallLog();
    const std::size_t finished = log.find("Finish(AfterInstall)");
    ASSERT_NE(finished, std::string::npos) << log;
    // The finish marker must come before "Exit app.", which shows the install ran to its end and
    // was not cut off by the close.
    EXPECT_LT(finished, log.find("Exit app.")) << log;

    const fs::path folder = bench.FindInstallFolder();
    ASSERT_FALSE(folder.empty()) << "the product's main program was installed nowhere";
    ExpectPackageInstalled(folder, MSS_E2E_PACKAGE);
    const auto entry = UninstallEntry(bench);
    EXPECT_TRUE(fs::equivalent(entry.count("InstallLocation") ? entry.at("InstallLocation") : "/nowhere", folder));

    const auto rows = WaitForReports(bench, 2);
    ASSERT_EQ(Statuses(rows), (std::vector<std::string>{"start", "success"}));
    // Nobody pressed the launch button, so run_app is "false" while the result is still "success".
    EXPECT_EQ(StringMember(rows[1], "run_app"), "false");
}
