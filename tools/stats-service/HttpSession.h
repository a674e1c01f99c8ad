// One connection of the HTTP server: reads requests one after another
// (keep-alive), hands each to the handler and writes its answer. Used only by
// HttpServer.cpp, for plain and TLS connections alike.
#pragma once

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "BodyBudget.h"
#include "HttpServer.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

// Counts a port's open connections for as long as a session lives.
class ConnectionSlot {
public:
    // Increments the port's count on construction and decrements it on destruction, so the count
    // falls as soon as the last shared_ptr to a session goes, whatever ended it.
    explicit ConnectionSlot(std::atomic<int>& open) : open_(open) { ++open_; }
    ~ConnectionSlot() { --open_; }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

private:
    std::atomic<int>& open_;
};

// Each step starts an asynchronous call whose completion holds a shared_ptr to the session, so the
// session lives while an operation or the handler's callback holds it; a step that starts nothing
// lets it be destroyed, freeing its slot and share.
template <typename Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    // Any stream other than the plain tcp_stream counts as TLS: it handshakes first, is reported
    // as tls in the request and does not linger.
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    template <typename... Args>
    HttpSession(HttpHandler& handler, const HttpLimits& limits, std::atomic<int>& open,
                std::shared_ptr<BodyBudget> bodies, Args&&... args)
        : stream_(std::forward<Args>(args)...),
          handler_(handler),
          limits_(limits),
          slot_(open),
          bodies_(std::move(bodies)) {
        // A chunked body takes its share chunk by chunk; a chunk larger than
        // a whole body is the body limit's to refuse.
        onChunk_ = [this](std::uint64_t size, beast::string_view, beast::error_code& error) {
            // Sizes above the body limit pass here, so the parser refuses them with body_limit
            // (413) rather than no_buffer_space (503); e.g. with a 32 MiB limit, a 40 MiB chunk
            // header skips GrowTo.
            if (size <= limits_.maxBodyBytes && !share_->GrowTo(share_->held() + static_cast<std::size_t>(size))) {
                error = net::error::no_buffer_space;
            }
        };
    }

    void Begin() {
        if constexpr (kTls) {
            // The handshake runs under the request bound, so a client that connects and never
            // finishes TLS is dropped after requestSeconds.
            Lowest().expires_after(std::chrono::seconds(limits_.requestSeconds));
            stream_.async_handshake(net::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code error) {
                                        if (!error) self->WaitForRequest();
                                    });
        } else {
            WaitForRequest();
        }
    }

