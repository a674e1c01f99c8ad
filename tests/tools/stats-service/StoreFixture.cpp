/*
 * Makes a fresh store location for each parameterised test, either a numbered SQLite file in the
 * test's folder or a new database on the shared PostgreSQL server. ReportJson joins key/value
 * pairs into report text.
 */
#include "StoreFixture.h"

#include <atomic>

std::string NewStoreLocation(StoreKind kind, const TempDir& folder, std::string& error) {
    static std::atomic<int> counter{0};
    const int number = ++counter;
    if (kind == StoreKind::Sqlite) return folder.Path("store" + std::to_string(number) + ".sqlite");
    PostgresServer* server = PostgresServer::Shared();
    if (server == nullptr) {
        error = PostgresServer::SharedError();
        return {};
    }
    // The process id and counter give every call its own database name.
    const std::string address = server->CreateDatabase("store" + std::to_string(getpid()) + "_" + std::to_string(number));
    if (address.empty()) error = server->error();
    return address;
}

std::string ReportJson(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string json = "{";
    for (const auto& [key, value] : members) {
        if (json.size() > 1) json += ",";
        // Values go in unquoted, so callers pass JSON text such as "\"abc\"" or "3".
        json += "\"" + key + "\":" + value;
    }
    return json + "}";
}
