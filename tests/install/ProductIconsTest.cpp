// The product's icon as a desktop finds it: the entries the installer writes
// name an icon that GTK's own icon-theme lookup, searching the sandboxed
// user's data folder the way a desktop does, resolves to a picture of the
// size asked for; uninstalling leaves none behind.
#include "install/ProductIcons.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/i18n/UITexts.h"
#include "app/product/ProductConstants.h"
#include "install/Shortcuts.h"
#include "platform/ChildProcess.h"
#include "platform/Environment.h"
#include "platform/IconTheme.h"
#include "support/RegistrySandbox.h"
#include "support/RunProgram.h"
#include "support/ScopedEnv.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kInstallFolder = "/opt/Serac Studio";

// The value of one key of a desktop entry file; empty when absent.
std::string EntryValue(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return std::string();
}

// A GTK icon theme that searches what a desktop searches for this user: the
// user's data folder first, then the system's (for hicolor's index.theme).
class DesktopIconLookup {
public:
    explicit DesktopIconLookup(const std::string& dataHome) : theme_(gtk_icon_theme_new()) {
        const std::string user = dataHome + "/icons";
        const gchar* path[] = {user.c_str(), "/usr/share/icons"};
        gtk_icon_theme_set_search_path(theme_, path, 2);
        gtk_icon_theme_set_custom_theme(theme_, "hicolor");
    }
    ~DesktopIconLookup() { g_object_unref(theme_); }
    DesktopIconLookup(const DesktopIconLookup&) = delete;
    DesktopIconLookup& operator=(const DesktopIconLookup&) = delete;

    // The file GTK picks for the name at that size; empty when none.
    std::string Find(const std::string& name, int size, GtkIconLookupFlags flags) const {
        GtkIconInfo* info = gtk_icon_theme_lookup_icon(theme_, name.c_str(), size, flags);
        if (info == nullptr) {
            return std::string();
        }
        const gchar* file = gtk_icon_info_get_filename(info);
        std::string found = file != nullptr ? file : "";
        g_object_unref(info);
        return found;
    }

private:
    GtkIconTheme* theme_;
};

// Width and height of a picture file as GDK reads it; 0 when it cannot.
std::pair<int, int> PictureSize(const std::string& path) {
    int width = 0;
    int height = 0;
    return gdk_pixbuf_get_file_info(path.c_str(), &width, &height) != nullptr ? std::make_pair(width, height)
                                                                              : std::make_pair(0, 0);
}

std::string WritePng(const std::string& path, int size, guint32 rgba) {
    fs::create_directories(fs::path(path).parent_path());
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
    gdk_pixbuf_fill(pixbuf, rgba);
    gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ProductIconsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SelectLanguage(std::string(product::kDisplayName), 0x0409);
        fs::create_directories(Desktop());
    }

    std::string DataHome() const { return sandbox_.home().dir().Path(".local/share"); }
    std::string Desktop() const { return sandbox_.home().dir().Path("Desktop"); }
    std::string UserMenuFolder() const { return DataHome() + "/applications/" + product::kDisplayName; }

    ShortcutRequest Request(const std::string& installFolder, const std::string& name) const {
        return ShortcutRequest{.installFolder = installFolder,
                               .programName = product::kMainProgramFileName,
                               .shortcutName = name,
                               .homepageLink = product::HomePageAddress() + "1.0.1.2",
                               .iconId = product::DesktopAppId(),
                               .windowClass = product::kDesktopWindowClass,
                               .categories = product::kDesktopCategories,
                               .keywords = product::kDesktopKeywords,
                               .desktop = true};
    }

    // Every file below the sandbox's icon themes, relative to the sandbox.
    std::set<std::string> IconFiles() const {
        std::set<std::string> found;
        for (const std::string& theme : {DataHome() + "/icons", sandbox_.rootDir().Path("usr/local/share/icons")}) {
            if (!fs::exists(theme)) continue;
            for (const auto& item : fs::recursive_directory_iterator(theme)) {
                const std::string extension = item.path().extension().string();
                if (extension == ".png" || extension == ".svg") found.insert(item.path().string());
            }
        }
        return found;
    }

    RegistrySandbox sandbox_;
};

