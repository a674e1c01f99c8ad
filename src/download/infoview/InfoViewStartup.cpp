#include "download/infoview/InfoViewStartup.h"

#include "app/DeveloperConfig.h"
#include "app/log/ILog.h"
#include "download/infoview/InfoViewDlg.h"
#include "ui/gtk/GtkUi.h"

namespace {

// The process-wide view, made on the main thread. Like the log it is never
// destroyed at exit: threads that outlive main() may still log into it.
InfoViewDlg*& OpenedView() {
    static InfoViewDlg* view = nullptr;
    return view;
}

}  // namespace

bool OpenDownloadInfoView() {
    if (OpenedView()) {
        return true;
    }
    if (!GtkUiInit() || !IsGtkMainThread()) {
        LogPrintf("InfoView : no display or not on the main thread, view not opened\n");
        return false;
    }
    auto* view = new InfoViewDlg();
    view->Show();
    InfoViewDlg::SetOpenView(view);
    OpenedView() = view;
    GetLog().SetLineHook([](const std::string& message) {
        InfoViewDlg::AppendLogIfOpen(message);
        return 0;
    });
    return true;
}

bool OpenDownloadInfoViewIfConfigured() {
    if (!DeveloperConfigExists() || ReadDeveloperConfigInt(kConfigShowInfoView, 0) != 1) {
        return false;
    }
    return OpenDownloadInfoView();
}

void CloseDownloadInfoView() {
    GetLog().SetLineHook(nullptr);
    delete OpenedView();
    OpenedView() = nullptr;
}

InfoViewDlg* OpenedDownloadInfoView() {
    return OpenedView();
}
