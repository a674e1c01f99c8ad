// The HTTP server under the service's two ports, on Boost.Beast over Asio:
// a few threads serve every connection asynchronously, so idle keep-alive
// connections cost a socket and a timer each, and a slow sender holds no
// thread. Each connection has a bound on its idle time and on the time a
// request may take to arrive once it has begun; each port a bound on its
// open connections; each request a bound on its body.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HttpTypes.h"

struct HttpLimits {
    std::size_t maxBodyBytes = 32u << 20;
    int requestSeconds = 30;  // from a request's first byte to its last
    int idleSeconds = 120;    // a kept-alive connection waiting for its next request
    int maxConnections = 4096;  // per port; more are closed as they arrive
    // Per port: the bodies being received and not yet answered, together;
    // a request that would go past it is refused with 503.
    std::size_t maxBodyBytesInFlight = 512u << 20;
};

struct HttpServerState;

class HttpServer {
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on address:port (0: a free port) for the handler; with a
    // certificate and key, over TLS. The bound port, or -1 with error set.
    int Listen(const std::string& address, int port, const std::string& certificatePath, const std::string& keyPath,
               HttpHandler& handler, const HttpLimits& limits, std::string& error);
    void Start(int threads);
    // Stops serving; handlers still running may answer into the void.
    void Stop();

private:
    std::unique_ptr<HttpServerState> state_;
    std::vector<std::thread> threads_;
};
