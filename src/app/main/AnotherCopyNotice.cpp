#include "app/main/AnotherCopyNotice.h"

#include "app/i18n/UITexts.h"
#include "app/product/IProductInfo.h"
#include "ui/SkinMessageBox.h"
#include "ui/gtk/GtkUi.h"

namespace {

constexpr int kTextOk = 11;

}  // namespace

bool ShowAnotherCopyNotice() {
    if (!GtkUiInit()) {
        return false;
    }
    // The install log is not opened in this process (it is the running
    // copy's), so choosing the language writes nowhere.
    const std::string product = GetProductInfo()->GetDisplayName();
    SelectLanguage(product, 0);
    SkinMessageBox box(product, GetUIText(kTextAnotherCopyNotAnswering), GetUIText(kTextOk));
    SkinMessageBox::SetCurrent(&box);
    GtkRunModal(box, nullptr);
    box.Finish();
    SkinMessageBox::SetCurrent(nullptr);
    return true;
}
