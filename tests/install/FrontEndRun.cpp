/*
 * Calls ArchiveFrontEndMain the way the installer does: a program path is put before the
 * arguments, a null ends argv, and a HookRecord is the context, so the two static hooks collect
 * every error code and progress value.
 */
#include "FrontEndRun.h"

#include "install/ArchiveFrontEnd.h"

void HookRecord::Error(void* context, int code) {
    static_cast<HookRecord*>(context)->errors.push_back(code);
}

void HookRecord::Progress(void* context, std::uint32_t low, std::uint32_t high) {
    // The two 32-bit halves are joined back into one value: high 0 and low 42 record 42.
    static_cast<HookRecord*>(context)->progress.push_back((std::uint64_t{high} << 32) | low);
}

int RunFrontEnd(std::vector<std::string> arguments, HookRecord& record) {
    arguments.insert(arguments.begin(), "/path/of/the/installer");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return ArchiveFrontEndMain(static_cast<int>(arguments.size()), argv.data(), &record, HookRecord::Error,
                               HookRecord::Progress);
}
