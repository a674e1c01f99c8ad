// Room for a label in the font it is drawn with. The language tables carry
// pixel widths for the controls whose labels differ between languages, made
// for other fonts than the ones this system draws with; a label measured
// wider than its table width gets the room it needs, and the control that
// follows moves along.
#pragma once

#include <string>

#include "ui/FontSpec.h"

// The width of one line of text in font, in design pixels.
int MeasureTextWidth(const std::string& text, const FontSpec& font);

// The table's width, or more when the text with its padding (the control's
// own parts and the gap to what follows) needs more.
int FitWidth(int tableWidth, const std::string& text, const FontSpec& font, int padding);
