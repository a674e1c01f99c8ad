// Where tests leave pictures for people to look at: build folder/screenshots,
// found from the test program's own place.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

inline std::string ScreenshotDir() {
    std::error_code error;
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    while (!dir.empty() && dir != dir.root_path() && !std::filesystem::exists(dir / "CMakeCache.txt")) {
        dir = dir.parent_path();
    }
    const std::filesystem::path shots = dir / "screenshots";
    std::filesystem::create_directories(shots, error);
    return shots.string();
}
