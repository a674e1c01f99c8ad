// The statistics service: the JSON endpoint over HTTPS, the upload endpoint
// over plain HTTP, and the maker's pages on both, all listening on one
// loopback address and storing into one ReportStore (an SQLite file, or a
// PostgreSQL database other services may share).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "HttpServer.h"
#include "PageRoutes.h"
#include "ReportCommitter.h"
#include "ReportIntake.h"
#include "ReportStore.h"
#include "SelfSignedCertificate.h"
#include "StatsOptions.h"
#include "StoreUserTable.h"
#include "TaskQueue.h"
#include "auth/Authenticator.h"
#include "auth/SessionCookie.h"

class StatsServer : public HttpHandler {
public:
    StatsServer() = default;
    ~StatsServer() override;
    StatsServer(const StatsServer&) = delete;
    StatsServer& operator=(const StatsServer&) = delete;

    // Prepares the data folder, the certificate and the store, binds both
    // ports and starts serving. False with a message in error on any failure.
    bool Start(const StatsOptions& options, std::string& error);
    // Stops taking requests, stores what was received, then ends.
    void Stop();

    int jsonPort() const { return jsonPort_; }
    int uploadPort() const { return uploadPort_; }
    const CertificateFiles& certificate() const { return certificate_; }

    void OnRequest(std::shared_ptr<HttpRequest> request, HttpRespond respond) override;
    HttpResponse Refusal(int status, const std::string& reason) override;

private:
    StatsOptions options_;
    CertificateFiles certificate_;
    std::unique_ptr<ReportStore> store_;
    // Declared before what answers into it, so that it is destroyed last.
    std::unique_ptr<HttpServer> http_;
    std::unique_ptr<StoreUserTable> users_;
    std::unique_ptr<SessionCookie> cookies_;
    std::unique_ptr<Authenticator> auth_;
    std::unique_ptr<PageRoutes> routes_;
    std::unique_ptr<ReportCommitter> committer_;
    std::unique_ptr<ReportIntake> intake_;
    std::unique_ptr<TaskQueue> pages_;
    int jsonPort_ = 0;
    int uploadPort_ = 0;
};

// Opens the store and reads the key that signs the session cookies, shared
// through the database by every service using it. False with error set.
bool OpenStoreWithKey(ReportStore& store, SessionKey& key, std::string& error);

// Creates the folder chain, leaving existing folders alone.
bool MakeFolders(const std::string& path, std::string& error);
