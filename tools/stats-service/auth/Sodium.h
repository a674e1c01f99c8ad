// libsodium must be initialised once before its random numbers and hashes
// are used; every auth class asks here first.
#pragma once

#include <string>

// True when libsodium is ready (initialising it on the first call).
bool SodiumReady();

// Base64 in the URL-safe alphabet without padding, as cookies carry it.
std::string EncodeBase64Url(const std::string& bytes);
// The bytes, or false when the text is not such Base64.
bool DecodeBase64Url(const std::string& text, std::string& bytes);
