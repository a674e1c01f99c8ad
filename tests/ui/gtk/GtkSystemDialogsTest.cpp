// The system's own pieces a skinned window uses: the folder browser, the plain
// message box, the text entry over the skin, and the browser opener.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/PngImage.h"
#include "ui/gtk/GtkTestSupport.h"
#include "ui/gtk/UrlOpener.h"
#include "ui/gtk/WindowDriver.h"

namespace {

// Main thread: the visible toplevel of that type, or null.
GtkWindow* FindWindowOfType(GType type) {
    // Every mapped toplevel of the type, subtypes included, is checked, and the last one in the
    // list wins when several match; unmapped ones, such as a dialog that is still being built or
    // is already hidden, are passed over.
    GtkWindow* found = nullptr;
    // The list is new and must be freed, but the windows in it carry no extra reference, so only
    // the list itself is released below.
    GList* all = gtk_window_list_toplevels();
    for (GList* it = all; it != nullptr; it = it->next) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(it->data, type) && gtk_widget_get_mapped(GTK_WIDGET(it->data))) {
            found = GTK_WINDOW(it->data);
        }
    }
    g_list_free(all);
    return found;
}

// Picks which response button the simulated user clicks in the folder chooser.
enum class Answer { Accept, Cancel };

// One folder-browser case; name becomes the suffix of the instantiated test's name.
struct BrowseCase {
    const char* name;
    const char* preselect;  // under the temporary folder
    Answer answer;
    const char* expected;  // under the temporary folder; null: no folder
};

class FolderBrowser : public ::testing::TestWithParam<BrowseCase> {};

TEST_P(FolderBrowser, OpensAtThePreselectedFolderWithTheTitle) {
    const BrowseCase c = GetParam();
    TempDir temp;
    // Only this pair of folders exists, so "not/yet" below names folders that are missing while
    // their parent is present, and the space in the name is part of the check.
    std::filesystem::create_directories(temp.Path("Mirvak/Serac Studio"));
    TestDialog owner(622, 405);
    // Starts with a value so that a cancel case fails unless BrowseForFolder really returns an
    // empty optional.
    std::optional<std::string> chosen{"not asked"};
    std::string title;
    std::string openedAt;
    bool transient = false;
    RunWithDriver(owner, [&](TestDialog& d) {
        GtkWindowHost* host = d.Host();
        // The answer comes from a second thread started before BrowseForFolder, because that call
        // waits on the dialog this thread closes; join follows the call.
        std::thread user([&] {
            // A failed assertion here ends only this lambda, so the thread still finishes and the
            // join below returns.
            ASSERT_NE(WaitForChildWindow(host, GTK_TYPE_FILE_CHOOSER_DIALOG), 0u);
            host->RunOnMainThread([&] {
                GtkWindow* w = FindWindowOfType(GTK_TYPE_FILE_CHOOSER_DIALOG);
                // The chooser may already be gone when the main thread looks; nothing is read or
                // clicked then.
                if (w == nullptr) {
                    return;
                }
                title = gtk_window_get_title(w);
                transient = gtk_window_get_transient_for(w) == host->Toplevel();
                // The folder comes back as a newly allocated string, or null, and is freed with
                // g_free after copying.
                gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(w));
                openedAt = folder != nullptr ? folder : "";
                g_free(folder);
                const int response = c.answer == Answer::Accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL;
                gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(w), response)));
            });
        });
        // For "Mirvak/Serac Studio/not/yet", "not" does not exist, so the case expects the chooser
        // to open at and return "Mirvak/Serac Studio", the nearest existing parent.
        chosen = host->BrowseForFolder("Select a folder", temp.Path(c.preselect));
        user.join();
    });
    EXPECT_FALSE(owner.WatchdogFired());
    EXPECT_EQ(title, "Select a folder");
    EXPECT_TRUE(transient);
    // On cancel only the absence of a result is checked; the folder the chooser opened at is not
    // compared.
    if (c.expected == nullptr) {
        EXPECT_FALSE(chosen.has_value());
    } else {
        EXPECT_EQ(openedAt, temp.Path(c.expected));
        EXPECT_EQ(chosen, std::optional<std::string>(temp.Path(c.expected)));
    }
}

