/*
 * Helpers that talk to the upload port of a running StatsService. PostReport and UploadClient send
 * installer-shaped multipart posts through httplib. Raw loopback sockets send requests httplib
 * would not, and check whether the service closes a connection. PeakMemory reads a process's
 * memory high-water mark.
 */
#include "ServiceClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

int PostReport(httplib::Client& client, const std::string& json) {
    const httplib::MultipartFormDataItems items = {
        {"index", "common_install_online_stash", "", ""},
        {"json_data", json, "", ""},
        {"upload_type", "downLoad_fail", "", ""},
        {"upload_file", "the log", "U", "text/plain"},
    };
    const httplib::Result result = client.Post("/api/common_post/", items);
    // 0 stands for no answer, since an empty Result has no status.
    return result ? result->status : 0;
}

httplib::Client UploadClient(const StatsService& service, int readTimeoutSeconds) {
    httplib::Client client("127.0.0.1", service.uploadPort());
    client.set_connection_timeout(5);
    client.set_read_timeout(readTimeoutSeconds);
    // Keep-alive lets a test's successive posts share one connection.
    client.set_keep_alive(true);
    return client;
}

int ConnectLoopback(int port) {
    // SOCK_CLOEXEC keeps the socket out of any child process the test starts.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool ClosedWithin(int fd, int seconds) {
    pollfd watched{fd, POLLIN, 0};
    // A timeout (0) or a poll error gives false; when the socket is readable, recv returning 0
    // (end) or below 0 (error, such as a reset) counts as closed, and a received byte does not.
    if (poll(&watched, 1, seconds * 1000) <= 0) return false;
    char byte = 0;
    const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
    return n <= 0;
}

int RawRequest(int port, const std::string& request, int seconds) {
    const int fd = ConnectLoopback(port);
    if (fd < 0) return 0;
    const timeval patience{seconds, 0};
    // The receive timeout bounds each recv, so the loop ends on close, error or silence.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    // "HTTP/1.1 413 Payload Too Large" gives 413; any other opening, or no answer, gives 0.
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

long PeakMemory(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The kernel gives kB, so "VmHWM:  2048 kB" becomes 2,097,152 bytes; -1 when the line or
        // file is missing.
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) * 1024;
    }
    return -1;
}
