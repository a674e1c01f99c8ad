/*
 * Maps each failure cause to the name the result report carries and to the UI text id of the retry
 * page's line. Unknown falls through both switches, giving an empty name or -1.
 */
#include "setup/FailureCause.h"

#include "app/i18n/FailureCauseTexts.h"

std::string FailureCauseName(FailureCause cause) {
    switch (cause) {
    case FailureCause::NoNetwork: return "no_network";
    case FailureCause::Dns: return "dns";
    case FailureCause::Unreachable: return "unreachable";
    case FailureCause::Proxy: return "proxy";
    case FailureCause::FileMissing: return "file_missing";
    case FailureCause::FileWrong: return "file_wrong";
    case FailureCause::DiskFull: return "disk_full";
    case FailureCause::FolderNotWritable: return "folder_not_writable";
    case FailureCause::Unknown: break;
    }
    // Reached for Unknown, and for any value outside the enum, since the switch has no default.
    return std::string();
}

int FailureCauseTextId(FailureCause cause) {
    switch (cause) {
    case FailureCause::NoNetwork: return kTextCauseNoNetwork;
    case FailureCause::Dns: return kTextCauseDns;
    case FailureCause::Unreachable: return kTextCauseUnreachable;
    case FailureCause::Proxy: return kTextCauseProxy;
    case FailureCause::FileMissing: return kTextCauseFileMissing;
    case FailureCause::FileWrong: return kTextCauseFileWrong;
    case FailureCause::DiskFull: return kTextCauseDiskFull;
    case FailureCause::FolderNotWritable: return kTextCauseFolderNotWritable;
    case FailureCause::Unknown: break;
    }
    // -1 stands for no text, so the retry page shows no cause line.
    return -1;
}
