// Runs a program to its end with the given arguments and environment and
// returns its exit code (-1 when it could not start, did not exit normally or
// did not end within 90 seconds, after which it is killed). Its standard
// streams are this process's, so its messages show in the test's output.
#pragma once

#include <string>
#include <vector>

int RunProgram(const std::string& path, const std::vector<std::string>& args,
               const std::vector<std::string>& environment);
