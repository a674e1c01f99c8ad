// The two fonts the page paints use, made once from the screen's DPI when the
// window initialises and passed by value: the title font ("微软雅黑", 22 pt)
// for the unpack percent and the text font ("ArialMT", 14 px) for the
// download figures and the retry message.
#pragma once

#include "ui/FontSpec.h"

struct PageFonts {
    FontSpec title;
    FontSpec text;

    static PageFonts ForDpi(int dpi);
};
