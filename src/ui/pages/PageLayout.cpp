#include "ui/pages/PageLayout.h"

#include "ui/Canvas.h"
#include "ui/CommonCtrl.h"

void DrawControls(Canvas& canvas, const DrawnControls& controls) {
    for (CommonCtrl* control : controls) {
        if (control != nullptr) {
            control->Draw(&canvas);
        }
    }
}
