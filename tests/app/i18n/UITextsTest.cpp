/*
 * Checks how UITexts picks a language table from a 16-bit id, from the system locale or from a
 * developer config override, and then serves texts with the product name filled in, along with
 * layout widths for each language. Each selection writes a "Language is …" line to the
 * process-wide log, which the fixture opens on a file in a fresh sandbox for each test. One test
 * reads the raw tables directly and checks id order, coverage against English, translated
 * screen-reader and instance texts, and where the product-name placeholder appears.
 */
#include "app/i18n/UITexts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "app/log/ILog.h"
#include "support/SandboxHome.h"

namespace {

// Each test selects on its own UITexts and logs into its own sandbox.
class UITextsTest : public ::testing::Test {
protected:
    // GetLog() is shared by the whole process, so each test points it at its own sandbox file
    // before any SelectLanguage call writes to it.
    void SetUp() override { GetLog().Open(sandbox_.dir().Path("install.log")); }
    // Hands the log an empty path when the test ends, so it no longer points at this sandbox's
    // file.
    void TearDown() override { GetLog().Open(""); }
    std::string LogText() const { return TempDir::ReadFile(sandbox_.dir().Path("install.log")); }

    // Supplies the temporary folder for the log and the developer config file that SelectLanguage
    // reads.
    SandboxHome sandbox_;
    UITexts texts_;
};

// One expected outcome per id: the table name, texts 0 and 52, widths 0 and 4, and the exact log
// line, which prints the id in decimal (0x0409 gives 1033).
struct LanguageCase {
    std::uint16_t langId;
    const char* name;
    const char* text0;
    const char* text52;
    int width0;
    int width4;
    const char* logLine;
};

// Some ids share a table: both English ids, three Traditional Chinese ids, and 0x0403, which uses
// the Spanish texts but logs its own name; 0x0408 has no table of its own and gets English.
const LanguageCase kLanguages[] = {
    {0x0409, "English", "Click to Install", "official", 75, 240, "Language is EN, id = 1033"},
    {0x0809, "English", "Click to Install", "official", 75, 240, "Language is EN, id = 2057"},
    {0x0403, "Spanish", "Instalación", "oficial", 80, 180, "Language is CATALA(XiBanYa), id = 1027"},
    {0x0804, "Chinese(Simplified)", "快速安装", "正式版", 52, 180, "Language is CHS(JianTi), id = 2052"},
    {0x0404, "Chinese(Traditional)", "快速安裝", "正式版", 52, 180, "Language is ZH(FanTi), id = 1028"},
    {0x1004, "Chinese(Traditional)", "快速安裝", "正式版", 52, 180, "Language is ZH(FanTi), id = 4100"},
    {0x0C04, "Chinese(Traditional)", "快速安裝", "正式版", 52, 180, "Language is ZH(FanTi), id = 3076"},
    {0x0405, "Czech", "Klikněte pro instalaci", "oficiální", 90, 300, "Language is CZ(JieKe), id = 1029"},
    {0x0407, "German", "Installieren", "official", 105, 180, "Language is DE(DeGuo), id = 1031"},
    {0x0C0A, "Spanish", "Instalación", "oficial", 80, 180, "Language is SPANISH(XiBanYa), id = 3082"},
    {0x040C, "French", "Cliquez pour installer", "officiel", 85, 300, "Language is FR(FaGuo), id = 1036"},
    {0x040E, "Hungarian", "Telepítés", "official", 100, 180, "Language is HU(XiongYaLi), id = 1038"},
    {0x0410, "Italian", "Installa", "ufficiale", 90, 180, "Language is IT(YiDaLi), id = 1040"},
    {0x0411, "Japanese", "クイックインストール", "公式版", 52, 320, "Language is JP(RiBen), id = 1041"},
    {0x0413, "Dutch", "Installatie", "official", 103, 180, "Language is NL(HeLan), id = 1043"},
    {0x0414, "Norwegian", "Installering", "official", 65, 200, "Language is NO(NuoWei), id = 1044"},
    {0x0415, "Polish", "Instalacja", "oficjalnie", 85, 180, "Language is PL(BoLan), id = 1045"},
    {0x0416, "Portuguese", "Instalaçăo", "oficial", 75, 180, "Language is PT(PuTaoYa), id = 1046"},
    {0x0419, "Russian", "Установка", "Официальный", 88, 180, "Language is RU(ErLuoSi), id = 1049"},
    {0x041D, "Swedish", "Installering", "Officiell", 93, 180, "Language is SVE(RuiDian), id = 1053"},
    {0x0408, "English", "Click to Install", "official", 75, 240, "Language is EN, id = 1032"},  // Greek
};

TEST_F(UITextsTest, EveryPrimaryLanguageChoosesItsTableNameWidthsAndLogLine) {
    for (const LanguageCase& c : kLanguages) {
        // Each id gets a fresh UITexts so that no earlier selection carries over; all cases log
        // into one file, so the check searches rather than compares.
        UITexts texts;
        texts.SelectLanguage(std::string("Mirvak Serac Studio"), c.langId);
        EXPECT_EQ(texts.GetLanguageName(), c.name) << c.langId;
        EXPECT_EQ(texts.GetUIText(0), c.text0) << c.langId;
        EXPECT_EQ(texts.GetUIText(52), c.text52) << c.langId;
        EXPECT_EQ(texts.GetLayoutWidth(0), c.width0) << c.langId;
        EXPECT_EQ(texts.GetLayoutWidth(4), c.width4) << c.langId;
        // Width 5 is 180 in every language listed.
        EXPECT_EQ(texts.GetLayoutWidth(5), 180) << c.langId;
        // The trailing newline makes the match end exactly at the id, so 1033 cannot match a line
        // whose id only begins with those digits.
        EXPECT_NE(LogText().find(std::string(c.logLine) + "\n"), std::string::npos) << c.logLine;
    }
}

// Before any selection the English texts are served with "Demo" in place of the product name, with
// no language name and zero widths.
TEST_F(UITextsTest, BeforeSelectionEnglishWithDemoNameAndNoWidths) {
    EXPECT_EQ(texts_.GetUIText(9), "Start Demo");
    EXPECT_EQ(texts_.GetLanguageName(), "");
    EXPECT_EQ(texts_.GetLayoutWidth(0), 0);
}

TEST_F(UITextsTest, ProductNameReplacesEveryPlaceholderAndUnknownIdsSayUnKnow) {
    texts_.SelectLanguage(std::string("Mirvak Serac Studio"), 0x0409);
    EXPECT_EQ(texts_.GetUIText(9), "Start Mirvak Serac Studio");
    EXPECT_EQ(texts_.GetUIText(48), "Uninstall Mirvak Serac Studio");
    // kUITextCount is one past the last id, so both it and -1 are out of range and yield "UnKnow";
    // out-of-range width indexes such as 6 and -1 yield 0.
    EXPECT_EQ(texts_.GetUIText(kUITextCount), "UnKnow");
    EXPECT_EQ(texts_.GetUIText(-1), "UnKnow");
    EXPECT_EQ(texts_.GetLayoutWidth(6), 0);
    EXPECT_EQ(texts_.GetLayoutWidth(-1), 0);
    // No product name keeps the one remembered before.
    texts_.SelectLanguage(std::nullopt, 0x0407);
    // German text 9 still holds the earlier name, so nullopt kept it and did not bring back
    // "Demo".
    EXPECT_NE(texts_.GetUIText(9).find("Mirvak Serac Studio"), std::string::npos);
}

// Ids 51 and 52 are missing from the Norwegian table, so only those fall back to English; ids that
// are present stay Norwegian.
TEST_F(UITextsTest, NorwegianLacksTheLastTwoTextsAndKeepsEnglishOnes) {
    texts_.SelectLanguage(std::string("P"), 0x0414);
    EXPECT_EQ(texts_.GetUIText(51), "Downloading setup file...");
    EXPECT_EQ(texts_.GetUIText(52), "official");
    EXPECT_EQ(texts_.GetUIText(0), "Installering");
    EXPECT_NE(texts_.GetUIText(1), "Custom");
}

// The Portuguese table lists ids 40 and 41 twice; the entry that comes later is the one served.
TEST_F(UITextsTest, PortugueseLaterEntriesWinOverTheEnglishDuplicates) {
    texts_.SelectLanguage(std::string("P"), 0x0416);
    EXPECT_NE(texts_.GetUIText(40), "You must restart your computer to install the new version. Are you sure to proceed?");
    EXPECT_NE(texts_.GetUIText(41), "Restart Now");
    EXPECT_EQ(texts_.GetUIText(51), "Baixando arquivo de instalação...");
    EXPECT_EQ(texts_.GetUIText(52), "oficial");
}

// An id of 0 means the system language, here read from LANG: de_DE selects German and logs id
// 1031.
TEST_F(UITextsTest, ZeroIdTakesTheSystemLanguage) {
    ScopedEnv lang("LANG", std::string("de_DE.UTF-8"));
    texts_.SelectLanguage(std::string("P"), 0);
    EXPECT_EQ(texts_.GetLanguageName(), "German");
    EXPECT_NE(LogText().find("Language is DE(DeGuo), id = 1031\n"), std::string::npos);
}

// A non-zero setup_test_language in the developer config replaces the id passed in; 0 there falls
// through to the id or to the system language.
TEST_F(UITextsTest, DeveloperLanguageOverridesTheIdUnlessZero) {
    sandbox_.WriteDeveloperConfig("setup_test_language=1041\n");
    texts_.SelectLanguage(std::string("P"), 0x0409);
    EXPECT_EQ(texts_.GetLanguageName(), "Japanese");
    EXPECT_EQ(texts_.GetUIText(0), "クイックインストール");

    sandbox_.WriteDeveloperConfig("setup_test_language=0\n");
    ScopedEnv lang("LANG", std::string("fr_FR.UTF-8"));
    UITexts again;
    again.SelectLanguage(std::string("P"), 0);
    EXPECT_EQ(again.GetLanguageName(), "French");

    // Only the low 16 bits count.
    sandbox_.WriteDeveloperConfig("setup_test_language=0x10419\n");
    // 0x10419 masked to 16 bits is 0x0419, the Russian id in the table above.
    UITexts masked;
    masked.SelectLanguage(std::string("P"), 0x0409);
    EXPECT_EQ(masked.GetLanguageName(), "Russian");
}

TEST_F(UITextsTest, EveryTableKeepsPlaceholdersAndCoversEveryId) {
    const LanguageTable* tables[] = {
        &kChineseSimplifiedTable, &kChineseTraditionalTable, &kCzechTable,   &kDutchTable,
        &kFrenchTable,            &kGermanTable,             &kHungarianTable, &kItalianTable,
        &kJapaneseTable,          &kNorwegianTable,          &kPolishTable,  &kPortugueseTable,
        &kRussianTable,           &kSpanishTable,            &kSwedishTable,
    };
    // English is the reference and must hold kUITextCount distinct ids.
    std::map<int, std::string> english;
    for (std::size_t i = 0; i < kEnglishTable.count; ++i) english[kEnglishTable.entries[i].id] = kEnglishTable.entries[i].text;
    ASSERT_EQ(english.size(), static_cast<std::size_t>(kUITextCount));

    for (const LanguageTable* table : tables) {
        std::map<int, std::string> ids;
        int previous = -1;
        for (std::size_t i = 0; i < table->count; ++i) {
            const LanguageEntry& entry = table->entries[i];
            ids[entry.id] = entry.text;
            // Ids must rise strictly in every table except Portuguese, whose duplicates break the
            // order, so there any non-negative id passes.
            EXPECT_GE(entry.id, table == &kPortugueseTable ? 0 : previous + 1) << "order, table " << i;
            previous = entry.id;
        }
        // The Norwegian table lacks two texts; the Portuguese one lists two twice.
        const std::size_t expected = static_cast<std::size_t>(kUITextCount) - (table == &kNorwegianTable ? 2u : 0u);
        EXPECT_EQ(ids.size(), expected);
        EXPECT_EQ(table->count, table == &kPortugueseTable ? expected + 2u : expected);
        // The texts only screen readers speak, and the notice about another
        // installer copy, are translated, not English copies.
        for (int id = kAccessibleTextsBegin; id < kAccessibleTextsEnd; ++id) {
            // count is checked first and && stops there, so operator[] never inserts a missing id
            // into either map.
            EXPECT_TRUE(ids.count(id) == 1 && ids[id] != english[id]) << "text " << id << ", table " << table;
        }
        for (int id = kInstanceTextsBegin; id < kInstanceTextsEnd; ++id) {
            EXPECT_TRUE(ids.count(id) == 1 && ids[id] != english[id]) << "text " << id << ", table " << table;
        }
        // A translation must carry the placeholder exactly when the English text for that id does,
        // so substitution neither drops the name nor adds one.
        for (const auto& [id, text] : ids) {
            const bool englishHasName = english[id].find(kProductNamePlaceholder) != std::string::npos;
            EXPECT_EQ(text.find(kProductNamePlaceholder) != std::string::npos, englishHasName)
                << "id " << id << ": " << text;
        }
        // Text 50 must keep the literal XXX in every language.
        EXPECT_NE(ids[50].find("XXX"), std::string::npos) << ids[50];
    }
}

// Four threads each read two substituted texts 2000 times after a single selection; any result
// that differs from the full text counts as wrong.
TEST_F(UITextsTest, ConcurrentLookupsGetWholeTexts) {
    texts_.SelectLanguage(std::string("Mirvak Serac Studio"), 0x0409);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (texts_.GetUIText(9) != "Start Mirvak Serac Studio") ++wrong;
                if (texts_.GetUIText(48) != "Uninstall Mirvak Serac Studio") ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
