/*
 * Builds the evidence for FailureClassifier from a downloader whose download has ended: its
 * failure facts, the network state, and whether the proxy environment variables apply to any
 * mirror's URL. The classified cause is logged together with the counts behind it and then
 * returned.
 */
#include "setup/FailureDiagnosis.h"

#include "app/log/ILog.h"
#include "download/MirrorUrl.h"
#include "platform/Environment.h"

namespace {

// Returns the first non-empty variable in the given order, so lower-case names win over upper-case
// ones; the result is empty when none is set.
std::string FirstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        std::string value = platform::GetEnv(name);
        if (!value.empty()) {
            return value;
        }
    }
    return std::string();
}

// libcurl's no_proxy rule: "*" for every host, else a comma-separated list
// of names, each matching the host itself and the names below it.
bool ExcludedByNoProxy(const std::string& host) {
    const std::string list = FirstSet({"no_proxy", "NO_PROXY"});
    std::size_t start = 0;
    // The <= lets an empty list run once with an empty entry, which matches nothing, and lets a
    // trailing comma end on an empty entry too.
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(start, end - start);
        entry.erase(0, entry.find_first_not_of(' '));
        entry.erase(entry.find_last_not_of(' ') + 1);
        // A leading dot is dropped, so ".example.com" and "example.com" both match the host itself
        // and any name below it.
        if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
        // Matches when the entry is "*", equals the host, or is a suffix preceded by a dot: entry
        // "b.c" matches host "a.b.c" but not "ab.c".
        if (entry == "*" || (!entry.empty() && (host == entry || (host.size() > entry.size() &&
                                                                   host.compare(host.size() - entry.size(),
                                                                                entry.size(), entry) == 0 &&
                                                                   host[host.size() - entry.size() - 1] == '.')))) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

bool EnvironmentProxyApplies(const std::string& url) {
    const bool https = url.rfind("https://", 0) == 0;
    // libcurl reads no upper-case HTTP_PROXY: a CGI program's request could set it.
    const std::string proxy = https ? FirstSet({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
                                    : FirstSet({"http_proxy", "all_proxy", "ALL_PROXY"});
    // The host is compared in the form PingAddressOfHost gives, which is the same form the
    // classifier's loopback check uses.
    return !proxy.empty() && !ExcludedByNoProxy(PingAddressOfHost(HostOfUrl(url)));
}

FailureCause DiagnoseDownloadFailure(const IDownloader& downloader) {
    FailureEvidence evidence;
    evidence.facts = downloader.GetFailureFacts();
    evidence.network = platform::ReadNetworkState();
    // One mirror under an environment proxy is enough to mark the whole evidence as proxied.
    for (const MirrorFailureFacts& mirror : evidence.facts.mirrors) {
        evidence.proxyFromEnvironment = evidence.proxyFromEnvironment || EnvironmentProxyApplies(mirror.url);
    }
    const FailureCause cause = FailureClassifier::Classify(evidence);
    // Unknown is logged as "unknown" because its report name is empty. The three network numbers
    // are known, interface up and default route, each 0 or 1.
    LogPrintf("Download fail cause : %s (mirrors %zu, file error %d, digests %d bad %d good, network %d/%d/%d).\n",
              cause == FailureCause::Unknown ? "unknown" : FailureCauseName(cause).c_str(),
              evidence.facts.mirrors.size(), evidence.facts.fileError, evidence.facts.digestFailures,
              evidence.facts.digestPasses, evidence.network.known ? 1 : 0, evidence.network.interfaceUp ? 1 : 0,
              evidence.network.defaultRoute ? 1 : 0);
    return cause;
}
