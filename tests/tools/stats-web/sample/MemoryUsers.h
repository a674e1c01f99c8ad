// A user table in memory for the login tests. The stores' own user tables
// are tested with the stores; the login needs only names and hashes.
#pragma once

#include <map>
#include <mutex>

#include "auth/IUserStore.h"

class MemoryUsers : public IUserStore {
public:
    bool AddUser(const std::string& name, const std::string& passwordHash, std::string& error) override;
    std::optional<std::string> PasswordHashOf(const std::string& name) override;

    int Lookups();

private:
    std::mutex mutex_;
    std::map<std::string, std::string> hashes_;
    int lookups_ = 0;
};
