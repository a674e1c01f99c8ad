/*
 * Serves the pages behind one Handle entry point. Login and logout are matched first, without a
 * session. Every other path needs the user that the authenticator finds in the cookie header.
 * Signed-in GET requests are then dispatched to the dashboard, the paged report list, one report,
 * or a report's log download. Html wraps rendered pages with the private-page headers. Store
 * outages become a 503 with Retry-After, and malformed ids become 404.
 */
#include "PageRoutes.h"

#include <charconv>
#include <ctime>

#include "DashboardQueries.h"
#include "FormEncoding.h"
#include "StatsPages.h"
#include "auth/LoginPage.h"
#include "dashboard/DashboardPage.h"
#include "dashboard/PageHeaders.h"

namespace {

// A page of the list is read from the listed columns only, whatever the
// size of the reports behind it.
constexpr int kReportsPerPage = 100;
constexpr const char* kReportListPath = "/reports";

// Every HTML page, error pages included, gets kPrivatePageHeaders and X-Frame-Options DENY, which
// forbids framing the page.
HttpResponse Html(int status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    response.body = std::move(body);
    // The pages hold what installers sent: no script runs, nothing is kept.
    for (const auto& [name, value] : kPrivatePageHeaders) response.headers.emplace_back(name, value);
    response.headers.emplace_back("X-Frame-Options", "DENY");
    return response;
}

// 303 makes the browser follow with a GET, so after a login POST the target page is fetched rather
// than the form being resent.
HttpResponse Redirect(const std::string& location) {
    HttpResponse response;
    response.status = 303;
    response.headers.emplace_back("Location", location);
    return response;
}

HttpResponse NotFound() {
    return Html(404, RenderNotFoundPage());
}

// A store outage answers 503 and asks the client to retry after 5 seconds.
HttpResponse Unreachable() {
    HttpResponse response = Html(503, RenderUnavailablePage());
    response.headers.emplace_back("Retry-After", "5");
    return response;
}

// A positive id of at most 18 digits.
bool ParseId(const std::string& text, std::int64_t& id) {
    // Eighteen digits always fit in std::int64_t. "-5" parses but fails id > 0, "12a" fails the
    // end check, and an empty string is rejected before parsing.
    if (text.empty() || text.size() > 18) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    return error == std::errc() && end == text.data() + text.size() && id > 0;
}

std::string GeneratedAt() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r fills the caller's struct rather than shared storage, so concurrent page workers do
    // not race on it.
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
    return text;
}

}  // namespace

HttpResponse PageRoutes::Handle(const HttpRequest& request) {
    const std::string path = request.Path();
    if (path == kLoginPath) {
        if (request.method == "POST") return LogIn(request);
        if (request.method != "GET") return NotFound();
        LoginPageView view;
        // The optional next target is passed through SafeNextPath before the form echoes it back.
        view.next = SafeNextPath(ParseFormEncoded(request.Query())[kLoginNextField]);
        return Html(200, RenderLoginPage(view));
    }
    // Logout is accepted only as a POST. It clears the session cookie and sends the browser back
    // to the login form.
    if (path == kLogoutPath && request.method == "POST") {
        HttpResponse response = Redirect(kLoginPath);
        response.headers.emplace_back("Set-Cookie", SessionCookie::ClearCookieValue(request.tls));
        return response;
    }
    const std::optional<std::string> user = auth_.SignedInUser(request.Header("cookie"));
    if (!user) {
        // Without a session, non-GET requests get 401 and GET requests are redirected to login.
        // The full target, query included, is encoded as next so the user lands back on it.
        if (request.method != "GET") return Html(401, RenderNotFoundPage());
        return Redirect(std::string(kLoginPath) + "?" + kLoginNextField + "=" + EncodeQueryValue(request.target));
    }
    // A signed-in user is served only GET requests here; anything else gets 404.
    if (request.method != "GET") return NotFound();
    if (path == "/") return Dashboard(request, *user);
    if (path == kReportListPath) return ReportList(request);
    constexpr std::string_view kReportPrefix = "/report/";
    if (path.rfind(kReportPrefix, 0) == 0) {
        std::string rest = path.substr(kReportPrefix.size());
        // "/report/42/log" leaves "42/log", which is cut to "42" with log set. Because of the > 4
        // check, "/report//log" keeps "/log" as the id text, which then fails ParseId.
        const bool log = rest.size() > 4 && rest.compare(rest.size() - 4, 4, "/log") == 0;
        if (log) rest.resize(rest.size() - 4);
        return Report(rest, log);
    }
    return NotFound();
}

