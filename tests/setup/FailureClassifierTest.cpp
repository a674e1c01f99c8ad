// The failure causes as a table: each row is the evidence a failed download
// leaves behind and the one cause it must give, Unknown where the evidence
// does not settle it.
#include "setup/FailureClassifier.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "app/i18n/FailureCauseTexts.h"

namespace {

// Two remote mirrors, one named and one a literal address with a port, so that both name failures
// and connection failures can be staged.
constexpr const char* kMirrorA = "http://mirror-a.example.com/download/MirvakSeracStudio_x64.exe";
constexpr const char* kMirrorB = "http://203.0.113.7:8080/download/MirvakSeracStudio_x64.exe";
// A loopback address: a mirror on this machine, which the classifier treats apart from the
// missing-network case.
constexpr const char* kLoopback = "http://127.0.0.2:18081/download/MirvakSeracStudio_x64.exe";

constexpr platform::NetworkState kOnline{.known = true, .interfaceUp = true, .defaultRoute = true};
constexpr platform::NetworkState kNoRoute{.known = true, .interfaceUp = true, .defaultRoute = false};
constexpr platform::NetworkState kAllDown{.known = true, .interfaceUp = false, .defaultRoute = false};
// Every field is left at its default; this is the state used where the network could not be read.
constexpr platform::NetworkState kUnread{};

// One mirror attempt with its libcurl result code and, for code 22, the HTTP status it got.
MirrorFailureFacts Mirror(const char* url, int curlCode, int httpStatus = 0) {
    return MirrorFailureFacts{.url = url, .curlCode = curlCode, .httpStatus = httpStatus};
}
MirrorFailureFacts Unresolved(const char* url) {
    return MirrorFailureFacts{.url = url, .curlCode = 0, .httpStatus = 0, .nameUnresolved = true};
}
MirrorFailureFacts Silent(const char* url) {
    return MirrorFailureFacts{.url = url, .curlCode = 0, .httpStatus = 0, .pingUnanswered = true};
}
// All defaults: a mirror with no failing evidence of its own.
MirrorFailureFacts Healthy(const char* url) {
    return MirrorFailureFacts{.url = url};
}
MirrorFailureFacts OtherLength(const char* url) {
    return MirrorFailureFacts{.url = url, .sizeMismatch = true};
}

// A failure with a file error and no mirror evidence at all.
FailureFacts FileError(int error) {
    FailureFacts facts;
    facts.fileError = error;
    return facts;
}

struct Row {
    const char* label;
    FailureFacts facts;
    platform::NetworkState network;
    // A proxy taken from the environment, which counts like facts.proxySet in the proxy rows.
    bool environmentProxy;
    FailureCause expected;
};

// Rules across the whole table: no network needs every mirror to be off this machine, a file error
// decides even when the network is down, and a proxy turns connection, timeout and name failures
// into Proxy.
TEST(FailureClassifier, MapsEachEvidenceToOneCause) {
    // Mixed evidence settles nothing: a 404 next to a refusal, digests that only partly pass, a
    // 403 through a proxy or an unlisted file error all give Unknown. Unresolved names and code 6
    // both count as name failures, but one refusal among them makes the cause Unreachable.
    const Row rows[] = {
        // No network: nothing answered and the machine has no way out.
        {"no route, connections fail", {.mirrors = {Mirror(kMirrorA, 7), Mirror(kMirrorB, 7)}}, kNoRoute, false,
         FailureCause::NoNetwork},
        {"no interface, names and echoes fail", {.mirrors = {Unresolved(kMirrorA), Silent(kMirrorB)}}, kAllDown,
         false, FailureCause::NoNetwork},
        {"no network but the mirrors are on this machine", {.mirrors = {Mirror(kLoopback, 7)}}, kAllDown, false,
         FailureCause::Unreachable},
        // DNS.
        {"every name unresolved", {.mirrors = {Unresolved(kMirrorA), Mirror(kMirrorB, 6)}}, kOnline, false,
         FailureCause::Dns},
        {"names unresolved, network state unknown", {.mirrors = {Mirror(kMirrorA, 6)}}, kUnread, false,
         FailureCause::Dns},
        // Every mirror refused or timed out.
        {"refused and timed out", {.mirrors = {Mirror(kMirrorA, 7), Mirror(kMirrorB, 28)}}, kOnline, false,
         FailureCause::Unreachable},
        {"echo unanswered", {.mirrors = {Silent(kMirrorA), Silent(kMirrorB)}}, kOnline, false,
         FailureCause::Unreachable},
        {"one unresolved, one refused", {.mirrors = {Unresolved(kMirrorA), Mirror(kMirrorB, 7)}}, kOnline, false,
         FailureCause::Unreachable},
        // A proxy is set and refuses.
        {"engine proxy refuses", {.mirrors = {Mirror(kMirrorA, 7), Mirror(kMirrorB, 7)}, .proxySet = true},
         kOnline, false, FailureCause::Proxy},
        {"environment proxy times out", {.mirrors = {Mirror(kMirrorA, 28)}}, kOnline, true, FailureCause::Proxy},
        {"proxy name unresolved", {.mirrors = {Mirror(kMirrorA, 5)}, .proxySet = true}, kOnline, false,
         FailureCause::Proxy},
        {"proxy wants credentials", {.mirrors = {Mirror(kMirrorA, 22, 407)}, .proxySet = true}, kOnline, false,
         FailureCause::Proxy},
        // The file is missing.
        {"404 everywhere", {.mirrors = {Mirror(kMirrorA, 22, 404), Mirror(kMirrorB, 22, 404)}}, kOnline, false,
         FailureCause::FileMissing},
        {"403 and 410", {.mirrors = {Mirror(kMirrorA, 22, 403), Mirror(kMirrorB, 22, 410)}}, kOnline, false,
         FailureCause::FileMissing},
        {"403 through a proxy says nothing", {.mirrors = {Mirror(kMirrorA, 22, 403)}, .proxySet = true}, kOnline,
         false, FailureCause::Unknown},
        // The file is wrong.
        {"every block fails its digest", {.mirrors = {Healthy(kMirrorA)}, .digestFailures = 5}, kOnline, false,
         FailureCause::FileWrong},
        {"every mirror announces another length", {.mirrors = {OtherLength(kMirrorA), OtherLength(kMirrorB)}},
         kOnline, false, FailureCause::FileWrong},
        {"some blocks good, some bad", {.mirrors = {Healthy(kMirrorA)}, .digestFailures = 2, .digestPasses = 3},
         kOnline, false, FailureCause::Unknown},
        // The disk.
        {"disk full", {.mirrors = {Mirror(kMirrorA, 7)}, .fileError = ENOSPC}, kAllDown, false,
         FailureCause::DiskFull},
        {"quota", FileError(EDQUOT), kOnline, false, FailureCause::DiskFull},
        {"folder not writable", FileError(EACCES), kOnline, false, FailureCause::FolderNotWritable},
        {"read-only file system", FileError(EROFS), kOnline, false, FailureCause::FolderNotWritable},
        {"another file error", FileError(EIO), kOnline, false, FailureCause::Unknown},
        // Nothing settles it.
        {"no facts at all", {}, kOnline, false, FailureCause::Unknown},
        {"only healthy mirrors", {.mirrors = {Healthy(kMirrorA)}}, kOnline, false, FailureCause::Unknown},
        {"missing here, refused there", {.mirrors = {Mirror(kMirrorA, 22, 404), Mirror(kMirrorB, 7)}}, kOnline,
         false, FailureCause::Unknown},
        {"connection reset", {.mirrors = {Mirror(kMirrorA, 56)}}, kOnline, false, FailureCause::Unknown},
        {"server error", {.mirrors = {Mirror(kMirrorA, 22, 500)}}, kOnline, false, FailureCause::Unknown},
    };
    for (const Row& row : rows) {
        // The row's facts, network state and environment proxy make up the evidence;
        // facts.proxySet stays inside the facts.
        const FailureEvidence evidence{.facts = row.facts, .network = row.network,
                                       .proxyFromEnvironment = row.environmentProxy};
        // Causes are compared by name, which the next test shows is distinct for each cause, so a
        // failure prints readable names.
        EXPECT_EQ(FailureCauseName(FailureClassifier::Classify(evidence)), FailureCauseName(row.expected))
            << row.label;
    }
}

// Each cause maps to its own report value and text id; Unknown has an empty value and the text id
// -1.
TEST(FailureClassifier, EveryCauseHasItsReportValueAndItsOwnText) {
    const struct {
        FailureCause cause;
        const char* name;
        int text;
    } causes[] = {
        {FailureCause::NoNetwork, "no_network", kTextCauseNoNetwork},
        {FailureCause::Dns, "dns", kTextCauseDns},
        {FailureCause::Unreachable, "unreachable", kTextCauseUnreachable},
        {FailureCause::Proxy, "proxy", kTextCauseProxy},
        {FailureCause::FileMissing, "file_missing", kTextCauseFileMissing},
        {FailureCause::FileWrong, "file_wrong", kTextCauseFileWrong},
        {FailureCause::DiskFull, "disk_full", kTextCauseDiskFull},
        {FailureCause::FolderNotWritable, "folder_not_writable", kTextCauseFolderNotWritable},
        {FailureCause::Unknown, "", -1},
    };
    for (const auto& c : causes) {
        EXPECT_EQ(FailureCauseName(c.cause), c.name);
        EXPECT_EQ(FailureCauseTextId(c.cause), c.text) << c.name;
    }
}

}  // namespace
