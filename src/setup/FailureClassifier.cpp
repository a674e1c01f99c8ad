#include "setup/FailureClassifier.h"

#include <algorithm>
#include <cerrno>
#include <set>

#include "download/MirrorUrl.h"

namespace {

// libcurl's result codes, by number: they are part of libcurl's stable interface.
constexpr int kCurlCouldNotResolveProxy = 5;
constexpr int kCurlCouldNotResolveHost = 6;
constexpr int kCurlCouldNotConnect = 7;
constexpr int kCurlOperationTimedOut = 28;
constexpr int kCurlProxyHandshake = 97;

// A mirror on this machine itself (the host without its port).
bool IsLoopbackUrl(const std::string& url) {
    const std::string name = PingAddressOfHost(HostOfUrl(url));
    return name == "localhost" || name.rfind("127.", 0) == 0 || name == "[::1]" ||
           (name.size() > 10 && name.compare(name.size() - 10, 10, ".localhost") == 0);
}

}  // namespace

FailureClassifier::MirrorVerdict FailureClassifier::Judge(const MirrorFailureFacts& mirror, bool proxied) {
    const int code = mirror.curlCode;
    const int status = mirror.httpStatus;
    if (code == kCurlCouldNotResolveProxy || code == kCurlProxyHandshake || status == 407) {
        return MirrorVerdict::ProxyRefused;
    }
    if (mirror.nameUnresolved || code == kCurlCouldNotResolveHost) {
        return MirrorVerdict::Unresolved;
    }
    if (code == kCurlCouldNotConnect || code == kCurlOperationTimedOut) {
        // Through a proxy the connection that failed is the one to the proxy.
        return proxied ? MirrorVerdict::ProxyRefused : MirrorVerdict::Unreachable;
    }
    if (status == 404 || status == 410 || (status == 403 && !proxied)) {
        // A proxy refusing a site answers 403 too: under one, 403 says nothing.
        return MirrorVerdict::Missing;
    }
    if (status >= 400 || (code != 0 && code != 22)) {
        return MirrorVerdict::Other;
    }
    if (mirror.sizeMismatch) {
        return MirrorVerdict::Wrong;
    }
    if (mirror.pingUnanswered) {
        return MirrorVerdict::Unreachable;
    }
    return MirrorVerdict::Silent;
}

FailureCause FailureClassifier::Classify(const FailureEvidence& evidence) {
    const FailureFacts& facts = evidence.facts;
    // The disk comes first: whatever the mirrors did, no download can land.
    switch (facts.fileError) {
    case 0: break;
    case ENOSPC:
    case EDQUOT: return FailureCause::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return FailureCause::FolderNotWritable;
    default: return FailureCause::Unknown;
    }
    if (facts.digestFailures > 0 && facts.digestPasses == 0) {
        return FailureCause::FileWrong;
    }

    const bool proxied = facts.proxySet || evidence.proxyFromEnvironment;
    std::set<MirrorVerdict> verdicts;
    bool anyRemote = false;
    for (const MirrorFailureFacts& mirror : facts.mirrors) {
        const MirrorVerdict verdict = Judge(mirror, proxied);
        if (verdict == MirrorVerdict::Silent) {
            continue;  // a mirror that failed nothing says nothing
        }
        verdicts.insert(verdict);
        anyRemote = anyRemote || !IsLoopbackUrl(mirror.url);
    }
    if (verdicts.empty() || verdicts.count(MirrorVerdict::Other) > 0) {
        return FailureCause::Unknown;
    }
    const auto only = [&verdicts](std::initializer_list<MirrorVerdict> allowed) {
        for (const MirrorVerdict verdict : verdicts) {
            if (std::find(allowed.begin(), allowed.end(), verdict) == allowed.end()) return false;
        }
        return true;
    };
    if (only({MirrorVerdict::Missing})) {
        return FailureCause::FileMissing;
    }
    if (only({MirrorVerdict::Wrong})) {
        return FailureCause::FileWrong;
    }
    if (!only({MirrorVerdict::Unresolved, MirrorVerdict::Unreachable, MirrorVerdict::ProxyRefused})) {
        return FailureCause::Unknown;  // some answered, some did not: no single cause
    }
    // Nothing answered. A machine without a network explains that for any
    // mirror but one on this machine itself.
    const platform::NetworkState& network = evidence.network;
    if (network.known && (!network.interfaceUp || !network.defaultRoute) && anyRemote) {
        return FailureCause::NoNetwork;
    }
    if (verdicts.count(MirrorVerdict::ProxyRefused) > 0) {
        return proxied || only({MirrorVerdict::ProxyRefused}) ? FailureCause::Proxy : FailureCause::Unknown;
    }
    if (only({MirrorVerdict::Unresolved})) {
        return FailureCause::Dns;
    }
    return FailureCause::Unreachable;
}
