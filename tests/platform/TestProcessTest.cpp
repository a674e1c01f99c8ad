/*
 * Exercises the child-process helpers from the test support code. RunTool runs a command under a
 * time limit and reports its exit code, whether a signal ended it, its output with standard error
 * mixed in, and any error text. RunProgram returns only an exit code, or -1. TestProcess is
 * started from TestProcessOptions and is then read line by line, stopped or waited for. The tests
 * mostly walk tables of cases and tag each failure with the case's description. Cases that outlive
 * the time limit print their shell's pid first, so the test can check afterwards that the process
 * was killed and reaped.
 */
#include "support/TestProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Whether the process with the id on the first line of `output` is gone
// (killed and reaped, not left running or as a zombie).
bool FirstLinePidIsGone(const std::string& output) {
    // atoi reads the leading digits and stops at the newline. Empty or non-numeric output gives 0,
    // which the pid > 0 test rejects, so kill(0, 0), which would probe the whole process group, is
    // never reached.
    const pid_t pid = static_cast<pid_t>(std::atoi(output.c_str()));
    // Signal 0 sends nothing and only checks that the process exists. A zombie still counts as
    // existing, so ESRCH comes back only once the process has been reaped.
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

// An expected exitCode of -1 marks a run that produced no exit status, because it timed out or
// never started. The error text must then contain the case's fragment.
TEST(TestProcess, RunToolReportsHowTheToolEnded) {
    TempDir dir;
    const std::string notExecutable = dir.WriteFile("plain.txt", "text");
    // Set in this process, so the child inherits it. The "environment overridden" case shows that
    // an extraEnvironment entry wins over the inherited value.
    ScopedEnv inherited("MSS_TEST_PROCESS_VALUE", "inherited");
    const struct {
        const char* what;
        std::vector<std::string> argv;
        std::vector<std::string> extraEnvironment;
        int exitCode;
        bool signalled;
        std::string output;  // expected exactly, unless checkPidGone
        std::string error;   // a part of the error; empty: no error
        // When set, output is expected to hold only the shell's pid line, and it is checked with
        // FirstLinePidIsGone rather than compared.
        bool checkPidGone;
    } cases[] = {
        {"exit code", {"/bin/sh", "-c", "exit 3"}, {}, 3, false, "", "", false},
        {"output and errors together", {"/bin/sh", "-c", "echo out; echo err >&2"}, {}, 0, false, "out\nerr\n", "",
         false},
        {"a name found in PATH", {"sh", "-c", "printf found"}, {}, 0, false, "found", "", false},
        {"environment inherited", {"/bin/sh", "-c", "printf %s \"$MSS_TEST_PROCESS_VALUE\""}, {}, 0, false,
         "inherited", "", false},
        {"environment overridden", {"/bin/sh", "-c", "printf %s \"$MSS_TEST_PROCESS_VALUE\""},
         {"MSS_TEST_PROCESS_VALUE=extra"}, 0, false, "extra", "", false},
        {"ended by a signal", {"/bin/sh", "-c", "kill -KILL $$"}, {}, 128 + SIGKILL, true, "", "", false},
        {"runs past the timeout", {"/bin/sh", "-c", "echo $$; exec sleep 30"}, {}, -1, false, "", "did not end",
         true},
        {"closes its output and runs on", {"/bin/sh", "-c", "echo $$; exec sleep 30 >&- 2>&-"}, {}, -1, false, "",
         "did not end", true},
        {"missing program", {dir.Path("missing")}, {}, -1, false, "", "No such file", false},
        {"not executable", {notExecutable}, {}, -1, false, "", "Permission denied", false},
        {"name not in PATH", {"mss-no-such-program"}, {}, -1, false, "", "not found", false},
    };
    for (const auto& c : cases) {
        const auto started = Clock::now();
        // The 1500 ms limit is far below the 30-second sleeps. The "closes its output" case shows
        // that end of output alone does not end the wait: the process must still be killed at the
        // limit.
        const ToolResult result = RunTool(c.argv, 1500ms, c.extraEnvironment);
        // A signal death is reported shell-style as 128 plus the signal number. For example,
        // SIGKILL (9) gives 137.
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what << ": " << result.error;
        EXPECT_EQ(result.signalled, c.signalled) << c.what;
        if (c.checkPidGone) {
            EXPECT_TRUE(FirstLinePidIsGone(result.output)) << c.what << ": " << result.output;
            // Killed at the timeout instead of waited for to its own end.
            EXPECT_LT(Clock::now() - started, 20s) << c.what;
        } else {
            // Both streams are captured in order, so "echo out; echo err >&2" is expected to give
            // "out\nerr\n".
            EXPECT_EQ(result.output, c.output) << c.what;
        }
        if (c.error.empty()) {
            EXPECT_EQ(result.error, "") << c.what;
        } else {
            // Matched as a substring, since the text around the system's error message is not
            // fixed here.
            EXPECT_NE(result.error.find(c.error), std::string::npos) << c.what << ": " << result.error;
        }
    }
}

// RunProgram passes exactly the given environment. The script checks that HOME is empty even
// though the test process has one. A signal death gives -1 here, where RunTool reports 128 plus
// the signal.
TEST(TestProcess, RunProgramGivesTheExitCodeOrMinusOne) {
    const struct {
        const char* what;
        std::string path;
        std::vector<std::string> args;
        std::vector<std::string> environment;
        int expected;
    } cases[] = {
        {"exit code", "/bin/sh", {"-c", "exit 4"}, {}, 4},
        {"exactly the given environment", "/bin/sh", {"-c", "test \"$ONLY\" = here && test -z \"$HOME\""},
         {"ONLY=here"}, 0},
        {"ended by a signal", "/bin/sh", {"-c", "kill -TERM $$"}, {}, -1},
        {"missing program", "/nonexistent/program", {}, {}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunProgram(c.path, c.args, c.environment), c.expected) << c.what;
    }
}

// Three ways a child can end under Stop. Closing its input lets `read` return, so the script exits
// 5 while ignoring TERM. SIGTERM kills the plain sleep, giving 128+15 = 143. A child that ignores
// TERM is killed, giving 128+9 = 137.
TEST(TestProcess, StopEndsTheChildOneWayOrAnother) {
    const struct {
        const char* what;
        std::string script;  // prints "ready" once its traps are set
        int status;
    } cases[] = {
        {"ends at the end of its input", "trap '' TERM; echo ready; read line; exit 5", 5},
        {"ends by SIGTERM", "echo ready; exec sleep 30", 128 + SIGTERM},
        {"ignores SIGTERM: killed", "trap '' TERM; echo ready; exec sleep 30", 128 + SIGKILL},
    };
    for (const auto& c : cases) {
        TestProcessOptions options;
        options.argv = {"/bin/sh", "-c", c.script};
        options.input = ChildStream::Pipe;
        options.output = ChildStream::Pipe;
        TestProcess child;
        std::string error;
        ASSERT_TRUE(child.Start(options, &error)) << error;
        const pid_t pid = child.pid();
        std::string line;
        // Reading "ready" before calling Stop ensures the traps are in place, so each case ends
        // the way its expected status assumes.
        ASSERT_EQ(child.ReadLine(line, 10s), OutputRead::Line) << c.what;
        EXPECT_EQ(line, "ready");
        EXPECT_TRUE(child.Running()) << c.what;
        EXPECT_EQ(child.Stop(), c.status) << c.what;
        EXPECT_FALSE(child.Running()) << c.what;
        // Same probe as FirstLinePidIsGone: ESRCH shows that Stop also reaped the child rather
        // than leaving a zombie.
        EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << c.what << ": not reaped";
        // Once the child is gone, a read with a zero timeout reports Ended at once instead of
        // waiting.
        EXPECT_EQ(child.ReadLine(line, 0ms), OutputRead::Ended) << c.what;
    }
}

// Both streams go to the same file and are added after its existing "before\n" line. Null input
// makes `read` fail at once, so "no-input" is the last line.
TEST(TestProcess, OutputAndErrorsGoToTheFileAsked) {
    TempDir dir;
    const std::string file = dir.WriteFile("out.txt", "before\n");
    TestProcessOptions options;
    options.argv = {"/bin/sh", "-c", "echo out; echo err >&2; read line || echo no-input"};
    options.input = ChildStream::Null;
    options.output = ChildStream::File;
    options.errors = ChildStream::File;
    options.file = file;
    TestProcess child;
    ASSERT_TRUE(child.Start(options));
    EXPECT_EQ(child.WaitExit(10s), 0);
    EXPECT_EQ(TempDir::ReadFile(file), "before\nout\nerr\nno-input\n");
}

TEST(TestProcess, RunsAsTheUserAskedFor) {
    // Changing the user and group ids of the child needs root, so the test skips elsewhere.
    if (geteuid() != 0) {
        GTEST_SKIP() << "switching users needs root";
    }
    // The same value serves as user and group id, so the output repeats it three times: from id
    // -u, from id -g, and as the only entry id -G lists.
    constexpr unsigned kNobody = 65534;
    const ToolResult result =
        RunTool({"/bin/sh", "-c", "echo $(id -u):$(id -g):$(id -G)"}, 10s, {}, RunAsUser{kNobody, kNobody});
    EXPECT_EQ(result.exitCode, 0) << result.error;
    // No group of root's is kept.
    EXPECT_EQ(result.output, "65534:65534:65534\n");
}

}  // namespace
