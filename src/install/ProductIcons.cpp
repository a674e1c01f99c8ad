/*
 * Installs the product's icon pictures into the desktop icon theme. The pictures come from the
 * package's own hicolor theme, one per theme size plus the scalable one, or from the installer's
 * built-in resources only when the package supplies none. The chosen set is written into the
 * user's theme and, when asked, into the all-users theme.
 */
#include "install/ProductIcons.h"

#include <vector>

#include "app/log/ILog.h"
#include "platform/IconTheme.h"
#include "platform/ResourceTable.h"
#include "util/JFile.h"

namespace {

// The installer's own pictures of the product mark: resource type "appicon",
// numbered by their size in pixels, 0 for the SVG.
constexpr const char* kIconResourceType = "appicon";

struct IconPicture {
    int size = 0;
    std::string bytes;
};

std::vector<int> AllSizes() {
    // Every fixed theme size comes first, then the scalable one, so both lookups try the same
    // sizes in the same order.
    std::vector<int> sizes(std::begin(platform::kIconThemeSizes), std::end(platform::kIconThemeSizes));
    sizes.push_back(platform::kScalableIconSize);
    return sizes;
}

// The pictures the package brought; none when it brought no icon.
std::vector<IconPicture> PackagePictures(const std::string& installFolder, const std::string& id) {
    std::vector<IconPicture> pictures;
    const std::string theme = installFolder + "/icons/hicolor";
    for (const int size : AllSizes()) {
        IconPicture picture{size, std::string()};
        // A size whose file is missing, unreadable or empty is skipped, so a package may bring any
        // subset of the sizes.
        if (JFile::ReadAll(platform::IconFilePath(theme, id, size), picture.bytes) && !picture.bytes.empty()) {
            pictures.push_back(std::move(picture));
        }
    }
    return pictures;
}

std::vector<IconPicture> BuiltInPictures() {
    std::vector<IconPicture> pictures;
    for (const int size : AllSizes()) {
        if (const platform::ResourceEntry* entry = platform::FindResourceEntry(kIconResourceType, size)) {
            // The resource bytes are copied into the picture, so the list owns its data just as it
            // does for the package's files.
            pictures.push_back({size, std::string(reinterpret_cast<const char*>(entry->data), entry->size)});
        }
    }
    return pictures;
}

// Writes every picture into one theme; the number written.
int InstallInto(const std::string& theme, const std::string& id, const std::vector<IconPicture>& pictures) {
    int written = 0;
    for (const IconPicture& picture : pictures) {
        written += platform::InstallIconFile(theme, id, picture.size, picture.bytes) ? 1 : 0;
    }
    // The cache is refreshed only when at least one file landed in that theme.
    if (written > 0) {
        platform::RefreshIconCache(theme);
    }
    return written;
}

}  // namespace

bool InstallProductIcons(const ProductIconRequest& request) {
    if (!platform::IsValidIconName(request.iconId)) {
        LogPrintf("Install icons failed : the id (%s) cannot name an icon.\n", request.iconId.c_str());
        return false;
    }
    std::vector<IconPicture> pictures = PackagePictures(request.installFolder, request.iconId);
    const bool fromPackage = !pictures.empty();
    // Sources are not mixed: a package with even one picture keeps only its own, and missing sizes
    // are not filled from the installer.
    if (!fromPackage) {
        pictures = BuiltInPictures();
    }
    if (pictures.empty()) {
        LogPrintf("Install icons failed : no picture of the product's icon.\n");
        return false;
    }
    const std::string userTheme = platform::GetUserIconThemeFolder();
    const int user = InstallInto(userTheme, request.iconId, pictures);
    int allUsers = 0;
    if (request.allUsers) {
        allUsers = InstallInto(platform::GetAllUsersIconThemeFolder(), request.iconId, pictures);
    }
    LogPrintf("Install icons : %d of %zu pictures (%s) into %s, %d for all users.\n", user, pictures.size(),
              fromPackage ? "the package's" : "the installer's", userTheme.c_str(), allUsers);
    // Success rests on the user's theme alone; the all-users count is only logged.
    return user > 0;
}
