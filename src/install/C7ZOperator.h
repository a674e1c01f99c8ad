// The archive extractor: extracts the product's 7z archive into the install
// folder from a file or from memory and turns the engine's progress and
// errors into unpack events (progress as kind 100, errors as kind 101).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "install/ArchiveRunner.h"
#include "install/I7zFileInfoCallback.h"
#include "install/UnpackNotify.h"

class C7ZOperator : public I7zFileInfoCallback {
public:
    C7ZOperator() = default;

    void SetNotify(UnpackNotify notify);

    // Extracts an archive file into the folder. False with errorText
    // "File path not exists : <path>" when the archive is missing, or
    // "Read 7z file error" when the run fails; both also report error 263.
    bool ExtractFile(const std::string& archivePath, const std::string& outputFolder,
                     const std::string& password, std::string& errorText);

    // Extracts the archive that is size bytes of a file at offset (the
    // archive inside a setup package), reading it where it lies. Errors as
    // ExtractFile.
    bool ExtractFileRange(const std::string& path, std::uint64_t offset, std::uint64_t size,
                          const std::string& outputFolder, const std::string& password, std::string& errorText);

    // Extracts an archive held in memory, reading it from the buffer itself:
    // nothing is written to the temporary folder, so removeTemporary has
    // nothing left to remove. False with "Read 7z file error" (and error 263)
    // when the run fails; false without a text when buffer or folder is missing.
    bool ExtractBuffer(const void* buffer, std::size_t size, const std::string& outputFolder,
                       const std::string& password, std::string& errorText, bool removeTemporary);

    void OnExtractProgress(std::uint32_t low, std::uint32_t high) override;
    void OnExtractError(int code) override;

    // The last code given to OnExtractError; 0 before any.
    int lastError() const { return lastError_; }

private:
    // Both file extractions: a whole file, or the range of one.
    bool ExtractFromFile(const std::string& path, const ArchiveRunner::Range& range, const std::string& outputFolder,
                         const std::string& password, std::string& errorText);

    int lastError_ = 0;
    UnpackNotify notify_;
};
