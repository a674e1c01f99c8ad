// Starting a child program from a multi-threaded test process: everything the
// child needs (its streams, arguments and environment) is made before the
// fork, and between fork and exec the child runs only async-signal-safe calls.
// TestProcess owns what this starts.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/TestProcess.h"

struct SpawnedChild {
    pid_t pid = -1;
    int input = -1;   // write end of its standard input pipe; -1: none
    int output = -1;  // read end of its output pipe; -1: none
};

// Starts options.argv. False with the reason in `error` when the program could
// not be executed (missing, not executable, the user switch refused); no child
// is left behind then.
bool SpawnChild(const TestProcessOptions& options, SpawnedChild& child, std::string& error);
