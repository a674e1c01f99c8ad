// The installer for a person who does not use a mouse: the real program
// under Xvfb, seen and driven through the real AT-SPI bus by a pyatspi
// checker as a screen reader would, or driven with the keyboard alone
// (xdotool key), with screenshots of the focus ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "setup/e2e/LoopbackBench.h"
#include "setup/e2e/ScreenReader.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The slowed mirrors keep the progress page up for some seconds.
constexpr uint64_t kMirrorRate = 400 * 1024;

// One control as the screen reader sees it. operator< orders by role, then name, so two lists of
// controls compare the same whatever order the tree gave them in.
struct Control {
    std::string role;
    std::string name;
    bool operator==(const Control& other) const { return role == other.role && name == other.name; }
    bool operator<(const Control& other) const { return std::tie(role, name) < std::tie(other.role, other.name); }
};

// Lets gtest print a mismatched Control as {role, name}.
std::ostream& operator<<(std::ostream& out, const Control& c) { return out << "{" << c.role << ", " << c.name << "}"; }

// The page's controls as (role, name), sorted; texts (labels and the
// announcements) are checked on their own, since the countdown's moves.
std::vector<Control> Controls(const std::vector<AccessibleEntry>& tree) {
    std::vector<Control> controls;
    for (const AccessibleEntry& entry : ShowingControls(tree)) {
        // Only entries that ShowingControls returns are kept, so a hidden panel's controls do not
        // count.
        if (entry.role != "label" && entry.role != "notification") controls.push_back({entry.role, entry.name});
    }
    std::sort(controls.begin(), controls.end());
    return controls;
}

// Expected lists are written in on-screen order and sorted the same way as Controls, so EXPECT_EQ
// compares them element by element; duplicates are kept.
std::vector<Control> Sorted(std::vector<Control> controls) {
    std::sort(controls.begin(), controls.end());
    return controls;
}

// Failure text for the tree: two spaces of indent per depth, so an entry at depth 2 reads `
// push button "Close" [focused ]`.
std::string Dump(const std::vector<AccessibleEntry>& tree) {
    std::string text;
    for (const AccessibleEntry& e : tree) {
        text += std::string(static_cast<std::size_t>(e.depth) * 2, ' ') + e.role + " \"" + e.name + "\" [";
        for (const std::string& s : e.states) text += s + " ";
        text += "]\n";
    }
    return text;
}

// A bench whose installer is seen by a screen reader on its own session bus.
struct AccessibleRun {
    // Declared before reader, so the reader is destroyed first, while the bench still stands.
    LoopbackBench bench;
    ScreenReader reader;

    explicit AccessibleRun(const std::string& name) : bench(name) {}

    // Returns "" on success, or the first step's failure reason. The installer starts last, with
    // the environment the reader provides plus LANG, and LANG selects the interface language
    // checked by the second test.
    std::string Start(bool mirrors, const std::string& language) {
        if (std::string why = bench.Start(); !why.empty()) return why;
        if (mirrors) {
            // The mirrors serve the package at 400 KiB per second.
            if (std::string why = bench.StartMirrors(MSS_E2E_PACKAGE, kMirrorRate); !why.empty()) return why;
        }
        if (std::string why = bench.PrepareSandbox(true); !why.empty()) return why;
        if (std::string why = reader.Start(bench.installerUser(), bench.home(), bench.home() + "/.run"); !why.empty())
            return why;
        std::vector<std::string> environment = reader.InstallerEnvironment();
        environment.push_back("LANG=" + language);
        bench.SetInstallerEnvironment(environment);
        return bench.StartInstaller(MSS_E2E_SETUP, true);
    }
    // The pid is read on each call. Tree, Act and WaitFor find the installer's accessible
    // application by it.
    int pid() { return bench.installer().pid(); }
    std::vector<AccessibleEntry> Tree() { return reader.Tree(pid()); }
    bool Act(const std::string& name, const std::string& action) { return reader.Act(pid(), name, action); }
    bool WaitFor(const std::string& name, std::chrono::seconds timeout) { return reader.WaitFor(pid(), name, timeout); }
};

