// Each failure cause the engine can meet here, for real: the download engine
// fetching from mirrors on loopback (with the fault of the row), through a
// proxy that refuses, into a folder that cannot be written, and the cause the
// retry page and the report get from what it learnt.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>

#include "download/DownloadFixture.h"
#include "setup/FailureDiagnosis.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// Root may write anywhere: while a row needs a folder nobody may write, the
// calling thread (and the engine threads it starts, which inherit it) gives
// up the capabilities that override file permissions, and takes them back after.
class WithoutFileOverrides {
public:
    WithoutFileOverrides() { Set(false); }
    ~WithoutFileOverrides() { Set(true); }
    WithoutFileOverrides(const WithoutFileOverrides&) = delete;
    WithoutFileOverrides& operator=(const WithoutFileOverrides&) = delete;

private:
    static void Set(bool on) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (::syscall(SYS_capget, &header, data) != 0) return;
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            if (on && (data[0].permitted & (1u << cap))) data[0].effective |= 1u << cap;
            if (!on) data[0].effective &= ~(1u << cap);
        }
        ::syscall(SYS_capset, &header, data);
    }
};

MirrorServerFaults Status(int status) {
    MirrorServerFaults faults;
    faults.status = status;
    return faults;
}

MirrorServerFaults HeadLength(std::uint64_t length) {
    MirrorServerFaults faults;
    faults.headLength = length;
    return faults;
}

struct CauseRow {
    const char* label;
    FailureCause expected;
    MirrorServerFaults faults;
    // Extra arrangements: may change the URLs, the path and the proxy.
    std::function<void(std::vector<std::string>& urls, std::string& path, ProxySetting& proxy)> arrange;
};

class FailureCauseLoopbackTest : public ::testing::Test {
protected:
    // A free loopback port: one a mirror held a moment ago.
    std::string ClosedAddress() {
        const std::unique_ptr<MirrorServer> gone = StartMirror("127.0.0.9", file_);
        const std::string host = gone->Host();
        gone->Stop();
        return host;
    }

    // Runs one download to its end and diagnoses it.
    FailureCause Run(const CauseRow& row) {
        const std::unique_ptr<MirrorServer> mirror = StartMirror("127.0.0.8", file_, row.faults);
        if (!mirror) return FailureCause::Unknown;
        std::vector<std::string> urls{mirror->Url()};
        std::string path = dir_.Path("Downloads/MirvakSeracStudio_x64.exe");
        ProxySetting proxy;
        if (row.arrange) row.arrange(urls, path, proxy);
        DownloaderCurl downloader(FastConfig());
        EventRecorder events;
        downloader.SetNotify(events.Notify());
        downloader.SetProxy(proxy);
        const std::string manifest = ManifestText(payload_, urls);
        downloader.DownloadByCfgData(manifest.data(), manifest.size(), path);
        EXPECT_TRUE(events.WaitForEnd(60000)) << row.label;
        EXPECT_EQ(downloader.GetDownloadStatus(), DownloadStatus::Failed) << row.label;
        return DiagnoseDownloadFailure(downloader);
    }

    TempDir dir_;
    const Payload payload_ = Payload::Make(3 * kMiB + 1234);
    const std::string file_ = dir_.WriteFile("served/payload.bin", payload_.bytes);
};

TEST_F(FailureCauseLoopbackTest, EachFaultGivesItsCause) {
    ScopedEnv noHttpProxy("http_proxy", std::nullopt);
    ScopedEnv noAllProxy("all_proxy", std::nullopt);
    ScopedEnv noAllProxyUpper("ALL_PROXY", std::nullopt);
    const std::string closed = ClosedAddress();
    const CauseRow rows[] = {
        {"every mirror refuses", FailureCause::Unreachable, {},
         [&](std::vector<std::string>& urls, std::string&, ProxySetting&) {
             urls = {"http://" + closed + "/download/payload.bin"};
         }},
        {"404", FailureCause::FileMissing, Status(404), {}},
        {"403", FailureCause::FileMissing, Status(403), {}},
        {"every block damaged", FailureCause::FileWrong, Corrupt(0, 3 * kMiB + 1234), {}},
        {"another length announced", FailureCause::FileWrong, HeadLength(1000), {}},
        {"proxy refuses", FailureCause::Proxy, {},
         [&](std::vector<std::string>&, std::string&, ProxySetting& proxy) {
             proxy.enabled = 1;
             proxy.type = 0;
             proxy.host = closed.substr(0, closed.find(':'));
             proxy.port = closed.substr(closed.find(':') + 1);
         }},
        {"healthy mirror, folder not writable", FailureCause::FolderNotWritable, {},
         [&](std::vector<std::string>&, std::string& path, ProxySetting&) {
             const std::string folder = dir_.Path("locked");
             ::mkdir(folder.c_str(), 0555);
             ::chmod(folder.c_str(), 0555);
             path = folder + "/MirvakSeracStudio_x64.exe";
         }},
    };
    for (const CauseRow& row : rows) {
        SCOPED_TRACE(row.label);
        const WithoutFileOverrides ordinaryUser;
        EXPECT_EQ(FailureCauseName(Run(row)), FailureCauseName(row.expected));
    }
}

}  // namespace
