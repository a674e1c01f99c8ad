/*
 * Answers the mirror check's three network questions for one mirror URL, each bounded by the
 * configured time limits and cut short by the stopped callback. Ping tries an ICMP echo to the
 * host's ping address, then to the first IPv4 address that name resolves to. FileLength sends a
 * HEAD request through the proxy. NetworkNotFull reads the reachability page over HTTPS and then
 * over HTTP. When a facts log is attached, failed pings and every size probe's result and HTTP
 * code are written to it.
 */
#include "download/MirrorProbe.h"

#include <arpa/inet.h>

#include "app/log/ILog.h"
#include "download/CurlTransfer.h"
#include "download/HostLookup.h"
#include "download/IcmpPinger.h"
#include "download/MirrorUrl.h"

namespace {

// inet_pton returns 1 only for a valid literal of that family; this keeps a literal address that
// gave no echo from being noted as an unresolved name.
bool IsNumericAddress(const std::string& address) {
    in_addr v4{};
    in6_addr v6{};
    return ::inet_pton(AF_INET, address.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, address.c_str(), &v6) == 1;
}

// The reachability page is a few bytes; anything far larger is not one.
constexpr std::size_t kMaxPageSize = 64 * 1024;

}  // namespace

MirrorProbe::MirrorProbe(const DownloadConfig& config, const ProxySetting& proxy, std::function<bool()> stopped)
    : config_(config), proxy_(proxy), stopped_(std::move(stopped)) {}

PingOutcome MirrorProbe::Ping(const std::string& url, std::uint32_t& roundTripMs) {
    const std::string host = HostOfUrl(url);
    if (host.empty()) {
        return PingOutcome::NoAnswer;
    }
    IcmpPinger pinger;
    if (!pinger.IsReady()) {
        // Reported apart from a silent host, so that the selector can still judge the mirror
        // without a ping.
        return PingOutcome::NotPermitted;
    }
    const std::string address = PingAddressOfHost(host);
    PingReply reply;
    if (pinger.Ping(address, &reply, config_.pingTimeLimitMs, stopped_)) {
        roundTripMs = reply.roundTripMs;
        return PingOutcome::Answered;
    }
    // The lookup gets the same limit as one echo: a name that cannot be
    // resolved in that time would not make a useful mirror anyway.
    const std::string resolved = HostLookup::FirstIPv4(address, config_.pingTimeLimitMs, stopped_);
    if (!resolved.empty() && pinger.Ping(resolved, &reply, config_.pingTimeLimitMs, stopped_)) {
        roundTripMs = reply.roundTripMs;
        return PingOutcome::Answered;
    }
    if (facts_ != nullptr) {  // failure facts
        // Only a name that could not be resolved counts as unresolved; a literal address simply
        // gave no echo.
        if (resolved.empty() && !IsNumericAddress(address)) {
            facts_->RecordUnresolved(url);
        }
        facts_->RecordNoEchoAnswer(url);
    }
    return PingOutcome::NoAnswer;
}

std::int64_t MirrorProbe::FileLength(const std::string& url) {
    TransferOptions options;
    options.url = url;
    options.userAgent = kProbeUserAgent;
    options.headOnly = true;
    options.connectTimeoutMs = config_.probeConnectTimeoutMs;
    options.timeoutMs = config_.probeTimeoutMs;
    options.proxy = proxy_;
    options.caBundle = config_.caBundle;
    CurlTransfer probe(options);
    const CURLcode result = probe.Perform(nullptr, stopped_);
    // Any transfer error gives -1 in place of the header's length.
    const std::int64_t length = result == CURLE_OK ? probe.ContentLength() : -1;
    if (facts_ != nullptr) {  // failure facts
        facts_->RecordAnswer(url, result, static_cast<std::int32_t>(probe.ResponseCode()));
    }
    LogPrintf("Download_GetDownloadFileLenth : result(%lld), url_err(%d).\n", static_cast<long long>(length),
              static_cast<int>(result));
    return length;
}

bool MirrorProbe::NetworkNotFull(const std::string& url) {
    // The fallback host is not asked: it is taken as having room.
    if (IsFallbackUrl(config_, url)) {
        return true;
    }
    const std::string host = HostOfUrl(url);
    if (host.empty()) {
        return false;
    }
    for (const char* scheme : {"https://", "http://"}) {
        // A failed fetch returns "error", whose first character is not '1', so it reads as full
        // and the next scheme is tried.
        const std::string body = FetchText(scheme + host + "/flag.php");
        LogPrintf("Download : GetNetworkNotFull IP(%s), Result(%s).\n", host.c_str(), body.c_str());
        if (PageSaysNotFull(body)) {
            return true;
        }
    }
    return false;
}

std::string MirrorProbe::FetchText(const std::string& url) const {
    TransferOptions options;
    options.url = url;
    options.connectTimeoutMs = config_.probeConnectTimeoutMs;
    options.timeoutMs = config_.probeTimeoutMs;
    options.caBundle = config_.caBundle;
    CurlTransfer fetch(options);
    std::string body;
    const CurlTransfer::Sink sink = [&body](const char* data, std::size_t size) -> std::size_t {
        if (body.size() + size > kMaxPageSize) {
            return 0;  // not a reachability page: refuse it rather than hold it in memory
        }
        body.append(data, size);
        return size;
    };
    return fetch.Perform(sink, stopped_) == CURLE_OK ? body : "error";
}

bool MirrorProbe::PageSaysNotFull(const std::string& body) {
    // Example: "1\n" and "10" pass, while "1" alone and "0\n" do not.
    return body.size() >= 2 && body[0] == '1';
}
