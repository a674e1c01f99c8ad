// The dashboard's filter form read from the query: what is taken, what is
// ignored with a note for the page, and the query that keeps the view.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "dashboard/DashboardData.h"

namespace {

// The expected result of one query. An empty optional means the filter leaves that field open, and
// notes is the number of messages for the page.
struct FilterCase {
    const char* name;
    std::map<std::string, std::string> query;
    std::optional<std::string> from, to, version, tag;
    std::size_t notes;
};

// One byte over kMaxFilterTextBytes; kLong.substr(1) is exactly the limit, the longest text still
// taken.
const std::string kLong(kMaxFilterTextBytes + 1, 'v');

// Days must be YYYY-MM-DD with leading zeros and name a real date: 2100-02-29 is refused and
// 2000-02-29 taken, since a century year is a leap year only when divisible by 400. Spaces around
// a value are trimmed, and a blank value means any, with no note. A from after to is swapped and
// noted, and a rejected day drops only itself. Texts are taken as they are, markup included,
// unless they hold a control character or are too long.
const FilterCase kCases[] = {
    {"nothing", {}, {}, {}, {}, {}, 0},
    {"empty parameters mean any", {{"from", ""}, {"to", "  "}, {"version", ""}, {"tag", ""}}, {}, {}, {}, {}, 0},
    {"all four", {{"from", "2026-01-31"}, {"to", "2026-02-28"}, {"version", "1.0.1.2 official (01/06/2021)"}, {"tag", "web_ads"}},
     "2026-01-31", "2026-02-28", "1.0.1.2 official (01/06/2021)", "web_ads", 0},
    {"spaces around a day", {{"from", " 2026-03-01 "}}, "2026-03-01", {}, {}, {}, 0},
    {"leap day of a leap year", {{"from", "2024-02-29"}}, "2024-02-29", {}, {}, {}, 0},
    {"leap day of 2100 is no day", {{"from", "2100-02-29"}}, {}, {}, {}, {}, 1},
    {"leap day of 2000 is", {{"to", "2000-02-29"}}, {}, "2000-02-29", {}, {}, 0},
    {"day 31 of a 30-day month", {{"to", "2026-04-31"}}, {}, {}, {}, {}, 1},
    {"month 13", {{"from", "2026-13-01"}}, {}, {}, {}, {}, 1},
    {"day 0", {{"from", "2026-01-00"}}, {}, {}, {}, {}, 1},
    {"no leading zeros", {{"from", "2026-1-5"}}, {}, {}, {}, {}, 1},
    {"other order", {{"from", "05/01/2026"}}, {}, {}, {}, {}, 1},
    {"a time after the day", {{"from", "2026-01-05T00:00"}}, {}, {}, {}, {}, 1},
    {"signs and letters", {{"from", "+026-01-05"}, {"to", "2026-0a-05"}}, {}, {}, {}, {}, 2},
    {"hostile day", {{"from", "<script>alert(1)</script>"}}, {}, {}, {}, {}, 1},
    {"from after to swaps", {{"from", "2026-05-02"}, {"to", "2026-05-01"}}, "2026-05-01", "2026-05-02", {}, {}, 1},
    {"one bad day keeps the other", {{"from", "2026-02-30"}, {"to", "2026-03-01"}}, {}, "2026-03-01", {}, {}, 1},
    {"over-long version", {{"version", kLong}}, {}, {}, {}, {}, 1},
    {"longest version taken", {{"version", kLong.substr(1)}}, {}, {}, kLong.substr(1), {}, 0},
    {"control character in a tag", {{"tag", "web\nads"}}, {}, {}, {}, {}, 1},
    {"hostile tag is kept as text", {{"tag", "\"><img src=x onerror=alert(1)>"}}, {}, {}, {}, "\"><img src=x onerror=alert(1)>", 0},
    {"other parameters ignored", {{"page", "2"}, {"before", "17"}}, {}, {}, {}, {}, 0},
};

class DashboardFilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(DashboardFilterTable, ParsesOrNotes) {
    const FilterCase& c = GetParam();
    const DashboardFilter filter = ParseDashboardFilter(c.query);
    EXPECT_EQ(filter.fromDay, c.from);
    EXPECT_EQ(filter.toDay, c.to);
    EXPECT_EQ(filter.version, c.version);
    EXPECT_EQ(filter.tag, c.tag);
    EXPECT_EQ(filter.notes.size(), c.notes) << ::testing::PrintToString(filter.notes);
}

// gtest names may hold only letters, digits and underscores, so every other character becomes '_'.
// The cast to unsigned char keeps isalnum defined for bytes above 0x7F.
INSTANTIATE_TEST_SUITE_P(Cases, DashboardFilterTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FilterCase>& tested) {
                             std::string name = tested.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST(DashboardFilter, NoteNamesTheRejectedValueButNotAllOfAHugeOne) {
    // The note quotes the rejected day, while the 5000-character value is cut so that its note
    // stays under 200 bytes.
    const DashboardFilter filter = ParseDashboardFilter({{"from", "2026-02-30"}, {"to", std::string(5000, '9')}});
    ASSERT_EQ(filter.notes.size(), 2u);
    EXPECT_NE(filter.notes[0].find("\"2026-02-30\""), std::string::npos) << filter.notes[0];
    EXPECT_LT(filter.notes[1].size(), 200u) << filter.notes[1];
}

TEST(DashboardFilter, QueryKeepsTheViewAndEncodesTexts) {
    const DashboardFilter filter = ParseDashboardFilter(
        {{"from", "2026-01-02"}, {"version", "1.0 beta&x=1"}, {"tag", "Ab_c-9.~/"}});
    // Parameters come in the order from, to, version, tag, and unset ones are left out. Letters,
    // digits and _ - . ~ pass unchanged; a space, &, = and / are percent-encoded, so a version
    // cannot add a parameter of its own.
    EXPECT_EQ(DashboardFilterQuery(filter), "from=2026-01-02&version=1.0%20beta%26x%3D1&tag=Ab_c-9.~%2F");
    EXPECT_EQ(DashboardFilterQuery(ParseDashboardFilter({})), "");
    // A filter whose only value was rejected counts as empty, even though it carries a note.
    EXPECT_TRUE(ParseDashboardFilter({{"from", "x"}}).IsEmpty());
}

TEST(DashboardSpeedBuckets, BoundsBelongToTheUpperBucket) {
    // Speeds are in bytes per second, with 1048576 bytes to a MB. Each bound (0.5, 1, 2, 5, 10 and
    // 20 MB/s) opens the bucket above it, so anything from 20 MB/s up falls into bucket 6.
    constexpr double kMB = 1048576.0;
    const std::pair<double, std::size_t> cases[] = {
        {0, 0},           {0.5 * kMB - 1, 0}, {0.5 * kMB, 1}, {kMB - 1, 1}, {kMB, 2},        {2 * kMB, 3},
        {4.99 * kMB, 3},  {5 * kMB, 4},       {10 * kMB, 5},  {19.9 * kMB, 5}, {20 * kMB, 6}, {1e12, 6},
    };
    for (const auto& [speed, bucket] : cases) EXPECT_EQ(SpeedBucketOf(speed), bucket) << speed;
    EXPECT_EQ(SpeedBucketLabel(0), "< 0.5 MB/s");
    // The literal is split because a hex escape takes every hex digit after it; without the split
    // the '1' would become part of the escape.
    EXPECT_EQ(SpeedBucketLabel(1), "0.5\xE2\x80\x93" "1 MB/s");
    EXPECT_EQ(SpeedBucketLabel(kSpeedBucketCount - 1), "\xE2\x89\xA5 20 MB/s");
}

TEST(DashboardFailCauses, EveryCauseHasItsOwnTextAndUnknownsStayReadable) {
    std::set<std::string> texts;
    // Every known cause must have a text of its own that differs from the cause. Comparing the
    // set's size catches two causes that share a text.
    for (const char* cause : kDownloadFailCauses) {
        const std::string text = DownloadFailCauseText(cause);
        EXPECT_NE(text, cause);
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), kDownloadFailCauses.size());
    // An empty cause reads "unknown", and a cause not in the list is shown just as it came.
    EXPECT_EQ(DownloadFailCauseText(""), "unknown");
    EXPECT_EQ(DownloadFailCauseText("cosmic_rays"), "cosmic_rays");
}

}  // namespace
