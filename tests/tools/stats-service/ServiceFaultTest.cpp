// The real service under faults: killed in the middle of a burst, its
// PostgreSQL server gone and back, slow and malformed senders, too many
// connections, a huge report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "ReportStore.h"
#include "ServiceClient.h"
#include "StoreFixture.h"

namespace {

std::string UuidReport(const std::string& uuid) {
    return R"({"uuid":")" + uuid + R"(","install_status":"downLoad_fail","app_version":"1.0"})";
}

std::set<std::string> StoredUuids(const std::string& location) {
    ReportStore store(location);
    std::string error;
    std::set<std::string> uuids;
    EXPECT_TRUE(store.Open(error)) << error;
    std::vector<StoredReport> reports;
    for (std::int64_t last = 0; store.ReadAfter(last, 1000, reports) == StoreStatus::Ok && !reports.empty();
         last = reports.back().id) {
        for (const StoredReport& report : reports) uuids.insert(report.uuid);
    }
    return uuids;
}

class ServiceStoreTest : public testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        std::string error;
        location_ = NewStoreLocation(GetParam(), folder_, error);
        ASSERT_FALSE(location_.empty()) << error;
        options_.dataFolder = folder_.Path("data");
        options_.database = location_;
    }

    TempDir folder_;
    std::string location_;
    StatsServiceOptions options_;
};

// kill -9 while many senders post: every report the service acknowledged
// is in the store after a restart.
TEST_P(ServiceStoreTest, Durability_AKillDuringABurstLosesNoAcknowledgedReport) {
    auto service = std::make_unique<StatsService>(options_);
    ASSERT_TRUE(service->ok()) << service->error();
    constexpr int kSenders = 8;
    constexpr int kKillAfter = 400;
    std::mutex mutex;
    std::vector<std::string> acknowledged;
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int sender = 0; sender < kSenders; ++sender) {
        senders.emplace_back([&, sender] {
            httplib::Client client = UploadClient(*service, 5);
            for (int i = 0; !stop; ++i) {
                const std::string uuid = "S" + std::to_string(sender) + "-" + std::to_string(i);
                if (PostReport(client, UuidReport(uuid)) != 200) continue;
                std::lock_guard lock(mutex);
                acknowledged.push_back(uuid);
            }
        });
    }
    for (int waited = 0; waited < 600; ++waited) {
        {
            std::lock_guard lock(mutex);
            if (acknowledged.size() >= kKillAfter) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    service->Kill();
    stop = true;
    for (std::thread& thread : senders) thread.join();
    ASSERT_GE(acknowledged.size(), static_cast<std::size_t>(kKillAfter));

    StatsService restarted(options_);
    ASSERT_TRUE(restarted.ok()) << restarted.error();
    const std::set<std::string> stored = StoredUuids(location_);
    std::size_t missing = 0;
    for (const std::string& uuid : acknowledged) missing += stored.count(uuid) == 0 ? 1 : 0;
    EXPECT_EQ(missing, 0u) << "of " << acknowledged.size() << " acknowledged";
}

// Two services on one database serve the same pages, and a session made on
// one is good on the other (as behind a load balancer, or two services on
// one machine sharing one SQLite file).
TEST_P(ServiceStoreTest, SharedStore_TwoServicesServeTheSamePagesAndSessions) {
    StatsServiceOptions second = options_;
    second.dataFolder = folder_.Path("data2");
    StatsService a(options_);
    StatsService b(second);
    ASSERT_TRUE(a.ok()) << a.error();
    ASSERT_TRUE(b.ok()) << b.error();
    ASSERT_TRUE(a.AddUser()) << a.error();
    httplib::Client toA = UploadClient(a);
    ASSERT_EQ(PostReport(toA, UuidReport("shared-1")), 200);

    httplib::Client toB = UploadClient(b);
    toB.set_default_headers({{"Cookie", a.LogIn()}});
    const httplib::Result list = toB.Get("/reports");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200);
    EXPECT_THAT(list->body, testing::HasSubstr("downLoad_fail"));
    const httplib::Result dashboard = toB.Get("/");
    ASSERT_TRUE(dashboard);
    EXPECT_EQ(dashboard->status, 200);
}

INSTANTIATE_TEST_SUITE_P(BothStores, ServiceStoreTest, testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         StoreKindName);

