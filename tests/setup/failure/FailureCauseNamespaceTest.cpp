// The failure causes that need a machine of their own, for real: a disk
// that fills up, a machine without any network, and one whose network is up
// but whose name service answers nothing. Each row runs the real engine
// (failure-cause-probe) inside private user, mount and network namespaces
// (util-linux unshare, iproute2 ip), so nothing outside the test changes and
// no packet leaves the machine: the private network has no way out at all.
#include <gtest/gtest.h>

#include "download/DownloadFixture.h"
#include "platform/ChildProcess.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

struct NamespaceRow {
    const char* label;
    const char* expected;
    std::vector<std::string> unshareOptions;
    // The shell script run inside before the probe; $1 is the row's folder,
    // the probe's own arguments follow as "$@" after shift.
    std::string script;
    bool loopbackMirror;  // else a mirror outside: 192.0.2.1 or a name
    std::string mirrorUrl;
};

class FailureCauseNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        unshare_ = platform::FindProgramInPath("unshare");
        ASSERT_FALSE(unshare_.empty()) << "unshare is needed (Debian package util-linux)";
    }

    std::string RunRow(const NamespaceRow& row) {
        std::unique_ptr<MirrorServer> mirror;
        std::string url = row.mirrorUrl;
        if (row.loopbackMirror) {
            mirror = StartMirror("127.0.0.7", file_);
            if (!mirror) return "no mirror";
            url = mirror->Url();
        }
        const std::string folder = dir_.Path(std::string("row-") + row.expected);
        dir_.WriteFile(std::string("row-") + row.expected + "/.keep", "");
        const std::string manifest = dir_.WriteFile("manifest.xml", ManifestText(payload_, {url}));
        const std::string result = dir_.Path(std::string("result-") + row.expected);
        std::vector<std::string> arguments = row.unshareOptions;
        for (const std::string& word : {std::string("sh"), std::string("-ec"), row.script + "\nshift\nexec \"$@\"",
                                        std::string("sh"), folder, std::string(MSS_FAILURE_CAUSE_PROBE), manifest,
                                        folder + "/MirvakSeracStudio_x64.exe", result}) {
            arguments.push_back(word);
        }
        EXPECT_EQ(RunProgram(unshare_, arguments, {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"}), 0) << row.label;
        return TempDir::ReadFile(result);
    }

    std::string unshare_;
    TempDir dir_;
    const Payload payload_ = Payload::Make(3 * kMiB);
    const std::string file_ = dir_.WriteFile("served/payload.bin", payload_.bytes);
};

TEST_F(FailureCauseNamespaceTest, EachMachineGivesItsCause) {
    const NamespaceRow rows[] = {
        // The download folder on a 256 KiB file system: the 3 MiB file cannot land.
        {"disk full", "disk_full", {"--map-root-user", "--mount"},
         "mount -t tmpfs -o size=256k tmpfs \"$1\"", true, ""},
        // Only a loopback interface, and that one down: no route anywhere.
        {"no network", "no_network", {"--map-root-user", "--net"}, "true", false,
         "http://192.0.2.1:8080/download/payload.bin"},
        // An interface up and a default route, but the only name server named
        // is on this machine and nothing answers there.
        {"names do not resolve", "dns", {"--map-root-user", "--mount", "--net"},
         "ip link set lo up\n"
         "ip link add mss0 type veth peer name mss1\n"
         "ip link set mss0 up\nip link set mss1 up\n"
         "ip addr add 192.0.2.1/24 dev mss0\n"
         "ip route add default via 192.0.2.254 dev mss0\n"
         "printf 'nameserver 127.0.0.1\\n' > \"$1/resolv.conf\"\n"
         "mount --bind \"$1/resolv.conf\" /etc/resolv.conf",
         false, "http://mirror-a.mss-test.invalid:8080/download/payload.bin"},
    };
    for (const NamespaceRow& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(RunRow(row), row.expected);
    }
}

}  // namespace