// The last argument names each instance after its case, e.g.
// Cases/FolderBrowser.OpensAtThePreselectedFolderWithTheTitle/CancelReturnsNothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderBrowser,
    ::testing::Values(BrowseCase{"AcceptReturnsThePreselection", "Mirvak/Serac Studio", Answer::Accept,
                                 "Mirvak/Serac Studio"},
                      BrowseCase{"MissingFolderOpensAtItsNearestParent", "Mirvak/Serac Studio/not/yet", Answer::Accept,
                                 "Mirvak/Serac Studio"},
                      BrowseCase{"CancelReturnsNothing", "Mirvak", Answer::Cancel, nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

// owned chooses whether the box gets the host's window as parent, which the test checks through
// the transient-for link.
struct PlainCase {
    const char* name;
    bool owned;
};

class PlainMessageBox : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainMessageBox, ShowsCaptionAndMessageAndReturnsOnOk) {
    const PlainCase c = GetParam();
    TestDialog owner(622, 405);
    // Atomic because the driver thread sets it after the call returns while the user thread reads
    // it.
    std::atomic<bool> returned{false};
    bool openWhileWaiting = false;
    std::string title;
    bool transient = false;
    RunWithDriver(owner, [&](TestDialog& d) {
        GtkWindowHost* host = d.Host();
        std::thread user([&] {
            GtkWindow* box = nullptr;
            WaitUntil([&] {
                host->RunOnMainThread([&] { box = FindWindowOfType(GTK_TYPE_MESSAGE_DIALOG); });
                return box != nullptr;
            });
            // The pause and check show the call is still blocked 100 ms after the box appeared,
            // i.e. it does not return before the user answers.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            openWhileWaiting = box != nullptr && !returned.load();
            host->RunOnMainThread([&] {
                // The same box must still be on screen before its title is read or it is raised.
                if (FindWindowOfType(GTK_TYPE_MESSAGE_DIALOG) != box || box == nullptr) {
                    return;
                }
                title = gtk_window_get_title(box);
                transient = gtk_window_get_transient_for(box) == host->Toplevel();
                // Raised so the Return key sent next goes to the box and not to the owner window.
                gtk_window_present(box);
            });
            Xdo({"key", "Return"});
        });
        // The caption "ERROR" is what appears as the box's title; the message text itself is not
        // checked.
        host->ShowPlainMessageBox(c.owned, "Install Failed!", "ERROR");
        returned.store(true);
        user.join();
    });
    EXPECT_FALSE(owner.WatchdogFired());
    EXPECT_TRUE(openWhileWaiting);
    EXPECT_EQ(title, "ERROR");
    EXPECT_EQ(transient, c.owned);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainMessageBox,
                         ::testing::Values(PlainCase{"Owned", true}, PlainCase{"WithoutOwner", false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TextEntry, SitsAtItsRectangleAndTakesTyping) {
    TestDialog dialog(622, 580);
    dialog.SetEndDialogMask(0);
    GtkAllocation at{};
    std::string initial;
    std::string typed;
    std::string set;
    bool hidden = false;
    int enterCommands = -1;
    RunWithDriver(dialog, [&](TestDialog& d) {
        GtkWindowHost* host = d.Host();
        host->RunOnMainThread([&] {
            // The rectangle runs from 44,460 to 549,486, so the entry should be 549 - 44 = 505
            // wide and 486 - 460 = 26 high, the values asserted at the end.
            host->CreateTextEntry(CommonRect(44, 460, 549, 486), FontSpec{"微软雅黑", -14, 400, false},
                                  "/opt/Mirvak/Serac Studio");
        });
        WindowGeometry g = XGeometry(host);
        // Let the entry be laid out and drawn before it is clicked.
        WaitUntil([&] {
            host->RunOnMainThread([&] {
                // The entry is a direct child of the toplevel's single child container; if there
                // were several entries, the last one listed would be measured.
                GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(host->Toplevel()))));
                for (GList* it = children; it != nullptr; it = it->next) {
                    if (GTK_IS_ENTRY(it->data)) {
                        gtk_widget_get_allocation(GTK_WIDGET(it->data), &at);
                    }
                }
                g_list_free(children);
            });
            // A width of 505 means the rectangle has been applied and laid out.
            return at.width == 505;
        });
        host->RunOnMainThread([&] { initial = host->GetTextEntryText(); });
        // 200,473 in window coordinates lies inside the entry (x 44 to 549, y 460 to 486), near
        // its vertical middle.
        ClickAt(g.x + 200, g.y + 473);
        // Select-all first so the typed path replaces the initial text instead of being appended
        // to it.
        Xdo({"key", "ctrl+a"});
        Xdo({"type", "--delay", "5", "/home/user/Serac"});
        Xdo({"key", "Return"});  // still the dialog's OK command, not a line break
        WaitUntil([&] {
            host->RunOnMainThread([&] { typed = host->GetTextEntryText(); });
            return typed == "/home/user/Serac" && d.Commands(IDOK) > 0;
        });
        enterCommands = d.Commands(IDOK);
        // Rows 440 to 506 of the window cover the entry's 460 to 486 with 20 pixels above and
        // below.
        host->RunOnMainThread([&] { WritePng(ReadScreen(g.x, g.y + 440, 622, 66), ScreenshotDir() + "/text-entry.png"); });
        host->RunOnMainThread([&] {
            // Set and read back in the same main-thread call, so the value read is the one just
            // set, with no typing in between.
            host->SetTextEntryText("/srv/x");
            set = host->GetTextEntryText();
            host->ShowTextEntry(false);
        });
        WaitUntil([&] {
            host->RunOnMainThread([&] {
                GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(host->Toplevel()))));
                for (GList* it = children; it != nullptr; it = it->next) {
                    if (GTK_IS_ENTRY(it->data)) {
                        hidden = !gtk_widget_get_visible(GTK_WIDGET(it->data));
                    }
                }
                g_list_free(children);
            });
            return hidden;
        });
    });
    EXPECT_FALSE(dialog.WatchdogFired());
    EXPECT_EQ(at.x, 44);
    EXPECT_EQ(at.y, 460);
    EXPECT_EQ(at.width, 505);
    EXPECT_EQ(at.height, 26);
    EXPECT_EQ(initial, "/opt/Mirvak/Serac Studio");
    EXPECT_EQ(typed, "/home/user/Serac");
    EXPECT_EQ(enterCommands, 1);
    EXPECT_EQ(set, "/srv/x");
    EXPECT_TRUE(hidden);
}

