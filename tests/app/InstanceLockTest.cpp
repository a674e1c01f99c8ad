// One installer per user: the lock between real processes, and the real
// installer program meeting a lock that another process holds.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/InstanceLock.h"
#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

constexpr int kExitNoDisplay = 2;
constexpr int kExitHandedOver = 0;
constexpr int kExitAnotherCopyRuns = 3;

// A child process that takes the lock in folder, says so through a pipe and
// then waits to be killed. Its pid, or -1 when it could not take the lock.
pid_t StartHolder(const std::string& folder) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        InstanceLock lock;
        const char answer = lock.Acquire(folder) == InstanceLock::Outcome::Acquired ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        for (;;) pause();
    }
    close(ready[1]);
    char answer = 'n';
    const bool heard = read(ready[0], &answer, 1) == 1;
    close(ready[0]);
    if (!heard || answer != 'y') {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

void KillHard(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(InstanceLock, SecondHolderIsRefusedAndAKilledHolderNeverBlocks) {
    TempDir dir;
    const std::string folder = dir.Path("runtime/mirvak");
    const pid_t holder = StartHolder(folder);
    ASSERT_GT(holder, 0);

    InstanceLock second;
    EXPECT_EQ(second.Acquire(folder), InstanceLock::Outcome::HeldByAnother);
    EXPECT_EQ(second.RaiseRequestFd(), -1);
    EXPECT_TRUE(InstanceLock::AskHolderToRaise(folder)) << "the holder's pipe has no reader";

    // Killed without any chance to clean up: lock file and pipe stay behind.
    KillHard(holder);
    EXPECT_FALSE(InstanceLock::AskHolderToRaise(folder)) << "a dead holder cannot be asked";
    InstanceLock next;
    EXPECT_EQ(next.Acquire(folder), InstanceLock::Outcome::Acquired);
    EXPECT_GE(next.RaiseRequestFd(), 0);
    EXPECT_EQ(next.TakeRaiseRequests(), 0) << "a request to the dead holder reached the new one";
    EXPECT_TRUE(InstanceLock::AskHolderToRaise(folder));
    EXPECT_TRUE(InstanceLock::AskHolderToRaise(folder));
    EXPECT_EQ(next.TakeRaiseRequests(), 2);
    EXPECT_EQ(next.TakeRaiseRequests(), 0);
}

TEST(InstanceLock, NoFolderMeansRunningUnguarded) {
    TempDir dir;
    const std::string file = dir.WriteFile("a-file", "x");
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire(""), InstanceLock::Outcome::Unavailable);
    EXPECT_EQ(lock.Acquire(file + "/below"), InstanceLock::Outcome::Unavailable);
    EXPECT_FALSE(InstanceLock::AskHolderToRaise(""));
}

TEST(InstanceLock, FolderIsThisUsersRuntimeFolderElseTheDataFolder) {
    TempDir dir;
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
        EXPECT_EQ(InstanceLock::DefaultFolder(), dir.path() + "/mirvak-serac-studio");
    }
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path("missing"));
    ScopedEnv data("XDG_DATA_HOME", dir.Path("data"));
    EXPECT_EQ(InstanceLock::DefaultFolder(), dir.Path("data") + "/Mirvak/Serac Studio");
}

// The installer program itself, started while another process holds the lock.
class InstallerCopyTest : public ::testing::Test {
protected:
    int Run() { return RunProgram(MSS_SETUP_BINARY, {}, {"HOME=" + home_.path(), "PATH=/usr/bin:/bin"}); }
    std::string LockFolder() const { return home_.Path(".local/share/Mirvak/Serac Studio"); }
    std::string LogPath() const { return home_.Path("Documents/Mirvak/Serac Studio/Log/install.log"); }

    TempDir home_;
};

TEST_F(InstallerCopyTest, LaterCopyAsksTheRunningOneToComeForwardAndWritesNothing) {
    InstanceLock running;
    ASSERT_EQ(running.Acquire(LockFolder()), InstanceLock::Outcome::Acquired);
    EXPECT_EQ(Run(), kExitHandedOver);
    EXPECT_EQ(running.TakeRaiseRequests(), 1);
    EXPECT_EQ(TempDir::ReadFile(LogPath()), "") << "the second copy wrote the first one's log";
}

TEST_F(InstallerCopyTest, LaterCopyEndsWhenTheRunningOneCannotBeReached) {
    // A holder without its pipe: a copy still starting, or stuck.
    const pid_t holder = StartHolder(LockFolder());
    ASSERT_GT(holder, 0);
    unlink((LockFolder() + "/setup.raise").c_str());
    EXPECT_EQ(Run(), kExitAnotherCopyRuns);
    EXPECT_EQ(TempDir::ReadFile(LogPath()), "");
    KillHard(holder);
}

TEST_F(InstallerCopyTest, CopyAfterAKilledOneRuns) {
    const pid_t holder = StartHolder(LockFolder());
    ASSERT_GT(holder, 0);
    KillHard(holder);
    // No display here: the copy became the installer and got as far as the window.
    EXPECT_EQ(Run(), kExitNoDisplay);
    EXPECT_NE(TempDir::ReadFile(LogPath()).find("Exit app."), std::string::npos);
}

}  // namespace
