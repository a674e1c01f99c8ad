// The end of an installation: the launch arguments and the thank-you page.
#include <gtest/gtest.h>

#include "setup/FinishLaunch.h"
#include "support/ui/HeadlessWindowHost.h"

namespace {

// The arguments always begin with a space and --installmode. Each non-empty tag adds its flag,
// with the option before the source.
TEST(FinishLaunchTest, LaunchArgumentsCarryTheTagsThatAreSet) {
    struct Case {
        InstallerTags tags;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, " --installmode"},
        {{.option = "serac_x64_full", .source = "web_ads"},
         " --installmode --option serac_x64_full --installsource web_ads"},
        {{.option = "serac_x64_full", .source = ""}, " --installmode --option serac_x64_full"},
        {{.option = "", .source = "web_ads"}, " --installmode --installsource web_ads"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildLaunchArguments(c.tags), c.expected);
    }
}

// Only a new installation opens the page, and the URL's tail carries the version and then whatever
// the decorator appends.
TEST(FinishLaunchTest, ThankYouPageOpensOnlyForANewInstallation) {
    HeadlessWindowHost host;
    // Appends a marker so the test can see that the decorator runs on the finished link.
    const auto decorate = [](const std::string& link) { return link + "&client_m=QQ=="; };
    EXPECT_FALSE(ShowFinishWebPage(false, "1.0.1.2", &host, decorate));
    EXPECT_TRUE(host.OpenedUrls().empty());

    EXPECT_TRUE(ShowFinishWebPage(true, "1.0.1.2", &host, decorate));
    const auto urls = host.OpenedUrls();
    ASSERT_EQ(urls.size(), 1u);
    const std::string tail = "/thankyou.htm?ad=video_client_thankyou&s=video_client&downloadmode=1&v=1.0.1.2&client_m=QQ==";
    // Guards the substr below, which would throw if the URL were shorter than the tail.
    ASSERT_GE(urls[0].size(), tail.size());
    EXPECT_EQ(urls[0].substr(urls[0].size() - tail.size()), tail) << urls[0];
}

}  // namespace
