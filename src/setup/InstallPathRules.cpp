#include "setup/InstallPathRules.h"

#include <sys/stat.h>

#include "app/product/ProductConstants.h"
#include "install/UninstallEntry.h"
#include "system/FileSystem.h"

namespace {

// Length of the UTF-8 sequence that starts with lead, 0 when lead cannot start one.
int SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool IsValidUtf8WithoutControls(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = SequenceLength(lead);
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            return false;
        }
        if (length == 1) {
            if (lead < 0x20 || lead == 0x7F) {
                return false;
            }
            ++i;
            continue;
        }
        std::uint32_t code = lead & (0xFFu >> (length + 1));
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates, values past U+10FFFF and the C1 controls.
        const std::uint32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < minimum || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF ||
            (code >= 0x80 && code <= 0x9F)) {
            return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace

bool IsUsableInstallPath(const std::string& path) { return !path.empty() && IsValidUtf8WithoutControls(path); }

bool HoldsEarlierInstallation(const std::string& folder, const std::string& recordedLocation) {
    if (folder.empty()) {
        return false;
    }
    if (!recordedLocation.empty() && WithoutTrailingSlashes(recordedLocation) == WithoutTrailingSlashes(folder)) {
        return true;
    }
    return IsRegularFile(JoinPath(folder, product::kMainProgramFileName)) ||
           IsRegularFile(JoinPath(folder, kUninstallerFileName));
}
