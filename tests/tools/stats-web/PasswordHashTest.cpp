// Password hashes: argon2id at the interactive cost, salted, and verified
// only by the right password.
#include <gtest/gtest.h>

#include <sodium.h>

#include "auth/PasswordHash.h"

namespace {

TEST(PasswordHash, InteractiveHashIsSaltedArgon2idThatOnlyTheRightPasswordOpens) {
    std::string first, second, error;
    ASSERT_TRUE(PasswordHash::Make("correct horse battery", PasswordHashCost::Interactive(), first, error)) << error;
    ASSERT_TRUE(PasswordHash::Make("correct horse battery", PasswordHashCost::Interactive(), second, error)) << error;
    // rfind at position 0 is a prefix test: the string must start with the argon2id identifier.
    EXPECT_EQ(first.rfind("$argon2id$", 0), 0u) << first;
    EXPECT_NE(first.find("m=65536,t=2"), std::string::npos) << first;  // 64 MiB, two passes
    EXPECT_NE(first, second) << "each hash has its own salt";
    // The encoded hash never contains the password's text.
    EXPECT_EQ(first.find("correct"), std::string::npos);
    EXPECT_TRUE(PasswordHash::Verify(first, "correct horse battery"));
    EXPECT_TRUE(PasswordHash::Verify(second, "correct horse battery"));
    // The wrong passwords are empty, one character short, one space long, or differ only in case.
    for (const char* wrong : {"", "correct horse batter", "correct horse battery ", "Correct horse battery"}) {
        EXPECT_FALSE(PasswordHash::Verify(first, wrong)) << wrong;
    }
}

TEST(PasswordHash, RefusesWhatItCannotHashAndHashesItCannotRead) {
    const PasswordHashCost cost = PasswordHashCost::Minimal();
    std::string hash, error;
    EXPECT_FALSE(PasswordHash::Make("", cost, hash, error));
    EXPECT_NE(error.find("empty"), std::string::npos);
    // The limit is inclusive: one byte over is refused, and exactly kMaxPasswordBytes is hashed. A
    // byte more still fails to verify, so nothing past the limit is cut off.
    EXPECT_FALSE(PasswordHash::Make(std::string(kMaxPasswordBytes + 1, 'p'), cost, hash, error));
    const std::string longest(kMaxPasswordBytes, 'p');
    ASSERT_TRUE(PasswordHash::Make(longest, cost, hash, error)) << error;
    EXPECT_TRUE(PasswordHash::Verify(hash, longest));
    EXPECT_FALSE(PasswordHash::Verify(hash, longest + "p"));

    // The length is given explicitly, so the string holds all eight bytes, including the NUL.
    const std::string password = std::string("with\0nul", 8);
    ASSERT_TRUE(PasswordHash::Make(password, cost, hash, error)) << error;
    EXPECT_TRUE(PasswordHash::Verify(hash, password));
    EXPECT_FALSE(PasswordHash::Verify(hash, "with")) << "a NUL byte does not end the password";

    std::string damaged = hash;
    // Swapping between 'A' and 'B' is sure to change a character near the end of the encoded hash.
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'A' ? 'B' : 'A';
    // The cases are: empty, no identifier, parameters with nothing after them, the damaged hash,
    // and a hash padded past crypto_pwhash_STRBYTES, libsodium's fixed size for such strings.
    const std::string malformed[] = {"", "plain text", "$argon2id$v=19$m=8,t=1,p=1$", damaged,
                                     hash + std::string(crypto_pwhash_STRBYTES, 'x')};
    for (const std::string& bad : malformed) EXPECT_FALSE(PasswordHash::Verify(bad, password)) << bad;
}

}  // namespace
