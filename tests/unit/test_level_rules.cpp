// Loading "Levels.txt": value-line parsing, maximum levels, FindChange.
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "core/character/Tarvik_Level.h"

#include "tests/support/SharedState.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tarvik {
namespace {

int ClassIndex(std::string_view id) {
    for (int c = 0; c < ClassIdCount; ++c) {
        if (id == ClassIds[c]) {
            return c;
        }
    }
    return -1;
}

// The log messages written since the log held Mark lines.
StringList LoggedSince(std::size_t mark) {
    return test::LogMessagesOf(
        StringList(LogLines.begin() + static_cast<std::ptrdiff_t>(mark), LogLines.end()));
}

TEST(ClassIds, AreTheTwentyTwoIdsInOrder) {
    EXPECT_STREQ(ClassIds[0], "-");
    EXPECT_STREQ(ClassIds[2], "cleric_kiri-jolith");
    EXPECT_STREQ(ClassIds[9], "druid");
    EXPECT_STREQ(ClassIds[10], "fighter");
    EXPECT_STREQ(ClassIds[14], "knight_rose");
    EXPECT_STREQ(ClassIds[17], "mage_white");
    EXPECT_STREQ(ClassIds[21], "thief");
}

TEST(ParseLevelUpChanges, SplitsItemsKeysAndValues) {
    ASSERT_EQ(ParseLevelUpChanges("hp_add=1d10, save_1=13 ,thief_2 = 30, junk"), 4);
    const auto& c = LevelUpChanges;
    EXPECT_EQ(c[1].key, "hp_add");
    EXPECT_EQ(c[1].field_id, 0);
    EXPECT_EQ(c[1].value, "1d10");
    EXPECT_EQ(c[1].int_value, -1);
    EXPECT_EQ(c[2].key, "save_1");
    EXPECT_EQ(c[2].field_id, 55);
    EXPECT_EQ(c[2].value, "13");
    EXPECT_EQ(c[2].int_value, 13);
    EXPECT_EQ(c[3].key, "thief_2");
    EXPECT_EQ(c[3].field_id, 104);
    EXPECT_EQ(c[3].int_value, 30);
    EXPECT_EQ(c[4].key, "junk");
    EXPECT_EQ(c[4].field_id, 0);
    EXPECT_EQ(c[4].value, "");
    EXPECT_EQ(c[4].int_value, 0);
    EXPECT_EQ(c[5].key, ""); // the rest stays blank
}

TEST(ParseLevelUpChanges, HpAddInCapitalsIsLookedUpAsAFieldAndStaysZero) {
    ASSERT_EQ(ParseLevelUpChanges("HP_ADD=1d8"), 1);
    EXPECT_EQ(LevelUpChanges[1].key, "HP_ADD");
    EXPECT_EQ(LevelUpChanges[1].field_id, 0);
}

TEST(ParseLevelUpChanges, FieldKeysIgnoreCaseAndItemsWithoutEqualsKeepTheirField) {
    ASSERT_EQ(ParseLevelUpChanges("AC_Base=50, thac0_base, movement_base=x"), 3);
    EXPECT_EQ(LevelUpChanges[1].field_id, 121);
    EXPECT_EQ(LevelUpChanges[1].int_value, 50);
    EXPECT_EQ(LevelUpChanges[2].field_id, 124);
    EXPECT_EQ(LevelUpChanges[2].int_value, 0); // stands for the value 0
    EXPECT_EQ(LevelUpChanges[3].field_id, 144);
    EXPECT_EQ(LevelUpChanges[3].int_value, -1); // not an integer
}

TEST(ParseLevelUpChanges, EmptyItemsCountAndEmptyLinesGiveNone) {
    ASSERT_EQ(ParseLevelUpChanges("save_1=5,,save_2=6"), 3);
    EXPECT_EQ(LevelUpChanges[2].key, "");
    EXPECT_EQ(LevelUpChanges[2].field_id, 0);
    EXPECT_EQ(LevelUpChanges[3].field_id, 56);
    EXPECT_EQ(ParseLevelUpChanges(" \t "), 0);
    EXPECT_EQ(LevelUpChanges[1].key, "");
    EXPECT_EQ(ParseLevelUpChanges("a = b = c"), 1);
    EXPECT_EQ(LevelUpChanges[1].key, "a");
    EXPECT_EQ(LevelUpChanges[1].value, "b = c");
}

TEST(ParseLevelUpChanges, StoresAtMostEightyItems) {
    std::string line;
    for (int i = 1; i <= 85; ++i) {
        line += "thief_1=" + std::to_string(i) + ",";
    }
    EXPECT_EQ(ParseLevelUpChanges(line), 80);
    EXPECT_EQ(LevelUpChanges[80].int_value, 80);
}

TEST(FindChange, GivesTheFirstIndexWithTheFieldOrZero) {
    ParseLevelUpChanges("junk=1, save_2=4, thief_1=3, save_2=9");
    EXPECT_EQ(FindChange(56), 2);
    EXPECT_EQ(FindChange(103), 3);
    EXPECT_EQ(FindChange(121), 0);
    EXPECT_EQ(FindChange(0), 1); // unknown keys carry field id 0 as well
}

class MaxLevelsTest : public ::testing::Test {
  protected:
    void SetUp() override { test::ResetSharedState(); }
    void TearDown() override { test::ResetSharedState(); }
    void Load(StringList lines) {
        LevelRuleLines = std::move(lines);
        LoadMaxLevels();
    }
};

TEST_F(MaxLevelsTest, ReadsTheLineAfterTheHeaderIgnoringCase) {
    Load({"; comment", "@ MAX Levels", "fighter=12, Mage_Red = 9, thief=x, bard=5, hp_add=3"});
    EXPECT_EQ(MaxLevels[ClassIndex("fighter")], 12);
    EXPECT_EQ(MaxLevels[ClassIndex("mage_red")], 9);
    EXPECT_EQ(MaxLevels[ClassIndex("thief")], -1);
    EXPECT_EQ(MaxLevels[ClassIndex("cleric")], 0);
}

TEST_F(MaxLevelsTest, AValueThatIsNoNumberIsLoggedWithItsLine) {
    const std::size_t mark = LogLines.size();
    Load({"; comment", "@ max levels", "fighter=12, thief=x, mage = 1O, cleric=, bard=y"});
    EXPECT_EQ(MaxLevels[ClassIndex("fighter")], 12);
    EXPECT_EQ(MaxLevels[ClassIndex("thief")], -1);
    EXPECT_EQ(MaxLevels[ClassIndex("mage")], -1);
    EXPECT_EQ(LoggedSince(mark),
              (StringList{"Levels.txt line 3: the maximum level of thief, \"x\", is not a "
                          "number; that class can not level up.",
                          "Levels.txt line 3: the maximum level of mage, \"1O\", is not a "
                          "number; that class can not level up.",
                          "Levels.txt line 3: the maximum level of cleric, \"\", is not a "
                          "number; that class can not level up."}));
}

// Every value that keeps a class from levelling is named with why: a number
// too large for 32 bits (decimal or hexadecimal) is not called "not a
// number", and a number below 0 stops the class as well. 0 (no maximum
// known) and numbers that fit say nothing.
TEST_F(MaxLevelsTest, TooLargeAndNegativeValuesAreLoggedAsWhatTheyAre) {
    const std::size_t mark = LogLines.size();
    Load({"@ max levels", "cleric=99999999999, thief=-1, mage=$1FFFFFFFF, ranger=-7, "
                          "paladin=-99999999999, fighter=0, druid=2147483647, monk=1e3"});
    EXPECT_EQ(MaxLevels[ClassIndex("cleric")], -1);
    EXPECT_EQ(MaxLevels[ClassIndex("thief")], -1);
    EXPECT_EQ(MaxLevels[ClassIndex("ranger")], -7);
    EXPECT_EQ(MaxLevels[ClassIndex("druid")], 2147483647);
    const auto line = [](const char* key, const char* value, const char* why) {
        return Format("Levels.txt line 2: the maximum level of %s, \"%s\", %s; that class can "
                      "not level up.",
                      key, value, why);
    };
    EXPECT_EQ(LoggedSince(mark),
              (StringList{line("cleric", "99999999999", "is a number too large"),
                          line("thief", "-1", "is below 0"),
                          line("mage", "$1FFFFFFFF", "is a number too large"),
                          line("ranger", "-7", "is below 0"),
                          line("paladin", "-99999999999", "is a number too large"),
                          line("monk", "1e3", "is not a number")}));
}

TEST_F(MaxLevelsTest, HeaderWithBlanksAroundItCounts) {
    Load({" @ max levels \t", "fighter=12"});
    EXPECT_EQ(MaxLevels[ClassIndex("fighter")], 12);
}

TEST_F(MaxLevelsTest, HeaderOnTheLastLineCountsAsMissing) {
    Load({"fighter=12", "@ max levels"});
    EXPECT_EQ(MaxLevels[ClassIndex("fighter")], 0);
}

TEST_F(MaxLevelsTest, FirstHeaderCounts) {
    Load({"@ max levels", "ranger=8", "@ max levels", "ranger=20"});
    EXPECT_EQ(MaxLevels[ClassIndex("ranger")], 8);
}

class LevelRulesFile : public ::testing::Test {
  protected:
    void WriteRules(const std::string& name, const std::string& text) { tree_.file(name, text); }
    test::TempTree tree_{"levels"};
    const std::string folder_ = tree_.path();
};

TEST_F(LevelRulesFile, LoadsLinesAndMaximumLevels) {
    WriteRules("Levels.txt", "@ fighter 02\r\nhp_add=1d10\r@ max levels\nfighter=15,paladin=9\r\n");
    LoadLevelRules(folder_);
    ASSERT_EQ(LevelRuleLines.size(), 4u);
    EXPECT_EQ(LevelRuleLines[1], "hp_add=1d10");
    EXPECT_EQ(MaxLevels[ClassIndex("fighter")], 15);
    EXPECT_EQ(MaxLevels[ClassIndex("paladin")], 9);
}

TEST_F(LevelRulesFile, MissingFileLeavesNoRulesAndClearsOldMaximumLevels) {
    WriteRules("Levels.txt", "@ max levels\nfighter=15\n");
    LoadLevelRules(folder_);
    ASSERT_EQ(MaxLevels[ClassIndex("fighter")], 15);
    std::filesystem::remove(folder_ + "Levels.txt");
    WriteRules("levels.txt", "@ max levels\nfighter=15\n"); // our data file: exact name only
    LoadLevelRules(folder_);
    EXPECT_TRUE(LevelRuleLines.empty());
    EXPECT_EQ(MaxLevels[ClassIndex("fighter")], 0);
}

// A file saved with a UTF-8 byte-order mark: the mark is no part of the
// first line, so the entry there is found.
TEST_F(LevelRulesFile, AByteOrderMarkIsSkipped) {
    WriteRules("Levels.txt", "\xEF\xBB\xBF@ max levels\r\nfighter=15\r\n");
    LoadLevelRules(folder_);
    EXPECT_EQ(LevelRuleLines.at(0), "@ max levels");
    EXPECT_EQ(MaxLevels[ClassIndex("fighter")], 15);
    WriteRules("Levels.txt", "\xEF\xBB\xBF@ fighter 02\r\nhp_add=1d10\r\n");
    LoadLevelRules(folder_);
    EXPECT_EQ(FindLevelEntry("fighter", 2), 1);
}

// Dice that can not be rolled are named with their line when the rules load.
TEST_F(LevelRulesFile, UnusableDiceAreLoggedWithTheirLine) {
    WriteRules("Levels.txt", "; hit dice\n@ fighter 02\nhp_add=-1d6, save_1=12\n@ fighter 03\n"
                             "hp_add = 300d6\n@ fighter 04\nhp_add=1d6\t+2, HP_ADD=-1d6\n"
                             "@ mage 02\nsave_1=1,hp_add=1d-6+2\n@ mage 03\nhp_add=1d256\n");
    const std::size_t mark = LogLines.size();
    LoadLevelRules(folder_);
    const auto line = [](int n, const char* dice) {
        return Format("Levels.txt line %d: the dice \"%s\" can not be used (dice and sides must "
                      "be 0 to 255); no hit points are added for them.",
                      n, dice);
    };
    EXPECT_EQ(LoggedSince(mark), (StringList{line(3, "-1d6"), line(5, "300d6"), line(9, "1d-6+2"),
                                             line(11, "1d256")}));
}

// Files as other editors leave them, read through the real loader: blanks
// after an id line, CR CR LF line ends, blank lines between an id line and
// its values. Each entry is found with all its items.
struct RulesFileCase {
    const char* name;
    const char* text;
};

void PrintTo(const RulesFileCase& c, std::ostream* os) {
    *os << c.name;
}

class RulesFileLayout : public LevelRulesFile,
                        public ::testing::WithParamInterface<RulesFileCase> {};

TEST_P(RulesFileLayout, EveryEntryIsFoundWhole) {
    WriteRules("Levels.txt", GetParam().text);
    LoadLevelRules(folder_);
    ASSERT_EQ(FindLevelEntry("fighter", 2), 2);
    EXPECT_EQ(LevelUpChanges[1].value, "1d10");
    EXPECT_EQ(LevelUpChanges[2].int_value, 13);
    ASSERT_EQ(FindLevelEntry("mage", 3), 1);
    EXPECT_EQ(LevelUpChanges[1].value, "1d4");
    EXPECT_EQ(MaxLevels[ClassIndex("fighter")], 15);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, RulesFileLayout,
    ::testing::Values(RulesFileCase{"TrailingBlanks",
                                    "@ fighter 02  \r\nhp_add=1d10, save_1=13\r\n"
                                    "@ mage 03\t\r\nhp_add=1d4\r\n@ max levels \r\nfighter=15\r\n"},
                      RulesFileCase{"LeadingBlanks",
                                    " @ fighter 02\nhp_add=1d10, save_1=13\n  @ mage 03\n"
                                    "hp_add=1d4\n\t@ max levels\nfighter=15\n"},
                      RulesFileCase{"CrCrLf",
                                    "@ fighter 02\r\r\nhp_add=1d10, save_1=13\r\r\n@ mage 03\r\r\n"
                                    "hp_add=1d4\r\r\n@ max levels\r\r\nfighter=15\r\r\n"},
                      RulesFileCase{"BlankLinesBetween",
                                    "\n\n@ fighter 02\n\n\nhp_add=1d10, save_1=13\r\n\r\n"
                                    "@ mage 03\n\r\n\rhp_add=1d4\n@ max levels\n\nfighter=15"}),
    [](const ::testing::TestParamInfo<RulesFileCase>& info) {
        return std::string(info.param.name);
    });

// Hit dice with text that is no part of them ("2d4+1d6" reads as 2d4) are
// named with their line in the file, blank lines counted.
TEST_F(LevelRulesFile, DiceNotWhollyReadAreLoggedWithTheirLine) {
    WriteRules("Levels.txt", "@ fighter 02\r\nhp_add=2d4+1d6\r\n\r\n@ fighter 03\r\n"
                             "hp_add=2D6\r\n@ fighter 04\r\nhp_add=1d8+2, save_1=3\r\n"
                             "@ fighter 05\r\nhp_add=x+1d4\r\n@ fighter 06\r\nhp_add=3d\r\n");
    const std::size_t mark = LogLines.size();
    LoadLevelRules(folder_);
    const auto line = [](int n, const char* dice, const char* read) {
        return Format("Levels.txt line %d: the dice \"%s\" are not wholly read; they count as %s.",
                      n, dice, read);
    };
    EXPECT_EQ(LoggedSince(mark),
              (StringList{line(2, "2d4+1d6", "2d4"), line(5, "2D6", "0"), line(9, "x+1d4", "1d4"),
                          "Levels.txt line 11: the dice \"3d\" have no number of sides; they "
                          "count as 3d1."}));
}

// Dice without a number of sides count as one-sided dice (a text ending in
// "d" after N reads as N one-sided dice), and the load names them with their
// line and what they count as, so the player sees how they were read.
TEST_F(LevelRulesFile, DiceWithoutSidesAreLoggedWithTheirLine) {
    WriteRules("Levels.txt", "@ fighter 02\nhp_add=3d\n@ fighter 03\nsave_1=9, hp_add = d\n"
                             "@ fighter 04\nhp_add=2d+1\n@ fighter 05\nhp_add=2d6\n");
    const std::size_t mark = LogLines.size();
    LoadLevelRules(folder_);
    const auto line = [](int n, const char* dice, const char* read) {
        return Format("Levels.txt line %d: the dice \"%s\" have no number of sides; they count "
                      "as %s.",
                      n, dice, read);
    };
    EXPECT_EQ(LoggedSince(mark),
              (StringList{line(2, "3d", "3d1"), line(4, "d", "1d1"), line(6, "2d+1", "2d1+1")}));
}

// Blank lines cost what they are: each is passed over once when the rules
// load, so a file of 1 MiB (the most that is read) of line ends loads at
// once, where looking past every blank run from every line did not end in
// minutes. The bound is generous: the work grows with the lines, not with
// their square. The entry behind the blank lines is still found whole.
TEST_F(LevelRulesFile, AMebibyteOfBlankLinesLoadsAtOnce) {
    constexpr std::size_t mebibyte = std::size_t{1} << 20;
    const std::string entry = "@ fighter 02\r\n";
    const std::string values = "hp_add=1d10, save_1=13\r\n@ max levels\r\nfighter=15\r\n";
    const struct {
        const char* name;
        std::string text;
        bool entry;
    } cases[] = {
        {"CR bytes", std::string(mebibyte, '\r'), false},
        {"blanks and tabs",
         [] {
             std::string t;
             while (t.size() + 3 <= mebibyte)
                 t += " \t\n";
             return t;
         }(),
         false},
        {"id line, blank lines, values",
         entry + std::string(mebibyte - entry.size() - values.size(), '\r') + values, true},
    };
    for (const auto& c : cases) {
        ASSERT_LE(c.text.size(), mebibyte) << c.name;
        WriteRules("Levels.txt", c.text);
        const auto start = std::chrono::steady_clock::now();
        LoadLevelRules(folder_);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 15.0) << c.name;
        EXPECT_GT(LevelRuleLines.size(), mebibyte / 4) << c.name;
        if (!c.entry)
            continue;
        EXPECT_EQ(MaxLevels[ClassIndex("fighter")], 15);
        ASSERT_EQ(FindLevelEntry("fighter", 2), 2);
        EXPECT_EQ(LevelUpChanges[1].value, "1d10");
        EXPECT_EQ(LevelUpChanges[2].int_value, 13);
    }
}

} // namespace
} // namespace tarvik
