// The one place where the faces the skin names are mapped to installed fonts.
// The skin was drawn for "微软雅黑" and "ArialMT"; on Debian the look-alikes
// are WenQuanYi Micro Hei and Liberation Sans, which together cover the
// scripts of all sixteen languages (fontconfig falls back within the list).
#pragma once

#include <string>

#include "ui/FontSpec.h"

class FontFaces {
public:
    // A Pango family list for the skin's face name.
    static std::string FamilyFor(const std::string& skinFace);
    // The font used when a control has none: what the windows would show as
    // their system font.
    static const FontSpec& SystemFont();
};
