// The statistics service's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct StatsOptions {
    // Holds the service's own certificate and key, and the SQLite database
    // unless --database names another store.
    std::string dataFolder = "mss-stats-data";
    // An SQLite file or a "postgresql://" address; empty: reports.sqlite in
    // the data folder.
    std::string database;
    // A loopback address; the service never listens anywhere else.
    std::string bindAddress = "127.0.0.1";
    // 0 lets the system choose a free port; the "listening" line tells which.
    int jsonPort = 0;
    int uploadPort = 0;
    // Replaces the body answered to valid posts on the JSON endpoint, so that
    // the installer's handling of other replies can be tried against it.
    std::optional<std::string> replyOverride;
    // Ends the service when its standard input is closed, so that a parent
    // that dies cannot leave it running.
    bool exitOnStdinClose = false;
    // Bounds of the HTTP server (seconds, connections per port).
    int requestSeconds = 30;
    int idleSeconds = 120;
    int maxConnections = 4096;
    // MiB per port for the report bodies being received and not yet answered.
    int maxReceivingMiB = 512;
    // Instead of serving: add a user (password on standard input) ...
    std::string addUser;
    // ... or copy the reports and users of this SQLite file into the store.
    std::string copyFrom;
    bool showHelp = false;

    std::string DatabaseLocation() const { return database.empty() ? dataFolder + "/reports.sqlite" : database; }
};

// Parses the arguments (without the program name); false with a message in
// error for unknown options, missing values, bad ports and addresses that are
// not loopback addresses.
bool ParseStatsOptions(const std::vector<std::string>& args, StatsOptions& options, std::string& error);

// Whether the text is an IPv4 address in 127.0.0.0/8 or "localhost".
bool IsLoopbackAddress(const std::string& address);

extern const char* const kStatsUsage;
