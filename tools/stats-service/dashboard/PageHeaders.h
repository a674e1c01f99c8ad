// The response headers every private page of the service carries (the
// dashboard, the login form, the report pages). The pages need no scripts,
// so the browser is told to run none: a text from a report that escaped its
// escaping still could not act. Inline styles and inline SVG are all the
// pages use.
#pragma once

inline constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src 'self' data:; form-action 'self'; "
    "frame-ancestors 'none'; base-uri 'none'";

// Name and value pairs to set beside it: no guessing of content types, no
// address of a private page sent to other sites, and no copy of a private
// page kept by the browser or a proxy after signing out.
inline constexpr const char* kPrivatePageHeaders[][2] = {
    {"Content-Security-Policy", kContentSecurityPolicy},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "same-origin"},
    {"Cache-Control", "no-store"},
};