TEST_F(ProductIconsTest, TheIconEveryProgramEntryNamesResolvesAtEachSize) {
    ASSERT_TRUE(CreateShortcuts(Request(kInstallFolder, product::kDisplayName)));
    const DesktopIconLookup lookup(DataHome());
    const std::string desktopEntry = Desktop() + "/" + product::kDisplayName + ".desktop";
    const std::string menuEntry = UserMenuFolder() + "/" + product::kDisplayName + ".desktop";
    const std::string uninstallEntry = UserMenuFolder() + "/Uninstall " + product::kDisplayName + ".desktop";
    for (const std::string& entry : {desktopEntry, menuEntry, uninstallEntry}) {
        SCOPED_TRACE(entry);
        const std::string icon = EntryValue(entry, "Icon");
        EXPECT_EQ(icon, "com.mirvak.SeracStudio");
        for (const int size : platform::kIconThemeSizes) {
            const std::string file = lookup.Find(icon, size, GTK_ICON_LOOKUP_NO_SVG);
            SCOPED_TRACE(size);
            ASSERT_EQ(file.rfind(DataHome() + "/icons/hicolor/", 0), 0u) << file;
            EXPECT_EQ(PictureSize(file), std::make_pair(size, size)) << file;
        }
        // The scalable picture, for any size a desktop may ask beyond the fixed ones.
        const std::string scalable = DataHome() + "/icons/hicolor/scalable/apps/" + icon + ".svg";
        EXPECT_GT(PictureSize(scalable).first, 0) << "the SVG must be a picture GDK can draw";
    }
    for (const std::string& entry : {desktopEntry, menuEntry}) {
        EXPECT_EQ(EntryValue(entry, "StartupWMClass"), product::kDesktopWindowClass) << entry;
        EXPECT_EQ(EntryValue(entry, "Categories"), product::kDesktopCategories) << entry;
        EXPECT_EQ(EntryValue(entry, "Keywords"), product::kDesktopKeywords) << entry;
    }
    // The all-users entries are for every user of the machine: their icon lies beside them.
    for (const int size : platform::kIconThemeSizes) {
        EXPECT_TRUE(fs::exists(platform::IconFilePath(sandbox_.rootDir().Path("usr/local/share/icons/hicolor"),
                                                      product::DesktopAppId(), size)));
    }
}

TEST_F(ProductIconsTest, APackageThatCarriesItsIconIsTakenInsteadOfTheMark) {
    TempDir install;
    const std::string theme = install.Path("icons/hicolor");
    const std::string small = WritePng(platform::IconFilePath(theme, product::DesktopAppId(), 32), 32, 0xff0000ffu);
    const std::string large = WritePng(platform::IconFilePath(theme, product::DesktopAppId(), 128), 128, 0x00ff00ffu);
    ASSERT_TRUE(CreateShortcuts(Request(install.path(), product::kDisplayName)));

    const DesktopIconLookup lookup(DataHome());
    const std::string icon = EntryValue(UserMenuFolder() + "/" + product::kDisplayName + ".desktop", "Icon");
    EXPECT_EQ(TempDir::ReadFile(lookup.Find(icon, 32, GTK_ICON_LOOKUP_NO_SVG)), small);
    EXPECT_EQ(TempDir::ReadFile(lookup.Find(icon, 128, GTK_ICON_LOOKUP_NO_SVG)), large);
    // Only the package's pictures: the mark is not mixed in at the other sizes.
    EXPECT_EQ(IconFiles().size(), 4u);  // two sizes, in the user's and the all-users theme
    const std::string nearest = lookup.Find(icon, 48, GTK_ICON_LOOKUP_NO_SVG);
    EXPECT_TRUE(TempDir::ReadFile(nearest) == small || TempDir::ReadFile(nearest) == large) << nearest;
}

