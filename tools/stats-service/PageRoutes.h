// The maker's pages: the login form, the dashboard, the report list, one
// report and its log. Every page but the login form needs a signed-in user;
// the log comes only as a plain-text download.
#pragma once

#include <string>

#include "HttpTypes.h"
#include "ReportStore.h"
#include "auth/Authenticator.h"

class PageRoutes {
public:
    // Borrows all three; they outlive the routes.
    PageRoutes(ReportStore& store, Authenticator& auth, const SessionCookie& cookies)
        : store_(store), auth_(auth), cookies_(cookies) {}

    // Runs on a page worker; may wait for the database or a password check.
    HttpResponse Handle(const HttpRequest& request);

private:
    HttpResponse LogIn(const HttpRequest& request);
    HttpResponse Dashboard(const HttpRequest& request, const std::string& user);
    HttpResponse ReportList(const HttpRequest& request);
    HttpResponse Report(const std::string& idText, bool log);

    ReportStore& store_;
    Authenticator& auth_;
    const SessionCookie& cookies_;
};
