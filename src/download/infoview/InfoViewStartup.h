// Start-up's part of the info view: when the developer configuration has
// show_info_view = 1, open the view before anything else and let the install
// log feed it every line.
#pragma once

// Call on the main thread after GTK is initialised and before the log is
// opened. Returns true when the view was opened. Without the developer
// configuration, or with any other value, does nothing.
bool OpenDownloadInfoViewIfConfigured();

// Opens the view unconditionally (used by the above and by tests); the view
// then lives for the rest of the process.
bool OpenDownloadInfoView();

// Closes the view opened above and unhooks it from the log (main thread).
void CloseDownloadInfoView();

// The view opened above, or null (main thread).
class InfoViewDlg;
InfoViewDlg* OpenedDownloadInfoView();
