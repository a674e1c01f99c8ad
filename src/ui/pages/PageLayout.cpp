/*
 * Paints a page's controls in two passes, all bodies first and focus rings after, skipping null
 * entries in both passes.
 */
#include "ui/pages/PageLayout.h"

#include "ui/Canvas.h"
#include "ui/CommonCtrl.h"
#include "ui/FocusRing.h"

void DrawControls(Canvas& canvas, const DrawnControls& controls) {
    for (CommonCtrl* control : controls) {
        if (control != nullptr) {
            control->Draw(&canvas);
        }
    }
    // Rings last, so no neighbour paints over one.
    for (const CommonCtrl* control : controls) {
        if (control != nullptr) {
            DrawFocusRing(canvas, *control);
        }
    }
}
