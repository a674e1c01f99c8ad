/*
 * Paints the retry frame: the failure picture at the geometry's icon place, the footer band, the
 * failure message and, when there is one, the cause line, then the buttons on top. Neither text
 * sets a font, so both use the text font.
 */
#include "ui/pages/RetryPage.h"

#include "app/i18n/UITexts.h"
#include "ui/Canvas.h"
#include "ui/pages/PageText.h"

RetryPage::RetryPage(const ProgressArt& art, const ProgressGeometry& geometry, const PageFonts& fonts)
    : art_(art), geometry_(geometry), fonts_(fonts) {}

std::shared_ptr<PixelBuffer> RetryPage::Paint(const DrawnControls& buttons, const std::string& causeLine,
                                              int scale) const {
    // The frame takes the geometry's size, not the design constants, and starts filled with the
    // page background wherever the picture does not reach.
    auto frame = std::make_shared<PixelBuffer>(
        PixelBuffer::ForDesign(geometry_.width, geometry_.height, scale, ColorToPixel(kPageBackground)));
    Canvas canvas(*frame);
    canvas.CopyImage(art_.retryPicture, 0, 0, art_.retryPicture.width, art_.retryPicture.height, geometry_.ix,
                     geometry_.iy);
    canvas.FillRect(kFooterBand, kFooterBandColour);
    PageText message;
    message.text = GetUIText(kTextDownloadFailed);
    message.rect = kRetryTextRect;
    message.format = DT_CENTER | DT_VCENTER | DT_WORDBREAK;
    message.colour = kRetryTextColour;
    std::vector<PageText> texts{message};
    if (!causeLine.empty()) {
        PageText cause;
        cause.text = causeLine;
        cause.rect = kRetryCauseRect;
        cause.format = DT_CENTER | DT_VCENTER | DT_WORDBREAK;
        cause.colour = kRetryCauseColour;
        texts.push_back(cause);
    }
    DrawPageTexts(canvas, texts, fonts_);
    DrawControls(canvas, buttons);
    return frame;
}
