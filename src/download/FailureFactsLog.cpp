/*
 * Keeps one FailureFacts behind mutex_. Each record call takes the lock, finds or adds its
 * mirror's entry, and Snapshot hands out a copy.
 */
#include "download/FailureFactsLog.h"

void FailureFactsLog::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    facts_ = FailureFacts{};
}

// Caller holds mutex_. An unknown URL is appended, which keeps mirrors in first-heard order; the
// returned reference lasts only until the next append.
MirrorFailureFacts& FailureFactsLog::MirrorLocked(const std::string& url) {
    for (MirrorFailureFacts& mirror : facts_.mirrors) {
        if (mirror.url == url) {
            return mirror;
        }
    }
    facts_.mirrors.push_back(MirrorFailureFacts{.url = url});
    return facts_.mirrors.back();
}

void FailureFactsLog::RecordAnswer(const std::string& url, std::int32_t curlCode, std::int32_t httpStatus) {
    std::lock_guard<std::mutex> lock(mutex_);
    MirrorFailureFacts& mirror = MirrorLocked(url);
    // Zero means nothing was seen, so it never wipes an earlier value: (url, 0, 503) then (url,
    // 28, 0) leaves curlCode 28 and httpStatus 503.
    if (curlCode != 0) {
        mirror.curlCode = curlCode;
    }
    if (httpStatus != 0) {
        mirror.httpStatus = httpStatus;
    }
}

void FailureFactsLog::RecordUnresolved(const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    MirrorLocked(url).nameUnresolved = true;
}

void FailureFactsLog::RecordNoEchoAnswer(const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    MirrorLocked(url).pingUnanswered = true;
}

void FailureFactsLog::RecordFileError(int error) {
    std::lock_guard<std::mutex> lock(mutex_);
    facts_.fileError = error;
}

void FailureFactsLog::RecordDigest(bool matched) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag picks which of the two counters is incremented.
    ++(matched ? facts_.digestPasses : facts_.digestFailures);
}

FailureFacts FailureFactsLog::Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return facts_;
}
