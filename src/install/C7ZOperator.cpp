/*
 * Extracts a 7z archive from a whole file, from a byte range inside a file, or from a memory
 * buffer, each time through an ArchiveRunner that gets this object as its callback. The runner's
 * progress and error calls come back through OnExtractProgress and OnExtractError. These keep the
 * last error code and pass events to the notify function, so SetNotify must be called before an
 * extraction for its events to be seen.
 */
#include "install/C7ZOperator.h"

#include "install/ArchiveRunner.h"
#include "system/FileSystem.h"

void C7ZOperator::SetNotify(UnpackNotify notify) {
    notify_ = std::move(notify);
}

// Only the low 32 bits of progress are passed on, cast to int; the high word is ignored.
void C7ZOperator::OnExtractProgress(std::uint32_t low, std::uint32_t /*high*/) {
    if (notify_) {
        notify_(kUnpackProgress, static_cast<int>(low), 0);
    }
}

// The code is recorded even when no notify function is set.
void C7ZOperator::OnExtractError(int code) {
    lastError_ = code;
    if (notify_) {
        notify_(kUnpackExtractError, code, 0);
    }
}

bool C7ZOperator::ExtractFile(const std::string& archivePath, const std::string& outputFolder,
                              const std::string& password, std::string& errorText) {
    return ExtractFromFile(archivePath, ArchiveRunner::Range{}, outputFolder, password, errorText);
}

bool C7ZOperator::ExtractFileRange(const std::string& path, std::uint64_t offset, std::uint64_t size,
                                   const std::string& outputFolder, const std::string& password,
                                   std::string& errorText) {
    return ExtractFromFile(path, ArchiveRunner::Range{false, offset, size}, outputFolder, password, errorText);
}

bool C7ZOperator::ExtractFromFile(const std::string& path, const ArchiveRunner::Range& range,
                                  const std::string& outputFolder, const std::string& password,
                                  std::string& errorText) {
    // A missing path fails before any runner is built, and reports the same runner error code as a
    // failed run.
    if (!PathExists(path)) {
        OnExtractError(kExtractErrorRunner);
        errorText = "File path not exists : " + path;
        return false;
    }
    ArchiveRunner runner(this);
    // The path-only overload handles a whole file; otherwise the runner reads size bytes starting
    // at offset.
    const bool ran = range.whole ? runner.RunExtraction(path, outputFolder, password)
                                 : runner.RunExtraction(path, range.offset, range.size, outputFolder, password);
    if (!ran) {
        OnExtractError(kExtractErrorRunner);
        errorText = "Read 7z file error";
        return false;
    }
    return true;
}

bool C7ZOperator::ExtractBuffer(const void* buffer, std::size_t size, const std::string& outputFolder,
                                const std::string& password, std::string& errorText, bool /*removeTemporary*/) {
    // This early return sends no error event and leaves lastError unchanged.
    if (buffer == nullptr || outputFolder.empty()) {
        return false;
    }
    // Extracted straight from the buffer: writing it to a temporary archive
    // first cost a write and a read of the whole archive (a seventh of the
    // extraction time), and an installer closed meanwhile left the copy behind.
    ArchiveRunner runner(this);
    // The runner reads from the caller's buffer, so it must stay valid until this call returns.
    if (!runner.RunExtractionFromMemory(buffer, size, outputFolder, password)) {
        OnExtractError(kExtractErrorRunner);
        errorText = "Read 7z file error";
        return false;
    }
    return true;
}
