/*
 * Turns passwords into libsodium argon2id hash strings and checks passwords against them, with the
 * cost chosen by the caller through PasswordHashCost. Both paths reject over-long passwords before
 * any hashing and initialise libsodium first.
 */
#include "auth/PasswordHash.h"

#include <sodium.h>

#include <cstring>

#include "auth/Sodium.h"

PasswordHashCost PasswordHashCost::Interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordHashCost PasswordHashCost::Minimal() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

bool PasswordHash::Make(const std::string& password, const PasswordHashCost& cost, std::string& hash,
                        std::string& error) {
    // Make refuses an empty password; Verify has no such check.
    if (password.empty()) {
        error = "the password is empty";
        return false;
    }
    if (password.size() > kMaxPasswordBytes) {
        error = "the password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes";
        return false;
    }
    if (!SodiumReady()) {
        error = "libsodium could not be initialised";
        return false;
    }
    // crypto_pwhash_str_alg writes a zero-terminated string that fits this buffer, so out can be
    // assigned as a C string.
    char out[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.opsLimit, cost.memLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        error = "hashing the password failed (out of memory?)";
        return false;
    }
    hash = out;
    return true;
}

bool PasswordHash::Verify(const std::string& hash, const std::string& password) {
    // A hash of STRBYTES or more would leave no room for the terminating zero in stored below, so
    // it is rejected, as is an empty one.
    if (password.size() > kMaxPasswordBytes || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    if (!SodiumReady()) return false;
    // The library reads the hash as a C string from a buffer of this size.
    char stored[crypto_pwhash_STRBYTES] = {};
    std::memcpy(stored, hash.data(), hash.size());
    return crypto_pwhash_str_verify(stored, password.data(), password.size()) == 0;
}
