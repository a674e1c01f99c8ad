// The statistics service on its own: what it accepts, stores and shows.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ReporterFixture.h"
#include "support/RunProgram.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// The only index value the service accepts. Any other value is refused with a 400 whose reason
// contains "must be".
constexpr const char* kIndex = "common_install_online_stash";
// Served only over TLS on jsonPort(). Endpoints_AreOnlyOnTheirOwnPort expects a 404 for it on the
// plain port.
constexpr const char* kJsonPath = "/api/common_json_post/";
// Served only over plain HTTP on uploadPort(). It gets a 404 on the TLS port.
constexpr const char* kUploadPath = "/api/common_post/";

// A form field with no filename and no content type, so the service sees it as a plain value. The
// "log as a plain field" case relies on this to check that upload_file must be a real file part.
httplib::MultipartFormData Field(const std::string& name, const std::string& value) {
    return {name, value, "", ""};
}

// A file part. Its filename is what the service stores as the log's name, and its content is
// stored as the log.
httplib::MultipartFormData File(const std::string& name, const std::string& content, const std::string& fileName) {
    return {name, content, fileName, "text/plain"};
}

// Google Test builds a new fixture for every test, so each test gets its own service_ and
// database. SetUp stops the test at once if the service failed to start.
class StatsServiceTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service_.ok()) << service_.error(); }

    // Verifies the server against the service's own certificate, so the post fails unless that
    // certificate is the one served. Five-second timeouts make a hung service fail the test
    // instead of blocking it.
    httplib::Result PostJsonEndpoint(const httplib::MultipartFormDataItems& items) {
        httplib::SSLClient client("127.0.0.1", service_.jsonPort());
        client.set_ca_cert_path(service_.certificatePath().c_str());
        client.enable_server_certificate_verification(true);
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        return client.Post(kJsonPath, items);
    }

    // Returned by value. Each call gives a fresh plain-HTTP client on the upload port.
    httplib::Client PlainClient() {
        httplib::Client client("127.0.0.1", service_.uploadPort());
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        return client;
    }

    // Reads the rows straight from the service's SQLite file. The tests index them in the order
    // the reports were posted.
    std::vector<StoredRow> Stored() const { return ReadStoredReports(service_.databasePath()); }

    StatsService service_;
};

// toUpload picks the plain upload endpoint; otherwise the case posts to the TLS JSON endpoint.
struct PostCase {
    const char* name;
    bool toUpload;
    httplib::MultipartFormDataItems items;
    int status;
    const char* reason;  // part of the refusal
};

