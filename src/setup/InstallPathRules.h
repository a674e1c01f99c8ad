// Two rules that protect the user's files and the system's own entries: which
// folder names may become an install folder, and when an install folder may
// be emptied before the package is unpacked into it.
#pragma once

#include <string>

// Whether a candidate install folder can be used: valid UTF-8 without
// control characters. Desktop entries name the installed program by its
// path, and a path they cannot spell would leave shortcuts that start
// nothing.
bool IsUsableInstallPath(const std::string& path);

// Whether the folder holds an earlier installation of this product: it is the
// install location the uninstall entry records, or it holds the product's
// main program or its uninstaller. Only such a folder is emptied before
// unpacking; any other (a home folder typed into the box, say) keeps what is
// in it.
bool HoldsEarlierInstallation(const std::string& folder, const std::string& recordedLocation);
