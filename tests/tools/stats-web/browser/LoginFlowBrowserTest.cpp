// The login in a real browser: a small loopback site made of the login
// parts (form, authenticator, session cookie) in front of the dashboard.
// Chromium is refused the dashboard, signs in through the form, gets the
// dashboard with its figures, keeps the cookie away from scripts, and signs
// out again. Screenshots of the whole page, on screen and as printed.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "auth/Authenticator.h"
#include "auth/LoginPage.h"
#include "dashboard/DashboardPage.h"
#include "dashboard/PageHeaders.h"
#include "sample/DashboardSample.h"
#include "sample/MemoryUsers.h"
#include "support/ChromiumDriver.h"
#include "support/DomTables.h"

namespace {

using namespace std::chrono_literals;

// The wiring a server's handlers do, in its smallest form.
class SignedInSite {
public:
    // Members are built in declaration order, so users_ and cookies_ exist before auth_ takes
    // them. auth_ hashes passwords at the minimal cost.
    SignedInSite() : auth_(users_, cookies_, PasswordHashCost::Minimal()) {
        std::string error;
        EXPECT_TRUE(auth_.AddUser("maker", "a long passphrase", error)) << error;
        // Every answer carries the private pages' headers, so the pages are
        // seen to work without scripts or outside resources.
        server_.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
            // The post-routing handler runs after every route, so redirects and 401 answers get
            // the same headers as the dashboard.
            for (const auto& [name, value] : kPrivatePageHeaders) response.set_header(name, value);
        });
        server_.Get("/", [this](const httplib::Request& request, httplib::Response& response) {
            const auto user = auth_.SignedInUser(request.get_header_value("Cookie"));
            // Without a valid cookie the dashboard answers 303 to the login page with next=/, and
            // the browser follows it with GET.
            if (!user) {
                response.set_redirect(std::string(kLoginPath) + "?next=/", 303);
                return;
            }
            DashboardData data = SampleDashboard();
            // The user's name and the sign-out path go into the page; the test later finds "Signed
            // in as maker".
            data.signedInUser = *user;
            data.signOutPath = kLogoutPath;
            // request.params is a multimap; copying it into a map keeps one value per key.
            std::map<std::string, std::string> query(request.params.begin(), request.params.end());
            response.set_content(RenderDashboard(data, ParseDashboardFilter(query)), "text/html; charset=utf-8");
        });
        server_.Get(kLoginPath, [](const httplib::Request& request, httplib::Response& response) {
            // The form starts with no user name and no message, and the next value is handed over
            // as received for the page to escape.
            response.set_content(RenderLoginPage({"", "", request.get_param_value(kLoginNextField)}),
                                 "text/html; charset=utf-8");
        });
        server_.Post(kLoginPath, [this](const httplib::Request& request, httplib::Response& response) {
            const LoginOutcome outcome = auth_.LogIn({request.get_param_value(kLoginUserField),
                                                      request.get_param_value(kLoginPasswordField),
                                                      request.remote_addr});
            if (outcome.result == LoginResult::SignedIn) {
                // The loopback site is plain HTTP, so the cookie is set without Secure.
                response.set_header("Set-Cookie", cookies_.SetCookieValue(outcome.cookie, false));
                // The return address passes through SafeNextPath, so a posted next value can only
                // send the browser to a path on this site, or to "/".
                response.set_redirect(SafeNextPath(request.get_param_value(kLoginNextField)), 303);
                return;
            }
            // A failed login answers 401 with the form again, keeping the user name and the return
            // address and adding the message.
            response.status = 401;
            response.set_content(RenderLoginPage({request.get_param_value(kLoginUserField),
                                                  "Wrong user name or password.",
                                                  request.get_param_value(kLoginNextField)}),
                                 "text/html; charset=utf-8");
        });
        server_.Post(kLogoutPath, [](const httplib::Request&, httplib::Response& response) {
            // Signing out replaces the cookie with an empty, expired one and sends the browser
            // back to the login form.
            response.set_header("Set-Cookie", SessionCookie::ClearCookieValue(false));
            response.set_redirect(kLoginPath, 303);
        });
        // The operating system picks a free port, bound to loopback only.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // This polls for up to 500 × 10 ms = 5 s until the server thread is listening.
        for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(server_.is_running());
    }
    ~SignedInSite() {
        // stop must come before join; otherwise listen_after_bind would never return and the join
        // would block.
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    MemoryUsers users_;
    SessionCookie cookies_{SessionCookie::RandomKey(), 1h};
    Authenticator auth_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// Shot creates the screenshot folder if needed and returns the file's full path.
std::string Shot(const std::string& name) {
    std::filesystem::create_directories(MSS_SCREENSHOT_DIR);
    return std::string(MSS_SCREENSHOT_DIR) + "/" + name;
}

TEST(LoginInBrowser, FormGivesTheDashboardAndSignOutTakesItAway) {
    SignedInSite site;
    ChromiumDriver browser;
    std::string error, url, html, cookies;
    ASSERT_TRUE(browser.Start(error)) << error;

    ASSERT_TRUE(browser.Navigate(site.Url("/"), error)) << error;
    ASSERT_TRUE(browser.CurrentUrl(url, error)) << error;
    // Asking for "/" ends on the login page, with the return address carried in the query.
    EXPECT_EQ(url, site.Url("/login?next=/"));
    ASSERT_TRUE(browser.Screenshot(Shot("login-page.png"), error)) << error;

    ASSERT_TRUE(browser.SubmitForm("form", {{"user", "maker"}, {"password", "not the passphrase"}}, error)) << error;
    ASSERT_TRUE(browser.Dom(html, error)) << error;
    EXPECT_NE(html.find("Wrong user name or password."), std::string::npos);
    // After the failed login the page shows the message and no dashboard table.
    EXPECT_EQ(FindTable(ExtractTables(html), "From start to first run"), nullptr);

    ASSERT_TRUE(browser.SubmitForm("form", {{"user", "maker"}, {"password", "a long passphrase"}}, error)) << error;
    ASSERT_TRUE(browser.CurrentUrl(url, error)) << error;
    // The form's hidden next field carried "/" from the query, and SafeNextPath keeps it, so the
    // redirect lands on the dashboard.
    EXPECT_EQ(url, site.Url("/"));
    ASSERT_TRUE(browser.Dom(html, error)) << error;
    const std::vector<DomTable> tables = ExtractTables(html);
    const DomTable* funnel = FindTable(tables, "From start to first run");
    ASSERT_NE(funnel, nullptr) << html.substr(0, 2000);
    // In the funnel's fourth row, 490 of the 1,400 started runs gives 35.0%.
    EXPECT_EQ(funnel->rows[3], (std::vector<std::string>{"First run", "490", "35.0%"}));
    EXPECT_NE(html.find("Signed in as maker"), std::string::npos);
    // The style sheet applies under the content policy: the header is dark.
    std::string headerColour;
    ASSERT_TRUE(browser.Evaluate("getComputedStyle(document.querySelector('header')).backgroundColor", headerColour,
                                 error))
        << error;
    // The computed colour shows the style sheet was applied under the headers added to every
    // answer.
    EXPECT_EQ(headerColour, "rgb(31, 58, 95)");
    // ...and a script that found its way into the page would not run.
    std::string ran;
    ASSERT_TRUE(browser.Evaluate("(() => { const s = document.createElement('script');"
                                 " s.textContent = 'window.injected = 1'; document.body.appendChild(s);"
                                 " return window.injected === 1; })()",
                                 ran, error))
        << error;
    // A script element added through the DOM does not run, so window.injected stays unset and the
    // check returns false.
    EXPECT_EQ(ran, "false");
    // HttpOnly: the page's scripts never see the session.
    ASSERT_TRUE(browser.Evaluate("document.cookie", cookies, error)) << error;
    // The HttpOnly session cookie is invisible to document.cookie, which therefore reads as empty.
    EXPECT_EQ(cookies, "");

    // The filter form sends its choice with GET and the page shows it.
    ASSERT_TRUE(browser.SubmitForm("form.filter", {{"tag", "web_ads"}, {"from", "2026-11-02"}}, error)) << error;
    ASSERT_TRUE(browser.CurrentUrl(url, error)) << error;
    // The filter form submits with GET, so its choices appear in the URL.
    EXPECT_NE(url.find("from=2026-11-02"), std::string::npos) << url;
    EXPECT_NE(url.find("tag=web_ads"), std::string::npos) << url;
    ASSERT_TRUE(browser.Dom(html, error)) << error;
    // With only a start day set, the summary reads "from … on" and quotes the tag in curly quotes.
    EXPECT_NE(html.find("received from 2026-11-02 on, tag \xE2\x80\x9Cweb_ads\xE2\x80\x9D."), std::string::npos);

    ASSERT_TRUE(browser.Screenshot(Shot("dashboard-signed-in.png"), error)) << error;
    ASSERT_TRUE(browser.Screenshot(Shot("dashboard-print.png"), error, "print")) << error;

    // Submitting the header's form posts to the sign-out route. Its cleared cookie makes the next
    // visit to "/" redirect to the login page again.
    ASSERT_TRUE(browser.SubmitForm("header form", {}, error)) << error;
    ASSERT_TRUE(browser.Navigate(site.Url("/"), error)) << error;
    ASSERT_TRUE(browser.CurrentUrl(url, error)) << error;
    EXPECT_EQ(url, site.Url("/login?next=/")) << "signed out, the dashboard is closed again";
}

}  // namespace
