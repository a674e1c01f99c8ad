/*
 * Adapts ReportStore's user calls to IUserStore, turning store statuses into true or false with a
 * message.
 */
#include "StoreUserTable.h"

bool StoreUserTable::AddUser(const std::string& name, const std::string& passwordHash, std::string& error) {
    switch (store_.SetUser(name, passwordHash)) {
    case StoreStatus::Ok: return true;
    case StoreStatus::Unavailable: error = "the database cannot be reached"; return false;
    case StoreStatus::Failed: break;
    }
    error = "the database refused the user";
    return false;
}

// The store's status is dropped, so an unreachable store and an unknown user both give nothing.
std::optional<std::string> StoreUserTable::PasswordHashOf(const std::string& name) {
    std::optional<std::string> hash;
    store_.PasswordHash(name, hash);
    return hash;
}
