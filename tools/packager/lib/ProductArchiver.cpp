/*
 * Packs a product folder into a 7z archive by running the 7zz program as a child process. List
 * walks the folder for its top-level names, its symlinks, and the count and bytes of its regular
 * files. PackWith builds the 7zz command lines from that listing. Run7zz forks and execs 7zz,
 * feeding its standard output to PackProgress. UsesOnlyKnownMethods reads the archive's header
 * through SevenZipLayout and rejects any method outside kKnownMethods; Pack then packs again with
 * executable filters off. Pack sets program_, which PackWith and Run7zz need, and every step
 * leaves its reason in error_.
 */
#include "ProductArchiver.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "PackProgress.h"
#include "install/SevenZipLayout.h"
#include "platform/ChildProcess.h"

namespace {

// Method ids the installer's extraction decodes, of those 7-Zip may choose:
// copy, LZMA2, LZMA and the x86 executable filter.
constexpr const char* kDebianProgram = "/usr/bin/7zz";

constexpr std::uint64_t kKnownMethods[] = {0x00, 0x21, 0x030101, 0x03030103};

}  // namespace

ProductArchiver::ProductArchiver(int compressionLevel, std::FILE* progress)
    : compressionLevel_(compressionLevel), progress_(progress) {}

// The first loop takes only the folder's own entries, which become the names on 7zz's command
// line. The second loop walks the whole tree: links are recorded by their path relative to the
// folder, and regular files count toward the totals for progress. Both lists are sorted, so the
// command lines come out in a fixed order.
bool ProductArchiver::List(const std::string& folder, Listing& listing) {
    std::error_code failure;
    for (std::filesystem::directory_iterator top(folder, failure), end; !failure && top != end; top.increment(failure)) {
        listing.top.push_back(top->path().filename().string());
    }
    std::filesystem::recursive_directory_iterator walk(folder, std::filesystem::directory_options::none, failure);
    for (; !failure && walk != std::filesystem::recursive_directory_iterator(); walk.increment(failure)) {
        const std::filesystem::file_status status = walk->symlink_status(failure);
        if (failure) break;
        if (std::filesystem::is_symlink(status)) {
            // Lexical: the name of a link is its own, not its target's.
            listing.links.push_back(walk->path().lexically_relative(folder).generic_string());
        } else if (std::filesystem::is_regular_file(status)) {
            listing.bytes += walk->file_size(failure);
            ++listing.files;
        }
    }
    if (failure) {
        error_ = "cannot list " + folder + ": " + failure.message();
        return false;
    }
    std::sort(listing.top.begin(), listing.top.end());
    std::sort(listing.links.begin(), listing.links.end());
    return true;
}

bool ProductArchiver::Pack(const std::string& folder, const std::string& archivePath) {
    program_ = platform::FindProgramInPath("7zz");
    // Falls back to the fixed path only when the search finds nothing and the file there is
    // executable.
    if (program_.empty() && ::access(kDebianProgram, X_OK) == 0) {
        program_ = kDebianProgram;  // where Debian's package puts it, for a run without PATH
    }
    if (program_.empty()) {
        error_ = "7zz is missing: install Debian's package 7zip";
        return false;
    }
    Listing listing;
    if (!List(folder, listing)) {
        return false;
    }
    // Made absolute because Run7zz runs 7zz from inside the product folder, where a relative path
    // would point somewhere else.
    const std::string absolute = std::filesystem::absolute(archivePath).string();
    PackProgress progress(progress_, listing.bytes, listing.files);
    if (!PackWith(folder, absolute, listing, "-mf=on", progress)) {
        ::unlink(absolute.c_str());
        return false;
    }
    // The first archive keeps executable filters. If its header shows a method outside the known
    // list, the archive is deleted, the figures restart, and the second run turns the filters off.
    // A second refusal leaves its reason in error_ and deletes the archive.
    std::string refused;
    if (!UsesOnlyKnownMethods(absolute, refused)) {
        // An executable of another processor got a filter the installer
        // cannot decode: LZMA2 alone is always understood.
        if (progress_ != nullptr) {
            std::fprintf(progress_, "%s; packing again without executable filters\n", refused.c_str());
        }
        ::unlink(absolute.c_str());
        progress.Again();
        if (!PackWith(folder, absolute, listing, "-mf=off", progress) || !UsesOnlyKnownMethods(absolute, error_)) {
            ::unlink(absolute.c_str());
            return false;
        }
    }
    struct stat info {};
    ::stat(absolute.c_str(), &info);
    progress.Finish(static_cast<std::uint64_t>(info.st_size));
    return true;
}

