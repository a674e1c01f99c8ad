/*
 * Pixel tests for the owner-drawn controls. Each control is drawn onto a 120×40 buffer filled with
 * a page colour that no control paints. The result is compared with solid single-colour state
 * pictures, or with the same text drawn straight through Canvas::DrawText. Enter puts a control
 * into a state through its mouse handlers or SetEnabled, so painting is checked against real state
 * changes.
 */
#include <gtest/gtest.h>

#include "ui/ButtonColorCtrlEx.h"
#include "ui/ButtonCtrlEx.h"
#include "ui/CheckButtonCtrlEx.h"
#include "ui/HyLinkCtrlEx.h"
#include "ui/PixelProbe.h"
#include "ui/StaticCtrl.h"

namespace {

constexpr std::uint32_t kPage = 0xF0F0F0;  // a background no control paints
// The two specs differ only in their last field; the link test expects the second one for hover
// and pressed.
const FontSpec kFont{"微软雅黑", -14, 400, false};
const FontSpec kHoverFont{"微软雅黑", -14, 400, true};

// Four pictures of one colour each, told apart by their pixels.
struct StatePictures {
    // Each picture is 20×10, the size of the (10,5)-(30,15) rectangles used below, so a copy fills
    // the control exactly. The plain pictures differ in their top byte and the checked ones in
    // their middle byte.
    PixelBuffer normal = SolidPicture(20, 10, 0x110000);
    PixelBuffer hover = SolidPicture(20, 10, 0x220000);
    PixelBuffer pressed = SolidPicture(20, 10, 0x330000);
    PixelBuffer disabled = SolidPicture(20, 10, 0x440000);
    PixelBuffer checkedNormal = SolidPicture(20, 10, 0x005500);
    PixelBuffer checkedHover = SolidPicture(20, 10, 0x006600);
    PixelBuffer checkedPressed = SolidPicture(20, 10, 0x007700);
    PixelBuffer checkedDisabled = SolidPicture(20, 10, 0x008800);
};

// Puts a button into a state the way the window's mouse events would.
void Enter(ButtonCtrlEx& b, int state) {
    const CommonRect r = b.GetRect();
    // A point one pixel inside the top-left corner is on the control. One 50 pixels past the right
    // edge is off it, so a move there drops hover back to normal.
    const int x = r.Left() + 1, y = r.Top() + 1;
    switch (state) {
    case kStateNormal: b.OnMouseMove(r.Right() + 50, y); break;
    case kStateHover: b.OnMouseMove(x, y); break;
    case kStatePressed: b.OnLButtonDown(x, y); break;
    case kStateDisabled: b.SetEnabled(false); break;
    }
    // On failure this ASSERT only returns from the helper; the calling test still goes on.
    ASSERT_EQ(b.GetButtonState(), state);
}

// Draws onto a fresh page-filled buffer and, when asked, hands back Draw's return value. The tests
// expect 1 when something was painted and 0 for hidden or canvasless controls.
PixelBuffer Paint(CommonCtrl& c, int* result = nullptr) {
    PixelBuffer b(120, 40, kPage);
    Canvas dc(b);
    const int r = c.Draw(&dc);
    if (result != nullptr) {
        *result = r;
    }
    return b;
}

// The same text drawn straight onto a canvas, for comparing with a control.
PixelBuffer PaintText(const std::string& text, const CommonRect& rect, std::uint32_t format, COLORREF colour,
                      const FontSpec* font, const PixelBuffer* under = nullptr) {
    PixelBuffer b(120, 40, kPage);
    Canvas dc(b);
    if (under != nullptr) {
        // Copies the picture's top-left rect-sized part under the text first, as a bitmap button
        // lays its picture beneath its caption.
        dc.CopyImage(*under, 0, 0, rect.Width(), rect.Height(), rect.Left(), rect.Top());
    }
    // DrawText gets a copy, so the caller's rectangle stays as it was whatever DrawText does with
    // it.
    CommonRect r = rect;
    dc.DrawText(text, r, format, colour, font);
    return b;
}

}  // namespace

