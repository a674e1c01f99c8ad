/*
 * Keeps name-to-hash pairs in a mutex-guarded map and counts every hash lookup, so login tests can
 * check how often the store was asked.
 */
#include "sample/MemoryUsers.h"

bool MemoryUsers::AddUser(const std::string& name, const std::string& passwordHash, std::string&) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A repeated name overwrites its hash, the add never fails, and error is left untouched.
    hashes_[name] = passwordHash;
    return true;
}

std::optional<std::string> MemoryUsers::PasswordHashOf(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++lookups_;
    const auto it = hashes_.find(name);
    if (it == hashes_.end()) return std::nullopt;
    return it->second;
}

int MemoryUsers::Lookups() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lookups_;
}