HttpResponse PageRoutes::LogIn(const HttpRequest& request) {
    auto form = ParseFormEncoded(request.body);
    LoginAttempt attempt;
    attempt.user = form[kLoginUserField];
    attempt.password = form[kLoginPasswordField];
    attempt.clientAddress = request.remoteAddress;
    // The form's next value is filtered the same way as on the GET path before it becomes a
    // redirect target.
    const std::string next = SafeNextPath(form[kLoginNextField]);
    const LoginOutcome outcome = auth_.LogIn(attempt);
    if (outcome.result == LoginResult::SignedIn) {
        HttpResponse response = Redirect(next);
        response.headers.emplace_back("Set-Cookie", cookies_.SetCookieValue(outcome.cookie, request.tls));
        return response;
    }
    LoginPageView view;
    view.userName = attempt.user;
    view.next = next;
    // Wrong credentials give 401. Throttled gives 429. Any other non-success result gives 503,
    // with the same "Too many attempts" text and a wait.
    int status = 401;
    if (outcome.result == LoginResult::WrongCredentials) {
        view.message = "Wrong user name or password.";
    } else {
        status = outcome.result == LoginResult::Throttled ? 429 : 503;
        // The wait is shown as at least 1 second: a retryAfter of 0 reads "try again in 1
        // seconds."
        view.message = "Too many attempts: try again in " + std::to_string(std::max<long long>(1, outcome.retryAfter.count())) +
                       " seconds.";
    }
    HttpResponse response = Html(status, RenderLoginPage(view));
    // Only the 429 and 503 answers carry Retry-After, clamped like the message.
    if (status != 401) {
        response.headers.emplace_back("Retry-After", std::to_string(std::max<long long>(1, outcome.retryAfter.count())));
    }
    return response;
}

HttpResponse PageRoutes::Dashboard(const HttpRequest& request, const std::string& user) {
    const DashboardFilter filter = ParseDashboardFilter(ParseFormEncoded(request.Query()));
    DashboardData data;
    const StoreStatus status = ReadDashboard(store_, filter, data);
    if (status == StoreStatus::Unavailable) return Unreachable();
    // A store status other than Ok or Unavailable is answered with 500.
    if (status != StoreStatus::Ok) return Html(500, RenderNotFoundPage());
    data.dashboardPath = "/";
    data.reportListPath = kReportListPath;
    data.signedInUser = user;
    data.signOutPath = kLogoutPath;
    data.generatedAt = GeneratedAt();
    return Html(200, RenderDashboard(data, filter));
}

HttpResponse PageRoutes::ReportList(const HttpRequest& request) {
    const auto query = ParseFormEncoded(request.Query());
    std::int64_t before = 0;
    const auto found = query.find("before");
    // A missing "before" leaves 0 for the store; a present but malformed value gives 404.
    if (found != query.end() && !ParseId(found->second, before)) return NotFound();
    ReportPage page;
    // Each page is capped at kReportsPerPage rows.
    const StoreStatus status = store_.List(before, kReportsPerPage, page);
    if (status == StoreStatus::Unavailable) return Unreachable();
    return Html(200, RenderReportList(page));
}

HttpResponse PageRoutes::Report(const std::string& idText, bool log) {
    std::int64_t id = 0;
    if (!ParseId(idText, id)) return NotFound();
    std::optional<StoredReport> report;
    const StoreStatus status = store_.Get(id, report);
    if (status == StoreStatus::Unavailable) return Unreachable();
    // A valid id with no stored report gives 404.
    if (!report) return NotFound();
    if (!log) return Html(200, RenderReportPage(*report));
    // A report without an attached log gets a bare plain-text 404.
    if (!report->log) {
        HttpResponse none;
        none.status = 404;
        none.body = "no such log\n";
        return none;
    }
    // A download, never a page: the log is whatever the sender attached, and
    // holds the user's names and paths.
    HttpResponse response;
    response.contentType = "text/plain; charset=utf-8";
    // The attachment disposition makes browsers save the log as report-<id>.log instead of
    // displaying it. The id comes from the parsed number, so the file name holds only digits.
    response.headers.emplace_back("Content-Disposition",
                                  "attachment; filename=\"report-" + std::to_string(id) + ".log\"");
    for (const auto& [name, value] : kPrivatePageHeaders) response.headers.emplace_back(name, value);
    // The log is moved out of the local report, so it is not copied into the response.
    response.body = std::move(*report->log);
    return response;
}
