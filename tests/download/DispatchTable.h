// What the dispatcher's table tests share: three mirrors and a fallback, the
// clock they read, and a dispatcher whose fallback is the fallback's host.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "download/Dispatcher.h"

namespace dispatch_table {

inline const std::string kA = "http://a.example.org/download/f";
inline const std::string kB = "http://b.example.org/download/f";
inline const std::string kC = "http://c.example.org/download/f";
inline const std::string kFallback = "http://dl.fallback.example.com/download/f";
inline constexpr std::uint32_t kNow = 100000;

// Each test sets the rest of the context it needs.
class DispatchTableTest : public ::testing::Test {
protected:
    DispatchTableTest() {
        config_.fallbackCdnSuffix = "";
        config_.fallbackCdnPrefix = "";
        config_.fallbackMainHost = "fallback.example.com";
        context_.now = kNow;
    }

    DispatchResult Pass(ItemTable& items) { return Dispatcher(config_).RunPass(items, context_); }

    DownloadConfig config_;
    DispatchContext context_;
};

}  // namespace dispatch_table
