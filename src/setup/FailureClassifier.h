// Works out why a download failed from what is known about it: the engine's
// facts (each mirror's answers, the disk's and the digests' verdicts), the
// machine's network state and whether a proxy stands between. A pure policy:
// the same evidence always gives the same cause, and anything the evidence
// does not settle gives Unknown, which the retry page leaves unsaid.
#pragma once

#include "download/FailureFacts.h"
#include "platform/NetworkState.h"
#include "setup/FailureCause.h"

struct FailureEvidence {
    FailureFacts facts;
    platform::NetworkState network;
    // A proxy from the environment (http_proxy, ...) applies to the mirrors.
    bool proxyFromEnvironment = false;
};

class FailureClassifier {
public:
    static FailureCause Classify(const FailureEvidence& evidence);

private:
    // How one mirror failed, as far as its own facts go.
    enum class MirrorVerdict { Silent, Unresolved, Unreachable, ProxyRefused, Missing, Wrong, Other };
    static MirrorVerdict Judge(const MirrorFailureFacts& mirror, bool proxied);
};
