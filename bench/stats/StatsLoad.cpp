// mss-stats-load: posts usage reports to a running mss-stats the way many
// installers at once would, each client over one kept-alive connection, and
// prints reports per second and the latency percentiles. Optionally holds
// many idle connections open beside them for the whole run.
//
//   mss-stats-load PORT [CLIENTS=32] [REPORTS=20000] [IDLE=0]
//
// Loopback only; every wait is bounded (a request that gets no answer in 30 s
// ends the run with an error).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Opens one loopback TCP connection to the port and returns its descriptor, or -1 when the socket
// or the connect fails; a descriptor that was created but could not connect is closed first, so
// callers need only test the sign.
int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    const int one = 1;
    // Turns off Nagle's algorithm, so a request sent in one call goes out at once instead of
    // waiting for an acknowledgement, which would add delay to the measured latency.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const timeval patience{30, 0};
    // Bounds every recv on this socket to 30 s; a recv that times out returns an error, which
    // ReadAnswer reports as status 0 and the caller counts as a failure.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    return fd;
}

// A result report as an installer posts it to the upload endpoint, with a small log.
std::string Request(int client, int number) {
    // Each part begins with "--" and this boundary, and the body ends with "--", the boundary and
    // "--".
    const std::string boundary = "------------------------mssload";
    // The uuid is "LOAD" followed by the client and the report number, so client 3's report 17
    // carries "LOAD3-17" and no two reports of a run share one.
    const std::string json =
        R"({"version":1022,"uuid":"LOAD)" + std::to_string(client) + "-" + std::to_string(number) +
        R"(","app_id":"Mirvak Serac Studio","option":"web","source":"mail","app_type":"win64",)"
        R"("language":"English","install_status":"downLoad_fail","app_version":"1.0.6.0",)"
        R"("download_last_error":"DOWNLOAD_ERROR_TIMEOUT","download_fail_cause":"unreachable",)"
        R"("average_speed":1048576,"download_second":12,"last_fail_link":"http://m1.example.test/f",)"
        R"("used_url_info":[{"invalid":1,"domain":"m1.example.test","download_file_size_kb":9000,)"
        R"("switch_amazon":"true","switch_amazon_reason":"timeOut,","served_wrong_data":0}]})";
    std::string body;
    const auto part = [&](const std::string& disposition, const std::string& content) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; " + disposition + "\r\n\r\n" + content + "\r\n";
    };
    part("name=\"index\"", "common_install_online_stash");
    part("name=\"json_data\"", json);
    part("name=\"upload_type\"", "downLoad_fail");
    // The file part carries 2000 'L' bytes, which makes each request body a few kilobytes.
    part("name=\"upload_file\"; filename=\"LOAD\"", std::string(2000, 'L'));
    body += "--" + boundary + "--\r\n";
    // Content-Length is measured on the finished body, so the body must be complete, closing
    // boundary included, before the request text is built.
    return "POST /api/common_post/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=" +
           boundary + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Reads one answer; its status, or 0 when the connection failed.