// Polls the X geometry every 100 ms for up to 10 s. 580 is the height with the options open and
// 405 with them closed.
bool WaitForWindowHeight(LoopbackBench& bench, int height) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (bench.x11().Geometry(bench.window()).height != height) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// Used while polling launches.log; text without the marker counts as not launched yet.
std::string ReadText(const fs::path& path) { return TempDir::ReadFile(path.string()); }

}  // namespace

// A whole installation through AT-SPI actions alone, walking the tree of
// every page on the way: the start page, the options, the progress figure,
// the finish page, and the launch.
TEST(AccessibleEndToEnd, AWholeInstallationThroughScreenReaderActionsAlone) {
    AccessibleRun run("a11y-install");
    ASSERT_EQ(run.Start(true, "en_US.UTF-8"), "");

    std::vector<AccessibleEntry> tree = run.Tree();
    // An empty tree reports the reader's last error as the failure message.
    ASSERT_FALSE(tree.empty()) << run.reader.lastError();
    const AccessibleEntry* frame = FindEntry(tree, "Mirvak Serac Studio Installer");
    ASSERT_NE(frame, nullptr) << Dump(tree);
    EXPECT_EQ(frame->role, "frame");
    // The start page shows exactly these five controls.
    EXPECT_EQ(Controls(tree), Sorted({{"image", "Mirvak Serac Studio"},
                                      {"push button", "Click to Install"},
                                      {"toggle button", "Custom"},
                                      {"push button", "Minimize"},
                                      {"push button", "Close"}}))
        << Dump(tree);
    const AccessibleEntry* main = FindEntry(tree, "Click to Install");
    ASSERT_NE(main, nullptr);
    // The main button is usable and holds the focus when the page opens.
    for (const char* state : {"enabled", "sensitive", "focusable", "focused", "showing", "visible"}) {
        EXPECT_TRUE(main->Has(state)) << state;
    }
    EXPECT_EQ(main->actions, std::vector<std::string>{"click"});
    ASSERT_EQ(main->extents.size(), 4u);
    // Extents are screen x, y, width and height; subtracting the window's origin makes them
    // relative to the window.
    const ScreenRect window = run.bench.x11().Geometry(run.bench.window());
    // The main button sits centred in the footer: 240 × 40 at (191, 354) of the window.
    EXPECT_EQ(main->extents[0] - window.x, 191);
    EXPECT_EQ(main->extents[1] - window.y, 354);
    EXPECT_EQ(main->extents[2], 240);
    EXPECT_EQ(main->extents[3], 40);
    const AccessibleEntry* custom = FindEntry(tree, "Custom");
    ASSERT_NE(custom, nullptr);
    EXPECT_TRUE(custom->Has("checkable"));
    EXPECT_FALSE(custom->Has("checked"));
    // The closed panel's controls keep their places, hidden.
    const AccessibleEntry* accept = FindEntry(tree, "Accept");
    ASSERT_NE(accept, nullptr) << Dump(tree);
    EXPECT_FALSE(accept->Has("showing"));
    EXPECT_FALSE(accept->Has("visible"));

    // "Custom" pressed through its action opens the options as a click does.
    ASSERT_TRUE(run.Act("Custom", "press")) << run.reader.lastError();
    // Waiting for "Accept" as well makes the next tree read include the opened panel.
    EXPECT_TRUE(WaitForWindowHeight(run.bench, 580)) << "the options panel did not open";
    ASSERT_TRUE(run.WaitFor("Accept", 10s)) << run.reader.lastError();
    run.bench.Screenshot("options-open");
    tree = run.Tree();
    EXPECT_EQ(Controls(tree), Sorted({{"image", "Mirvak Serac Studio"},
                                      {"push button", "Click to Install"},
                                      {"toggle button", "Custom"},
                                      {"check box", "Accept"},
                                      {"link", "User License Agreement"},
                                      {"text", "Installation folder"},
                                      {"push button", "Browse for a folder"},
                                      {"check box", "Create a desktop shortcut"},
                                      {"check box", "Join"},
                                      {"link", "User Experience Improvement Program"},
                                      {"push button", "Minimize"},
                                      {"push button", "Close"}}))
        << Dump(tree);
    const AccessibleEntry* desktop = FindEntry(tree, "Create a desktop shortcut");
    ASSERT_NE(desktop, nullptr);
    // The desktop shortcut starts checked.
    EXPECT_TRUE(desktop->Has("checked"));
    EXPECT_EQ(desktop->actions, std::vector<std::string>{"toggle"});
    EXPECT_TRUE(FindEntry(tree, "Custom")->Has("checked"));

    // The desktop shortcut left out through the box's action, as the
    // mouse test does with a click; then the options close again.
    ASSERT_TRUE(run.Act("Create a desktop shortcut", "toggle")) << run.reader.lastError();
    // A toggle neither adds nor removes a name, so WaitFor cannot be used here and a fixed pause
    // stands in.
    std::this_thread::sleep_for(500ms);
    tree = run.Tree();
    ASSERT_NE(FindEntry(tree, "Create a desktop shortcut"), nullptr);
    EXPECT_FALSE(FindEntry(tree, "Create a desktop shortcut")->Has("checked")) << Dump(tree);
    ASSERT_TRUE(run.Act("Custom", "press"));
    EXPECT_TRUE(WaitForWindowHeight(run.bench, 405)) << "the options panel did not close";

    // The main button keeps this name after custom options are chosen.
    ASSERT_TRUE(run.Act("Click to Install", "click"));
    ASSERT_TRUE(run.WaitFor("Progress", 20s)) << run.reader.lastError() << run.bench.InstallLog();
    run.bench.Screenshot("progress");
    tree = run.Tree();
    const AccessibleEntry* progress = FindEntry(tree, "Progress");
    ASSERT_NE(progress, nullptr) << Dump(tree);
    EXPECT_EQ(progress->role, "progress bar");
    // The figure is a percentage from 0 to 100.
    ASSERT_TRUE(progress->value.has_value());
    EXPECT_GE(*progress->value, 0.0);
    EXPECT_LE(*progress->value, 100.0);
    EXPECT_FALSE(progress->description.empty()) << "the figure says what is happening";
    const std::vector<AccessibleEntry> shown = ShowingControls(tree);
    // Only showing controls are searched, since the button may remain in the full tree while
    // hidden.
    EXPECT_EQ(FindEntry(shown, "Click to Install"), nullptr) << "the progress page shows no buttons";

    const std::string launch = "Start Mirvak Serac Studio";
    // 120 s, because the mirrors are slowed to 400 KiB per second.
    ASSERT_TRUE(run.WaitFor(launch, 120s)) << run.reader.lastError() << run.bench.InstallLog();
    std::this_thread::sleep_for(1s);
    run.bench.Screenshot("finish-page");
    tree = run.Tree();
    EXPECT_EQ(Controls(tree), Sorted({{"link", launch}, {"push button", "Minimize"}, {"push button", "Close"}}))
        << Dump(tree);
    frame = FindEntry(tree, "Mirvak Serac Studio Installer");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->description, "Installation complete.");
    const AccessibleEntry* notice = nullptr;
    // If there are several notifications, the last one is kept.
    for (const AccessibleEntry& e : tree) {
        if (e.role == "notification") notice = &e;
    }
    ASSERT_NE(notice, nullptr) << "page changes are announced\n" << Dump(tree);
    EXPECT_EQ(notice->name, "Installation complete.");

    const fs::path folder = run.bench.FindInstallFolder();
    ASSERT_FALSE(folder.empty()) << "the product's main program was installed nowhere";
    // The error_code overload makes a missing Desktop folder give an empty list instead of
    // throwing, which counts as no shortcut.
    const std::vector<std::string> desktopEntries = [&] {
        std::vector<std::string> found;
        std::error_code error;
        for (fs::directory_iterator it(run.bench.home() + "/Desktop", error), end; !error && it != end; it.increment(error))
            found.push_back(it->path().filename().string());
        return found;
    }();
    EXPECT_TRUE(desktopEntries.empty()) << "the desktop shortcut was left out through its check box";

    ASSERT_TRUE(run.Act(launch, "click"));
    EXPECT_TRUE(run.bench.installer().WaitExit(30s).has_value()) << "the launch closes the installer";
    // The product starts separately from the installer's exit, so launches.log is polled every 200
    // ms for up to 10 s for the --installmode mark.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ReadText(folder / "launches.log").find("--installmode") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_NE(ReadText(folder / "launches.log").find("--installmode"), std::string::npos)
        << "the product was not started";
}

