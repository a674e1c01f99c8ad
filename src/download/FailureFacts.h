// What the engine learnt about the ways one start went wrong, for working
// out afterwards why a download failed: what each mirror answered (or did
// not), and what the disk and the digests said. Facts only, no verdict.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MirrorFailureFacts {
    std::string url;
    // The last libcurl result of a size probe or a range transfer from this
    // mirror that did not succeed; 0 when none failed.
    std::int32_t curlCode = 0;
    // The last HTTP status the mirror (or a proxy on its way) answered; 0 when none.
    std::int32_t httpStatus = 0;
    bool nameUnresolved = false;  // its host name did not resolve
    bool pingUnanswered = false;  // its host did not answer the echo and was not asked further
    bool sizeMismatch = false;    // it announced another length than the manifest's (from the mirror check)
};

struct FailureFacts {
    std::vector<MirrorFailureFacts> mirrors;  // in the order they were first heard of
    int fileError = 0;        // errno of the last failure to create or write the download file
    int digestFailures = 0;   // blocks whose digest did not match
    int digestPasses = 0;     // blocks whose digest matched
    bool proxySet = false;    // the engine was given a proxy
};
