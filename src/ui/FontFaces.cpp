#include "ui/FontFaces.h"

namespace {

// Each list names the look-alike first and the other font after it, so that
// scripts the first one lacks still come from a font of the same family of
// looks instead of whatever fontconfig picks.
constexpr const char* kHeiFamilies = "WenQuanYi Micro Hei, Liberation Sans";
constexpr const char* kArialFamilies = "Liberation Sans, WenQuanYi Micro Hei";

}  // namespace

std::string FontFaces::FamilyFor(const std::string& skinFace) {
    if (skinFace == "微软雅黑" || skinFace == "Microsoft YaHei" || skinFace == "WenQuanYi Micro Hei") {
        return kHeiFamilies;
    }
    return kArialFamilies;  // "ArialMT", "Arial" and any face we do not know
}

const FontSpec& FontFaces::SystemFont() {
    static const FontSpec font{"", -16, 700, false};
    return font;
}
