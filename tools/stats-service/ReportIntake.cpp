/*
 * Turns a posted report into a stored row and answers the sender once the group committer reports
 * the outcome. Handle reads the multipart boundary, parses the form and accepts the report without
 * copying, so the parts and row view bytes of the request body. It then hands the row to the
 * committer with a callback that owns everything those views depend on. The callback runs on the
 * committer's thread, turns the store status into 503, 500 or the success reply, and logs the new
 * id.
 */
#include "ReportIntake.h"

#include <cstdio>

#include "util/JsonNode.h"

namespace {

constexpr const char* kAcceptedReply = "{\"result\":{\"res\":true}}";

// Keeps the request (whose body the form and the row view) alive until the
// committer has answered.
struct PendingReport {
    std::shared_ptr<HttpRequest> request;
    FormParts parts;
    ReportRow row;
};

}  // namespace

HttpResponse ReportIntake::Refusal(int status, const std::string& reason) {
    HttpResponse response;
    response.status = status;
    response.contentType = "application/json";
    response.body = "{\"result\":{\"res\":false,\"error\":" + PrintJson(*MakeJsonString(reason), false) + "}}";
    if (status == 503) response.headers.emplace_back("Retry-After", "5");
    return response;
}

void ReportIntake::Handle(ReportEndpoint endpoint, std::shared_ptr<HttpRequest> request, HttpRespond respond) {
    const std::string boundary = FormBoundary(request->Header("content-type"));
    if (boundary.empty()) {
        respond(Refusal(400, "expected a multipart/form-data post"));
        return;
    }
    // The row handed to Submit points into this object, so it must keep its address until the
    // callback runs; the shared pointer moves into the callback and keeps parts, row and request
    // alive together.
    auto pending = std::make_shared<PendingReport>();
    std::string reason;
    if (!ParseMultipartForm(boundary, request->body, pending->parts, reason) ||
        !AcceptReport(endpoint, pending->parts, pending->row, reason)) {
        respond(Refusal(400, reason));
        return;
    }
    // The request joins the pending report only after the report is accepted; on a refusal it is
    // released when this call returns.
    pending->request = std::move(request);
    const bool json = endpoint == ReportEndpoint::Json;
    // The override applies only to the JSON endpoint; the upload endpoint always gets the
    // accepting reply.
    std::string reply = json ? replyOverride_.value_or(kAcceptedReply) : std::string(kAcceptedReply);
    ReportRow* row = &pending->row;
    committer_.Submit(row, [pending = std::move(pending), respond = std::move(respond), reply = std::move(reply),
                            json](StoreStatus status, std::int64_t id) mutable {
        if (status == StoreStatus::Unavailable) {
            respond(Refusal(503, "the database cannot be reached; try again later"));
            return;
        }
        if (status != StoreStatus::Ok) {
            respond(Refusal(500, "the report could not be stored"));
            return;
        }
        const ReportRow& stored = pending->row;
        std::fprintf(stderr, "mss-stats: report %lld (%s)%s%s on %s\n", static_cast<long long>(id),
                     stored.facts.installStatus.c_str(), json ? "" : " with log ", json ? "" : stored.logName.c_str(),
                     stored.endpoint.c_str());
        HttpResponse response;
        response.contentType = "application/json";
        response.body = reply;
        // The request and its body are let go before the answer is written.
        pending.reset();
        respond(std::move(response));
    });
}
