// The users table of a store, as the login checks see it.
#pragma once

#include "ReportStore.h"
#include "auth/IUserStore.h"

class StoreUserTable : public IUserStore {
public:
    explicit StoreUserTable(ReportStore& store) : store_(store) {}

    bool AddUser(const std::string& name, const std::string& passwordHash, std::string& error) override;
    std::optional<std::string> PasswordHashOf(const std::string& name) override;

private:
    ReportStore& store_;  // borrowed: outlives the table
};
