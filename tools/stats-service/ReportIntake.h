// The two report endpoints: takes a posted form apart where it lies in the
// request, checks it, hands the row to the group committer and answers the
// sender once the row is committed (200), could not be stored (500), or the
// database is out of reach (503, which the installer retries).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "HttpTypes.h"
#include "ReportCommitter.h"
#include "ReportSubmission.h"

class ReportIntake {
public:
    // replyOverride: the body answered to valid JSON-endpoint posts instead
    // of the accepting reply (to try the installer against other replies).
    ReportIntake(ReportCommitter& committer, std::optional<std::string> replyOverride)
        : committer_(committer), replyOverride_(std::move(replyOverride)) {}

    void Handle(ReportEndpoint endpoint, std::shared_ptr<HttpRequest> request, HttpRespond respond);

    // The reply form of an accepted post, with res false and the reason, so a
    // client applying the reply rule sees a refusal.
    static HttpResponse Refusal(int status, const std::string& reason);

private:
    ReportCommitter& committer_;  // borrowed: outlives the intake
    const std::optional<std::string> replyOverride_;
};
