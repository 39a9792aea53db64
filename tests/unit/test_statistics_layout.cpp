// The lines of the combatant statistics window and where they stand, for
// combatants built field by field.
#include "core/Tarvik_Global.h"
#include "overlays/Tarvik_Statistics.h"
#include "tests/support/GameDatBuilder.h"
#include "tests/support/PartyImage.h"
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

namespace tarvik::test {
namespace {

// Every expected y position below is a multiple of L, so a change of line height shows in every
// test.
constexpr int L = 10; // the line height the tests lay out with

// A game with every field the window reads, one byte each from 0x20 on.
GameDatBuilder StatisticsGame() {
    // Each field takes the next byte from 0x20 on, so every field used by the window has its own
    // byte.
    GameDatBuilder game;
    int offset = 0x20;
    const auto add = [&](int id) { game.field(id, offset++, 1); };
    for (int id = 40; id <= 47; ++id) // scores and exceptional strength
        add(id);
    for (int id = 55; id <= 62; ++id) // saves
        add(id);
    for (int id : {122, 125, 126, 127, 136, 137, 138, 139, 140, 141, 173})
        add(id);
    // Field 22 is given 15 bytes at 0x80, apart from the one-byte fields.
    game.field(22, 0x80, 15);
    // The named bits are "?", an empty name, and "warm blooded", giving bits without a name, and a
    // placeholder name, to test.
    game.field(30, offset++, 1, {"?", "", "warm blooded"}); // bits 0..2 named
    game.field(31, offset++, 1);
    return game;
}

class StatisticsLayout : public ::testing::Test {
  protected:
    void SetUp() override { Use(StatisticsGame()); }
    void TearDown() override { ResetSharedState(); }
    // Starts anew with Game and the combatant GOBLIN at (4, 5) in slot 3.
    void Use(const GameDatBuilder& game) {
        // Clears every shared array before the new game and combatant are installed.
        ResetSharedState();
        game_ = game;
        GameData = game_.data();
        ValueNames = game_.lines();
        record_.emplace(game_.data());
        Party[3].name = "GOBLIN";
        Party[3].combat_x = 4;
        Party[3].combat_y = 5;
    }
    CharacterRecord& Record() { return *record_; }
    // Copies the record into slot 3 first, so changes made with set() only take effect on the next
    // call.
    std::vector<StatisticsLine> Lines() {
        CharacterBytes[3] = record_->bytes();
        return LayOutStatistics(3, L, barTop, height);
    }
    static std::vector<std::pair<int, std::string>>
    Texts(const std::vector<StatisticsLine>& lines) {
        std::vector<std::pair<int, std::string>> texts;
        for (const StatisticsLine& line : lines)
            texts.emplace_back(line.y, line.text);
        return texts;
    }
    GameDatBuilder game_;
    std::optional<CharacterRecord> record_;
    int barTop = 0, height = 0;
};

TEST_F(StatisticsLayout, LinesInOrderWithTheirGaps) {
    // The seventh score is 14; field 47 holds the exceptional strength shown in brackets.
    Record().set(40, 18).set(41, 9).set(42, 10).set(43, 11).set(44, 12).set(45, 13).set(46, 14);
    Record().set(47, 50);
    for (int id = 55; id <= 62; ++id)
        Record().set(id, id - 40);
    // The expected lines match 60 minus the stored byte: 56 gives AC 4 and 45 gives THAC0 15.
    Record().set(173, 25).set(122, 56).set(125, 45);
    // Field 126 holds 3, shown as 1.5 attacks per round, with dice 1d8 and modifier 2 from fields
    // 136 to 138.
    Record().set(126, 3).set(136, 1).set(137, 8).set(138, 2);
    Record().set(127, 4).set(139, 2).set(140, 4).set(141, 0);
    // Field 30's bits 0 to 2 yield lines only for bits 1 and 2; bit 0, named "?", adds nothing.
    Record().set(30, 0b111).set(31, 0b10000001);
    // A leading "+ " or "- " is stripped from each effect and sets its colour.
    EffectLists[3] = {"+ Bless", "- Slow", "Invisible"};
    const auto lines = Lines();
    const int bar = 3 * L;
    // The scores begin one line plus 22 pixels below the bar, which lies 3 lines down.
    const int scores = bar + L + 22;
    const std::vector<std::pair<int, std::string>> expected = {
        {L, "3. GOBLIN (4,5)"},
        {scores, "Scores: 18 (50) / 9 / 10 / 11 / 12 / 13 / 14"},
        {scores + L, "Saves: 15 / 16 / 17 / 18 / 19 / 20 / 21 / 22"},
        {scores + 2 * L, "Magic resistance: 25"},
        {scores + 4 * L, "AC: 4"},
        {scores + 5 * L, "THAC0: 15"},
        {scores + 7 * L, "1.5 attacks per round (1d8+2)"},
        {scores + 8 * L, "2 attacks per round (2d4+0)"},
        {scores + 10 * L, "mammal"}, // bit 1: no name in the game definition
        {scores + 11 * L, "warm blooded"},
        {scores + 12 * L, "true giant"},
        {scores + 13 * L, "dragon"}, // bit 7: beyond the value names
        {scores + 15 * L, "Bless"},
        {scores + 16 * L, "Slow"},
        {scores + 17 * L, "Invisible"},
    };
    // The missing multiples of L (scores + 3L, 6L, 9L and 14L) are the blank gaps between groups.
    EXPECT_EQ(Texts(lines), expected);
    EXPECT_EQ(barTop, bar);
    EXPECT_EQ(height, scores + 19 * L);
    EXPECT_EQ(lines[0].color, QColor(Qt::white));
    EXPECT_EQ(lines[1].color, QColor(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(lines[lines.size() - 3].color, QColor(0x22, 0xFF, 0x22));
    EXPECT_EQ(lines[lines.size() - 2].color, QColor(0xFF, 0x22, 0x22));
    EXPECT_EQ(lines.back().color, QColor(Qt::white));
}

TEST_F(StatisticsLayout, StrengthAndAttacksAsThePlayerReadsThem) {
    const struct {
        int exceptional, attacks;
        const char* scores;
        const char* attack; // empty = no attack line
    } cases[] = {
        {100, 2, "Scores: 18 (00) / 0 / 0 / 0 / 0 / 0 / 0", "1 attacks per round (1d6+0)"},
        {0, 0, "Scores: 18 / 0 / 0 / 0 / 0 / 0 / 0", ""},
        {5, 5, "Scores: 18 (05) / 0 / 0 / 0 / 0 / 0 / 0", "2.5 attacks per round (1d6+0)"},
    };
    // Each case overwrites the same fields, so nothing from one case carries over to the next.
    for (const auto& c : cases) {
        Record().set(40, 18).set(47, c.exceptional).set(126, c.attacks).set(136, 1).set(137, 6);
        const auto texts = Texts(Lines());
        bool scores = false, attack = false;
        for (const auto& [y, text] : texts) {
            scores |= text == c.scores;
            attack |= text.find("attacks per round") != std::string::npos && text == c.attack;
            // An attack line other than the expected one fails the case. An empty expected text
            // means the attack line must be absent.
            EXPECT_FALSE(std::string(c.attack).empty() &&
                         text.find("attacks per round") != std::string::npos && text != c.attack)
                << text;
        }
        EXPECT_TRUE(scores) << c.scores;
        EXPECT_EQ(attack, !std::string(c.attack).empty()) << c.attack;
    }
}

TEST_F(StatisticsLayout, FieldsTheGameLacksLeaveTheirLinesOut) {
    GameDatBuilder game;
    // Only three scores and saves are defined, so the score and save lines list just those values.
    game.field(22, 0x80, 15).field(42, 0x20, 1).field(56, 0x21, 1).field(58, 0x22, 1);
    game.field(126, 0x23, 1).field(136, 0x24, 1); // dice and modifier fields missing
    Use(game);
    Record().set(42, 11).set(56, 7).set(58, 9).set(126, 2).set(136, 1);
    const auto texts = Texts(Lines());
    const int scores = 3 * L + L + 22;
    const std::vector<std::pair<int, std::string>> expected = {
        {L, "3. GOBLIN (4,5)"},
        {scores, "Scores: 11"},
        {scores + L, "Saves: 7 / 9"},
    };
    // Without the dice and modifier fields there is no attack line, and missing AC and THAC0
    // fields produce no lines at all.
    EXPECT_EQ(texts, expected) << "no AC 61, no THAC0 61, no dice of -1";
    EXPECT_EQ(height, scores + 2 * L + 2 * L + L + L + L);
}

} // namespace
} // namespace tarvik::test
