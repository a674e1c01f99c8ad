/*
 * Reads a parsed manifest document into a DownloadRequest for the file at downloadPath. It checks
 * the format version and the file size, then reads the mirror URLs and the digest list in turn,
 * stopping at the first key it cannot read. Every failure returns E_ABORT with an error code
 * naming the step that failed, along with the fields read so far. Only version failures also set
 * rejected. IsAlreadyComplete decides separately whether the file on disk already matches the
 * whole-file digest.
 */
#include "download/DownloadManifest.h"

#include <cstdio>

#include "download/BlockVerifier.h"
#include "util/IXMLParse.h"
#include "util/Md5.h"

namespace {

// Builds a list item's key, for example list "url" and index 3 give "download.url.item_3.value";
// snprintf truncates anything longer than the 128-byte buffer.
std::string ItemPath(const char* list, int index) {
    char path[128];
    std::snprintf(path, sizeof path, "download.%s.item_%d.value", list, index);
    return path;
}

// Takes the partly filled result by value, so the caller still gets the request fields read before
// the failure.
ManifestReadResult Failure(ManifestReadResult result, DownloadError error) {
    result.result = E_ABORT;
    result.error = error;
    return result;
}

}  // namespace

ManifestReadResult DownloadManifest::Read(const IXMLParse* document, const std::string& downloadPath) {
    ManifestReadResult out;
    // A null document gives E_INVALIDARG rather than E_ABORT and leaves rejected unset.
    if (document == nullptr) {
        out.result = E_INVALIDARG;
        out.error = kConfigLoadError;
        return out;
    }
    out.request.path = downloadPath;
    out.request.connectionsPerMirror = kDefaultConnectionsPerMirror;

    std::int32_t version = 0;
    if (!document->ReadInt("download.version", version)) {
        out.rejected = true;
        return Failure(std::move(out), kConfigLoadVersionError);
    }
    if (version >= kFirstUnsupportedVersion) {
        out.rejected = true;
        return Failure(std::move(out), kNeedUpdateDownload);
    }
    // A negative size cannot describe a file; it is as unusable as a missing one.
    if (!document->ReadInt("download.size", out.request.size) || out.request.size < 0) {
        return Failure(std::move(out), kConfigLoadFileSizeError);
    }
    std::int32_t urlCount = 0;
    if (!document->ReadInt("download.url.size", urlCount)) {
        return Failure(std::move(out), kConfigLoadUrlSizeError);
    }
    // A count above kMaxMirrors reads only the first kMaxMirrors items and ignores the rest; a
    // zero or negative count reads none and leaves every mirror unusable.
    for (int i = 0; i < urlCount && i < kMaxMirrors; ++i) {
        UrlCfg& mirror = out.request.mirrors[i];
        if (!document->ReadString(ItemPath("url", i), mirror.url)) {
            return Failure(std::move(out), kConfigLoadUrlError);
        }
        mirror.usable = true;
    }
    std::int32_t hashCount = 0;
    if (!document->ReadInt("download.hash.size", hashCount)) {
        return Failure(std::move(out), kConfigLoadHashSizeError);
    }
    // The first hash item is the whole-file digest and the rest are block digests in order, so a
    // count of 3 gives one whole digest and two block digests; a count of 0 leaves both empty.
    for (int i = 0; i < hashCount; ++i) {
        std::string digest;
        if (!document->ReadString(ItemPath("hash", i), digest)) {
            return Failure(std::move(out), kConfigLoadHashError);
        }
        if (i == 0) {
            out.request.wholeDigest = std::move(digest);
        } else {
            out.request.blockDigests.push_back(std::move(digest));
        }
    }
    return out;
}

bool DownloadManifest::IsAlreadyComplete(const std::string& path, const std::string& wholeDigest) {
    std::string digest;
    // Short-circuits, so a file whose MD5 cannot be computed counts as incomplete without
    // comparing digests.
    return Md5OfFile(path, HexCase::Upper, digest) && BlockVerifier::SameDigest(digest, wholeDigest);
}
