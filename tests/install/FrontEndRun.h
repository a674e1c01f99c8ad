// Runs the extraction front end as the installer calls it, recording what
// its two hooks report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HookRecord {
    std::vector<int> errors;              // error codes in the order reported
    std::vector<std::uint64_t> progress;  // every percentage reported

    // The hooks, for a context that is a HookRecord.
    static void Error(void* context, int code);
    static void Progress(void* context, std::uint32_t low, std::uint32_t high);
};

// The arguments after the program path ("x", the archive, "-o<folder>"...).
int RunFrontEnd(std::vector<std::string> arguments, HookRecord& record);
