// Gathers the evidence about a failed download (the engine's facts, the
// machine's network state, the proxy variables) and classifies it. Reading
// the network state is the one look beyond the engine's facts: it reads the
// kernel's tables and sends nothing, so it takes far less than the 3 s a
// diagnosis may add to the failure.
#pragma once

#include <string>

#include "download/IDownloader.h"
#include "setup/FailureClassifier.h"

// Whether the proxy variables libcurl follows (http_proxy, https_proxy,
// HTTPS_PROXY, all_proxy, ALL_PROXY, less no_proxy/NO_PROXY) put a proxy
// between this process and the URL.
bool EnvironmentProxyApplies(const std::string& url);

// The cause of the failed download of the downloader's last start; logged.
FailureCause DiagnoseDownloadFailure(const IDownloader& downloader);