// Every case shares one service. The running count of accepted posts checks, after each post, that
// refusals store nothing.
TEST_F(StatsServiceTest, Endpoints_StoreValidPostsAndRefuseOthersWithA400) {
    const std::string report = R"({"uuid":"U1","install_status":"install_fail","language":"English"})";
    // Reasons for missing fields are matched with backslash-escaped quotes because the error text
    // sits inside a JSON string in the body. For example, "index" appears there as \"index\".
    const PostCase cases[] = {
        {"valid report", false, {Field("index", kIndex), Field("json_data", report)}, 200, ""},
        {"valid report with log", true,
         {Field("index", kIndex), Field("json_data", report), Field("upload_type", "install_fail"),
          File("upload_file", "log text", "U1")},
         200, ""},
        {"index missing", false, {Field("json_data", report)}, 400, "\\\"index\\\" is missing"},
        {"index wrong", false, {Field("index", "other"), Field("json_data", report)}, 400, "must be"},
        {"json_data missing", false, {Field("index", kIndex)}, 400, "\\\"json_data\\\" is missing"},
        {"json_data not JSON", false, {Field("index", kIndex), Field("json_data", "{\"a\":}")}, 400, "not JSON"},
        {"json_data an array", false, {Field("index", kIndex), Field("json_data", "[1]")}, 400, "not a JSON object"},
        {"upload without file", true,
         {Field("index", kIndex), Field("json_data", report), Field("upload_type", "install_fail")}, 400,
         "upload_file"},
        {"upload with the log as a plain field", true,
         {Field("index", kIndex), Field("json_data", report), Field("upload_type", "install_fail"),
          Field("upload_file", "log text")},
         400, "upload_file"},
        {"upload without type", true,
         {Field("index", kIndex), Field("json_data", report), File("upload_file", "log", "U1")}, 400,
         "upload_type"},
    };
    std::size_t stored = 0;
    for (const PostCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh client for every case, so one case's connection state cannot carry over to the
        // next.
        httplib::Result result = c.toUpload ? PlainClient().Post(kUploadPath, c.items) : PostJsonEndpoint(c.items);
        // A transport failure ends the test, with httplib's error turned into text.
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, c.status);
        if (c.status == 200) {
            ++stored;
            EXPECT_EQ(result->body, R"({"result":{"res":true}})");
        } else {
            EXPECT_THAT(result->body, HasSubstr(R"({"result":{"res":false,"error":)"));
            EXPECT_THAT(result->body, HasSubstr(c.reason));
        }
        // stored grows only on a 200, so the row count must stay the same after each refusal.
        EXPECT_EQ(Stored().size(), stored);
    }
    // Only the two 200 cases were stored, in posting order. The JSON-endpoint row has no log. The
    // upload row carries upload_type, the file part's filename as log_name, and the file's bytes
    // as log.
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].endpoint, kJsonPath);
    EXPECT_EQ(rows[0].uuid, "U1");
    EXPECT_EQ(rows[0].installStatus, "install_fail");
    EXPECT_FALSE(rows[0].log.has_value());
    EXPECT_EQ(rows[1].endpoint, kUploadPath);
    EXPECT_EQ(rows[1].uploadType, "install_fail");
    EXPECT_EQ(rows[1].logName, "U1");
    EXPECT_EQ(rows[1].log, std::optional<std::string>("log text"));
}

// A urlencoded body with the right fields is still refused. The reason names the required
// multipart/form-data, and nothing is stored.
TEST_F(StatsServiceTest, Endpoints_RefuseAPostThatIsNotAMultipartForm) {
    httplib::Result result =
        PlainClient().Post(kUploadPath, "index=common_install_online_stash&json_data={}",
                           "application/x-www-form-urlencoded");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    EXPECT_THAT(result->body, HasSubstr("multipart/form-data"));
    EXPECT_TRUE(Stored().empty());
}

// Each endpoint lives on its own port and scheme only.
TEST_F(StatsServiceTest, Endpoints_AreOnlyOnTheirOwnPort) {
    const httplib::MultipartFormDataItems report = {Field("index", kIndex), Field("json_data", "{}")};
    // The JSON path on the plain upload port.
    httplib::Result onPlain = PlainClient().Post(kJsonPath, report);
    ASSERT_TRUE(onPlain);
    EXPECT_EQ(onPlain->status, 404);

    httplib::SSLClient client("127.0.0.1", service_.jsonPort());
    client.set_ca_cert_path(service_.certificatePath().c_str());
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    // The upload path on the TLS JSON port.
    httplib::Result onTls = client.Post(kUploadPath, report);
    ASSERT_TRUE(onTls);
    EXPECT_EQ(onTls->status, 404);
    EXPECT_TRUE(Stored().empty());
}

// A multipart form as the installer sends it to the upload endpoint, with a
// log of logSize bytes.
std::string UploadForm(std::size_t logSize, const std::string& boundary) {
    std::string body;
    // Each part is a delimiter line, one Content-Disposition header, a blank line, the content,
    // then CRLF.
    const auto part = [&](const std::string& disposition, const std::string& content) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; " + disposition + "\r\n\r\n" + content + "\r\n";
    };
    part("name=\"index\"", kIndex);
    part("name=\"json_data\"", R"({"uuid":"U9","install_status":"install_fail"})");
    part("name=\"upload_type\"", "install_fail");
    // The log is logSize bytes of 'L'; for example, logSize 1000 gives 1000 'L's, which the bounds
    // test compares against the stored log.
    part("name=\"upload_file\"; filename=\"U9\"", std::string(logSize, 'L'));
    // The closing delimiter carries a trailing "--" and ends the form.
    return body + "--" + boundary + "--\r\n";
}

