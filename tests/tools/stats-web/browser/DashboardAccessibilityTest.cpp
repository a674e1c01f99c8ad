// The dashboard as a screen reader gets it, from Chromium's accessibility
// tree: each chart one picture with a name that points to its table, each
// table named by its caption, and the charts' own texts (axis numbers,
// labels) not read out a second time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "dashboard/DashboardPage.h"
#include "sample/DashboardSample.h"
#include "support/ChromiumDriver.h"
#include "support/DomTables.h"

namespace {

std::size_t Nodes(const std::vector<AccessibleNode>& nodes, const std::string& role, const std::string& name) {
    return static_cast<std::size_t>(std::count_if(nodes.begin(), nodes.end(), [&](const AccessibleNode& node) {
        return node.role == role && node.name == name;
    }));
}

TEST(DashboardAccessibility, ChartsArePicturesAndTheirNumbersAreTables) {
    std::filesystem::create_directories(MSS_SCREENSHOT_DIR);
    const std::string path = std::string(MSS_SCREENSHOT_DIR) + "/dashboard-accessibility.html";
    const std::string page = RenderDashboard(SampleDashboard(), {});
    std::ofstream(path, std::ios::binary | std::ios::trunc) << page;

    ChromiumDriver browser;
    std::string error;
    ASSERT_TRUE(browser.Start(error)) << error;
    ASSERT_TRUE(browser.Navigate(HeadlessChromium::FileUrl(path), error)) << error;
    std::vector<AccessibleNode> nodes;
    ASSERT_TRUE(browser.AccessibilityTree(nodes, error)) << error;

    const std::vector<DomTable> tables = ExtractTables(page);
    ASSERT_EQ(tables.size(), 12u);
    std::size_t images = 0;
    for (const AccessibleNode& node : nodes) {
        if (node.role != "image") continue;
        ++images;
        EXPECT_EQ(node.name.rfind("Chart: ", 0), 0u) << node.name;
        EXPECT_NE(node.name.find("Its numbers are in the table below."), std::string::npos) << node.name;
    }
    EXPECT_EQ(images, tables.size());
    for (const DomTable& table : tables) EXPECT_EQ(Nodes(nodes, "table", table.caption), 1u) << table.caption;

    // A bucket label stands in the histogram and in its table; only the
    // table's cell is read, and it is read as a row header.
    const std::string bucket = "2\xE2\x80\x93" "5 MB/s";
    EXPECT_EQ(CountOf(page, ">" + bucket + "<"), 2u);
    EXPECT_EQ(Nodes(nodes, "rowheader", bucket), 1u);
    EXPECT_EQ(Nodes(nodes, "StaticText", bucket), 1u);
    // Axis numbers and the bars' tips are not read at all.
    EXPECT_EQ(Nodes(nodes, "StaticText", "75"), 0u);
    EXPECT_EQ(Nodes(nodes, "graphics-symbol", bucket + ": 400"), 0u);
    // The filter's fields are announced by their labels.
    for (const char* label : {"From day", "To day", "Installer version", "Option or source tag"}) {
        const bool named = std::any_of(nodes.begin(), nodes.end(), [&](const AccessibleNode& node) {
            return node.name == label && node.role != "StaticText" && node.role != "LabelText";
        });
        EXPECT_TRUE(named) << label;
    }
}

}  // namespace