bool ProductArchiver::PackWith(const std::string& folder, const std::string& archivePath, const Listing& listing,
                               const std::string& filter, PackProgress& progress) {
    // Checked here because the top-level names are the only paths the first run is given.
    if (listing.top.empty()) {
        error_ = folder + " is empty";
        return false;
    }
    // Names are UTF-8 whatever the locale. Files sorted by type ("-mqs")
    // put alike files side by side: that wins back more than the blocks cost.
    std::vector<std::string> common{"a", "-t7z", "-m0=LZMA2", "-mx" + std::to_string(compressionLevel_),
                                    std::string("-ms=") + kBlockSize, "-mqs=on", filter, "-snl", "-scsUTF-8", "-sccUTF-8",
                                    "-bso0", "-bsp1", "-y"};
    // The first run excludes every link with -x! and adds the top-level names after "--", so names
    // starting with '-' are not read as switches.
    std::vector<std::string> first = common;
    first.push_back(archivePath);
    for (const std::string& link : listing.links) first.push_back("-x!" + link);
    first.push_back("--");
    first.insert(first.end(), listing.top.begin(), listing.top.end());
    if (!Run7zz(folder, first, &progress)) {
        return false;
    }
    if (listing.links.empty()) {
        return true;
    }
    // Added by a second run, the links go to a block of their own after the
    // others: a worker passing over a link would have to decode its block.
    std::vector<std::string> second = common;
    second.push_back(archivePath);
    second.push_back("--");
    second.insert(second.end(), listing.links.begin(), listing.links.end());
    // The second run has no progress object; only the first run moves the figures.
    return Run7zz(folder, second, nullptr);
}

bool ProductArchiver::Run7zz(const std::string& folder, const std::vector<std::string>& arguments,
                             PackProgress* progress) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        error_ = "cannot start 7zz: " + std::string(std::strerror(errno));
        return false;
    }
    std::vector<char*> argv{const_cast<char*>(program_.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    // dup2 clears close-on-exec on the new standard output, so 7zz inherits the pipe there. Both
    // original ends close at exec. The chdir makes the relative top-level names and links resolve
    // inside the product folder. An exit code of 127 marks a failed chdir or exec.
    if (child == 0) {
        // Its progress comes through the pipe; its messages go to our stderr.
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        if (::chdir(folder.c_str()) != 0) _exit(127);
        ::execv(program_.c_str(), argv.data());
        _exit(127);
    }
    ::close(pipeEnds[1]);
    if (child < 0) {
        ::close(pipeEnds[0]);
        error_ = "cannot start 7zz: " + std::string(std::strerror(errno));
        return false;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        if (progress != nullptr) progress->Feed(std::string(buffer, static_cast<std::size_t>(count)));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    // Retried on EINTR, so a signal cannot leave the child unreaped.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // 7-Zip's warnings (1) include files it could not read: the archive
    // would lack them.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error_ = "7zz could not pack " + folder + " (exit status " +
                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + ")";
        return false;
    }
    return true;
}

bool ProductArchiver::UsesOnlyKnownMethods(const std::string& archivePath, std::string& error) {
    const int fd = ::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) ::close(fd);
        error = "cannot read " + archivePath;
        return false;
    }
    SevenZipLayout layout;
    // The header is read through a callback that preads exactly the size asked for; a short read
    // makes Read fail.
    const bool read = layout.Read(static_cast<std::uint64_t>(info.st_size),
                                  [fd](std::uint64_t offset, std::size_t size, std::string& out) {
                                      out.resize(size);
                                      return ::pread(fd, out.data(), size, static_cast<off_t>(offset)) ==
                                             static_cast<ssize_t>(size);
                                  });
    ::close(fd);
    if (!read) {
        error = "cannot read the archive's header: " + layout.error();
        return false;
    }
    for (const SevenZipLayout::Block& block : layout.blocks()) {
        for (const std::uint64_t method : block.methods) {
            // The first method outside the list ends the check. Its id is printed in hex, without
            // a 0x prefix.
            if (std::find(std::begin(kKnownMethods), std::end(kKnownMethods), method) == std::end(kKnownMethods)) {
                char id[32];
                std::snprintf(id, sizeof id, "%llx", static_cast<unsigned long long>(method));
                error = std::string("7zz chose method ") + id + ", which the installer cannot decode";
                return false;
            }
        }
    }
    return true;
}
