// Logging in: the right password gives a session cookie, everything else
// looks the same from outside, and guessing is slowed down.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "auth/Authenticator.h"
#include "sample/MemoryUsers.h"

namespace {

using namespace std::chrono_literals;

// A fixed time in seconds, given as the current time to LogIn and SignedInUser so cookie expiry
// does not depend on the real clock. kNow + 8 * 3600 is exactly the cookie's 8h lifetime.
constexpr std::int64_t kNow = 1'800'000'000;

class AuthenticatorTest : public ::testing::Test {
protected:
    // The minimal hash cost keeps each password check fast. Every test starts with "maker" already
    // added.
    AuthenticatorTest() : auth_(users_, cookies_, PasswordHashCost::Minimal()) {
        std::string error;
        EXPECT_TRUE(auth_.AddUser("maker", "a long passphrase", error)) << error;
    }

    LoginOutcome LogIn(const std::string& user, const std::string& password, const char* address = "192.0.2.7") {
        // There are two clocks here: now_ drives the login throttle and is advanced by hand, while
        // kNow stamps and checks the cookie.
        return auth_.LogIn({user, password, address}, now_, kNow);
    }

    MemoryUsers users_;
    SessionCookie cookies_{SessionCookie::RandomKey(), 8h};
    // Declared after users_ and cookies_, so both exist before the constructor hands them to
    // auth_.
    Authenticator auth_;
    LoginThrottle::Clock::time_point now_{};
};

TEST_F(AuthenticatorTest, RightPasswordGivesACookieThatNamesTheUser) {
    const LoginOutcome outcome = LogIn("maker", "a long passphrase");
    ASSERT_EQ(outcome.result, LoginResult::SignedIn);
    // The session cookie is found among other cookies in the header. It is refused at exactly the
    // end of its lifetime, and so are an empty header and a cookie that holds only a user name.
    EXPECT_EQ(auth_.SignedInUser("theme=dark; mss_session=" + outcome.cookie, kNow), "maker");
    EXPECT_EQ(auth_.SignedInUser("mss_session=" + outcome.cookie, kNow + 8 * 3600), std::nullopt);
    EXPECT_EQ(auth_.SignedInUser("", kNow), std::nullopt);
    EXPECT_EQ(auth_.SignedInUser("mss_session=maker", kNow), std::nullopt);
}

TEST_F(AuthenticatorTest, UnknownNamesAndWrongPasswordsLookAlike) {
    const std::pair<std::string, std::string> attempts[] = {
        {"maker", "a long passphrasE"}, {"maker", ""},        {"nobody", "a long passphrase"},
        {"Maker", "a long passphrase"}, {"maker ", "a long passphrase"}, {std::string(500, 'm'), "x"},
        {"<script>", "x"},
    };
    // Every attempt must give the same result and no cookie, whether the name is unknown, differs
    // by case or a space, is very long or holds markup. Only two attempts name "maker", fewer than
    // the four failures after which the next test sees a refusal.
    for (const auto& [user, password] : attempts) {
        const LoginOutcome outcome = LogIn(user, password, "");
        EXPECT_EQ(outcome.result, LoginResult::WrongCredentials) << user;
        EXPECT_TRUE(outcome.cookie.empty());
    }
}

TEST_F(AuthenticatorTest, GuessingIsRefusedUntilTheDelayHasPassed) {
    // Four wrong passwords from one name and address, after which the fifth attempt is refused
    // with a one-second wait.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(LogIn("maker", "guess" + std::to_string(i)).result, LoginResult::WrongCredentials);
    EXPECT_EQ(LogIn("maker", "guess3").result, LoginResult::WrongCredentials);
    // Taking the lookup count here shows that the refused attempt never reached the user store.
    const int lookups = users_.Lookups();
    // Refused before the password is looked at, even the right one.
    const LoginOutcome refused = LogIn("maker", "a long passphrase");
    EXPECT_EQ(refused.result, LoginResult::Throttled);
    EXPECT_EQ(refused.retryAfter, 1s);
    EXPECT_EQ(users_.Lookups(), lookups);
    // Once the wait has passed the right password signs in, and that success clears the wait for
    // this name and address.
    now_ += 1s;
    EXPECT_EQ(LogIn("maker", "a long passphrase").result, LoginResult::SignedIn);
    EXPECT_EQ(auth_.Throttle().Wait("maker", "192.0.2.7", now_), 0ms);
}

TEST_F(AuthenticatorTest, AddUserChecksNameAndPassword) {
    // Refused: an empty name, a 65-byte name, a space, a semicolon, non-ASCII bytes, a five-byte
    // password, and a password one byte over kMaxPasswordBytes. Each refusal must also set error.
    const std::pair<std::string, std::string> refused[] = {
        {"", "long enough"},        {std::string(65, 'a'), "long enough"}, {"white space", "long enough"},
        {"semi;colon", "long enough"}, {"\xC3\xA9t\xC3\xA9", "long enough"}, {"maker", "short"},
        {"maker", std::string(kMaxPasswordBytes + 1, 'p')},
    };
    std::string error;
    for (const auto& [name, password] : refused) {
        EXPECT_FALSE(auth_.AddUser(name, password, error)) << name;
        EXPECT_FALSE(error.empty());
    }
    // Adding an existing name replaces its password, so the old one stops working.
    ASSERT_TRUE(auth_.AddUser("maker", "a new passphrase", error)) << error;
    EXPECT_EQ(LogIn("maker", "a long passphrase").result, LoginResult::WrongCredentials);
    EXPECT_EQ(LogIn("maker", "a new passphrase").result, LoginResult::SignedIn);
    // The accepted bounds: a 64-byte name and an 8-byte password.
    ASSERT_TRUE(auth_.AddUser(std::string(64, 'a') , "12345678", error)) << error;
    EXPECT_EQ(LogIn(std::string(64, 'a'), "12345678").result, LoginResult::SignedIn);
}

// Holds every lookup a while and counts how many overlap: the checks that
// run at once, each of which holds an argon2 buffer.
class SlowUsers : public MemoryUsers {
public:
    std::optional<std::string> PasswordHashOf(const std::string& name) override {
        // active_ counts the lookups running now. The loop raises most_ to that count unless
        // another thread has already stored a higher one; compare_exchange_weak reloads seen on
        // each failure.
        const int now = ++active_;
        int seen = most_.load();
        while (now > seen && !most_.compare_exchange_weak(seen, now)) {
        }
        // The sleep makes lookups overlap, so if checks ran without a limit, most_ would rise
        // above 2.
        std::this_thread::sleep_for(50ms);
        // Decremented before the base lookup, so only the sleep counts as overlap.
        --active_;
        return MemoryUsers::PasswordHashOf(name);
    }
    std::atomic<int> active_{0};
    std::atomic<int> most_{0};
};

TEST(AuthenticatorLoad, OnlyAFewChecksRunAtOnceAndEveryLoginIsAnswered) {
    SlowUsers users;
    const SessionCookie cookies(SessionCookie::RandomKey(), 1h);
    Authenticator auth(users, cookies, PasswordHashCost::Minimal());
    std::string error;
    ASSERT_TRUE(auth.AddUser("maker", "a long passphrase", error)) << error;
    std::atomic<int> signedIn{0}, wrong{0}, other{0};
    std::vector<std::thread> clients;
    // Eight clients, each from its own address; the even-numbered ones send the right password.
    for (int client = 0; client < 8; ++client) {
        clients.emplace_back([&, client] {
            const bool right = client % 2 == 0;
            // Wrong ones under names of their own, so no count reaches the throttle.
            const LoginOutcome outcome =
                auth.LogIn({right ? "maker" : "guess" + std::to_string(client), right ? "a long passphrase" : "wrong",
                            "192.0.2." + std::to_string(client)});
            if (outcome.result == LoginResult::SignedIn) ++signedIn;
            else if (outcome.result == LoginResult::WrongCredentials) ++wrong;
            else ++other;
        });
    }
    for (std::thread& client : clients) client.join();
    // At most two checks ran at once, yet all eight logins were answered: four signed in, four
    // wrong, none throttled or failing in any other way.
    EXPECT_LE(users.most_.load(), 2);
    EXPECT_GE(users.most_.load(), 1);
    EXPECT_EQ(signedIn.load(), 4);
    EXPECT_EQ(wrong.load(), 4);
    EXPECT_EQ(other.load(), 0);
}

}  // namespace
