// Opens a web address in the user's browser through xdg-open without waiting
// for it: the caller returns at once, and a small detached reaper collects the
// program's exit so no zombie is left behind.
#pragma once

#include <string>

// False (and logged) when xdg-open could not be started. A non-zero exit of
// xdg-open is logged by the reaper later.
bool OpenUrlDetached(const std::string& url);
