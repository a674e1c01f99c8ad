/*
 * Keeps one downloader behind a mutex and gives each one it drops to a thread of its own that
 * destroys it. Set and Dispose only queue such threads; DisposeAndWait, which the destructor also
 * runs, takes the queue and joins it.
 */
#include "setup/DownloaderSlot.h"

DownloaderSlot::~DownloaderSlot() { DisposeAndWait(); }

void DownloaderSlot::DisposeAndWait() {
    std::vector<std::thread> disposers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        DisposeLocked(std::move(downloader_));
        disposers.swap(disposers_);
    }
    // Joined after the lock is released, so a downloader's slow teardown never holds up With or
    // Set.
    for (std::thread& t : disposers) {
        t.join();
    }
}

void DownloaderSlot::Set(std::unique_ptr<IDownloader> downloader) {
    std::lock_guard<std::mutex> lock(mutex_);
    DisposeLocked(std::move(downloader_));
    downloader_ = std::move(downloader);
}

void DownloaderSlot::Dispose() {
    std::lock_guard<std::mutex> lock(mutex_);
    DisposeLocked(std::move(downloader_));
}

void DownloaderSlot::DisposeLocked(std::unique_ptr<IDownloader> downloader) {
    if (!downloader) {
        return;
    }
    disposers_.emplace_back([d = std::move(downloader)]() mutable { d.reset(); });
}
