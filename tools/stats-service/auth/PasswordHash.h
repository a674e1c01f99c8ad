// Passwords kept as salted argon2id hashes (libsodium's crypto_pwhash_str):
// the stored string carries the algorithm, its cost and the salt, so a
// verify needs nothing else and old hashes keep working when the cost
// changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The cost of one hash. Interactive is libsodium's interactive level (about
// 64 MiB and a fraction of a second on this kind of machine), meant for a
// login that a person waits for. Minimal exists for tests that hash many
// times and do not test the cost.
struct PasswordHashCost {
    std::uint64_t opsLimit;
    std::size_t memLimit;

    static PasswordHashCost Interactive();
    static PasswordHashCost Minimal();
};

// Longest password taken: long enough for any passphrase, short enough that
// nobody makes the service hash megabytes.
inline constexpr std::size_t kMaxPasswordBytes = 1024;

class PasswordHash {
public:
    // A new hash string for the password (a fresh random salt each call).
    // False with a reason in `error` for an empty or over-long password or
    // when libsodium fails (it cannot get the memory).
    static bool Make(const std::string& password, const PasswordHashCost& cost, std::string& hash,
                     std::string& error);

    // Whether the password matches the hash string. False for a malformed
    // hash and for an over-long password.
    static bool Verify(const std::string& hash, const std::string& password);
};
