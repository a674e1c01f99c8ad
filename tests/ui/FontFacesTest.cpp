/*
 * Checks the font layer. FontFaces::FamilyFor must map each skin face, and any unknown face, to a
 * family string starting with an expected name. Every text of every language table must lay out in
 * both faces with no glyph Pango reports as unknown. FontHeightFromPoints and FontHeightFromPixels
 * must turn a size into a negative height scaled by the DPI.
 */
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <string>

#include "app/i18n/LanguageTable.h"
#include "ui/FontFaces.h"
#include "ui/FontSpec.h"

namespace {

// How many characters of text the fonts behind the skin face cannot show.
int MissingGlyphs(const std::string& face, const std::string& text) {
    // The default font map is shared and is not released here; only the context, layout and
    // description this function creates are freed.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* desc = pango_font_description_from_string(FontFaces::FamilyFor(face).c_str());
    pango_font_description_set_absolute_size(desc, 14 * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    // The length is given in bytes, since the texts are UTF-8 and may hold multibyte characters.
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    const int missing = pango_layout_get_unknown_glyphs_count(layout);
    pango_font_description_free(desc);
    g_object_unref(layout);
    g_object_unref(context);
    return missing;
}

}  // namespace

TEST(FontFaces, SkinFacesMapToTheDebianLookAlikes) {
    // rfind(prefix, 0) == 0 is a starts-with test, so the family string may list further families
    // after the first.
    EXPECT_EQ(FontFaces::FamilyFor("微软雅黑").rfind("WenQuanYi Micro Hei", 0), 0u);
    EXPECT_EQ(FontFaces::FamilyFor("ArialMT").rfind("Liberation Sans", 0), 0u);
    // A face nobody has falls back to the same family as ArialMT.
    EXPECT_EQ(FontFaces::FamilyFor("Some Face Nobody Has").rfind("Liberation Sans", 0), 0u);
}

TEST(FontFaces, EveryTextOfEveryLanguageHasGlyphsInBothFaces) {
    const LanguageTable* tables[] = {
        &kEnglishTable, &kChineseSimplifiedTable, &kChineseTraditionalTable, &kCzechTable,
        &kDutchTable,   &kFrenchTable,            &kGermanTable,             &kHungarianTable,
        &kItalianTable, &kJapaneseTable,          &kNorwegianTable,          &kPolishTable,
        &kPortugueseTable, &kRussianTable,        &kSpanishTable,            &kSwedishTable,
    };
    for (const LanguageTable* table : tables) {
        for (std::size_t i = 0; i < table->count; ++i) {
            const LanguageEntry& entry = table->entries[i];
            // Both skin faces are tried for each entry, and a failure names the face and the
            // entry's id.
            for (const char* face : {"微软雅黑", "ArialMT"}) {
                EXPECT_EQ(MissingGlyphs(face, entry.text), 0) << face << " lacks glyphs for text " << entry.id << ": "
                                                              << entry.text;
            }
        }
    }
}

TEST(FontSpec, HeightsFollowTheDpiRoundedToTheNearestPixel) {
    struct Case {
        int size;
        int dpi;
        int fromPoints;
        int fromPixels;
    };
    // Points: -round(size × dpi / 72); pixels: -round(size × dpi / 96). For example 14 at 120
    // gives 23.33 → -23 and 17.5 → -18. A size of 0 stays 0.
    const Case cases[] = {
        {22, 96, -29, -22},   // 29.33 points-pixels
        {14, 96, -19, -14},   // 18.67
        {14, 120, -23, -18},  // 23.33 and 17.5: halves round away from zero
        {20, 144, -40, -30},
        {12, 72, -12, -9},    // 9.0
        {0, 96, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FontHeightFromPoints(c.size, c.dpi), c.fromPoints) << c.size << "@" << c.dpi;
        EXPECT_EQ(FontHeightFromPixels(c.size, c.dpi), c.fromPixels) << c.size << "@" << c.dpi;
    }
}
