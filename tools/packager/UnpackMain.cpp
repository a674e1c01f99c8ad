// mss-unpack: unpacks a setup package the way the installer does, to check
// a package or to time the extraction. The installer reads packages up to
// 500 MiB into memory and larger ones where they lie; --file-route and
// --memory-route force one way whatever the size, so both can be timed on
// the same package.
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>

#include "install/InstallResult.h"
#include "install/SetupPackageUnpacker.h"

int main(int argc, char* argv[]) {
    bool writeUninstaller = true;
    SetupPackageUnpacker::Limits limits;
    bool usage = argc < 3;
    for (int i = 3; i < argc && !usage; ++i) {
        const std::string option = argv[i];
        if (option == "--no-uninstaller") {
            writeUninstaller = false;
        } else if (option == "--file-route") {
            limits.memoryRouteLimit = 0;
        } else if (option == "--memory-route") {
            limits.memoryRouteLimit = std::numeric_limits<std::uint64_t>::max();
        } else {
            usage = true;
        }
    }
    if (usage) {
        std::fputs("usage: mss-unpack <setup package> <install folder> [--no-uninstaller] "
                   "[--file-route | --memory-route]\n",
                   stderr);
        return 2;
    }
    int lastPercent = 0;
    const UnpackNotify notify = [&lastPercent](int kind, int value, int) {
        if (kind == kUnpackProgress) {
            lastPercent = value;
        } else if (kind == kUnpackExtractError) {
            std::fprintf(stderr, "mss-unpack: extraction error %d\n", value);
        }
    };
    const auto start = std::chrono::steady_clock::now();
    const HRESULT result = SetupPackageUnpacker(limits).Unpack(argv[1], notify, argv[2], true, writeUninstaller);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (FAILED(result)) {
        std::fprintf(stderr, "mss-unpack: failed, %s (%d)\n", GetInstallResultName().c_str(), GetInstallResultCode());
        return 1;
    }
    std::printf("unpacked in %.2f s (last progress %d%%)\n", seconds, lastPercent);
    return 0;
}
