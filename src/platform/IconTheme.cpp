/*
 * Installs and removes an application's pictures in a hicolor theme folder and lets desktops see
 * the change. InstallIconFile checks the name, builds the path with IconFilePath, creates the
 * missing folders and writes through ReplaceFileContents. RemoveIconFromThemes runs
 * RemoveIconFiles on the user's theme and then the all-users theme; RemoveIconFiles walks every
 * size and context folder of a theme. RefreshIconCache is called only for a theme that lost a
 * file; it touches the folder and, where gtk-update-icon-cache is found, runs it with a time
 * limit.
 */
#include "platform/IconTheme.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/ChildProcess.h"
#include "platform/Environment.h"
#include "platform/FileIo.h"
#include "platform/Folders.h"

namespace platform {
namespace {

// The cache of a large theme is written in well under a second; a stuck run
// must not hold an installation or an uninstallation.
constexpr std::uint32_t kCacheUpdateTimeoutMs = 10000;

// Creates each folder along the path in turn, from the first component to the whole path. The
// search starts at index 1, so a leading "/" does not produce an empty name. For "/a/b" it makes
// "/a", then "/a/b". An entry that already exists (EEXIST) is passed over.
bool MakeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    // EEXIST also comes back for an existing file, so this final stat confirms that the whole path
    // is a folder before reporting success.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Lists the names of the folder's direct subfolders, unsorted; an unreadable folder gives an empty
// list. Because lstat is used, a symbolic link to a folder is not listed, and removal never goes
// through one.
std::vector<std::string> SubFolders(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            struct stat info {};
            if (name != "." && name != ".." && ::lstat((folder + "/" + name).c_str(), &info) == 0 &&
                S_ISDIR(info.st_mode)) {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

}  // namespace

// Empty when no data home folder is known; the install and remove functions then refuse the empty
// theme folder.
std::string GetUserIconThemeFolder() {
    const std::string data = GetDataHomeFolder();
    return data.empty() ? std::string() : data + "/icons/hicolor";
}

std::string GetAllUsersIconThemeFolder() {
    return UnderRootPrefix("/usr/local/share/icons/hicolor");
}

// For size 48 and name "app" the path is <theme>/48x48/apps/app.png.
std::string IconFilePath(const std::string& themeFolder, const std::string& name, int size) {
    if (size == kScalableIconSize) {
        return themeFolder + "/scalable/apps/" + name + ".svg";
    }
    const std::string pixels = std::to_string(size);
    return themeFolder + "/" + pixels + "x" + pixels + "/apps/" + name + ".png";
}

bool IsValidIconName(const std::string& name) {
    // A leading dot is refused, so "." and ".." never reach a path. Together with "/" being
    // outside the allowed set, this keeps the file inside its folder.
    if (name.empty() || name.front() == '.') {
        return false;
    }
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '-' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

bool InstallIconFile(const std::string& themeFolder, const std::string& name, int size, std::string_view bytes) {
    if (themeFolder.empty() || !IsValidIconName(name) || bytes.empty()) {
        return false;
    }
    const std::string path = IconFilePath(themeFolder, name, size);
    // The folder to create is the path up to its last slash, e.g. <theme>/48x48/apps.
    return MakeFolders(path.substr(0, path.rfind('/'))) &&
           ReplaceFileContents(path, bytes.data(), bytes.size(), 0644);
}

// Returns zero, touching nothing, for an empty theme folder or a name that IsValidIconName
// refuses.
int RemoveIconFiles(const std::string& themeFolder, const std::string& name) {
    if (themeFolder.empty() || !IsValidIconName(name)) {
        return 0;
    }
    int removed = 0;
    for (const std::string& size : SubFolders(themeFolder)) {
        const std::string sizeFolder = themeFolder + "/" + size;
        for (const std::string& context : SubFolders(sizeFolder)) {
            const std::string folder = sizeFolder + "/" + context;
            for (const char* extension : {".png", ".svg", ".xpm"}) {
                // Every extension is tried in every context folder; a file that is not there only
                // fails its unlink and adds nothing to the count.
                removed += ::unlink((folder + "/" + name + extension).c_str()) == 0;
            }
            ::rmdir(folder.c_str());  // only succeeds when nothing else is left
        }
        ::rmdir(sizeFolder.c_str());
    }
    return removed;
}

int RemoveIconFromThemes(const std::string& name) {
    int removed = 0;
    // The user's theme comes first. When no data home is known its folder name is empty, and
    // RemoveIconFiles returns 0 for it.
    for (const std::string& theme : {GetUserIconThemeFolder(), GetAllUsersIconThemeFolder()}) {
        const int here = RemoveIconFiles(theme, name);
        // Only a theme that actually lost a file is refreshed, so removing an icon that was never
        // installed starts no child process.
        if (here > 0) {
            RefreshIconCache(theme);
        }
        removed += here;
    }
    return removed;
}

// Returns at once for an empty path or one that is not a folder.
void RefreshIconCache(const std::string& themeFolder) {
    struct stat info {};
    if (themeFolder.empty() || ::stat(themeFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return;
    }
    // GTK compares the folder's time with its cache's: a touched folder makes
    // a stale cache be ignored even where the cache cannot be rebuilt.
    ::utimensat(AT_FDCWD, themeFolder.c_str(), nullptr, 0);
    const std::string program = FindProgramInPath("gtk-update-icon-cache");
    if (program.empty()) {
        return;
    }
    // -t: a user's theme folder has no index.theme of its own; -f: rebuild
    // whatever cache is there; -q: its notes would only clutter the output.
    ChildProcess child;
    int error = 0;
    // A child that does not finish within kCacheUpdateTimeoutMs is killed. A failed start is
    // ignored, since the folder has already been touched.
    if (child.Start(program, {"-q", "-t", "-f", themeFolder}, std::string(), error) &&
        !child.WaitFor(kCacheUpdateTimeoutMs)) {
        child.Kill();
    }
}

}  // namespace platform