TEST_F(ProductIconsTest, UninstallingLeavesNoIconBehind) {
    ASSERT_TRUE(CreateShortcuts(Request(kInstallFolder, product::kDisplayName)));
    // Another program's icon in the same theme stays.
    const std::string other = platform::IconFilePath(DataHome() + "/icons/hicolor", "org.example.Other", 48);
    WritePng(other, 48, 0x0000ffffu);
    ASSERT_EQ(IconFiles().size(), 17u);  // eight pictures in each theme, and the other one

    EXPECT_EQ(platform::RemoveIconFromThemes(product::DesktopAppId()), 16);
    EXPECT_EQ(IconFiles(), std::set<std::string>{other});
    const DesktopIconLookup lookup(DataHome());
    for (const int size : platform::kIconThemeSizes) {
        EXPECT_EQ(lookup.Find(product::DesktopAppId(), size, GtkIconLookupFlags{}), "") << size;
    }
    EXPECT_FALSE(lookup.Find("org.example.Other", 48, GtkIconLookupFlags{}).empty());
}

// Whatever the product's display name holds, the entries stay valid and the
// icon they name does not depend on it.
TEST_F(ProductIconsTest, EntriesWithAHostileProductNameStillValidate) {
    const std::string validator = platform::FindProgramInPath("desktop-file-validate");
    ASSERT_FALSE(validator.empty()) << "desktop-file-validate is needed (Debian package desktop-file-utils)";
    for (const std::string& name : {std::string("Mirvak \"Serac\" $HOME `id` 100% ;rm -rf ~; \\ Studio"),
                                   std::string(" Leading blank;[Desktop Entry]\\nExec=evil;Icon=x"),
                                   std::string("Мирвак Серак 工作室 ✓ [x] =y #z")}) {
        SCOPED_TRACE(name);
        fs::remove_all(DataHome() + "/applications");
        fs::remove_all(Desktop());
        fs::create_directories(Desktop());
        CreateShortcuts(Request(kInstallFolder, name));
        int entries = 0;
        for (const std::string& folder : {DataHome() + "/applications", Desktop()}) {
            for (const auto& item : fs::recursive_directory_iterator(folder)) {
                if (item.path().extension() != ".desktop") continue;
                ++entries;
                EXPECT_EQ(RunProgram(validator, {item.path().string()}, {}), 0) << item.path();
                if (EntryValue(item.path(), "Type") == "Application") {
                    EXPECT_EQ(EntryValue(item.path(), "Icon"), product::DesktopAppId()) << item.path();
                }
            }
        }
        EXPECT_EQ(entries, 4) << "the desktop copy and the three menu entries";
    }
}

// GNOME's desktop starts a launcher only once it is trusted. The metadata
// service behind gio (gvfs) does not run here, so a gio on PATH that writes
// down what it is asked stands in for it.
TEST_F(ProductIconsTest, OnlyTheDesktopCopyIsMarkedTrusted) {
    TempDir bin;
    const std::string calls = bin.Path("gio-calls");
    const std::string gio = bin.WriteFile("gio", "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + calls + "'\necho >> '" + calls + "'\n");
    ASSERT_EQ(chmod(gio.c_str(), 0755), 0);
    const ScopedEnv path("PATH", bin.path() + ":" + platform::GetEnv("PATH"));
    ASSERT_TRUE(CreateShortcuts(Request(kInstallFolder, product::kDisplayName)));
    EXPECT_EQ(TempDir::ReadFile(calls),
              "set|" + Desktop() + "/" + product::kDisplayName + ".desktop|metadata::trusted|true|\n");
}

TEST(ProductIconId, IsReverseDnsAndValidAsAnIconName) {
    EXPECT_EQ(product::DesktopAppId(), "com.mirvak.SeracStudio");
    EXPECT_TRUE(platform::IsValidIconName(product::DesktopAppId()));
    for (const char* bad : {"", ".hidden", "a/b", "../x", "a b", "x\ny"}) {
        EXPECT_FALSE(platform::IsValidIconName(bad)) << bad;
    }
}

}  // namespace
