// The packager's progress, as a person watching a long packing run wants
// it: bytes and files done, the rate and the time left. On a terminal one
// line is rewritten in place a few times a second; otherwise (a log, a
// build) a plain line is printed every few seconds. 7-Zip's own progress
// text (its "-bsp1" output: a percentage, the files done and the current
// name, separated by backspaces) is what feeds it.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class PackProgress {
public:
    // out may be null: nothing is printed.
    PackProgress(std::FILE* out, std::uint64_t totalBytes, std::uint64_t totalFiles);

    // Feeds a piece of 7-Zip's progress output (pieces may split anywhere).
    void Feed(const std::string& text);
    // The same files are packed again: the figures start over, the time
    // taken keeps counting.
    void Again();
    // Ends the progress with the sizes, the ratio and the time since the
    // progress was made.
    void Finish(std::uint64_t archiveBytes);

    // The last percentage and file count read from the output.
    unsigned percent() const { return percent_; }
    std::uint64_t files() const { return files_; }

    // One progress text for the figures, as printed.
    static std::string Describe(std::uint64_t doneBytes, std::uint64_t totalBytes, std::uint64_t doneFiles,
                                std::uint64_t totalFiles, double seconds);

private:
    void Parse(const std::string& piece);
    void Print(bool force);

    std::FILE* out_;
    bool terminal_ = false;
    std::uint64_t totalBytes_;
    std::uint64_t totalFiles_;
    std::string pending_;
    unsigned percent_ = 0;
    std::uint64_t files_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastPrint_;
    bool printed_ = false;
};
