// The download's facts for the result report, read from a downloader after
// its download has ended.
#pragma once

#include "download/IDownloader.h"
#include "reporting/ReportRecords.h"

DownloadOutcome BuildDownloadOutcome(const IDownloader& downloader);