// Sends a post without a length and without chunks (the body ends when the
// sender closes its side) over a plain socket; the status of the answer, or
// 0 when none came.
int PostUntilClose(int port, const std::string& path, const std::string& contentType, const std::string& body) {
    // SOCK_CLOEXEC keeps the socket from being inherited by programs the test starts.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Five-second send and receive timeouts let a stalled service turn into a returned 0 instead
    // of a hung test.
    const timeval patience{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return 0;
    }
    // There is neither a Content-Length nor a Transfer-Encoding header, so only closing the write
    // side marks where the body ends.
    const std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType +
                                "\r\nConnection: close\r\n\r\n" + body;
    for (std::size_t sent = 0; sent < request.size();) {
        // Sent in pieces of at most 64 KiB. MSG_NOSIGNAL makes a closed peer produce an error
        // instead of a SIGPIPE that would kill the test binary.
        const ssize_t n = send(fd, request.data() + sent, std::min<std::size_t>(65536, request.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) break;  // the service stopped reading
        sent += static_cast<std::size_t>(n);
    }
    // The half-close ends the body while the read side stays open for the answer.
    shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[4096];
    // Reads until the service closes, or until the receive timeout makes recv return -1.
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    // The status follows the 9-character "HTTP/1.1 ". For example, "HTTP/1.1 413 ..." gives 413.
    // An answer starting any other way, or no answer, gives 0.
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

// The 32 MiB bound holds for every framing of the body, not only for a
// declared length: a larger post is refused and nothing of it is stored, and
// the service goes on serving.
TEST_F(StatsServiceTest, Endpoints_BoundEveryBodyWhateverItsFraming) {
    const std::string boundary = "mss-test-boundary";
    const std::string contentType = "multipart/form-data; boundary=" + boundary;
    // 32 << 20 is 33554432, so 33554433 bytes of log alone already puts the body over the bound.
    const std::size_t over = (32u << 20) + 1;
    enum class Framing { Chunks, UntilClose, Length };
    const struct {
        const char* name;
        Framing framing;
        std::size_t logSize;
        bool stored;
    } cases[] = {
        {"small, in chunks", Framing::Chunks, 1000, true},
        {"small, until close", Framing::UntilClose, 1000, true},
        {"over the limit, in chunks", Framing::Chunks, over, false},
        {"over the limit, until close", Framing::UntilClose, over, false},
        {"over the limit, with its length", Framing::Length, over, false},
    };
    std::size_t stored = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = UploadForm(c.logSize, boundary);
        int status = 0;
        if (c.framing == Framing::UntilClose) {
            status = PostUntilClose(service_.uploadPort(), kUploadPath, contentType, body);
        } else {
            httplib::Client client = PlainClient();
            // With Length framing the body goes out with its declared length. The provider form
            // has no length, so httplib sends it in chunks.
            httplib::Result result =
                c.framing == Framing::Length
                    ? client.Post(kUploadPath, body, contentType)
                    : client.Post(kUploadPath,
                                  [&body](std::size_t offset, httplib::DataSink& sink) {
                                      // Hands out at most 1 MiB from offset. When offset reaches
                                      // the body's size, piece is 0, and done() ends the chunked
                                      // stream.
                                      const std::size_t piece = std::min<std::size_t>(1 << 20, body.size() - offset);
                                      if (piece == 0) {
                                          sink.done();
                                          return true;
                                      }
                                      // write returns false once the connection is gone, which
                                      // ends the upload early.
                                      return sink.write(body.data() + offset, piece);
                                  },
                                  contentType);
            status = result ? result->status : 0;  // 0: the service closed while the body was still coming
        }
        if (c.stored) {
            // The library does not answer a sender that has closed its side,
            // so a body that ends with the connection shows only in the store.
            if (c.framing != Framing::UntilClose) {
                EXPECT_EQ(status, 200);
            }
            ++stored;
        } else {
            // A refusal shows either as a 413 answer or as the connection being dropped before any
            // answer.
            EXPECT_THAT(status, testing::AnyOf(413, 0));
        }
        EXPECT_EQ(Stored().size(), stored);
    }
    const auto rows = Stored();
    // Only the two small bodies were stored. rows[1] is the one sent until close, and its log
    // arrived whole.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].log, std::optional<std::string>(std::string(1000, 'L')));
}

// Runs a real UsageReporter against the service through the ReporterTest fixture.
class StatsPagesTest : public ReporterTest {};

TEST_F(StatsPagesTest, Pages_ListTheReportsAndShowOneWithItsLogEscaped) {
    // The log contains HTML characters, to check escaping on the report page and their absence
    // from escaping in the raw download.
    folder_.WriteFile("Documents/Mirvak/Serac Studio/Log/install.log", "00:00:01 : <b>bold</b> & more\n");
    UsageReporterSettings settings = Settings();
    // A script tag in the language must show escaped in the list, never as markup.
    settings.interfaceLanguage = "English<script>alert(1)</script>";
    UsageReporter reporter(settings);
    ASSERT_TRUE(reporter.SendStartReport());
    reporter.OnInstallRequested();
    reporter.OnDownloadStarted();
    reporter.OnProgress(12, 3000, 2048, false);
    DownloadOutcome outcome;
    MirrorReport mirror;
    mirror.host = "m1.example.test";
    // Two mirrors, the second given a different host. The list is expected to join them with ", ".
    outcome.usedMirrors = {mirror, mirror};
    outcome.usedMirrors[1].host = "cdn-dl.example.net";
    reporter.OnDownloadFinished(outcome);
    // The start report is row 1 and this result report is row 2, which is why /report/2 carries
    // the log and /report/1/log is expected to be a 404.
    ASSERT_TRUE(reporter.SendResultReport({}));

    ASSERT_TRUE(service_.AddUser()) << service_.error();
    httplib::Client client("127.0.0.1", service_.uploadPort());
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    // The pages are fetched with the session cookie that LogIn gives after AddUser creates an
    // account.
    client.set_default_headers({{"Cookie", service_.LogIn()}});
    httplib::Result list = client.Get("/reports");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200);
    EXPECT_THAT(list->body, HasSubstr("downLoad_fail"));
    EXPECT_THAT(list->body, HasSubstr("start"));
    EXPECT_THAT(list->body, HasSubstr("English&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_THAT(list->body, Not(HasSubstr("<script>")));
    EXPECT_THAT(list->body, HasSubstr("2.00KB"));
    EXPECT_THAT(list->body, HasSubstr("m1.example.test, cdn-dl.example.net"));
    EXPECT_THAT(list->body, HasSubstr("href=\"/report/2\""));

    httplib::Result page = client.Get("/report/2");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_THAT(page->body, HasSubstr("&lt;b&gt;bold&lt;/b&gt; &amp; more"));
    EXPECT_THAT(page->body, HasSubstr(kTestUuid));
    EXPECT_THAT(page->body, Not(HasSubstr("<b>bold")));

    // The raw log is returned byte for byte, unescaped, as a plain-text attachment.
    httplib::Result log = client.Get("/report/2/log");
    ASSERT_TRUE(log);
    EXPECT_EQ(log->status, 200);
    EXPECT_EQ(log->body, "00:00:01 : <b>bold</b> & more\n");
    EXPECT_THAT(log->get_header_value("Content-Type"), HasSubstr("text/plain"));
    EXPECT_THAT(log->get_header_value("Content-Disposition"), HasSubstr("attachment"));

    // An unknown id, a report without a log, and a non-numeric id are all expected to give a 404.
    for (const char* missing : {"/report/99", "/report/1/log", "/report/x"}) {
        httplib::Result none = client.Get(missing);
        ASSERT_TRUE(none);
        EXPECT_EQ(none->status, 404) << missing;
    }
}

// The list shows what was taken from each report when it arrived (the stored
// JSON is not read again: here it is overwritten afterwards) and comes in
// pages, newest first, each linking to the older ones.
TEST_F(StatsServiceTest, Pages_ListComesFromColumnsStoredOnArrivalInPages) {
    // 105 reports fill one page of 100 and leave 5 for the next. Newest first, the first page
    // holds Lang-105 down to Lang-6, and the link asks for ids before 6.
    constexpr int kReports = 105;
    for (int i = 1; i <= kReports; ++i) {
        const std::string report = R"({"uuid":"U","install_status":"success","language":"Lang-)" + std::to_string(i) +
                                   R"(","localtime":"2021-01-06_09:05:03","average_speed_string":"2.00KB",)"
                                   R"("used_url_info":[{"domain":"m1.example.test"},{"domain":"m2.example.test"}]})";
        httplib::Result result = PlainClient().Post(
            kUploadPath, {Field("index", kIndex), Field("json_data", report), Field("upload_type", "success"),
                          File("upload_file", "log", "U")});
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(service_.databasePath().c_str(), &db), SQLITE_OK);
    // Overwriting every stored JSON shows that the list is built only from columns filled when
    // each report arrived.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE reports SET json = 'not read again'", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    ASSERT_TRUE(service_.AddUser()) << service_.error();
    const std::string cookie = service_.LogIn();
    const auto get = [&](const std::string& path) {
        httplib::Client client = PlainClient();
        client.set_default_headers({{"Cookie", cookie}});
        return client.Get(path);
    };
    const auto rowsOf = [](const std::string& page) {
        std::size_t rows = 0;
        // Counts the occurrences of "<tr><td>" as table rows.
        for (std::size_t at = page.find("<tr><td>"); at != std::string::npos; at = page.find("<tr><td>", at + 1)) ++rows;
        return rows;
    };
    httplib::Result first = get("/reports");
    ASSERT_TRUE(first);
    EXPECT_EQ(rowsOf(first->body), 100u);
    // The trailing "<" anchors the cell's end, so "Lang-5<" cannot match Lang-50 to Lang-59, which
    // do sit on the first page.
    EXPECT_THAT(first->body, HasSubstr("Lang-105<"));
    EXPECT_THAT(first->body, HasSubstr("Lang-6<"));
    EXPECT_THAT(first->body, Not(HasSubstr("Lang-5<")));
    EXPECT_THAT(first->body, HasSubstr("2021-01-06_09:05:03"));
    EXPECT_THAT(first->body, HasSubstr("2.00KB"));
    EXPECT_THAT(first->body, HasSubstr("m1.example.test, m2.example.test"));
    EXPECT_THAT(first->body, HasSubstr("href=\"/reports?before=6\""));

    httplib::Result older = get("/reports?before=6");
    ASSERT_TRUE(older);
    EXPECT_EQ(rowsOf(older->body), 5u);
    EXPECT_THAT(older->body, HasSubstr("Lang-1<"));
    // The last page has no link to older reports.
    EXPECT_THAT(older->body, Not(HasSubstr("?before=")));

    // before must be a positive integer. Text, a negative number and zero all give a 404.
    for (const char* bad : {"/reports?before=x", "/reports?before=-1", "/reports?before=0"}) {
        httplib::Result none = get(bad);
        ASSERT_TRUE(none);
        EXPECT_EQ(none->status, 404) << bad;
    }
}

