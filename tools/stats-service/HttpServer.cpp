/*
 * Runs one Listener per port on a shared io_context. Listen sets up TLS when a certificate is
 * given, binds, and keeps the listener. Start begins every listener's accept loop and runs the
 * context on the given number of threads. Stop halts the context, joins the threads and closes the
 * acceptors. Each accepted socket becomes a session that shares its listener's limits,
 * open-connection count and body budget.
 */
#include "HttpServer.h"

#include <cstdio>

#include "HttpSession.h"

namespace {

using tcp = net::ip::tcp;

// Accepts the connections of one port and gives each a session, or closes it
// at once when the port has as many open as it may.
class Listener : public std::enable_shared_from_this<Listener> {
public:
    // The acceptor runs on its own strand, and each listener makes its own body budget, so the
    // in-flight bound holds per port.
    Listener(net::io_context& io, HttpHandler& handler, const HttpLimits& limits)
        : io_(io),
          acceptor_(net::make_strand(io)),
          handler_(handler),
          limits_(limits),
          bodies_(BodyBudget::Make(limits.maxBodyBytesInFlight)) {}

    int Bind(const std::string& address, int port, std::string& error) {
        beast::error_code code;
        // Each step runs only if the ones before succeeded, so the first failure's code gives the
        // message; an unparsable address fails at make_address.
        const tcp::endpoint endpoint(net::ip::make_address(address, code), static_cast<unsigned short>(port));
        if (!code) acceptor_.open(endpoint.protocol(), code);
        if (!code) acceptor_.set_option(net::socket_base::reuse_address(true), code);
        if (!code) acceptor_.bind(endpoint, code);
        if (!code) acceptor_.listen(net::socket_base::max_listen_connections, code);
        if (code) {
            error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + code.message();
            return -1;
        }
        // The port actually bound, which differs from the one asked for when port is 0.
        return acceptor_.local_endpoint().port();
    }

    bool UseTls(const std::string& certificatePath, const std::string& keyPath, std::string& error) {
        tls_.emplace(net::ssl::context::tls_server);
        beast::error_code code;
        // Only TLS 1.2 and later remain: SSLv2, SSLv3, TLS 1.0 and 1.1 are switched off.
        tls_->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                              net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                              net::ssl::context::no_tlsv1_1,
                          code);
        if (!code) tls_->use_certificate_chain_file(certificatePath, code);
        if (!code) tls_->use_private_key_file(keyPath, net::ssl::context::pem, code);
        if (code) error = "the TLS server does not accept " + certificatePath + ": " + code.message();
        return !code;
    }

    void Accept() {
        acceptor_.async_accept(net::make_strand(io_),
                               [self = shared_from_this()](beast::error_code error, tcp::socket socket) {
                                   if (!error) self->Serve(std::move(socket));
                                   if (error != net::error::operation_aborted) self->Accept();
                               });
    }

    void Close() {
        beast::error_code ignored;
        acceptor_.close(ignored);
    }

private:
    void Serve(tcp::socket socket) {
        if (open_ >= limits_.maxConnections) {
            beast::error_code ignored;
            socket.close(ignored);
            return;
        }
        beast::error_code ignored;
        // no_delay turns off Nagle's algorithm, so small answers go out at once.
        socket.set_option(tcp::no_delay(true), ignored);
        if (tls_) {
            std::make_shared<HttpSession<beast::ssl_stream<beast::tcp_stream>>>(handler_, limits_, open_, bodies_,
                                                                                 std::move(socket), *tls_)
                ->Begin();
        } else {
            std::make_shared<HttpSession<beast::tcp_stream>>(handler_, limits_, open_, bodies_, std::move(socket))
                ->Begin();
        }
    }

    net::io_context& io_;
    tcp::acceptor acceptor_;
    HttpHandler& handler_;  // borrowed: outlives the server
    const HttpLimits limits_;
    std::optional<net::ssl::context> tls_;
    std::atomic<int> open_{0};
    std::shared_ptr<BodyBudget> bodies_;
};

}  // namespace

struct HttpServerState {
    net::io_context io;
    std::vector<std::shared_ptr<Listener>> listeners;
};

HttpServer::HttpServer() : state_(std::make_unique<HttpServerState>()) {}

HttpServer::~HttpServer() {
    Stop();
}

int HttpServer::Listen(const std::string& address, int port, const std::string& certificatePath,
                       const std::string& keyPath, HttpHandler& handler, const HttpLimits& limits,
                       std::string& error) {
    auto listener = std::make_shared<Listener>(state_->io, handler, limits);
    // TLS is set up before binding, so a bad certificate leaves no port open; the listener is then
    // dropped and -1 returned.
    if (!certificatePath.empty() && !listener->UseTls(certificatePath, keyPath, error)) return -1;
    const int bound = listener->Bind(address, port, error);
    // Only bound listeners are kept, and only kept listeners are started by Start.
    if (bound > 0) state_->listeners.push_back(std::move(listener));
    return bound;
}

void HttpServer::Start(int threads) {
    for (const auto& listener : state_->listeners) listener->Accept();
    // All threads run the one io_context; a listener added after Start never accepts.
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { state_->io.run(); });
}

void HttpServer::Stop() {
    // The context stops first, so no completion handler runs once the threads are joined; the
    // acceptors are closed last.
    state_->io.stop();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    for (const auto& listener : state_->listeners) listener->Close();
}
