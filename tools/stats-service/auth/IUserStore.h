// The users who may open the service's pages, as the store keeps them: a
// name and the password's hash string (PasswordHash), never the password.
// Both stores implement it; the Authenticator only reads and adds.
#pragma once

#include <optional>
#include <string>

class IUserStore {
public:
    virtual ~IUserStore() = default;

    // Adds a user, or replaces the hash of an existing one (how a password is
    // changed). False with a reason in `error` when the store failed.
    virtual bool AddUser(const std::string& name, const std::string& passwordHash, std::string& error) = 0;

    // The stored hash of the user; nothing when there is no such user (or
    // the store could not be read, which the caller treats alike: no login).
    virtual std::optional<std::string> PasswordHashOf(const std::string& name) = 0;
};