// The same walk in a CJK language, and the retry page: its failure text is
// read out, and "Try Again" and the close glyph are there to be used.
TEST(AccessibleEndToEnd, InChineseTheNamesAreTranslatedAndTheFailureIsAnnounced) {
    AccessibleRun run("a11y-chinese");
    ASSERT_EQ(run.Start(false, "zh_CN.UTF-8"), "");  // no mirrors: the download fails

    std::vector<AccessibleEntry> tree = run.Tree();
    ASSERT_FALSE(tree.empty()) << run.reader.lastError();
    // The same five controls with translated names; the image's name stays the same in both
    // languages.
    EXPECT_EQ(Controls(tree), Sorted({{"image", "Mirvak Serac Studio"},
                                      {"push button", "快速安装"},
                                      {"toggle button", "自定义"},
                                      {"push button", "最小化"},
                                      {"push button", "关闭"}}))
        << Dump(tree);

    ASSERT_TRUE(run.Act("自定义", "press")) << run.reader.lastError();
    ASSERT_TRUE(run.WaitFor("接受", 10s)) << run.reader.lastError();
    tree = run.Tree();
    // Each control is checked on its own for role and showing state, not as one sorted list.
    for (const Control& c : std::vector<Control>{{"check box", "接受"},
                                                 {"link", "用户许可协议"},
                                                 {"text", "安装文件夹"},
                                                 {"push button", "浏览文件夹"},
                                                 {"check box", "创建桌面快捷方式"},
                                                 {"check box", "加入"},
                                                 {"link", "用户体验改进计划"}}) {
        const AccessibleEntry* entry = FindEntry(tree, c.name);
        ASSERT_NE(entry, nullptr) << c << "\n" << Dump(tree);
        EXPECT_EQ(entry->role, c.role) << c.name;
        EXPECT_TRUE(entry->Has("showing")) << c.name;
    }
    run.bench.Screenshot("options-open");

    ASSERT_TRUE(run.Act("快速安装", "click"));
    // Without mirrors the download fails; 60 s allows for that failure to be reached.
    ASSERT_TRUE(run.WaitFor("重试", 60s)) << run.reader.lastError() << run.bench.InstallLog();
    std::this_thread::sleep_for(1s);
    run.bench.Screenshot("retry-page");
    tree = run.Tree();
    // Matched by its start only, because more text follows it in the label.
    const std::string failed = "下载失败，请重试，或前往以下网站下载离线安装程序： ";
    const AccessibleEntry* message = nullptr;
    const AccessibleEntry* notice = nullptr;
    for (const AccessibleEntry& e : tree) {
        if (e.role == "label" && e.name.rfind(failed, 0) == 0) message = &e;
        if (e.role == "notification") notice = &e;
    }
    ASSERT_NE(message, nullptr) << Dump(tree);
    ASSERT_NE(notice, nullptr) << Dump(tree);
    // The notification carries the label's full text.
    EXPECT_EQ(notice->name, message->name) << "the failure is announced";
    ASSERT_NE(FindEntry(tree, "重试"), nullptr);
    EXPECT_TRUE(FindEntry(tree, "重试")->Has("focused")) << "the page's main control has the focus";
    EXPECT_NE(FindEntry(tree, "关闭"), nullptr);

    // The close glyph ends the installer from the retry page.
    ASSERT_TRUE(run.Act("关闭", "click"));
    EXPECT_TRUE(run.bench.installer().WaitExit(30s).has_value()) << "the close glyph ends the installer";
}
