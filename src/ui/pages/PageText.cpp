/*
 * Draws the texts in list order, each in the title font only when marked Title and in the text
 * font otherwise.
 */
#include "ui/pages/PageText.h"

#include "ui/Canvas.h"

void DrawPageTexts(Canvas& canvas, const std::vector<PageText>& texts, const PageFonts& fonts) {
    for (const PageText& text : texts) {
        CommonRect rect = text.rect;
        const FontSpec& font = text.font == PageText::Font::Title ? fonts.title : fonts.text;
        canvas.DrawText(text.text, rect, text.format, text.colour, &font);
    }
}
