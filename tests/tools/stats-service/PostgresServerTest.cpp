// The tests' PostgreSQL server is a daemon of its own; it must not outlive a
// test program that dies without unwinding, or a crashed or timed-out test
// leaves a server and its cluster behind on the machine.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/PostgresServer.h"
#include "support/TestProcess.h"

namespace {

using namespace std::chrono_literals;

// The child half: holds a server until it is killed.
TEST(PostgresHarness, DISABLED_InChildHoldsAServerUntilKilled) {
    PostgresServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    std::printf("folder %s\n", server.folder().c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(120s);
}

// True while the process exists and is not a zombie.
bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidField, name, state;
    return stat >> pidField >> name >> state && state != "Z";
}

TEST(PostgresHarness, ServerOfAKilledTestProgramStopsAndItsFolderGoes) {
    TestProcess child;
    TestProcessOptions options;
    options.argv = {"/proc/self/exe", "--gtest_also_run_disabled_tests",
                    "--gtest_filter=PostgresHarness.DISABLED_InChildHoldsAServerUntilKilled"};
    options.output = ChildStream::Pipe;
    options.errors = ChildStream::Pipe;
    ASSERT_TRUE(child.Start(options));
    std::string line, output;
    std::string folder;
    while (folder.empty() && child.ReadLine(line, 120s) == OutputRead::Line) {
        output += line + "\n";
        if (line.rfind("folder ", 0) == 0) folder = line.substr(7);
    }
    ASSERT_FALSE(folder.empty()) << output;
    pid_t postmaster = 0;
    std::ifstream(folder + "/data/postmaster.pid") >> postmaster;
    ASSERT_GT(postmaster, 0);
    ASSERT_TRUE(Alive(postmaster));

    child.Kill();  // no destructor runs

    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while ((std::filesystem::exists(folder) || Alive(postmaster)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_FALSE(Alive(postmaster)) << "the server outlived its test program";
    EXPECT_FALSE(std::filesystem::exists(folder)) << "the cluster's folder was left behind: " << folder;
}

}  // namespace
