// A request as the service's routes see it, and the answer they give.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string target;  // the path with its query
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;
    bool tls = false;  // arrived on the TLS port
    std::string remoteAddress;  // the peer's IP address
    // What the server ties to the body's life (its share of the memory
    // budget for bodies): released when the last holder of the request lets go.
    std::shared_ptr<void> bodyHold;

    // The first header of that (lower-case) name, or "".
    const std::string& Header(const std::string& name) const;
    std::string Path() const { return target.substr(0, target.find('?')); }
    std::string Query() const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Answers a request once, from any thread.
using HttpRespond = std::function<void(HttpResponse)>;

class HttpHandler {
public:
    virtual ~HttpHandler() = default;
    // The request stays alive as long as the handler holds it.
    virtual void OnRequest(std::shared_ptr<HttpRequest> request, HttpRespond respond) = 0;
    // The answer to a request the server itself refuses (too large, malformed).
    virtual HttpResponse Refusal(int status, const std::string& reason) = 0;
};
