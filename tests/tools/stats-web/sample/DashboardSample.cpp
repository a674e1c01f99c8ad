/*
 * Builds the two dashboards the page tests render: a sample whose figures add up by hand, and a
 * hostile copy of it. HostileDashboard starts from SampleDashboard and only overwrites texts, so
 * both carry the same numbers. The hostile copy changes the first entry of each labelled list and
 * every top-level text field.
 */
#include "DashboardSample.h"

#include <cstdio>

const std::string kHostileText =
    "<script>alert('x')</script>\"><img src=x onerror=alert(1)></svg></table>&amp;\x01\xff\xc3";

DashboardData SampleDashboard() {
    DashboardData data;
    for (int day = 1; day <= 14; ++day) {
        char key[16];
        // %02d zero-pads the day, so the keys sort in day order as plain text; each key is ten
        // characters and fits the 16-byte buffer.
        std::snprintf(key, sizeof key, "2026-11-%02d", day);
        // 100 starts a day; 80 downloads finish, 70 install, 35 start the product.
        data.funnelByDay.push_back({key, 100, 80, 70, 35});
    }
    // The rows are 8, 5 and 1 times the daily row, so their starts add up to 1400, the same as 14
    // days of 100; the empty key stands for reports without a version.
    data.funnelByVersion = {{"1.0.1.2 official (01/06/2021)", 800, 640, 560, 280},
                            {"1.0.1.1", 500, 400, 350, 175},
                            {"", 100, 80, 70, 35}};
    data.totalReports = 1400 + 1400;  // a start and a result report per run

    // Each failure breakdown sums to 200: 120+50+10+20 by cause, 150+50 by error and 130+70 by
    // mirror.
    data.failuresByCause = {{"unreachable", 120}, {"dns", 50}, {"disk_full", 10}, {"", 20}};
    data.failuresByError = {{"DOWNLOAD_ERROR_TIMEOUT", 150}, {"DOWNLOAD_ERROR_MD5", 50}};
    data.failuresByMirror = {{"mirror-a.example.net", 130}, {"mirror-b.example.net", 70}};

    // 3 GiB and 1 GiB: a 75 % and 25 % share.
    data.mirrors = {{"mirror-a.example.net", 900, 3 * 1024 * 1024, 4.5 * 1048576, 40, 3},
                    {"mirror-b.example.net", 400, 1024 * 1024, 1.25 * 1048576, 25, 1}};

    // Both language lists sum to 1400 runs (700+500+200 and 650+520+230), as do both tag lists
    // below.
    data.languages = {{"English", 700}, {"Chinese(Simplified)", 500}, {"German", 200}};
    data.systemLanguages = {{"English", 650}, {"Chinese", 520}, {"German", 230}};
    data.optionTags = {{"serac_x64_full", 1000}, {"", 400}};
    data.sourceTags = {{"web_ads", 900}, {"", 500}};
    // No bucket is zero, and the seven buckets sum to 1100.
    data.speedBuckets = {30, 60, 200, 400, 250, 100, 60};

    // Only the two named versions are known; the empty-key row is left out.
    data.knownVersions = {"1.0.1.1", "1.0.1.2 official (01/06/2021)"};
    data.knownTags = {"serac_x64_full", "web_ads"};
    data.reportListPath = "/reports";
    data.signedInUser = "maker";
    data.generatedAt = "2026-12-13 14:00 UTC";
    return data;
}

DashboardData HostileDashboard() {
    DashboardData data = SampleDashboard();
    const std::string& h = kHostileText;
    data.funnelByDay[0].key = h;
    data.funnelByVersion[0].key = h;
    // Every one of these lists is filled with at least one entry by the sample, so index 0 is
    // always valid.
    for (auto* list : {&data.failuresByCause, &data.failuresByError, &data.failuresByMirror, &data.languages,
                       &data.systemLanguages, &data.optionTags, &data.sourceTags}) {
        (*list)[0].label = h;
    }
    data.mirrors[0].host = h;
    // The hostile text is appended rather than replacing an entry, so the named versions and tags
    // stay known as well.
    data.knownVersions.push_back(h);
    data.knownTags.push_back(h);
    data.reportListPath = h;
    // The sample leaves dashboardPath and signOutPath at their defaults; only the hostile copy
    // sets them.
    data.dashboardPath = h;
    data.signOutPath = h;
    data.signedInUser = h;
    data.generatedAt = h;
    return data;
}
