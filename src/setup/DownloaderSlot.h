// The current downloader, shared by the install worker that drives it and the
// painting thread that reads its progress. A downloader's destructor waits
// for its connection threads, so a finished one is destroyed on a thread of
// its own; those threads are joined when the slot goes away, never left to
// race the end of the process.
#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "download/IDownloader.h"

class DownloaderSlot {
public:
    DownloaderSlot() = default;
    ~DownloaderSlot();
    DownloaderSlot(const DownloaderSlot&) = delete;
    DownloaderSlot& operator=(const DownloaderSlot&) = delete;

    // Takes the new downloader; the previous one, if any, is disposed of.
    void Set(std::unique_ptr<IDownloader> downloader);
    // Destroys the current downloader on a thread of its own and forgets it.
    void Dispose();
    // Disposes of the current downloader and waits until every disposed one
    // is gone, so no engine thread calls back into its owner afterwards.
    void DisposeAndWait();

    // Runs work with the current downloader under the slot's lock; false when
    // there is none. Keep the work short: the worker waits for it.
    template <typename Work>
    bool With(Work&& work) const {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!downloader_) {
            return false;
        }
        work(*downloader_);
        return true;
    }

private:
    void DisposeLocked(std::unique_ptr<IDownloader> downloader);

    mutable std::mutex mutex_;  // guards downloader_ and disposers_
    std::unique_ptr<IDownloader> downloader_;
    std::vector<std::thread> disposers_;
};