// With its database server gone the service answers 503 (the installer
// tries again later) and keeps serving; once the server is back it stores
// again without a restart.
TEST(ServiceFaults, Postgres_UnreachableGives503AndTheServiceReconnectsByItself) {
    PostgresServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    const std::string database = server.CreateDatabase("reports");
    ASSERT_FALSE(database.empty()) << server.error();
    TempDir folder;
    StatsService service(StatsServiceOptions{std::nullopt, folder.path(), database, {}});
    ASSERT_TRUE(service.ok()) << service.error();
    httplib::Client client = UploadClient(service, 20);
    ASSERT_EQ(PostReport(client, UuidReport("before")), 200);

    ASSERT_TRUE(server.Stop()) << server.error();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PostReport(client, UuidReport("while-down")), 503);

    ASSERT_TRUE(server.Start()) << server.error();
    int status = 0;
    for (int attempt = 0; attempt < 20 && status != 200; ++attempt) {
        status = PostReport(client, UuidReport("after"));
        if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_EQ(status, 200);
    const std::set<std::string> stored = StoredUuids(database);
    EXPECT_EQ(stored, (std::set<std::string>{"before", "after"}));
}

// A sender that dribbles its request is cut off at the request bound, and
// while a crowd of them hangs on, everyone else's reports go through.
TEST(ServiceFaults, SlowSenders_AreCutOffWithoutDelayingOthers) {
    TempDir folder;
    StatsService service(StatsServiceOptions{std::nullopt, folder.path(), "", {"--request-timeout", "2"}});
    ASSERT_TRUE(service.ok()) << service.error();
    constexpr int kSlow = 64;
    std::vector<int> slow;
    for (int i = 0; i < kSlow; ++i) {
        const int fd = ConnectLoopback(service.uploadPort());
        ASSERT_GE(fd, 0);
        // Half a header, or a whole header and a part of the body it announced.
        const std::string start = i % 2 == 0 ? std::string("POST /api/common_post/ HTTP/1.1\r\nHost: x\r\n")
                                             : std::string("POST /api/common_post/ HTTP/1.1\r\nHost: x\r\n"
                                                           "Content-Type: multipart/form-data; boundary=b\r\n"
                                                           "Content-Length: 1000\r\n\r\n--b\r\n");
        send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        slow.push_back(fd);
    }
    httplib::Client client = UploadClient(service, 5);
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) ASSERT_EQ(PostReport(client, UuidReport("fast-" + std::to_string(i))), 200);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    for (int second = 0; second < 3; ++second) {
        for (const int fd : slow) send(fd, "X", 1, MSG_NOSIGNAL);  // a byte now and then
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    int closed = 0;
    for (const int fd : slow) {
        closed += ClosedWithin(fd, 3) ? 1 : 0;
        close(fd);
    }
    EXPECT_EQ(closed, kSlow);
}

// An idle kept-alive connection is not a slow request: it may wait for its
// next request up to the idle bound, and then is closed.
TEST(ServiceFaults, IdleConnections_WaitUpToTheIdleBound) {
    TempDir folder;
    StatsService service(StatsServiceOptions{std::nullopt, folder.path(), "",
                                             {"--request-timeout", "1", "--idle-timeout", "3"}});
    ASSERT_TRUE(service.ok()) << service.error();
    const int fd = ConnectLoopback(service.uploadPort());
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(ClosedWithin(fd, 2));  // past the request bound, still open
    EXPECT_TRUE(ClosedWithin(fd, 3));
    close(fd);
}

