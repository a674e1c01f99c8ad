// The system's own dialogs a skinned window asks for: the plain message box
// and the folder browser. Both run a nested loop on the main thread until the
// user answers, or until the owner window closes, which ends them first.
#pragma once

#include <optional>
#include <string>

class GtkWindowHost;

// A message box with one OK button and the caption as its title. owner (may be
// null) is the window it ends with; it is modal over that window when owned.
void RunPlainMessageBox(GtkWindowHost* owner, bool owned, const std::string& message, const std::string& caption);

// A folder browser (select folder) over owner, titled title, opened at
// preselect (or at the nearest folder of it that exists). The chosen folder,
// or nothing when cancelled.
std::optional<std::string> RunFolderChooser(GtkWindowHost* owner, const std::string& title,
                                            const std::string& preselect);
