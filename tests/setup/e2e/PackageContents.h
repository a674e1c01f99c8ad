// What a setup package carries, read independently of the installer: the
// files of its 7z archive (through libarchive), the uninstaller image and the
// package information block, located by the offsets the package format puts
// at byte 32 of the file and in the block.
#pragma once

#include <map>
#include <string>

struct PackageContents {
    bool ok = false;
    std::string error;
    std::map<std::string, std::string> files;  // archive path -> content
    std::string uninstaller;
    std::string infoBlock;  // 4096 bytes
};

PackageContents ReadPackageContents(const std::string& packagePath);