TEST(ServiceFaults, ConnectionsPerPort_AreBoundedAndFreedAgain) {
    TempDir folder;
    StatsService service(StatsServiceOptions{std::nullopt, folder.path(), "", {"--max-connections", "4"}});
    ASSERT_TRUE(service.ok()) << service.error();
    std::vector<int> idle;
    for (int i = 0; i < 4; ++i) idle.push_back(ConnectLoopback(service.uploadPort()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int extra = ConnectLoopback(service.uploadPort());
    ASSERT_GE(extra, 0);
    EXPECT_TRUE(ClosedWithin(extra, 2));
    close(extra);
    for (const int fd : idle) close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    httplib::Client client = UploadClient(service);
    EXPECT_EQ(PostReport(client, UuidReport("after")), 200);
}

// Requests the server cannot take get their error, and the service goes on.
TEST(ServiceFaults, MalformedRequests_GetTheirErrorAndTheServiceGoesOn) {
    TempDir folder;
    StatsService service{StatsServiceOptions{}};
    ASSERT_TRUE(service.ok()) << service.error();
    const struct {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"no request line", "\x01\x02garbage\r\n\r\n", 400},
        {"header past its bound", "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n", 431},
        {"broken chunks", "POST /api/common_post/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"body over 32 MiB announced", "POST /api/common_post/ HTTP/1.1\r\nHost: x\r\nContent-Length: 40000000\r\n\r\n", 413},
        {"form without its end",
         "POST /api/common_post/ HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\n"
         "Content-Length: 10\r\nConnection: close\r\n\r\n--b\r\nabcde",
         400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RawRequest(service.uploadPort(), c.request, 5), c.status);
    }
    httplib::Client client = UploadClient(service);
    EXPECT_EQ(PostReport(client, UuidReport("after")), 200);
}

// The bodies a port receives at once share one memory budget: a post that
// would pass it is answered 503 (the installer comes back later) in every
// framing, smaller ones still go through, and a finished request gives its
// share back.
TEST(ServiceFaults, BodiesInFlight_PastThePortsBudgetGet503UntilTheBudgetComesBack) {
    TempDir folder;
    StatsService service(StatsServiceOptions{std::nullopt, folder.path(), "", {"--max-receiving", "1"}});
    ASSERT_TRUE(service.ok()) << service.error();
    // A slow sender holds 700,000 of the 1,048,576 bytes with its announced
    // body; the interim answer tells that the service has taken its share.
    const int holder = ConnectLoopback(service.uploadPort());
    ASSERT_GE(holder, 0);
    const std::string held = "POST /api/common_post/ HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                             "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 700000\r\n\r\n";
    ASSERT_EQ(send(holder, held.data(), held.size(), MSG_NOSIGNAL), static_cast<ssize_t>(held.size()));
    const timeval patience{10, 0};
    setsockopt(holder, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    char interim[64] = {};
    ASSERT_GT(recv(holder, interim, sizeof interim - 1, 0), 0);
    ASSERT_EQ(std::string(interim).rfind("HTTP/1.1 100", 0), 0u) << interim;

    const std::string head = "POST /api/common_post/ HTTP/1.1\r\nHost: x\r\n"
                             "Content-Type: multipart/form-data; boundary=b\r\n";
    const std::string body(500000, 'a');
    const struct {
        const char* name;
        std::string request;
    } cases[] = {
        {"announced length", head + "Content-Length: 500000\r\n\r\n" + body},
        {"chunks", head + "Transfer-Encoding: chunked\r\n\r\n7a120\r\n" + body + "\r\n0\r\n\r\n"},
        {"until the sender closes", head + "Connection: close\r\n\r\n" + body},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RawRequest(service.uploadPort(), c.request, 10), 503);
    }
    httplib::Client client = UploadClient(service);
    EXPECT_EQ(PostReport(client, UuidReport("small-while-held")), 200);

    // Once the holder goes, its share comes back: the large report is
    // taken, at the latest when sent again as the installer would after a 503.
    close(holder);
    std::string large = R"({"uuid":"large-after","install_status":"downLoad_fail","pad":")";
    large += std::string(600000, 'p') + "\"}";
    int status = 0;
    for (int attempt = 0; attempt < 100 && (status = PostReport(client, large)) == 503; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(status, 200);
    const std::set<std::string> stored = StoredUuids(service.databasePath());
    EXPECT_EQ(stored.count("small-while-held"), 1u);
    EXPECT_EQ(stored.count("large-after"), 1u);
}

// A report of 31 MiB of tiny JSON values is checked and stored in a small
// multiple of its size (a tree of it would take gigabytes).
TEST(ServiceFaults, HugeReport_CostsASmallMultipleOfItsSize) {
    TempDir folder;
    StatsService service{StatsServiceOptions{}};
    ASSERT_TRUE(service.ok()) << service.error();
    std::string json = R"({"uuid":"huge","install_status":"downLoad_fail","numbers":[0)";
    json.reserve(31u << 20);
    while (json.size() < (31u << 20) - 16) json += ",0";
    json += "]}";
    httplib::Client client = UploadClient(service, 60);
    EXPECT_EQ(PostReport(client, json), 200);
    const long peak = PeakMemory(service.pid());
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // A sanitizer's shadow memory says nothing about the service's own.
    (void)peak;
#else
    // Generous against noise; a tree of it costs gigabytes.
    EXPECT_LT(peak, 300L << 20) << "peak " << (peak >> 20) << " MiB";
#endif
    const std::set<std::string> stored = StoredUuids(service.databasePath());
    EXPECT_EQ(stored.count("huge"), 1u);
}

}  // namespace
