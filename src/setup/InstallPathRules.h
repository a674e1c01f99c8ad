// The rule that protects the user's files: when an install folder may be
// emptied before the package is unpacked into it. Which folder names may
// become an install folder at all is IsUsableInstallPath (system/FileSystem.h).
#pragma once

#include <string>

// Whether the folder holds an earlier installation of this product: it is the
// install location the uninstall entry records, or it holds the product's
// main program or its uninstaller. Only such a folder is emptied before
// unpacking; any other (a home folder typed into the box, say) keeps what is
// in it.
bool HoldsEarlierInstallation(const std::string& folder, const std::string& recordedLocation);