// A fake xdg-open that records its argument and its pid, then takes its time
// and fails, as a browser launcher without a browser would.
std::string WriteFakeOpener(const TempDir& temp) {
    // The argument goes through printf '%s' so no escapes are interpreted, and it is written to
    // opened.tmp then renamed, so the test never reads a half-written file; the 1 s sleep and exit
    // status 3 let the test see both the quick return and the reported failure.
    const std::string script = temp.WriteFile("bin/xdg-open",
                                              "#!/bin/sh\n"
                                              "printf '%s' \"$1\" > \"" + temp.Path("opened.tmp") + "\"\n"
                                              "echo $$ > \"" + temp.Path("pid") + "\"\n"
                                              "mv \"" + temp.Path("opened.tmp") + "\" \"" + temp.Path("opened") + "\"\n"
                                              "sleep 1\n"
                                              "exit 3\n");
    ::chmod(script.c_str(), 0755);
    // The directory, not the script, is returned, to be put in front of PATH.
    return temp.Path("bin");
}

bool ProcessGone(const std::string& pidText) {
    // No pid written yet counts as still running, never as gone.
    if (pidText.empty()) {
        return false;
    }
    // A zombie still has its /proc entry; a reaped process has none.
    return !std::filesystem::exists("/proc/" + std::to_string(std::atoi(pidText.c_str())));
}

TEST(OpenUrl, ReturnsAtOnceHandsTheAddressOverVerbatimAndLeavesNoZombie) {
    TempDir temp;
    const std::string bin = WriteFakeOpener(temp);
    ScopedEnv path("PATH", bin + ":" + std::string(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin"));
    LogCapture log;
    // The shell metacharacters would create "pwned" in the working directory if the address passed
    // through a shell; both the file's absence and the verbatim copy are checked.
    const std::string url = "https://www.example.com/thanks?a=1&b=$(touch pwned)'\"";
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(OpenUrlDetached(url));
    // Well under the script's 1 s sleep, so OpenUrlDetached cannot have waited for it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(temp.Path("opened")); }, 5000));
    EXPECT_EQ(TempDir::ReadFile(temp.Path("opened")), url);
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    const std::string pid = TempDir::ReadFile(temp.Path("pid"));
    // Once it is reaped its /proc entry disappears, so a zombie left behind would keep this wait
    // failing.
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(pid); }, 5000)) << "xdg-open " << pid << " was not reaped";
    EXPECT_TRUE(WaitUntil([&] {
        for (const auto& line : log.lines()) {
            // Exit status 3 is the script's own, so this line shows the child's status was
            // collected and logged.
            if (line.find("xdg-open failed") != std::string::npos && line.find("status 3") != std::string::npos) {
                return true;
            }
        }
        return false;
    }));
}

TEST(OpenUrl, MissingOpenerIsReportedAsFailure) {
    TempDir temp;
    std::filesystem::create_directories(temp.Path("empty"));
    // With only an empty folder on PATH, xdg-open cannot be found at all.
    ScopedEnv path("PATH", temp.Path("empty"));
    LogCapture log;
    EXPECT_FALSE(OpenUrlDetached("https://www.example.com/"));
    EXPECT_FALSE(OpenUrlDetached("--help"));
    EXPECT_FALSE(OpenUrlDetached(""));
    // One log line per failed call: three calls, three lines.
    EXPECT_EQ(log.lines().size(), 3u);
}

}  // namespace
