// The skinned message box in a real window over a real owner, asked for from a
// worker thread the way the install checks do, and closed the four ways a user
// can close it.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "app/i18n/LanguageTable.h"
#include "ui/PngImage.h"
#include "ui/SkinMessageBox.h"
#include "ui/gtk/GtkTestSupport.h"
#include "ui/gtk/WindowDriver.h"

namespace {

constexpr const char* kProductName = "Mirvak Serac Studio";
constexpr int kPathInvalidText = 31;
constexpr int kOkText = 11;

std::string TextOf(const LanguageTable& table, int id) {
    std::string text;
    for (std::size_t i = 0; i < table.count; ++i) {
        if (table.entries[i].id == id) {
            text = table.entries[i].text;  // a later entry for an id wins
        }
    }
    return text;
}

bool AnyWindowOver(GtkWindowHost* owner) {
    bool found = false;
    owner->RunOnMainThread([&] {
        GList* all = gtk_window_list_toplevels();
        for (GList* it = all; it != nullptr; it = it->next) {
            if (gtk_window_get_transient_for(GTK_WINDOW(it->data)) == owner->Toplevel() &&
                gtk_widget_get_visible(GTK_WIDGET(it->data))) {
                found = true;
            }
        }
        g_list_free(all);
    });
    return found;
}

// The worker side: asks for the box from this thread while a user thread
// waits for the box window and acts on it (given its X id), then joins the
// user. afterReturn runs as soon as the box call has returned, before the join.
void ShowBoxWhileUserActs(GtkWindowHost* host, const std::string& message, const std::string& button,
                          const std::function<void(unsigned long xid)>& user,
                          const std::function<void()>& afterReturn = {}) {
    std::thread userThread([&] {
        const unsigned long xid = WaitForChildWindow(host, GTK_TYPE_WINDOW);
        if (xid != 0) {
            user(xid);
        }
    });
    host->ShowSkinMessageBox(kProductName, message, button);
    if (afterReturn) {
        afterReturn();
    }
    userThread.join();
}

enum class CloseBy { Button, CloseGlyph, Enter, Escape };

struct CloseCase {
    const char* name;
    CloseBy how;
};

class MessageBoxCloses : public ::testing::TestWithParam<CloseCase> {};

// The worker asks for the box and must stay blocked until the user acted; the
// box window must be gone when it returns.
TEST_P(MessageBoxCloses, AndTheWorkerReturnsOnlyAfterItClosed) {
    const CloseBy how = GetParam().how;
    TestDialog owner(622, 405);
    std::atomic<bool> returned{false};
    std::atomic<bool> acted{false};
    bool actedBeforeReturn = false;
    bool windowGoneAtReturn = false;
    WindowGeometry box;
    RunWithDriver(owner, [&](TestDialog& d) {
        GtkWindowHost* host = d.Host();
        ShowBoxWhileUserActs(host, "The installation path is invalid.", "OK", [&](unsigned long xid) {
            box = XGeometryOf(xid);
            // Still open a while later: the worker must still be waiting.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (returned.load()) {
                return;
            }
            acted.store(true);
            switch (how) {
            case CloseBy::Button:
                ClickAt(box.x + 210, box.y + 183);
                break;
            case CloseBy::CloseGlyph:
                ClickAt(box.x + 409, box.y + 10);
                break;
            case CloseBy::Enter:
                Xdo({"key", "Return"});
                break;
            case CloseBy::Escape:
                Xdo({"key", "Escape"});
                break;
            }
        }, [&] {
            actedBeforeReturn = acted.load();
            returned.store(true);
            windowGoneAtReturn = !AnyWindowOver(host);
        });
    });
    EXPECT_FALSE(owner.WatchdogFired());
    EXPECT_TRUE(actedBeforeReturn);
    EXPECT_TRUE(windowGoneAtReturn);
    EXPECT_EQ(SkinMessageBox::Current(), nullptr);
    // 420 × 210 at 96 dpi, centred on the screen like every dialog.
    EXPECT_EQ(box.width, 420);
    EXPECT_EQ(box.height, 210);
    EXPECT_EQ(box.x, (1280 - 420) / 2);
    EXPECT_EQ(box.y, (1024 - 210) / 2);
}

INSTANTIATE_TEST_SUITE_P(Ways, MessageBoxCloses,
                         ::testing::Values(CloseCase{"Button", CloseBy::Button},
                                           CloseCase{"CloseGlyph", CloseBy::CloseGlyph},
                                           CloseCase{"Enter", CloseBy::Enter}, CloseCase{"Escape", CloseBy::Escape}),
                         [](const auto& p) { return std::string(p.param.name); });

// The owner going away while its box is open ends the box first; the worker
// waiting for the box gets its answer instead of waiting forever.
TEST(MessageBox, OwnerClosingEndsTheBoxAndReleasesTheWorker) {
    TestDialog owner(622, 405);
    std::atomic<bool> workerReturned{false};
    std::thread worker;
    RunWithDriver(owner, [&](TestDialog& d) {
        GtkWindowHost* host = d.Host();
        worker = std::thread([&, host] {
            host->ShowSkinMessageBox(kProductName, "message", "OK");
            workerReturned.store(true);
        });
        ASSERT_NE(WaitForChildWindow(host, GTK_TYPE_WINDOW), 0u);
        EndFromDriver(host, 7);
    });
    ASSERT_TRUE(WaitUntil([&] { return workerReturned.load(); }, 5000));
    worker.join();
    EXPECT_FALSE(owner.WatchdogFired());
    EXPECT_EQ(SkinMessageBox::Current(), nullptr);
}