TEST(ButtonCtrlEx, EachStatePaintsItsBitmapAndTextColour) {
    StatePictures pics;
    const PixelBuffer* bitmaps[] = {&pics.normal, &pics.hover, &pics.pressed, &pics.disabled};
    // Indexed by state number; the loop passes 0..3 straight to Enter, so the order is normal,
    // hover, pressed, disabled.
    const COLORREF colours[] = {RGB(51, 51, 51), RGB(102, 102, 102), RGB(17, 17, 17), RGB(153, 153, 153)};
    for (int state = 0; state < 4; ++state) {
        SCOPED_TRACE(state);
        ButtonCtrlEx button(nullptr, 10, 5, 30, 15);
        button.SetUseBitmap(1);
        button.SetStateBitmaps(&pics.normal, &pics.hover, &pics.pressed, &pics.disabled);
        button.SetFont(&kFont);
        button.SetText("x");
        Enter(button, state);
        int result = 0;
        const PixelBuffer out = Paint(button, &result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(out.At(10, 5), bitmaps[state]->At(0, 0));
        // (29,14) is the last pixel inside the control.
        EXPECT_EQ(out.At(29, 14), bitmaps[state]->At(0, 0));
        EXPECT_EQ(out.At(30, 15), kPage);  // the rectangle's right and bottom edges are outside the copy
        EXPECT_EQ(button.GetFontColor(), colours[state]);  // the default text colour of the state
        // The whole buffer must equal picture plus text, so no pixel outside them may change.
        EXPECT_TRUE(SamePixels(out, PaintText("x", button.GetRect(), kDefaultTextFormat, colours[state], &kFont,
                                              bitmaps[state])));
    }
}

TEST(ButtonCtrlEx, WithoutBitmapModeOrBitmapsOnlyTheTextIsPainted) {
    StatePictures pics;
    ButtonCtrlEx noMode(nullptr, 10, 5, 30, 15);
    noMode.SetStateBitmaps(&pics.normal, &pics.hover, &pics.pressed, &pics.disabled);
    // Without SetUseBitmap the pictures are ignored, and with no text every pixel stays page.
    EXPECT_EQ(CountPixels(Paint(noMode), kPage), 120 * 40);

    ButtonCtrlEx noPicture(nullptr, 10, 5, 30, 15);
    noPicture.SetUseBitmap(1);
    // Only a normal picture is given, so the disabled state has nothing to copy.
    noPicture.SetStateBitmaps(&pics.normal, nullptr, nullptr, nullptr);
    Enter(noPicture, kStateDisabled);  // no disabled picture: nothing is copied
    EXPECT_EQ(CountPixels(Paint(noPicture), kPage), 120 * 40);
}

TEST(CommonCtrl, InvisibleOrCanvaslessControlsPaintNothing) {
    StatePictures pics;
    StaticCtrl label(nullptr, 0, 0, 50, 20);
    label.SetUseBitmap(1);
    label.SetStateBitmaps(&pics.normal, nullptr, nullptr, nullptr);
    ButtonColorCtrlEx colourButton(nullptr, 0, 0, 50, 20);
    colourButton.SetOuterColors(RGB(1, 1, 1), RGB(1, 1, 1), RGB(1, 1, 1), RGB(1, 1, 1));
    CheckButtonCtrlEx check(nullptr, 0, 0, 50, 20);
    check.SetUseBitmap(1);
    check.SetStateBitmaps(&pics.normal, nullptr, nullptr, nullptr);
    check.SetImageRect(0, 0, 20, 10);
    HyLinkCtrlEx link(nullptr, 0, 0, 50, 20);
    CommonCtrl* controls[] = {&label, &colourButton, &check, &link};
    for (CommonCtrl* c : controls) {
        c->SetText("text");
        // Without a canvas Draw returns 0, even while the control is visible and has text.
        EXPECT_EQ(c->Draw(nullptr), 0);
        c->SetVisible(false);
        // Starts at -1 so the check below shows Paint really stored Draw's 0.
        int result = -1;
        EXPECT_EQ(CountPixels(Paint(*c, &result), kPage), 120 * 40);
        EXPECT_EQ(result, 0);
    }
}

TEST(CommonCtrl, EmptyTextPaintsOnlyTheBitmapAndCounts) {
    StatePictures pics;
    StaticCtrl icon(nullptr, 5, 5, 25, 15);
    icon.SetUseBitmap(1);
    icon.SetStateBitmaps(&pics.normal, &pics.hover, nullptr, nullptr);
    int result = 0;
    const PixelBuffer out = Paint(icon, &result);
    // A picture alone, with no text, still counts as painted.
    EXPECT_EQ(result, 1);
    // The 20×10 picture fills the (5,5)-(25,15) rectangle: exactly 200 pixels, the rest page.
    EXPECT_EQ(CountPixels(out, pics.normal.At(0, 0)), 20 * 10);
    EXPECT_EQ(CountPixels(out, kPage), 120 * 40 - 20 * 10);
}

TEST(StaticCtrl, TextUsesTheFontColourAndFormat) {
    StaticCtrl label(nullptr, 0, 0, 120, 40);
    label.SetFont(&kFont);
    label.SetFontColor(RGB(55, 55, 55));
    // The format reaches DrawText unchanged, as the direct drawing below assumes.
    label.SetTextFormat(DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
    label.SetText("Version 1.0.6");
    EXPECT_TRUE(SamePixels(Paint(label), PaintText("Version 1.0.6", label.GetRect(), DT_RIGHT | DT_BOTTOM | DT_SINGLELINE,
                                                   RGB(55, 55, 55), &kFont)));
}

TEST(StaticCtrl, WrappedEditTextIsCentredAsABlockOrCutWhenTooTall) {
    PixelBuffer canvas(420, 210, 0xFFFFFF);
    // A 316×120 area on a 420×210 white canvas.
    const CommonRect area(72, 36, 388, 156);
    StaticCtrl message(nullptr, area.Left(), area.Top(), area.Right(), area.Bottom());
    message.SetFont(&kFont);
    message.SetFontColor(RGB(0, 0, 0));
    message.SetTextFormat(DT_EDITCONTROL | DT_WORDBREAK);

    message.SetText("Oops! This version of Mirvak Serac Studio only works on 64-bit operating system. Please download "
                    "and install the 32-bit version.");
    {
        PixelBuffer out = canvas;
        Canvas dc(out);
        message.Draw(&dc);
        const CommonRect ink = InkBox(out, 0xFFFFFF);
        EXPECT_GT(ink.Height(), 2 * 14);  // more than one line
        EXPECT_LE(ink.Right(), area.Right());
        const int above = ink.Top() - area.Top();
        const int below = area.Bottom() - ink.Bottom();
        // The wrapped block sits in the vertical middle: the gaps above and below may differ by at
        // most 6 pixels.
        EXPECT_NEAR(above, below, 6);  // ascent and descent make the ink a little uneven
        // A gap above of more than 10 pixels rules out plain top alignment.
        EXPECT_GT(above, 10);
    }
    // 40 copies of "line " make 200 characters, and tripled 600. That wraps to far more lines than
    // a 120-pixel area holds.
    std::string tall;
    for (int i = 0; i < 40; ++i) {
        tall += "line ";
    }
    message.SetText(tall + tall + tall);
    {
        PixelBuffer out = canvas;
        Canvas dc(out);
        message.Draw(&dc);
        const CommonRect ink = InkBox(out, 0xFFFFFF);
        EXPECT_LE(ink.Top(), area.Top() + 5);  // starts at the top of the area
        EXPECT_LE(ink.Bottom(), area.Bottom());
        // Too tall a block is not centred: it starts at the top and is cut, so its ink ends within
        // 25 pixels of the bottom.
        EXPECT_GT(ink.Bottom(), area.Bottom() - 25);
    }
}

TEST(ButtonColorCtrlEx, FillsByStateAndZeroMeansNoFill) {
    struct Case {
        int state;
        COLORREF outer;
        COLORREF inner;
    };
    // The main button's looks; the disabled inner colour is cleared to show a
    // state with a frame and no inner fill.
    const COLORREF outer[] = {RGB(71, 71, 167), RGB(71, 71, 167), RGB(71, 71, 167), RGB(215, 125, 215)};
    // An inner colour of 0 means no inner fill. The checks below then expect the frame colour
    // across the inside as well.
    const COLORREF inner[] = {RGB(233, 233, 255), RGB(71, 71, 167), RGB(71, 71, 167), 0};
    for (int state = 0; state < 4; ++state) {
        SCOPED_TRACE(state);
        ButtonColorCtrlEx button(nullptr, 10, 5, 110, 35);
        button.SetOuterColors(outer[0], outer[1], outer[2], outer[3]);
        button.SetInnerColors(inner[0], inner[1], inner[2], inner[3]);
        button.SetBorderWidth(2);
        Enter(button, state);
        const PixelBuffer out = Paint(button);
        // With a 2-pixel border, (10,5) and (11,34) lie in the frame. (12,7) is the first inner
        // pixel, and (107,32) the last, because the right edge 110 and bottom edge 35 are
        // exclusive.
        EXPECT_EQ(out.At(10, 5), ColorToPixel(outer[state]));   // border
        EXPECT_EQ(out.At(11, 34), ColorToPixel(outer[state]));  // border, bottom left
        EXPECT_EQ(out.At(12, 7), inner[state] != 0 ? ColorToPixel(inner[state]) : ColorToPixel(outer[state]));
        EXPECT_EQ(out.At(107, 32), inner[state] != 0 ? ColorToPixel(inner[state]) : ColorToPixel(outer[state]));
        EXPECT_EQ(out.At(110, 35), kPage);
    }
    // All colours 0: the finish page's link look, no fill at all.
    ButtonColorCtrlEx link(nullptr, 10, 5, 110, 35);
    link.SetBorderWidth(2);
    EXPECT_EQ(CountPixels(Paint(link), kPage), 120 * 40);
}

TEST(HyLinkCtrlEx, HoverAndPressedUseTheHoverFont) {
    const CommonRect rect(0, 5, 120, 30);
    const std::uint32_t format = DT_VCENTER | DT_SINGLELINE;
    struct Case {
        int state;
        bool hoverFontSet;
        const FontSpec* expected;
    };
    // Pressed also uses the hover font, while disabled uses the normal one. With no hover font
    // set, hover draws with a null spec, which the expected drawing passes to DrawText as well.
    const Case cases[] = {
        {kStateNormal, true, &kFont},       {kStateHover, true, &kHoverFont},   {kStatePressed, true, &kHoverFont},
        {kStateDisabled, true, &kFont},     {kStateHover, false, nullptr},  // no hover font: the system font
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        HyLinkCtrlEx link(nullptr, rect.Left(), rect.Top(), rect.Right(), rect.Bottom());
        link.SetFont(&kFont);
        if (c.hoverFontSet) {
            link.SetHoverFont(&kHoverFont);
        }
        const COLORREF blue = RGB(25, 140, 229);
        // One colour for every state, so only the font can make the pictures differ.
        link.SetStateColors(blue, blue, blue, blue);
        link.SetTextFormat(format);
        link.SetText("licence agreement");
        Enter(link, c.state);
        EXPECT_TRUE(SamePixels(Paint(link), PaintText("licence agreement", rect, format, blue, c.expected)));
    }
}

TEST(CheckButtonCtrl, CheckedPaintsTheCheckedBitmapOfTheState) {
    StatePictures pics;
    const PixelBuffer* plain[] = {&pics.normal, &pics.hover, &pics.pressed, &pics.disabled};
    const PixelBuffer* checked[] = {&pics.checkedNormal, &pics.checkedHover, &pics.checkedPressed,
                                    &pics.checkedDisabled};
    for (bool isChecked : {false, true}) {
        for (int state = 0; state < 4; ++state) {
            // Adds 10 when checked, so traces 0..3 are plain and 10..13 checked.
            SCOPED_TRACE(state + (isChecked ? 10 : 0));
            CheckButtonCtrl box(nullptr, 10, 5, 30, 15);
            box.SetUseBitmap(1);
            box.SetStateBitmaps(plain[0], plain[1], plain[2], plain[3]);
            box.SetCheckedBitmaps(checked[0], checked[1], checked[2], checked[3]);
            box.SetChecked(isChecked);
            Enter(box, state);
            // (15,10) is the middle of the (10,5)-(30,15) control.
            EXPECT_EQ(Paint(box).At(15, 10), (isChecked ? checked : plain)[state]->At(0, 0));
        }
    }
}

TEST(CheckButtonCtrlEx, PictureAndTextSitInTheirOwnRectangles) {
    StatePictures pics;
    // The "Accept" box's geometry, moved up to fit the test canvas.
    CheckButtonCtrlEx box(nullptr, 4, 10, 4 + 110, 30);
    box.SetUseBitmap(1);
    box.SetStateBitmaps(&pics.normal, &pics.hover, &pics.pressed, nullptr);
    box.SetCheckedBitmaps(&pics.checkedNormal, &pics.checkedHover, &pics.checkedPressed, nullptr);
    // The image rectangle is relative to the control's top-left corner (4,10), so the picture
    // starts at (4,13). The 20-pixel-wide picture is cut to 14 columns, but its own height of 10
    // is kept.
    box.SetImageRect(0, 3, 14, 14);
    box.SetTextRect(20, 0, 85, 20);
    box.SetFont(&kFont);
    const COLORREF grey = RGB(119, 119, 119);
    box.SetStateColors(grey, grey, grey, grey);
    box.SetTextFormat(DT_VCENTER | DT_SINGLELINE);
    box.SetText("I accept the terms");
    box.SetChecked(true);
    const PixelBuffer out = Paint(box);
    // The picture: 14 × 10 (its own height is 10) at (4, 13).
    EXPECT_EQ(CountPixels(out, pics.checkedNormal.At(0, 0)), 14 * 10);
    EXPECT_EQ(out.At(4, 13), pics.checkedNormal.At(0, 0));
    EXPECT_EQ(out.At(17, 22), pics.checkedNormal.At(0, 0));
    // The text: inside (24, 10) to (109, 30), cut at its right edge.
    PixelBuffer textOnly = out;
    // Blanks the picture's (4,13)-(18,23) area so that InkBox finds only the text.
    Canvas(textOnly).FillRect(CommonRect(4, 13, 18, 23), PixelToColor(kPage));
    const CommonRect ink = InkBox(textOnly, kPage);
    EXPECT_GE(ink.Left(), 24);
    // A little slack beyond x = 24 allows for the glyphs' side bearing.
    EXPECT_LE(ink.Left(), 26);
    EXPECT_LE(ink.Right(), 109);
    EXPECT_GE(ink.Top(), 10);
    EXPECT_LE(ink.Bottom(), 30);
}
