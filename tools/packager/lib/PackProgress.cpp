/*
 * Turns 7-Zip's progress stream into a status line. Feed buffers the raw text and splits it into
 * pieces, Parse takes the percentage and the file count from each piece, and Print writes a
 * throttled line built by Describe. Again resets the figures for a second packing run while the
 * clock keeps running, and Finish prints the closing summary.
 */
#include "PackProgress.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace {

// A terminal line is rewritten this often; a plain line is printed at this
// interval.
constexpr auto kTerminalInterval = std::chrono::milliseconds(500);
constexpr auto kLineInterval = std::chrono::seconds(5);

// Decimal megabytes with one decimal place: 1234567 bytes gives "1.2 MB".
std::string Megabytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

}  // namespace

PackProgress::PackProgress(std::FILE* out, std::uint64_t totalBytes, std::uint64_t totalFiles)
    : out_(out),
      terminal_(out != nullptr && ::isatty(::fileno(out)) == 1),
      totalBytes_(totalBytes),
      totalFiles_(totalFiles),
      start_(std::chrono::steady_clock::now()),
      lastPrint_(start_) {}

std::string PackProgress::Describe(std::uint64_t doneBytes, std::uint64_t totalBytes, std::uint64_t doneFiles,
                                   std::uint64_t totalFiles, double seconds) {
    std::string text = Megabytes(doneBytes) + " of " + Megabytes(totalBytes) + ", " + std::to_string(doneFiles) +
                       " of " + std::to_string(totalFiles) + " files";
    // The rate and the time left appear only after a second with some bytes done: 50 MB of 200 MB
    // in 10 s gives 5.0 MB/s and 30 s left. The min stops the unsigned subtraction from wrapping
    // when the done figure passes the total.
    if (seconds >= 1 && doneBytes > 0) {
        const double rate = static_cast<double>(doneBytes) / seconds;
        char figures[64];
        std::snprintf(figures, sizeof figures, ", %.1f MB/s, %.0f s left", rate / 1e6,
                      static_cast<double>(totalBytes - std::min(doneBytes, totalBytes)) / rate);
        text += figures;
    }
    return text;
}

void PackProgress::Feed(const std::string& text) {
    pending_ += text;
    // 7-Zip separates its updates with backspaces (and ends lines with line feeds).
    std::size_t cut;
    // Text after the last separator stays pending for the next Feed. Runs of backspaces give empty
    // pieces, which Parse ignores.
    while ((cut = pending_.find_first_of("\b\r\n")) != std::string::npos) {
        Parse(pending_.substr(0, cut));
        pending_.erase(0, cut + 1);
    }
    Print(false);
}

// "  37% 1203 + bin/name": the percentage, then the files done when any are.
void PackProgress::Parse(const std::string& piece) {
    const std::size_t sign = piece.find('%');
    if (sign == std::string::npos || sign == 0 || !std::isdigit(static_cast<unsigned char>(piece[sign - 1]))) {
        return;
    }
    std::size_t start = sign;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(piece[start - 1]))) --start;
    const unsigned percent = static_cast<unsigned>(std::stoul(piece.substr(start, sign - start)));
    // A percentage above 100, or below the last one, is dropped, so the figure never goes back.
    if (percent <= 100 && percent >= percent_) percent_ = percent;
    std::size_t at = sign + 1;
    while (at < piece.size() && piece[at] == ' ') ++at;
    std::size_t end = at;
    while (end < piece.size() && std::isdigit(static_cast<unsigned char>(piece[end]))) ++end;
    // Fewer than 18 digits always fit stoull's range. A file count is taken only when it does not
    // go back and stays within the total.
    if (end > at && end - at < 18) {
        const std::uint64_t files = std::stoull(piece.substr(at, end - at));
        if (files >= files_ && files <= totalFiles_) files_ = files;
    }
}

void PackProgress::Print(bool force) {
    if (out_ == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastPrint_ < (terminal_ ? kTerminalInterval : kLineInterval)) return;
    lastPrint_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const std::string text =
        std::to_string(percent_) + " %  " + Describe(totalBytes_ * percent_ / 100, totalBytes_, files_, totalFiles_, seconds);
    if (terminal_) {
        // On a terminal, a carriage return and erase-line rewrite the same line with no line feed;
        // printed_ records that such a line is showing.
        std::fprintf(out_, "\r\033[K%s", text.c_str());
    } else {
        std::fprintf(out_, "%s\n", text.c_str());
    }
    std::fflush(out_);
    printed_ = true;
}

void PackProgress::Again() {
    pending_.clear();
    percent_ = 0;
    files_ = 0;
}

void PackProgress::Finish(std::uint64_t archiveBytes) {
    if (out_ == nullptr) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // Erases an in-place status line before the summary. An empty product reports 100 % instead of
    // dividing by zero: 200 MB into 50 MB reports 25.0 %.
    if (terminal_ && printed_) std::fputs("\r\033[K", out_);
    std::fprintf(out_, "packed %llu files: %s into %s (%.1f %% of the product) in %.0f s\n",
                 static_cast<unsigned long long>(totalFiles_), Megabytes(totalBytes_).c_str(),
                 Megabytes(archiveBytes).c_str(),
                 totalBytes_ == 0 ? 100.0 : 100.0 * static_cast<double>(archiveBytes) / static_cast<double>(totalBytes_),
                 seconds);
    std::fflush(out_);
}
