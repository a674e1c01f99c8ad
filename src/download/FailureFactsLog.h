// Collects FailureFacts while a start runs. Any engine thread records into
// it (its own lock, taken alone, so it can be called with or without the
// engine's lock held); the owner reads a copy.
#pragma once

#include <mutex>

#include "download/FailureFacts.h"

class FailureFactsLog {
public:
    // Forgets everything, for a new start.
    void Reset();

    // A size probe's or a failed range transfer's end: its libcurl result
    // and the HTTP status it saw (0: none).
    void RecordAnswer(const std::string& url, std::int32_t curlCode, std::int32_t httpStatus);
    void RecordUnresolved(const std::string& url);
    void RecordNoEchoAnswer(const std::string& url);
    void RecordFileError(int error);
    void RecordDigest(bool matched);

    FailureFacts Snapshot() const;

private:
    MirrorFailureFacts& MirrorLocked(const std::string& url);

    mutable std::mutex mutex_;
    FailureFacts facts_;
};