// A database from before the listed columns existed gets them, filled from
// the reports it holds.
TEST(StatsServiceProgram, AnOlderDatabaseGetsItsListedColumns) {
    TempDir data;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(data.Path("reports.sqlite").c_str(), &db), SQLITE_OK);
    // Creates a reports table without the listed columns. The second row's JSON is not valid JSON,
    // yet the list must still show it and link to /report/2.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE reports (id INTEGER PRIMARY KEY AUTOINCREMENT, received TEXT NOT NULL,"
                           " endpoint TEXT NOT NULL, install_status TEXT NOT NULL, uuid TEXT NOT NULL,"
                           " json TEXT NOT NULL, upload_type TEXT NOT NULL DEFAULT '',"
                           " log_name TEXT NOT NULL DEFAULT '', log BLOB);"
                           "INSERT INTO reports (received, endpoint, install_status, uuid, json) VALUES"
                           " ('2021-01-06 09:05:03', '/api/common_json_post/', 'start', 'U',"
                           " '{\"language\":\"Deutsch-alt\",\"localtime\":\"2021-01-06_10:05:03\"}'),"
                           " ('2021-01-06 09:05:04', '/api/common_json_post/', 'start', 'U', 'broken');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    StatsService service(StatsServiceOptions{std::nullopt, data.path()});
    ASSERT_TRUE(service.ok()) << service.error();
    ASSERT_TRUE(service.AddUser()) << service.error();
    httplib::Client client("127.0.0.1", service.uploadPort());
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    client.set_default_headers({{"Cookie", service.LogIn()}});
    httplib::Result list = client.Get("/reports");
    ASSERT_TRUE(list);
    // The language and localtime are taken from the first row's stored JSON when the service adds
    // the missing columns.
    EXPECT_THAT(list->body, HasSubstr("Deutsch-alt"));
    EXPECT_THAT(list->body, HasSubstr("2021-01-06_10:05:03"));
    EXPECT_THAT(list->body, HasSubstr("href=\"/report/2\""));
}

