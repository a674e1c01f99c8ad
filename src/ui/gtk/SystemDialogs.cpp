#include "ui/gtk/SystemDialogs.h"

#include <gtk/gtk.h>

#include <filesystem>

#include "app/log/ILog.h"
#include "ui/gtk/GtkWindowHost.h"

namespace {

// Runs a GTK dialog over owner; the owner closing answers it with
// GTK_RESPONSE_DELETE_EVENT, so the nested loop never outlives its owner.
int RunDialogOver(GtkWindowHost* owner, GtkDialog* dialog) {
    int token = 0;
    if (owner != nullptr && !owner->IsClosed()) {
        token = owner->AddModalChild([dialog] { gtk_dialog_response(dialog, GTK_RESPONSE_DELETE_EVENT); });
    }
    const int response = gtk_dialog_run(dialog);
    if (token != 0) {
        owner->RemoveModalChild(token);
    }
    return response;
}

GtkWindow* ParentOf(GtkWindowHost* owner) { return owner != nullptr ? owner->Toplevel() : nullptr; }

// The folder itself when it exists, else its nearest existing ancestor.
std::string NearestExistingFolder(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p(path);
    while (!p.empty()) {
        if (std::filesystem::is_directory(p, ec)) {
            return p.string();
        }
        if (p == p.parent_path()) {
            break;
        }
        p = p.parent_path();
    }
    return {};
}

}  // namespace

void RunPlainMessageBox(GtkWindowHost* owner, bool owned, const std::string& message, const std::string& caption) {
    GtkWindow* parent = owned ? ParentOf(owner) : nullptr;
    GtkWidget* box = gtk_message_dialog_new(parent, parent != nullptr ? GTK_DIALOG_MODAL : GtkDialogFlags{},
                                            GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
    // Without an owner to centre on, and with no window manager to place it,
    // the box would open at the screen's corner.
    gtk_window_set_position(GTK_WINDOW(box), parent != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    RunDialogOver(owner, GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

std::optional<std::string> RunFolderChooser(GtkWindowHost* owner, const std::string& title,
                                            const std::string& preselect) {
    GtkWidget* chooser = gtk_file_chooser_dialog_new(title.c_str(), ParentOf(owner),
                                                     GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                     GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
    gtk_window_set_position(GTK_WINDOW(chooser), GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(chooser), TRUE);
    // Opened inside the preselected folder, so that choosing at once returns it.
    const std::string start = NearestExistingFolder(preselect);
    if (!start.empty()) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());
    }
    std::optional<std::string> chosen;
    if (RunDialogOver(owner, GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        if (name != nullptr) {
            chosen = name;
            g_free(name);
        } else {
            LogPrintf("RunFolderChooser: the chosen entry is not a local folder\n");
        }
    }
    gtk_widget_destroy(chooser);
    return chosen;
}