int ReadAnswer(int fd, std::string& pending) {
    // Loops until pending holds one whole answer, its headers plus Content-Length bytes of body;
    // any bytes after that answer stay in pending for the next call on the same connection.
    for (;;) {
        const std::size_t headerEnd = pending.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
            std::size_t length = 0;
            const std::size_t at = pending.find("Content-Length: ");
            // The header is matched case-sensitively and only before the end of the headers;
            // without it the body length is 0. With headers ending at offset 100 and
            // "Content-Length: 5", pending needs 109 bytes.
            if (at != std::string::npos && at < headerEnd) length = std::strtoul(pending.c_str() + at + 16, nullptr, 10);
            if (pending.size() >= headerEnd + 4 + length) {
                // The status starts after the 9 characters of "HTTP/1.1 ", so "HTTP/1.1 200 OK"
                // yields 200.
                const int status = std::atoi(pending.c_str() + 9);
                pending.erase(0, headerEnd + 4 + length);
                return status;
            }
        }
        char buffer[16384];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // Covers the service closing the connection, a receive error and the 30 s receive timeout
        // alike.
        if (n <= 0) return 0;
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mss-stats-load PORT [CLIENTS=32] [REPORTS=20000] [IDLE=0]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int clients = argc > 2 ? std::atoi(argv[2]) : 32;
    const int reports = argc > 3 ? std::atoi(argv[3]) : 20000;
    const int idleCount = argc > 4 ? std::atoi(argv[4]) : 0;

    // The idle connections are opened before any client starts and left untouched until every
    // client thread has joined, so they are held for the whole timed run; if one cannot be opened,
    // the run goes on with those already open.
    std::vector<int> idle;
    for (int i = 0; i < idleCount; ++i) {
        const int fd = Connect(port);
        if (fd < 0) {
            std::fprintf(stderr, "only %d idle connections could be opened\n", i);
            break;
        }
        idle.push_back(fd);
    }

    // Each client thread appends only to its own list, so no lock is needed; the lists are merged
    // after the join.
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    std::atomic<int> failures{0};
    // The shared counter hands out report numbers; each fetch-and-increment yields a distinct
    // number, so all threads together make exactly REPORTS attempts, however fast each one is.
    std::atomic<int> next{0};
    const auto begin = Clock::now();
    std::vector<std::thread> threads;
    for (int client = 0; client < clients; ++client) {
        threads.emplace_back([&, client] {
            int fd = Connect(port);
            std::string pending;
            for (int number; (number = next++) < reports;) {
                const std::string request = Request(client, number);
                const auto sent = Clock::now();
                if (fd < 0 || send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()) ||
                    ReadAnswer(fd, pending) != 200) {
                    // A failed report is counted but not retried. The connection is replaced and
                    // pending dropped, since its place in the answer stream is unknown; if the
                    // reconnect fails, fd stays -1 and every number this thread takes afterwards
                    // counts as a failure without a send.
                    ++failures;
                    if (fd >= 0) close(fd);
                    fd = Connect(port);
                    pending.clear();
                    continue;
                }
                // Latency runs from just before the send until the whole answer has been read, in
                // milliseconds; only answers with status 200 are recorded.
                latencies[static_cast<std::size_t>(client)].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            }
            if (fd >= 0) close(fd);
        });
    }
    for (std::thread& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();

    // The idle connections must still be open: the service keeps them.
    int stillOpen = 0;
    for (const int fd : idle) {
        char byte = 0;
        // A non-blocking recv that fails with EAGAIN means the connection is open with nothing to
        // read; a return of 0 (closed by the service) or a received byte counts as not still open.
        stillOpen += recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN ? 1 : 0;
        close(fd);
    }
    std::vector<double> all;
    for (const auto& list : latencies) all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    // Picks the sample at index floor(p × count), capped at the last one: with 20000 sorted
    // samples, p 0.99 picks index 19800 and p 0.50 index 10000.
    const auto percentile = [&](double p) {
        return all.empty() ? 0.0 : all[std::min(all.size() - 1, static_cast<std::size_t>(p * static_cast<double>(all.size())))];
    };
    // reports counts only answered requests, and reports_per_s divides that count by the wall time
    // from the first thread's start to the last join.
    std::printf("clients=%d reports=%zu failed=%d idle=%zu idle_still_open=%d seconds=%.2f reports_per_s=%.0f "
                "p50_ms=%.2f p99_ms=%.2f max_ms=%.2f\n",
                clients, all.size(), failures.load(), idle.size(), stillOpen, seconds,
                static_cast<double>(all.size()) / seconds, percentile(0.50), percentile(0.99),
                all.empty() ? 0.0 : all.back());
    // Any failed request makes the exit status 1, however many others succeeded.
    return failures == 0 ? 0 : 1;
}