TEST(StatsServiceProgram, RefusesAddressesOutsideLoopbackAndBadOptions) {
    TempDir folder;
    const std::string binary = DefaultStatsBinary();
    ASSERT_FALSE(binary.empty());
    // Each option set must make the program exit with 2. Non-loopback bind addresses, a port above
    // 65535, a non-numeric port, an unknown option and --data without a value are refused.
    const std::vector<std::vector<std::string>> refused = {
        {"--bind", "0.0.0.0"},     {"--bind", "10.1.2.3"},    {"--bind", "192.168.1.1"},
        {"--bind", "::"},          {"--json-port", "70000"},  {"--upload-port", "x"},
        {"--unknown"},             {"--data"},
    };
    for (std::vector<std::string> args : refused) {
        // A valid --data is put first, so each run fails only because of the case's own options.
        // args[2] names the first of those in the message.
        args.insert(args.begin(), {"--data", folder.Path("data")});
        EXPECT_EQ(RunProgram(binary, args, {}), 2) << args[2];
    }
}

// A kept data folder keeps its certificate, so an installer trusting it goes
// on working, and keeps its reports.
TEST(StatsServiceProgram, ARestartKeepsTheCertificateAndTheReports) {
    TempDir folder;
    // A data folder whose path contains a space, reused by both service runs.
    const std::string data = folder.Path("stats data");
    std::string certificate;
    {
        StatsService first(StatsServiceOptions{std::nullopt, data});
        ASSERT_TRUE(first.ok()) << first.error();
        // Read while the first service still runs, to compare with what the second one serves.
        certificate = TempDir::ReadFile(first.certificatePath());
        UsageReporterSettings settings;
        settings.jsonEndpoint = first.JsonEndpoint();
        settings.transport.caBundle = first.certificatePath();
        ASSERT_TRUE(UsageReporter(settings).SendStartReport());
    }
    ASSERT_FALSE(certificate.empty());
    StatsService second(StatsServiceOptions{std::nullopt, data});
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(TempDir::ReadFile(second.certificatePath()), certificate);
    UsageReporterSettings settings;
    settings.jsonEndpoint = second.JsonEndpoint();
    // The certificate is looked for at cert.pem inside the data folder, not through
    // certificatePath(), so the reporter trusts the file left by the first run.
    settings.transport.caBundle = data + "/cert.pem";
    EXPECT_TRUE(UsageReporter(settings).SendStartReport());
    // One start report from each run, so the first run's report survived the restart.
    EXPECT_EQ(ReadStoredReports(second.databasePath()).size(), 2u);
}

}  // namespace
