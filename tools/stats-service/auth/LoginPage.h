// The login form and the address a login returns to. Plain HTML without
// scripts, like the dashboard.
#pragma once

#include <string>

inline constexpr const char* kLoginPath = "/login";
inline constexpr const char* kLogoutPath = "/logout";
// The form's fields (POST, application/x-www-form-urlencoded).
inline constexpr const char* kLoginUserField = "user";
inline constexpr const char* kLoginPasswordField = "password";
inline constexpr const char* kLoginNextField = "next";

struct LoginPageView {
    std::string userName;  // put back into the form after a failure
    std::string message;   // why the last attempt failed; empty: none
    std::string next;      // where to go after the login (SafeNextPath)
};

std::string RenderLoginPage(const LoginPageView& view);

// The page to go to after a login: the given path when it is a path on this
// service ("/..." but not "//..." or "/\..."; no control characters, at
// most 2048 bytes), otherwise "/". A login link cannot send the user to
// another site.
std::string SafeNextPath(const std::string& next);
