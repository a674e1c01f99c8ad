#include "support/RunProgram.h"

#include <signal.h>

#include <chrono>

#include "support/TestProcess.h"

namespace {

// Generous for any tool a test runs, and below CTest's 120 seconds a test, so
// a hung program fails its own test with a message instead of a CTest kill.
constexpr auto kRunLimit = std::chrono::seconds(90);

}  // namespace

int RunProgram(const std::string& path, const std::vector<std::string>& args,
               const std::vector<std::string>& environment) {
    TestProcessOptions options;
    options.argv = {path};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.environment = environment;
    // The calling thread waits for the program, so it outlives it.
    options.deathSignal = SIGKILL;
    const ToolResult result = RunToEnd(options, kRunLimit);
    return result.signalled ? -1 : result.exitCode;
}
