// Why a download failed, as far as the installer can tell: what the retry
// page says under its message and what the result report carries.
#pragma once

#include <string>

enum class FailureCause {
    Unknown,            // nothing is said: never a guess
    NoNetwork,          // no interface is up or there is no default route
    Dns,                // no mirror's name resolves
    Unreachable,        // every mirror refused the connection or did not answer
    Proxy,              // a proxy is set and refuses (or cannot be found)
    FileMissing,        // the mirrors answer, but not with the file (404, 410, 403)
    FileWrong,          // the mirrors give another file (every block fails its digest, another length)
    DiskFull,           // the download file cannot grow
    FolderNotWritable,  // the download file cannot be made or written in its folder
};

// The report's value ("no_network", "dns", ...); empty for Unknown.
std::string FailureCauseName(FailureCause cause);

// The UI text of the retry page's line; -1 for Unknown (no line).
int FailureCauseTextId(FailureCause cause);
