/*
 * Starts and stops the statistics service. Start prepares the data folder, the certificate and the
 * store, along with the session key shared through the store. It then builds the request handlers,
 * each borrowing the objects built before it, binds a TLS port and a plain port, and starts the
 * committer and the HTTP threads. OnRequest sends a POST to the report endpoint of the
 * connection's own scheme to ReportIntake, refuses the other endpoint's path with 404, and queues
 * everything else onto the page threads. The session key travels through the database as lowercase
 * hex text.
 */
#include "StatsServer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace {

// The HTTP threads only move bytes and check forms; two keep both cores busy.
constexpr int kHttpThreads = 2;
// Page handlers wait for the database or a password check.
constexpr int kPageThreads = 2;

// Writes two lowercase hex digits per byte, high half first, so byte 0x3f becomes "3f".
std::string Hex(const SessionKey& key) {
    static const char* const kDigits = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : key) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// Accepts only text exactly twice the key's length, made of digits and lowercase a to f. Uppercase
// digits make it return false, and the key may then be partly overwritten.
bool FromHex(const std::string& text, SessionKey& key) {
    if (text.size() != key.size() * 2) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        unsigned value = 0;
        for (int half = 0; half < 2; ++half) {
            const char ch = text[i * 2 + static_cast<std::size_t>(half)];
            const int digit = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        key[i] = static_cast<unsigned char>(value);
    }
    return true;
}

}  // namespace

// Creates each prefix that ends before a slash, then the whole path, with mode 0700. "data/x"
// creates "data" and then "data/x". The search starts at index 1, so a leading slash does not
// yield an empty prefix; "/a/b" creates "/a" and then "/a/b". An existing folder (EEXIST) is not
// an error, and an empty path returns true at once.
bool MakeFolders(const std::string& path, std::string& error) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create " + prefix + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) return true;
    }
}

// A fresh random key, in hex, is passed as the second argument of SharedSetting; stored receives
// the value the database holds. That value must decode to exactly one SessionKey, or opening
// fails.
bool OpenStoreWithKey(ReportStore& store, SessionKey& key, std::string& error) {
    if (!store.Open(error)) return false;
    std::string stored;
    if (store.SharedSetting("session_key", Hex(SessionCookie::RandomKey()), stored) != StoreStatus::Ok ||
        !FromHex(stored, key)) {
        error = "cannot read the session key from the database";
        return false;
    }
    return true;
}

StatsServer::~StatsServer() {
    Stop();
}

// The loopback check comes before anything is written to disk. The folder must exist before the
// certificate is created in it, and the store must be open before the objects that borrow it are
// built.
bool StatsServer::Start(const StatsOptions& options, std::string& error) {
    if (!IsLoopbackAddress(options.bindAddress)) {
        error = "refusing to listen on " + options.bindAddress + ": only loopback addresses";
        return false;
    }
    options_ = options;
    if (!MakeFolders(options.dataFolder, error)) return false;
    if (!EnsureSelfSignedCertificate(options.dataFolder, certificate_, error)) return false;
    store_ = std::make_unique<ReportStore>(options.DatabaseLocation());
    SessionKey key{};
    if (!OpenStoreWithKey(*store_, key, error)) return false;

    // Construction order follows borrowing: users and cookies before the authenticator, the
    // authenticator before the routes, the committer before the intake.
    http_ = std::make_unique<HttpServer>();
    users_ = std::make_unique<StoreUserTable>(*store_);
    cookies_ = std::make_unique<SessionCookie>(key, kDefaultSessionLifetime);
    auth_ = std::make_unique<Authenticator>(*users_, *cookies_);
    routes_ = std::make_unique<PageRoutes>(*store_, *auth_, *cookies_);
    committer_ = std::make_unique<ReportCommitter>(*store_);
    intake_ = std::make_unique<ReportIntake>(*committer_, options.replyOverride);
    pages_ = std::make_unique<TaskQueue>(kPageThreads);

    HttpLimits limits;
    limits.requestSeconds = options.requestSeconds;
    limits.idleSeconds = options.idleSeconds;
    limits.maxConnections = options.maxConnections;
    // The cast comes before the shift, so the shift happens in size_t rather than int. 512 MiB
    // gives 536870912 bytes.
    limits.maxBodyBytesInFlight = static_cast<std::size_t>(options.maxReceivingMiB) << 20;
    // This port gets the certificate and key, so it serves TLS; the upload port passes empty paths
    // and serves plain HTTP. A requested port of 0 comes back as the port the system chose, and a
    // value of 0 or less means failure.
    jsonPort_ = http_->Listen(options.bindAddress, options.jsonPort, certificate_.certificatePath,
                              certificate_.keyPath, *this, limits, error);
    if (jsonPort_ <= 0) return false;
    uploadPort_ = http_->Listen(options.bindAddress, options.uploadPort, "", "", *this, limits, error);
    if (uploadPort_ <= 0) return false;
    // The committer starts before the HTTP threads, which begin delivering requests to this
    // handler.
    committer_->Start();
    http_->Start(kHttpThreads);
    return true;
}

void StatsServer::OnRequest(std::shared_ptr<HttpRequest> request, HttpRespond respond) {
    const std::string path = request->Path();
    // The connection's scheme decides which endpoint path is valid on it.
    const char* endpointHere = request->tls ? kJsonEndpointPath : kUploadEndpointPath;
    if (path == endpointHere && request->method == "POST") {
        const ReportEndpoint endpoint = request->tls ? ReportEndpoint::Json : ReportEndpoint::Upload;
        intake_->Handle(endpoint, std::move(request), std::move(respond));
        return;
    }
    // Each endpoint lives on its own port and scheme only.
    if (path == kJsonEndpointPath || path == kUploadEndpointPath) {
        respond(ReportIntake::Refusal(404, "no report endpoint here"));
        return;
    }
    // The request and the responder are moved into the task. The task captures this, so the queue
    // must stop before the server goes away, which Stop and the destructor arrange.
    pages_->Post([this, request = std::move(request), respond = std::move(respond)] {
        respond(routes_->Handle(*request));
    });
}

HttpResponse StatsServer::Refusal(int status, const std::string& reason) {
    return ReportIntake::Refusal(status, reason);
}

// Each member is checked because a failed Start can leave later ones unbuilt. The order is: no new
// requests, then the queued pages finish, then the committer stops.
void StatsServer::Stop() {
    if (http_) http_->Stop();
    if (pages_) pages_->Stop();
    if (committer_) committer_->Stop();
}
