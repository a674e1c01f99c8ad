// A picture or a text that does not react to the mouse: titles, labels, icons.
// Text whose format has DT_EDITCONTROL is centred vertically as a block.
#pragma once

#include "ui/CommonCtrl.h"

class StaticCtrl : public CommonCtrl {
public:
    using CommonCtrl::CommonCtrl;

    // In bitmap mode the normal-state bitmap, then the text in the font colour.
    // A null canvas paints nothing: frames are composed off the window, so
    // there is no window surface to fall back on.
    int Draw(Canvas* dc) override;
};
