/*
 * Checks the GTK window host as a user meets it. The tests cover where and how large a dialog
 * opens at several resolutions, that a click on its button gives one command, and that dragging
 * bare background moves the window. They also cover how a window-system close request becomes
 * WM_CLOSE, how icons are set, and that a modal run is refused off the main thread. Most tests run
 * a TestDialog through RunWithDriver, store what the script saw in locals, and check those locals
 * after the run returns.
 */
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <thread>

#include "support/LogCapture.h"

#include "ui/gtk/GtkTestSupport.h"
#include "ui/gtk/WindowDriver.h"

namespace {

// Sets the screen's resolution for one test and puts the old one back.
class ScopedResolution {
public:
    // screen_ is declared before old_, so it is set first and the old resolution is read from the
    // same screen.
    explicit ScopedResolution(double dpi) : screen_(gdk_screen_get_default()), old_(gdk_screen_get_resolution(screen_)) {
        gdk_screen_set_resolution(screen_, dpi);
    }
    ~ScopedResolution() { gdk_screen_set_resolution(screen_, old_); }

private:
    GdkScreen* screen_;
    double old_;
};

struct CentreCase {
    double dpi;
    int width;
    int height;
};

class WindowOpens : public ::testing::TestWithParam<CentreCase> {};

TEST_P(WindowOpens, CentredOnThePrimaryScreenAtTheScaledSize) {
    const CentreCase c = GetParam();
    ScopedResolution resolution(c.dpi);
    TestDialog dialog(622, 405);
    WindowGeometry seen;
    int dpiSeen = 0;
    RunWithDriver(dialog, [&](TestDialog& d) {
        seen = XGeometry(d.Host());
        d.Host()->RunOnMainThread([&] { dpiSeen = d.Host()->GetDpi(); });
    });
    EXPECT_FALSE(dialog.WatchdogFired());
    EXPECT_EQ(dpiSeen, static_cast<int>(c.dpi));
    EXPECT_EQ(seen.width, c.width);
    EXPECT_EQ(seen.height, c.height);
    // Xvfb's screen is 1280 × 1024.
    EXPECT_EQ(seen.x, (1280 - c.width) / 2);
    EXPECT_EQ(seen.y, (1024 - c.height) / 2);
}

INSTANTIATE_TEST_SUITE_P(Dpi, WindowOpens,
                         ::testing::Values(CentreCase{96, 622, 405}, CentreCase{120, 777, 506},
                                           CentreCase{144, 933, 607}),
                         [](const auto& p) { return "Dpi" + std::to_string(static_cast<int>(p.param.dpi)); });

TEST(WindowInput, ClickOnButtonGivesExactlyOneCommand) {
    TestDialog dialog(420, 210);
    int commandsAfterClick = -1;
    RunWithDriver(dialog, [&](TestDialog& d) {
        WindowGeometry g = XGeometry(d.Host());
        ASSERT_GE(g.x, 0);
        // The button's centre in client pixels is ((20 + 120) / 2, (150 + 190) / 2) = (70, 170),
        // added to the window origin that xdotool reports.
        ASSERT_TRUE(ClickAt(g.x + (TestDialog::kButtonLeft + TestDialog::kButtonRight) / 2,
                            g.y + (TestDialog::kButtonTop + TestDialog::kButtonBottom) / 2));
        // Its result is ignored; the count read after the pause decides the test.
        WaitUntil([&] { return d.Commands(TestDialog::kButtonId) > 0; });
        // A second command, if any were coming, would follow at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        commandsAfterClick = d.Commands(TestDialog::kButtonId);
    });
    EXPECT_FALSE(dialog.WatchdogFired());
    EXPECT_EQ(commandsAfterClick, 1);
    // Commands(0) reads the count for every id other than the button's, so this checks that no
    // stray command arrived.
    EXPECT_EQ(dialog.Commands(0), 0);
}

TEST(WindowInput, PressOnEmptySpaceMovesTheWindow) {
    TestDialog dialog(420, 210);
    WindowGeometry before;
    WindowGeometry after;
    int commands = -1;
    RunWithDriver(dialog, [&](TestDialog& d) {
        before = XGeometry(d.Host());
        ASSERT_GE(before.x, 0);
        // An offset of 300 is past the button's right edge at 120, and 60 is above its top at 150,
        // so the press lands on bare background.
        const int px = before.x + 300;  // right of the button, inside the window
        const int py = before.y + 60;
        ASSERT_TRUE(Xdo({"mousemove", "--sync", std::to_string(px), std::to_string(py)}));
        ASSERT_TRUE(Xdo({"mousedown", "1"}));
        // In steps, as a hand would move it.
        for (int step = 1; step <= 5; ++step) {
            // Five steps of (20, 12) add up to (100, 60), the move the window is expected to make;
            // the results of these moves are not checked.
            Xdo({"mousemove", "--sync", std::to_string(px + 20 * step), std::to_string(py + 12 * step)});
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        ASSERT_TRUE(Xdo({"mouseup", "1"}));
        WaitUntil([&] {
            after = XGeometry(d.Host());
            return after.x == before.x + 100 && after.y == before.y + 60;
        });
        commands = d.Commands(TestDialog::kButtonId);
    });
    EXPECT_FALSE(dialog.WatchdogFired());
    EXPECT_EQ(after.x, before.x + 100);
    EXPECT_EQ(after.y, before.y + 60);
    EXPECT_EQ(commands, 0);
}

struct CloseCase {
    const char* name;
    std::uint32_t endDialogMask;
    int expectedResult;
};

class CloseRequest : public ::testing::TestWithParam<CloseCase> {};

// A close request from the window system (the title bar's close button, a
// window manager's shortcut) is the dialog's WM_CLOSE; GTK never destroys
// the window by itself. A dialog that leaves WM_CLOSE alone is cancelled,
// and its end-dialog mask decides whether that ends it.
TEST_P(CloseRequest, BecomesWmCloseAndTheDialogDecides) {
    const CloseCase c = GetParam();
    TestDialog dialog(420, 210);
    dialog.SetEndDialogMask(c.endDialogMask);
    int closes = 0;  // main thread
    bool stillShown = false;
    // Counts only WM_CLOSE. The hook runs on the main thread, and closes is read only after the
    // run has ended.
    dialog.SetMessageHook([&](unsigned message, WPARAM, LPARAM) { closes += message == WM_CLOSE ? 1 : 0; });
    const int result = RunWithDriver(dialog, [&](TestDialog& d) {
        GtkWindowHost* host = d.Host();
        host->RunOnMainThread([&] {
            // A synthetic delete event is delivered synchronously on the main thread, as if the
            // window system had asked to close the window. The GdkWindow is referenced because
            // freeing the event releases it.
            GdkEvent* event = gdk_event_new(GDK_DELETE);
            event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(host->Toplevel()))));
            event->any.send_event = TRUE;
            gtk_main_do_event(event);
            gdk_event_free(event);
        });
        // Gives the dialog time to end, if its mask lets the cancel end it, before the test checks
        // whether the window is still viewable.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        host->RunOnMainThread([&] {
            GtkWindow* w = host->Toplevel();
            stillShown = w != nullptr && gtk_widget_get_window(GTK_WIDGET(w)) != nullptr &&
                         gdk_window_is_viewable(gtk_widget_get_window(GTK_WIDGET(w)));
        });
    });
    // The window stays shown only in the case where the driver has to end the run.
    EXPECT_EQ(stillShown, c.expectedResult == kEndedByDriver);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(result, c.expectedResult);
    EXPECT_FALSE(dialog.WatchdogFired());
}