// The install checks ask for the box on the window thread, from inside the
// click on the main button: the box runs nested in that click's handling, and
// the handling goes on once the box is closed.
TEST(MessageBox, FromTheWindowThreadInsideAClick) {
    TestDialog owner(622, 405);
    std::atomic<bool> boxReturned{false};
    int commandsWhenReturned = -1;
    owner.SetMessageHook([&](unsigned message, WPARAM wparam, LPARAM) {
        if (message == WM_COMMAND && (wparam & 0xFFFF) == TestDialog::kButtonId) {
            owner.Window()->ShowSkinMessageBox(kProductName, "The installation path is invalid.", "OK");
            commandsWhenReturned = owner.Commands(TestDialog::kButtonId);
            boxReturned.store(true);
        }
    });
    bool openDuringClick = false;
    RunWithDriver(owner, [&](TestDialog& d) {
        GtkWindowHost* host = d.Host();
        WindowGeometry g = XGeometry(host);
        ClickAt(g.x + 70, g.y + 170);
        unsigned long xid = WaitForChildWindow(host, GTK_TYPE_WINDOW);
        openDuringClick = xid != 0 && !boxReturned.load();
        WindowGeometry box = XGeometryOf(xid);
        ClickAt(box.x + 210, box.y + 183);
        WaitUntil([&] { return boxReturned.load(); });
    });
    EXPECT_FALSE(owner.WatchdogFired());
    EXPECT_TRUE(openDuringClick);
    EXPECT_TRUE(boxReturned.load());
    // The hook runs before the dialog counts the command: still inside it.
    EXPECT_EQ(commandsWhenReturned, 0);
    EXPECT_EQ(owner.Commands(TestDialog::kButtonId), 1);
}

// Drags the pointer from a box point by (dx, dy) with the button held.
void DragBy(const WindowGeometry& box, int x, int y, int dx, int dy) {
    Xdo({"mousemove", "--sync", std::to_string(box.x + x), std::to_string(box.y + y)});
    Xdo({"mousedown", "1"});
    for (int step = 1; step <= 4; ++step) {
        Xdo({"mousemove", "--sync", std::to_string(box.x + x + dx * step / 4),
             std::to_string(box.y + y + dy * step / 4)});
    }
    Xdo({"mouseup", "1"});
}

// The box has no frame: a press on its title band or its empty area drags
// it, a press on its button does not (the button keeps the pointer instead).
TEST(MessageBox, DraggedByTheTitleBandButNotByTheButton) {
    TestDialog owner(622, 405);
    WindowGeometry before;
    WindowGeometry afterTitleDrag;
    WindowGeometry afterButtonDrag;
    RunWithDriver(owner, [&](TestDialog& d) {
        GtkWindowHost* host = d.Host();
        ShowBoxWhileUserActs(host, "message", "OK", [&](unsigned long xid) {
            before = XGeometryOf(xid);
            DragBy(before, 200, 15, 60, -40);
            WaitUntil([&] {
                afterTitleDrag = XGeometryOf(xid);
                return afterTitleDrag.x == before.x + 60;
            });
            // Pressed on the button and dragged off it: neither a move nor a click.
            DragBy(afterTitleDrag, 210, 183, 0, -120);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            afterButtonDrag = XGeometryOf(xid);
            Xdo({"key", "Escape"});
        });
    });
    EXPECT_FALSE(owner.WatchdogFired());
    EXPECT_EQ(afterTitleDrag.x, before.x + 60);
    EXPECT_EQ(afterTitleDrag.y, before.y - 40);
    EXPECT_EQ(afterButtonDrag.x, afterTitleDrag.x);
    EXPECT_EQ(afterButtonDrag.y, afterTitleDrag.y);
}

struct ScreenshotCase {
    const char* name;
    const LanguageTable* table;
};

class MessageBoxScreenshot : public ::testing::TestWithParam<ScreenshotCase> {};

// Leaves a picture of the box as the user sees it, and checks the parts of it
// that do not depend on the artwork or the fonts.
TEST_P(MessageBoxScreenshot, ShowsTheSkinAndIsWrittenToTheBuildFolder) {
    const ScreenshotCase c = GetParam();
    const std::string message = TextOf(*c.table, kPathInvalidText);
    const std::string button = TextOf(*c.table, kOkText);
    ASSERT_FALSE(message.empty());
    TestDialog owner(622, 405);
    PixelBuffer shot;
    RunWithDriver(owner, [&](TestDialog& d) {
        GtkWindowHost* host = d.Host();
        ShowBoxWhileUserActs(host, message, button, [&](unsigned long xid) {
            WindowGeometry g = XGeometryOf(xid);
            // The repaint thread's frames reach the screen within a few cycles.
            WaitUntil(
                [&] {
                    host->RunOnMainThread([&] { shot = ReadScreen(g.x, g.y, g.width, g.height); });
                    return !shot.Empty() && shot.At(3, 33) == 0x004A47B5;
                },
                3000);
            Xdo({"key", "Escape"});
        });
    });
    ASSERT_EQ(shot.width, 420);
    ASSERT_EQ(shot.height, 210);
    EXPECT_EQ(shot.At(3, 33), 0x004A47B5u);    // title band, RGB(74, 71, 181)
    EXPECT_EQ(shot.At(3, 160), 0x00F7FBFDu);   // footer, RGB(247, 251, 253)
    EXPECT_EQ(shot.At(395, 100), 0x00FFFFFFu); // white body right of the message
    const std::string path = ScreenshotDir() + "/message-box-" + c.name + ".png";
    EXPECT_TRUE(WritePng(shot, path)) << path;
}

INSTANTIATE_TEST_SUITE_P(Languages, MessageBoxScreenshot,
                         ::testing::Values(ScreenshotCase{"en", &kEnglishTable},
                                           ScreenshotCase{"zh", &kChineseSimplifiedTable}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
