#include "system/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/DesktopEntry.h"

std::string JoinPath(const std::string& base, const std::string& name) {
    if (base.empty()) {
        return name;
    }
    std::size_t skip = 0;
    while (skip < name.size() && name[skip] == '/') {
        ++skip;
    }
    if (skip == name.size()) {
        return base;
    }
    std::string joined = base;
    if (joined.back() != '/') {
        joined += '/';
    }
    joined.append(name, skip, std::string::npos);
    return joined;
}

bool CreateFolderChain(const std::string& path) {
    if (path.size() > kMaxFolderChainLength) {
        return false;
    }
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    }
    ::mkdir(path.c_str(), 0755);
    return true;
}

namespace {

// Gives the owner read, write and search permission on a folder (the entry
// name below the open folder at), so that it can be listed and its entries
// removed: a folder extracted read-only, or made so by the product, would
// otherwise keep everything in it. The change never follows a link. Folders
// of other users stay as they are; their entries then stay and the caller
// learns it.
void MakeFolderWritable(int at, const char* name, mode_t mode) {
    if ((mode & 0700) != 0700) {
        ::fchmodat(at, name, (mode & 07777) | 0700, at == AT_FDCWD ? 0 : AT_SYMLINK_NOFOLLOW);
    }
}

// Empties the folder open as folderFd (which this call takes over). Every
// step works relative to the open folder and refuses to follow links, so a
// link placed in the tree, even while the walk runs, never leads outside it.
// True when the folder was left empty.
bool DeleteFolderContents(int folderFd) {
    DIR* listing = ::fdopendir(folderFd);
    if (listing == nullptr) {
        ::close(folderFd);
        return false;
    }
    const int at = ::dirfd(listing);
    bool emptied = true;
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        struct stat info {};
        if (::fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;  // gone meanwhile
        }
        bool removed = false;
        if (S_ISDIR(info.st_mode)) {
            MakeFolderWritable(at, name, info.st_mode);
            const int child = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                DeleteFolderContents(child);
            }
            removed = ::unlinkat(at, name, AT_REMOVEDIR) == 0;
        } else {
            removed = ::unlinkat(at, name, 0) == 0;
        }
        emptied = emptied && (removed || errno == ENOENT);
    }
    ::closedir(listing);
    return emptied;
}

}  // namespace

bool DeleteTree(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        MakeFolderWritable(AT_FDCWD, folder.c_str(), info.st_mode);
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool emptied = DeleteFolderContents(fd);
    return ::rmdir(folder.c_str()) == 0 && emptied;
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsUsableInstallPath(const std::string& path) {
    return !path.empty() && path.front() == '/' && platform::IsValidDesktopText(path);
}

std::uint64_t GetFreeSpaceMB(const std::string& folder) {
    struct statvfs volume {};
    if (folder.empty() || ::statvfs(folder.c_str(), &volume) != 0) {
        return 0;
    }
    const double bytes = static_cast<double>(volume.f_bfree) * static_cast<double>(volume.f_frsize);
    return static_cast<std::uint64_t>(bytes / 1024.0 / 1024.0);
}
