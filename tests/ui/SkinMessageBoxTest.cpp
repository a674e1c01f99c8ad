/*
 * Drives a SkinMessageBox through a headless window host: Open creates its window and starts a
 * repaint thread, the tests send mouse, command and close messages, then check that the run ended
 * with result 0 and that Finish or the destructor stopped the thread. ComposeFrame renders the box
 * at its 420×210 design size, which the tests probe for colours and control pictures. Tests call
 * ComposeFrame only after Open, and Finish only once the run has ended. Current and SetCurrent
 * form one static slot shared by every box.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "support/ui/HeadlessWindowHost.h"
#include "ui/BMData.h"
#include "ui/PixelProbe.h"
#include "ui/SkinMessageBox.h"

namespace {

// The headless host, also counting mouse captures.
class CountingHost : public HeadlessWindowHost {
public:
    // Replaces the host's capture call with a counter and does not call the base, so a test can
    // tell which presses began a capture.
    void SetCapture() override { ++captures; }
    int captures = 0;
};

// Checks done before the deadline, so a condition that already holds returns at once; returns
// false after five seconds so callers can fail with ASSERT instead of hanging.
bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The move comes first so the box has seen the pointer over that spot before the button goes down;
// the button is left down for the caller to release.
void Press(HeadlessWindowHost& host, int x, int y) {
    host.Send(WM_MOUSEMOVE, 0, MakePointParam(x, y));
    host.Send(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(x, y));
}

constexpr int kButtonX = 210, kButtonY = 183;  // the middle of the one button
// Lies in the title band, which the frame test shows ends at row 35.
constexpr int kGlyphX = 409, kGlyphY = 10;     // the close glyph

}  // namespace

// Each way gets a fresh host and box; waiting for two frames shows the thread really repaints
// before the box is closed, and each way must end the run with result 0.
TEST(SkinMessageBox, EveryWayOfClosingEndsTheRunAndTheRepaintThreadIsJoined) {
    struct Case {
        const char* way;
        std::function<void(HeadlessWindowHost&)> act;
    };
    const Case cases[] = {
        {"its button", [](HeadlessWindowHost& h) { h.Click(kButtonX, kButtonY); }},
        {"its close glyph", [](HeadlessWindowHost& h) { h.Click(kGlyphX, kGlyphY); }},
        {"Enter", [](HeadlessWindowHost& h) { h.Send(WM_COMMAND, IDOK, 0); }},
        {"Escape", [](HeadlessWindowHost& h) { h.Send(WM_COMMAND, IDCANCEL, 0); }},
        {"the window being closed", [](HeadlessWindowHost& h) { h.Send(WM_CLOSE, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        HeadlessWindowHost host;
        SkinMessageBox box("Mirvak Serac Studio", "The installation path is invalid.", "OK");
        host.Open(box);
        EXPECT_TRUE(box.RepaintThreadRunning());
        ASSERT_TRUE(WaitFor([&] { return host.FrameCount() >= 2; })) << "the box repaints itself";
        c.act(host);
        EXPECT_TRUE(host.ended());
        EXPECT_EQ(host.endResult(), 0);
        box.Finish();
        EXPECT_FALSE(box.RepaintThreadRunning());
    }
}

// Finish is never called here, so the thread can only have stopped through the click handling
// itself.
TEST(SkinMessageBox, TheCloseGlyphAndTheButtonStopTheRepaintsBeforeTheRunEnds) {
    for (int x : {kButtonX, kGlyphX}) {
        HeadlessWindowHost host;
        SkinMessageBox box("T", "M", "OK");
        host.Open(box);
        host.Click(x, x == kButtonX ? kButtonY : kGlyphY);
        ASSERT_TRUE(host.ended());
        EXPECT_FALSE(box.RepaintThreadRunning());
    }
}

TEST(SkinMessageBox, DestroyingAnOpenBoxJoinsItsRepaintThread) {
    HeadlessWindowHost host;
    auto box = std::make_unique<SkinMessageBox>("T", "M", "OK");
    // Making the box current lets the test check that destruction clears the slot.
    SkinMessageBox::SetCurrent(box.get());
    host.Open(*box);
    ASSERT_TRUE(WaitFor([&] { return host.FrameCount() >= 1; }));
    box.reset();  // no Finish: the destructor must stop the thread before the box's memory goes
    EXPECT_EQ(SkinMessageBox::Current(), nullptr);
    // A frame count that stays the same over 100 ms shows nothing repaints after the box is gone.
    const int frames = host.FrameCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(host.FrameCount(), frames);
}

// Presses off the controls start a window move; presses on the button or the close glyph capture
// the mouse instead. The spot at 360,183 counts as background because the box was made with one
// button.
TEST(SkinMessageBox, PressesOutsideTheButtonsMoveTheBoxAndPressesOnThemCapture) {
    struct Case {
        const char* where;
        int x;
        int y;
        int moves;
        int captures;
    };
    const Case cases[] = {
        {"title band", 200, 10, 1, 0},  {"message area", 200, 100, 1, 0}, {"footer", 30, 190, 1, 0},
        {"button", kButtonX, kButtonY, 0, 1}, {"close glyph", kGlyphX, kGlyphY, 0, 1},
        {"where the hidden second button would be", 360, 183, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        CountingHost host;
        SkinMessageBox box("T", "M", "OK");
        host.Open(box);
        Press(host, c.x, c.y);
        EXPECT_EQ(host.moveStarts(), c.moves);
        EXPECT_EQ(host.captures, c.captures);
        // Dragged off the button and released elsewhere: not a click.
        host.Send(WM_MOUSEMOVE, MK_LBUTTON, MakePointParam(5, 100));
        host.Send(WM_LBUTTONUP, 0, MakePointParam(5, 100));
        EXPECT_FALSE(host.ended());
    }
}

// At 120 dpi the factor is 120/96 = 1.25: 420 becomes 525 and 210 becomes 262.5, reported as 262.
// The composed frame stays in design pixels.
TEST(SkinMessageBox, ScalesItsWindowAndFontWithTheDpiButNotItsFrame) {
    HeadlessWindowHost host;
    host.SetDpi(120);
    SkinMessageBox box("T", "M", "OK");
    host.Open(box);
    EXPECT_EQ(host.width(), 525);
    EXPECT_EQ(host.height(), 262);
    const auto frame = box.ComposeFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 420);
    EXPECT_EQ(frame->height, 210);
}

TEST(SkinMessageBox, FrameHasTheTitleBandFooterIconAndButtonFace) {
    HeadlessWindowHost host;
    SkinMessageBox box("Mirvak Serac Studio", "The installation path is invalid.", "OK");
    // Before Open there is no window and no controls, so no frame is composed.
    EXPECT_EQ(box.ComposeFrame(), nullptr);  // no controls before the window exists
    host.Open(box);
    const auto frame = box.ComposeFrame();
    ASSERT_NE(frame, nullptr);
    // The band covers rows up to 35, white rows run from 36 to 155, and the footer starts at row
    // 156 and reaches the bottom-right pixel.
    const std::uint32_t band = 0x4A47B5, footer = 0xF7FBFD, white = 0xFFFFFF;
    EXPECT_EQ(frame->At(380, 35), band);
    EXPECT_EQ(frame->At(380, 36), white);
    EXPECT_EQ(frame->At(5, 155), white);
    EXPECT_EQ(frame->At(5, 156), footer);
    EXPECT_EQ(frame->At(419, 209), footer);
    // White title text inside the band, dark message text in its area.
    PixelBuffer title(300, 25);
    Canvas(title).CopyImage(*frame, 10, 5, 300, 25, 0, 0);
    EXPECT_GT(CountPixels(title, white), 10);
    PixelBuffer message(316, 120);
    Canvas(message).CopyImage(*frame, 72, 36, 316, 120, 0, 0);
    EXPECT_GT(InkBox(message, white).Width(), 100);
    // Pictures: the warning icon and the button face of each state.
    const PixelBuffer* icon = LoadControlBitmap(175);
    ASSERT_NE(icon, nullptr);
    // Beside the message block's middle line (y 96): its top at 81.
    EXPECT_EQ(frame->At(32 + 15, 81 + 2), icon->At(15, 2));
    struct Face {
        const char* state;
        int picture;
        std::function<void()> enter;
    };
    // The states build on each other: hover moves the pointer onto the button, then pressed pushes
    // the button down on that same spot.
    const Face faces[] = {
        {"normal", 176, [] {}},
        {"hover", 174, [&] { host.Send(WM_MOUSEMOVE, 0, MakePointParam(kButtonX, kButtonY)); }},
        {"pressed", 177, [&] { host.Send(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(kButtonX, kButtonY)); }},
    };
    for (const Face& f : faces) {
        SCOPED_TRACE(f.state);
        f.enter();
        const PixelBuffer* face = LoadControlBitmap(f.picture);
        ASSERT_NE(face, nullptr);
        const auto shown = box.ComposeFrame();
        EXPECT_EQ(shown->At(160 + 1, 167 + 1), face->At(1, 1));
        EXPECT_EQ(shown->At(160 + 98, 167 + 30), face->At(98, 30));
        // Row 170 at x 299 is footer, so no button face covers that spot.
        EXPECT_EQ(shown->At(200 + 99, 170), footer);  // the button was moved from where it was made
    }
}

// Destroying a box that is not current leaves the slot alone; SetCurrent overwrites it, and
// nullptr empties it.
TEST(SkinMessageBox, OneBoxIsCurrentAtATime) {
    SkinMessageBox first("1", "1", "OK");
    SkinMessageBox second("2", "2", "OK");
    SkinMessageBox::SetCurrent(&first);
    EXPECT_EQ(SkinMessageBox::Current(), &first);
    {
        SkinMessageBox other("3", "3", "OK");  // destroying a box that is not current changes nothing
    }
    EXPECT_EQ(SkinMessageBox::Current(), &first);
    SkinMessageBox::SetCurrent(&second);
    EXPECT_EQ(SkinMessageBox::Current(), &second);
    SkinMessageBox::SetCurrent(nullptr);
    EXPECT_EQ(SkinMessageBox::Current(), nullptr);
}
