// The first half of every start, on the caller's thread or a loader thread
// of its own: the previous start's threads ended, the state emptied, and the
// manifest read (from text, from a file, or from a copy fetched from a URL)
// into a request that DownloadLaunch then starts. A start that fails here
// still sends its one end event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "download/DownloadConfig.h"
#include "download/DownloadSession.h"
#include "util/HResult.h"

class DigestWorkers;
class DownloadLaunch;
class EventOutbox;
class IXMLParse;
class ManifestCopy;
class WorkerThreads;

class DownloadStart {
public:
    // Everything here is borrowed from the engine, which joins every thread
    // this starts before any of it goes.
    DownloadStart(const DownloadConfig& config, DownloadSession& session, EventOutbox& events,
                  DigestWorkers& digests, WorkerThreads& threads, DownloadLaunch& launch);
    DownloadStart(const DownloadStart&) = delete;
    DownloadStart& operator=(const DownloadStart&) = delete;

    // The IDownloader starts (see there and DownloaderCurl).
    HRESULT DownloadByCfgData(const char* text, std::size_t length, const std::string& downloadPath);
    HRESULT DownloadByCfgUrl(const std::string& manifestUrl, const std::string& downloadPath);
    HRESULT LoadCfgFile(const std::string& manifestPath, const std::string& downloadPath);
    HRESULT BeginDownload(const DownloadRequest& request);

private:
    using Lock = DownloadSession::Lock;

    // Ends the previous start's threads, then resets for a new start.
    void PrepareStart(const std::string& downloadPath);
    // Ends a start whose manifest step returned a failure.
    void EndStartIfFailed(HRESULT result);
    HRESULT LoadCfgData(const std::string& text);
    HRESULT LoadDocument(const std::function<bool(IXMLParse&)>& load);
    HRESULT LoadConfig(const IXMLParse* document, const std::string& downloadPath);
    HRESULT OnCfgDownloaded();
    void RunManifestCopy(std::int32_t id, const ManifestCopy& copy);

    const DownloadConfig& config_;
    DownloadSession& session_;
    EventOutbox& events_;
    DigestWorkers& digests_;
    WorkerThreads& threads_;
    DownloadLaunch& launch_;
};
