#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "support/TempDir.h"
#include "system/FileSystem.h"

namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// A file that cannot be deleted while the object lives, the way a file held
// open by another program cannot be on the original platform: immutable, which
// only root can make it (a read-only folder no longer holds anything, since
// DeleteTree makes folders writable before emptying them).
class HeldFile {
public:
    HeldFile(const std::string& path) : path_(path) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        held_ = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (fd >= 0) close(fd);
    }
    ~HeldFile() {
        const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) close(fd);
    }
    bool held() const { return held_; }

private:
    std::string path_;
    bool held_ = false;
};

TEST(PathChecks, ExistenceAndFoldersFollowLinks) {
    TempDir dir;
    const std::string file = dir.WriteFile("file", "x");
    const std::string folder = dir.Path("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(folder.c_str(), dir.Path("to-folder").c_str()), 0);
    ASSERT_EQ(::symlink(dir.Path("missing").c_str(), dir.Path("dangling").c_str()), 0);
    const struct {
        std::string path;
        bool exists;
        bool folder;
    } cases[] = {
        {file, true, false},           {folder, true, true},       {dir.Path("to-folder"), true, true},
        {dir.Path("dangling"), false, false}, {dir.Path("missing"), false, false}, {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathExists(c.path), c.exists) << c.path;
        EXPECT_EQ(IsFolder(c.path), c.folder) << c.path;
    }
}

TEST(CreateFolderChain, CreatesAtTheLimitAndNothingOneByteAbove) {
    TempDir dir;
    for (const std::size_t length : {kMaxFolderChainLength, kMaxFolderChainLength + 1}) {
        std::string path = dir.Path("n" + std::to_string(length) + "/sub/");
        path += std::string(length - path.size(), 'x');
        ASSERT_EQ(path.size(), length);
        EXPECT_EQ(CreateFolderChain(path), length <= kMaxFolderChainLength);
        EXPECT_EQ(Exists(path), length <= kMaxFolderChainLength) << length;
        EXPECT_EQ(Exists(dir.Path("n" + std::to_string(length))), length <= kMaxFolderChainLength);
    }
}

TEST(DeleteTree, RemovesNestedFoldersAndFiles) {
    TempDir dir;
    dir.WriteFile("tree/a.txt", "a");
    dir.WriteFile("tree/sub/deeper/b.bin", std::string(5000, '\0'));
    mkdir(dir.Path("tree/empty").c_str(), 0755);
    chmod(dir.Path("tree/sub/deeper/b.bin").c_str(), 0444);  // read-only files go too

    EXPECT_TRUE(DeleteTree(dir.Path("tree/")));
    EXPECT_FALSE(Exists(dir.Path("tree")));
    EXPECT_FALSE(DeleteTree(dir.Path("tree")));
    EXPECT_FALSE(DeleteTree(""));
}

TEST(DeleteTree, RemovesLinksButNeverWhatTheyPointTo) {
    TempDir dir;
    const std::string outsideFile = dir.WriteFile("outside/keep.txt", "keep");
    dir.WriteFile("outside/folder/inner.txt", "inner");
    dir.WriteFile("tree/own.txt", "own");
    mkdir(dir.Path("tree/sub").c_str(), 0755);
    ASSERT_EQ(symlink(outsideFile.c_str(), dir.Path("tree/file-link").c_str()), 0);
    ASSERT_EQ(symlink(dir.Path("outside/folder").c_str(), dir.Path("tree/sub/folder-link").c_str()), 0);
    ASSERT_EQ(symlink("../../outside", dir.Path("tree/sub/relative-link").c_str()), 0);
    ASSERT_EQ(symlink(dir.Path("nowhere").c_str(), dir.Path("tree/dangling").c_str()), 0);

    EXPECT_TRUE(DeleteTree(dir.Path("tree")));
    EXPECT_FALSE(Exists(dir.Path("tree")));
    EXPECT_EQ(TempDir::ReadFile(outsideFile), "keep");
    EXPECT_EQ(TempDir::ReadFile(dir.Path("outside/folder/inner.txt")), "inner");
}

TEST(DeleteTree, AHeldFileStaysWithItsFoldersAndEverythingElseGoes) {
    TempDir dir;
    dir.WriteFile("tree/first.txt", "1");
    dir.WriteFile("tree/busy/deep/held.dll", "held");
    dir.WriteFile("tree/busy/deep/neighbour.txt", "n");
    dir.WriteFile("tree/other/file.txt", "2");
    {
        HeldFile held(dir.Path("tree/busy/deep/held.dll"));
        if (!held.held()) {
            GTEST_SKIP() << "only root can make a file its owner cannot delete, on a file system that allows it";
        }
        // Something stayed, so the tree was not deleted.
        EXPECT_FALSE(DeleteTree(dir.Path("tree")));
        EXPECT_TRUE(Exists(dir.Path("tree/busy/deep/held.dll")));
        EXPECT_FALSE(Exists(dir.Path("tree/busy/deep/neighbour.txt")));
        EXPECT_FALSE(Exists(dir.Path("tree/first.txt")));
        EXPECT_FALSE(Exists(dir.Path("tree/other")));
    }
}

constexpr uid_t kNobody = 65534;

// Runs the check as an ordinary user: permissions do not stop root, so a
// read-only folder only shows what it keeps from a user. As root the check
// runs in a child that became "nobody" (the caller hands it the files).
bool RunAsOrdinaryUser(const std::function<bool()>& check) {
    if (geteuid() != 0) {
        return check();
    }
    const pid_t child = fork();
    if (child == 0) {
        const bool passed = setgid(kNobody) == 0 && setuid(kNobody) == 0 && check();
        _exit(passed ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void HandToNobody(const std::string& path) {
    if (geteuid() == 0) {
        ASSERT_EQ(std::system(("chown -R 65534:65534 '" + path + "'").c_str()), 0);
    }
}

// Folders stored read-only in an archive (or made so by the product) are
// emptied too, at every depth.
TEST(DeleteTree, EmptiesReadOnlyFolders) {
    TempDir dir;
    dir.WriteFile("tree/ro/inner/file.txt", "x");
    dir.WriteFile("tree/ro/other.txt", "y");
    dir.WriteFile("tree/none/file.txt", "z");
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // lets the user remove "tree" itself
    HandToNobody(dir.Path("tree"));
    ASSERT_EQ(chmod(dir.Path("tree/ro/inner").c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.Path("tree/ro").c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.Path("tree/none").c_str(), 0), 0);
    ASSERT_EQ(chmod(dir.Path("tree").c_str(), 0500), 0);

    const std::string tree = dir.Path("tree");
    EXPECT_TRUE(RunAsOrdinaryUser([&tree] { return DeleteTree(tree); }));
    EXPECT_FALSE(Exists(tree));
}

// What the user cannot remove (a folder of another user inside the tree)
// stays, and the call says so.
TEST(DeleteTree, ReportsFalseWhenAnEntryStays) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    TempDir dir;
    dir.WriteFile("tree/mine.txt", "m");
    dir.WriteFile("tree/foreign/file.txt", "f");
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    HandToNobody(dir.Path("tree"));
    // root keeps the inner folder: "nobody" can neither empty it nor change its mode.
    ASSERT_EQ(chown(dir.Path("tree/foreign").c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(dir.Path("tree/foreign").c_str(), 0755), 0);

    const std::string tree = dir.Path("tree");
    EXPECT_TRUE(RunAsOrdinaryUser([&tree] { return !DeleteTree(tree); }));
    EXPECT_TRUE(Exists(dir.Path("tree/foreign/file.txt")));
    EXPECT_FALSE(Exists(dir.Path("tree/mine.txt")));
}

TEST(GetFreeSpaceMB, VolumeOfAFolderAndZeroWhenUnknown) {
    TempDir dir;
    struct statvfs volume {};
    ASSERT_EQ(statvfs(dir.path().c_str(), &volume), 0);
    const double expected = static_cast<double>(volume.f_bfree) * static_cast<double>(volume.f_frsize) / 1048576.0;
    const std::uint64_t free = GetFreeSpaceMB(dir.path());
    EXPECT_GT(free, 0u);
    EXPECT_NEAR(static_cast<double>(free), expected, 64.0);  // other writers may move it a little
    EXPECT_EQ(GetFreeSpaceMB(dir.Path("missing/folder")), 0u);
    EXPECT_EQ(GetFreeSpaceMB(""), 0u);
}

}  // namespace