// Mask 3 lets the cancel end the run with result 0; mask 0 keeps the dialog open until the driver
// ends it with kEndedByDriver.
INSTANTIATE_TEST_SUITE_P(Masks, CloseRequest,
                         ::testing::Values(CloseCase{"CancelEndsTheDialog", 3, 0},
                                           CloseCase{"DialogThatKeepsItsWindowOpen", 0, kEndedByDriver}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(WindowIcon, ComesFromTheResourceTableAndAMissingOneIsLogged) {
    TestDialog dialog(420, 210);
    int iconWidth = 0;
    bool iconAfterMissing = false;
    LogCapture log;
    RunWithDriver(dialog, [&](TestDialog& d) {
        GtkWindowHost* host = d.Host();
        host->RunOnMainThread([&] {
            host->SetIcon(107);
            GdkPixbuf* icon = gtk_window_get_icon(host->Toplevel());
            iconWidth = icon != nullptr ? gdk_pixbuf_get_width(icon) : 0;
            // 4242 has no resource: the host logs it and leaves the earlier icon in place.
            host->SetIcon(4242);
            iconAfterMissing = gtk_window_get_icon(host->Toplevel()) != nullptr;
        });
    });
    EXPECT_EQ(iconWidth, 256);
    EXPECT_TRUE(iconAfterMissing);  // the earlier icon stays
    EXPECT_TRUE(log.Contains("GtkWindowHost: no icon resource 4242\n"));
}

TEST(ModalRun, RefusedOffTheMainThread) {
    TestDialog dialog(420, 210);
    int result = 0;
    // GtkRunModal, called on a second thread, must return -1; Host() staying null shows that
    // OnInitDialog never ran.
    std::thread other([&] { result = GtkRunModal(dialog, nullptr); });
    other.join();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(dialog.Host(), nullptr);
}

}  // namespace