private:
    // The tcp_stream under either stream kind: it owns the socket and the timer that every
    // expires_after sets.
    beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }

    // An idle connection waits up to the idle bound for the first bytes of
    // its next request; from then on the request has its own bound.
    void WaitForRequest() {
        // A fresh parser and a fresh share for each request, set up before any byte is parsed; the
        // previous share went into the previous request or was released by a refusal.
        parser_.emplace();
        parser_->body_limit(limits_.maxBodyBytes);
        parser_->header_limit(16 * 1024);
        share_ = bodies_->NewShare();
        parser_->on_chunk_header(onChunk_);
        // Bytes left in the buffer from the previous read (a pipelined request) go straight to the
        // header read, under the request bound, without waiting.
        if (buffer_.size() > 0) {
            ReadHeader();
            return;
        }
        Lowest().expires_after(std::chrono::seconds(limits_.idleSeconds));
        // Raw bytes, not the parser: the parser would go on reading under the
        // idle bound until the header is whole.
        stream_.async_read_some(buffer_.prepare(16 * 1024), [self = this->shared_from_this()](
                                                                beast::error_code error, std::size_t length) {
            self->buffer_.commit(length);
            if (error) {
                self->Close();
            } else {
                self->ReadHeader();
            }
        });
    }

    void ReadHeader() {
        // From here the header must arrive within requestSeconds; the same timer keeps running
        // through the body read and any 100 Continue, since neither resets it.
        Lowest().expires_after(std::chrono::seconds(limits_.requestSeconds));
        if (parser_->is_header_done()) {
            OnHeader();
            return;
        }
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                                    if (error) {
                                        self->OnReadError(error);
                                    } else {
                                        self->OnHeader();
                                    }
                                });
    }

    void OnHeader() {
        const auto& header = parser_->get();
        // A post without a length or chunks: its body is whatever comes
        // until the sender closes its side.
        if (header.method() == http::verb::post && !parser_->content_length() && !parser_->chunked()) {
            untilClose_.clear();
            // Bytes the header read took past the header are the body's start, so they move from
            // the buffer into untilClose_.
            const auto data = buffer_.data();
            untilClose_.append(static_cast<const char*>(data.data()), data.size());
            buffer_.consume(buffer_.size());
            ReadUntilClose();
            return;
        }
        const auto length = parser_->content_length();
        // A declared length is reserved whole before any body byte is read; a length above
        // maxBodyBytes is not reserved, since the body read will fail with body_limit; with no
        // length (chunked) nothing is reserved here and onChunk_ grows the share per chunk.
        if (length && *length <= limits_.maxBodyBytes && !share_->GrowTo(static_cast<std::size_t>(*length))) {
            RefuseBusy();
            return;
        }
        const auto expect = header.find(http::field::expect);
        // The interim 100 Continue is sent only after the budget check, so a refused sender gets
        // 503 instead of being invited to send.
        if (expect != header.end() && beast::iequals(expect->value(), "100-continue")) {
            // The response is captured in the completion so that it outlives the asynchronous
            // write.
            auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            http::async_write(stream_, *interim,
                              [self = this->shared_from_this(), interim](beast::error_code error, std::size_t) {
                                  if (!error) self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        // A request with no body (length 0) is already done after its header, and no read is
        // started.
        if (parser_->is_done()) {
            Dispatch(false);
            return;
        }
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                             if (error) {
                                 self->OnReadError(error);
                             } else {
                                 self->Dispatch(false);
                             }
                         });
    }

    void ReadUntilClose() {
        chunk_.resize(64 * 1024);
        stream_.async_read_some(net::buffer(chunk_), [self = this->shared_from_this()](beast::error_code error,
                                                                                       std::size_t length) {
            self->untilClose_.append(self->chunk_.data(), length);
            // The limit is checked before the share grows, so an oversized post gets 413 and not
            // 503; e.g. 32 MiB and one byte is refused whatever the budget holds.
            if (self->untilClose_.size() > self->limits_.maxBodyBytes) {
                self->untilClose_ = std::string();
                self->RefuseAndClose(413, "the post is larger than 32 MiB");
                return;
            }
            // The share follows the bytes received so far; GrowTo takes only the difference from
            // what it already holds.
            if (!self->share_->GrowTo(self->untilClose_.size())) {
                self->untilClose_ = std::string();
                self->RefuseBusy();
                return;
            }
            // The sender closing its side, or over TLS cutting the stream without close_notify, is
            // the body's end.
            if (error == net::error::eof || error == net::ssl::error::stream_truncated) {
                self->Dispatch(true);
            } else if (error) {
                self->Close();
            } else {
                self->ReadUntilClose();
            }
        });
    }

    void OnReadError(beast::error_code error) {
        // no_buffer_space is the code onChunk_ sets when a chunk would pass the port's budget.
        if (error == net::error::no_buffer_space) {
            RefuseBusy();
        } else if (error == http::error::body_limit) {
            RefuseAndClose(413, "the post is larger than 32 MiB");
        } else if (error == http::error::header_limit) {
            RefuseAndClose(431, "the request's header is too large");
        } else if (error.category() == http::make_error_code(http::error::bad_target).category() &&
                   error != http::error::end_of_stream && error != http::error::partial_message) {
            RefuseAndClose(400, "the request could not be read");
        } else {
            Close();  // time-outs, resets, a sender that went away
        }
    }

    void Dispatch(bool bodyUntilClose) {
        Lowest().expires_never();  // the handler may wait for a commit
        auto message = parser_->release();
        auto request = std::make_shared<HttpRequest>();
        request->method = std::string(message.method_string());
        request->target = std::string(message.target());
        for (const auto& field : message) {
            std::string name(field.name_string());
            // Header names are lowercased for the handler, e.g. Content-Type arrives as
            // content-type; values are kept as sent.
            for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            request->headers.emplace_back(std::move(name), std::string(field.value()));
        }
        request->body = bodyUntilClose ? std::move(untilClose_) : std::move(message.body());
        request->tls = kTls;
        // The share moves into the request, so its bytes stay counted against the budget until the
        // handler lets go of the request.
        request->bodyHold = std::move(share_);
        beast::error_code ignored;
        request->remoteAddress = Lowest().socket().remote_endpoint(ignored).address().to_string(ignored);
        // A body read until close leaves no way to read another request, so the answer closes the
        // connection.
        keepAlive_ = !bodyUntilClose && message.keep_alive();
        version_ = message.version();
        // The handler may answer from any thread; the answer is posted to the stream's executor so
        // that the write runs where the session's other operations run.
        handler_.OnRequest(std::move(request), [self = this->shared_from_this()](HttpResponse response) {
            auto* session = self.get();
            net::post(session->stream_.get_executor(), [self = std::move(self), response = std::move(response)]() mutable {
                self->Write(std::move(response));
            });
        });
    }

    void RefuseAndClose(int status, const std::string& reason) {
        RefuseAndClose(handler_.Refusal(status, reason));
    }

    void RefuseAndClose(HttpResponse refusal) {
        // Releasing the share returns the refused request's bytes to the budget at once, not when
        // the session ends.
        share_.reset();
        keepAlive_ = false;
        linger_ = true;
        // The version is set to 1.1 because a refusal comes before Dispatch has taken the
        // request's version.
        version_ = 11;
        Write(std::move(refusal));
    }

    // The port's bodies in flight would pass their budget: the sender is to
    // come back later, as when the store is unreachable.
    void RefuseBusy() {
        HttpResponse refusal = handler_.Refusal(503, "too many reports are arriving at once; try again later");
        refusal.headers.emplace_back("Retry-After", "10");
        RefuseAndClose(std::move(refusal));
    }

    // After refusing a request whose body is still coming, reads and drops
    // what the sender goes on sending, boundedly, before closing: a socket
    // closed with unread data resets the connection, and the sender would
    // never see the refusal.
    void Linger() {
        // Over TLS the connection is closed at once, without draining.
        if constexpr (kTls) {
            Close();
        } else {
            beast::error_code ignored;
            // Shutting down the send side ends the refusal for the sender while the receive side
            // still drains its body.
            Lowest().socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
            chunk_.resize(64 * 1024);
            Lowest().async_read_some(net::buffer(chunk_), [self = this->shared_from_this()](beast::error_code error,
                                                                                            std::size_t length) {
                self->lingered_ += length;
                // Draining stops at the first error, which includes the sender's close and the
                // requestSeconds timer Write set, or once more than kMaxLingerBytes (64 MiB) have
                // been dropped.
                if (error || self->lingered_ > kMaxLingerBytes) {
                    self->Close();
                } else {
                    self->Linger();
                }
            });
        }
    }

    void Write(HttpResponse answer) {
        auto response = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(answer.status), version_);
        response->set(http::field::server, "mss-stats");
        response->set(http::field::content_type, answer.contentType);
        for (const auto& [name, value] : answer.headers) response->insert(name, value);
        response->body() = std::move(answer.body);
        response->keep_alive(keepAlive_);
        response->prepare_payload();
        // The write gets the request bound, so a client that stops reading cannot hold the
        // session.
        Lowest().expires_after(std::chrono::seconds(limits_.requestSeconds));
        http::async_write(stream_, *response,
                          [self = this->shared_from_this(), response](beast::error_code error, std::size_t) {
                              // After a refusal the session drains and closes; otherwise it closes
                              // on error or when keep-alive is off, and else waits for the next
                              // request.
                              if (!error && self->linger_) {
                                  self->Linger();
                              } else if (error || !response->keep_alive()) {
                                  self->Close();
                              } else {
                                  self->WaitForRequest();
                              }
                          });
    }

    void Close() {
        beast::error_code ignored;
        // The send side is shut down first, so the stream ends with a FIN before the socket is
        // closed.
        Lowest().socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
        Lowest().close();
    }

    Stream stream_;
    HttpHandler& handler_;    // borrowed: outlives the server
    const HttpLimits& limits_;  // borrowed: the listener's
    ConnectionSlot slot_;
    std::shared_ptr<BodyBudget> bodies_;  // the port's
    std::shared_ptr<BodyBudget::Share> share_;  // the request being read
    std::function<void(std::uint64_t, beast::string_view, beast::error_code&)> onChunk_;  // the parsers' borrow
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    // The body of a post read until close, gathered apart from the parser.
    std::string untilClose_;
    // The raw read buffer of ReadUntilClose and Linger, which never run at once.
    std::string chunk_;
    static constexpr std::size_t kMaxLingerBytes = 64u << 20;
    bool keepAlive_ = true;
    bool linger_ = false;
    std::size_t lingered_ = 0;
    // The version of the request being answered: 11 for HTTP/1.1, 10 for HTTP/1.0.
    unsigned version_ = 11;
};
