// The editor's spells panel on Qt's offscreen platform: which spells the list
// shows per class, level and spells per day, "+", "-", "Learn all" and
// "Clear", the queued writes of spells per day and of learnt spells, and the
// memorized-spell list built from the counts.
#include "character/Tarvik_Editor_Controls.h"
#include "character/Tarvik_Editor_Spells.h"
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Stats.h"
#include "core/character/Tarvik_Editor_Pending.h"
#include "tests/support/LevelParty.h"
#include "tests/support/MessageBoxes.h"
#include "tests/support/PartyImage.h"
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <map>
#include <memory>

namespace tarvik {
namespace {

using namespace test;

// Address at which PlaceMember puts member 1's record; the tests never read it again.
constexpr ProcessAddress RecordAddress = 0x10000;
// Codes of the memorized list added to the fixture's table: mage 1/1 and 1/2.
constexpr int CodeMage11 = 12, CodeMage12 = 13;
// Rows 0, 1 and 3 of Spells_ComboBox are named here; TheGroupAndItsControls checks that the combo
// has four rows and that row 3 reads "special".
constexpr int Cleric = 0, Mage = 1, Special = 3; // rows of the class selector

// How a message box is answered.
enum class Answer { Yes, No, Escape };

// Answers the next message box and keeps its text.
void AnswerBox(std::string* text, Answer answer) {
    // The callback stores the box's text before answering, because the answer closes the box.
    // Escape calls reject(), which no button does, so the tests can check that the panel treats it
    // like No.
    WhenBoxShows([text, answer](QMessageBox& box) {
        *text = box.text().toStdString();
        if (answer == Answer::Escape) {
            box.reject();
        } else {
            box.button(answer == Answer::Yes ? QMessageBox::Yes : QMessageBox::No)->click();
        }
    });
}

// Each test builds a fresh level-up game and puts one member in slot 1. Show fills and shows the
// panel, so every check starts from the state FillSpellList leaves.
class SpellsPanel : public ::testing::Test {
  protected:
    // A member with the given fields in a level-up game (known spells as
    // bits of field 198 when bitMask), shown in the panel.
    // The memorized list's first bytes are Memorized.
    void Show(const std::map<int, std::int64_t>& fields, const Bytes& memorized = {},
              bool bitMask = false, bool spaceRules = false) {
        // The two set-calls add memorized codes for class 2, level 1, slots 1 and 2. These are the
        // triples that MemorizedSpellCode is checked against in
        // TheMemorizedListIsBuiltFromTheCounts.
        GameDatBuilder b = LevelUpGameDat(bitMask);
        b.set([spaceRules](TGameData& g) {
            g.spell_code_table[CodeMage11] = {2, 1, 1};
            g.spell_code_table[CodeMage12] = {2, 1, 2};
            // With space_rules set, the panel lists nothing, and "+" and "Learn all" do nothing
            // (SpaceRulesListNothing).
            g.space_rules = spaceRules ? 1 : 0;
        });
        UseLevelUpGame(b);
        CharacterRecord r(GameData);
        // FieldEnabled is set to 1 before the caller's fields, so a caller can still override it
        // through fields.
        r.name("ALIAS").set(FieldEnabled, 1);
        for (const auto& [id, value] : fields) {
            r.set(id, value);
        }
        // Memorized is copied over the record's memorized area as is. A caller passing more bytes
        // than that area holds would write past it.
        std::copy(memorized.begin(), memorized.end(), r.bytes().begin() + MemorizedOffset);
        // The member goes into slot 1, and SelectedCharacter points at that slot, so the panel
        // reads this record.
        PlaceMember(1, r.bytes(), RecordAddress);
        SelectedCharacter = 1;
        window_ = std::make_unique<QWidget>();
        // The panel is a Qt child of window_, so window_ owns and deletes it; panel_ is only a
        // borrowed pointer.
        panel_ = new TEditorSpellsPanel(window_.get());
        // The order matters to what the tests see: prepare for the game, then fill the
        // spells-per-day edits, then build the list. FillSpellList(true) also drops earlier edits,
        // which is why SpellsEdited starts false.
        panel_->PrepareForGame();
        panel_->ShowSpellsPerDay();
        panel_->FillSpellList(true);
    }
    void SetUp() override { ResetSharedState(); }
    // The window, and with it the panel, is destroyed first; then the shared state is reset, so
    // the next test starts clean.
    void TearDown() override {
        window_.reset();
        ResetSharedState();
    }

    QTreeWidget* List() const { return panel_->Spells_ListView; }
    std::string Cell(int row, int column) const {
        return List()->topLevelItem(row)->text(column).toStdString();
    }
    // The edits are indexed from zero: Left(1) reads SpellsLeft_Edits[0], which shows the places
    // left for level 1.
    std::string Left(int level) const {
        return panel_->SpellsLeft_Edits[static_cast<std::size_t>(level - 1)]->text().toStdString();
    }
    void Choose(int classRow) { panel_->Spells_ComboBox->setCurrentIndex(classRow); }
    void Select(int row) { List()->setCurrentItem(List()->topLevelItem(row)); }
    void Plus() { panel_->SpellIncrease_Button->click(); }
    void Minus() { panel_->SpellDecrease_Button->click(); }
    // The answer is armed before the click, because the modal box blocks click() until it is
    // answered.
    std::string Clear(Answer answer) {
        std::string text;
        AnswerBox(&text, answer);
        panel_->ClearMemorized_Button->click();
        return text;
    }
    static std::map<int, std::int32_t> Queued() { return QueuedFieldWrites(); }

    std::unique_ptr<QWidget> window_;
    TEditorSpellsPanel* panel_ = nullptr;
};

TEST_F(SpellsPanel, TheGroupAndItsControls) {
    Show({{FieldClericSpells1, 3}});
    EXPECT_EQ(panel_->title().toStdString(), " Spells ");
    EXPECT_EQ(panel_->size(), QSize(321, 577));
    EXPECT_EQ(panel_->LearnSpells_Button->toolTip().toStdString(), "Learn all spells of this type");
    EXPECT_EQ(panel_->ClearMemorized_Button->toolTip().toStdString(),
              "Clear memorized spells of this type");
    EXPECT_EQ(panel_->SpellsPerDayEdit(FieldMageSpells1)->toolTip().toStdString(),
              "mage level 1 spells per day");
    EXPECT_EQ(panel_->SpellsPerDayEdit(192)->toolTip().toStdString(),
              "druid level 3 spells per day");
    ASSERT_EQ(List()->columnCount(), 3);
    EXPECT_EQ(List()->headerItem()->text(0).toStdString(), "Lvl");
    EXPECT_EQ(List()->headerItem()->text(1).toStdString(), "Spell");
    EXPECT_EQ(List()->headerItem()->text(2).toStdString(), "M");
    EXPECT_EQ(List()->columnWidth(0), 30);
    EXPECT_EQ(List()->columnWidth(1), 206);
    EXPECT_EQ(List()->columnWidth(2), 30);
    ASSERT_EQ(panel_->Spells_ComboBox->count(), 4);
    EXPECT_EQ(panel_->Spells_ComboBox->itemText(3).toStdString(), "special");
}

// Cleric level 2 has 0 per day, so only level 1 is listed and its edit stays blank. Mage has 2 and
// 1 per day, so both levels are listed: two level-1 rows plus one level-2 row.
TEST_F(SpellsPanel, OnlyLevelsWithSpellsPerDayAreListed) {
    Show({{FieldClericSpells1, 3},
          {(FieldClericSpells1 + 1), 0},
          {FieldMageSpells1, 2},
          {(FieldMageSpells1 + 1), 1}});
    // A cleric: level 1 only (cleric_1_01 and cleric_1_02), "1" on the first row.
    EXPECT_EQ(panel_->Spells_ComboBox->currentIndex(), Cleric);
    ASSERT_EQ(List()->topLevelItemCount(), 2);
    EXPECT_EQ(Cell(0, 0), "1");
    EXPECT_EQ(Cell(1, 0), "");
    EXPECT_EQ(Left(1), "3");
    EXPECT_EQ(Left(2), "");
    // Mage: the spells' names, the level on each level's first row, unknown "-".
    Choose(Mage);
    ASSERT_EQ(List()->topLevelItemCount(), 3);
    const std::vector<std::vector<std::string>> rows = {
        {"1", "Magic Missile", "-"}, {"", "Sleep", "-"}, {"2", "Stinking Cloud", "-"}};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(Cell(row, column), rows[row][column]) << row << "/" << column;
        }
    }
    EXPECT_EQ(Left(1), "2");
    EXPECT_EQ(Left(2), "1");
    EXPECT_FALSE(panel_->SpellsEdited()); // filling is no edit
    // Row 2 is Stinking Cloud, whose known flag is field FieldMageSpell101 + 15. An entry past the
    // last listed row has spell_class 0.
    EXPECT_EQ(panel_->SpellRowMap()[2].field_id, (FieldMageSpell101 + 15));
    EXPECT_EQ(panel_->SpellRowMap()[3].spell_class, 0);
}

// Mage level 1 has 2 places and Magic Missile is known ("0"). Each "+" memorizes one copy and
// takes one place: 2 → 1 → 0. A third "+" finds no place and changes nothing.
TEST_F(SpellsPanel, PlusLearnsThenMemorizesWhileThereArePlaces) {
    Show({{FieldMageSpells1, 2}, {FieldMageSpell101, 1}});
    EXPECT_EQ(panel_->Spells_ComboBox->currentIndex(), Mage);
    Select(0);
    EXPECT_EQ(Cell(0, 2), "0");
    Plus();
    EXPECT_EQ(Cell(0, 2), "1");
    EXPECT_EQ(Left(1), "1");
    EXPECT_TRUE(panel_->SpellsEdited());
    Plus();
    EXPECT_EQ(Cell(0, 2), "2");
    EXPECT_EQ(Left(1), "0");
    Plus(); // no place left
    EXPECT_EQ(Cell(0, 2), "2");
    EXPECT_EQ(Left(1), "0");
    // "+" on an unknown spell learns it; "-" on a spell with none memorized forgets it.
    Select(1);
    Plus();
    EXPECT_EQ(Cell(1, 2), "0");
    Minus();
    EXPECT_EQ(Cell(1, 2), "-");
    // "-" un-memorizes.
    Select(0);
    Minus();
    EXPECT_EQ(Cell(0, 2), "1");
    EXPECT_EQ(Left(1), "1");
}

TEST_F(SpellsPanel, AThirdPlusWithoutPlacesLeavesTheFlagAlone) {
    // One place and one memorized Magic Missile leave 0 places. The blocked "+" must not mark the
    // spells as edited.
    Show({{FieldMageSpells1, 1}, {FieldMageSpell101, 1}}, {CodeMage11});
    EXPECT_EQ(Cell(0, 2), "1");
    EXPECT_EQ(Left(1), "0");
    Select(0);
    Plus();
    EXPECT_FALSE(panel_->SpellsEdited());
    EXPECT_EQ(Cell(0, 2), "1");
}

// No row is selected, so neither button touches the list or the edit flag.
TEST_F(SpellsPanel, NoSelectedRowNoChange) {
    Show({{FieldMageSpells1, 2}});
    Plus();
    Minus();
    EXPECT_FALSE(panel_->SpellsEdited());
    EXPECT_EQ(Cell(0, 2), "-");
}

TEST_F(SpellsPanel, LearnAllKnowsEveryListedSpell) {
    Show({{FieldMageSpells1, 2}, {(FieldMageSpells1 + 1), 1}});
    panel_->LearnSpells_Button->click();
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Cell(row, 2), "0");
    }
    EXPECT_TRUE(panel_->SpellsEdited());
}

TEST_F(SpellsPanel, ClearAsksAndOnlyYesClears) {
    // 3 places and two memorized spells leave 1 place. Only Yes clears the class: both counts drop
    // to 0 and all 3 places come back.
    Show({{FieldMageSpells1, 3}, {FieldMageSpell101, 1}, {(FieldMageSpell101 + 1), 1}},
         {CodeMage11, CodeMage12});
    EXPECT_EQ(Cell(0, 2), "1");
    EXPECT_EQ(Left(1), "1");
    for (Answer answer : {Answer::No, Answer::Escape}) {
        EXPECT_EQ(Clear(answer), "Really clear all memorized spells of this spell type?");
        EXPECT_EQ(Cell(0, 2), "1");
        EXPECT_EQ(Cell(1, 2), "1");
        EXPECT_FALSE(panel_->SpellsEdited());
    }
    Clear(Answer::Yes);
    EXPECT_EQ(Cell(0, 2), "0");
    EXPECT_EQ(Cell(1, 2), "0");
    EXPECT_EQ(Left(1), "3");
    EXPECT_TRUE(panel_->SpellsEdited());
}

TEST_F(SpellsPanel, ClearActsOnlyOnTheCharacterItWasAskedFor) {
    // The party is emptied while the box is open. After Yes, the memorized count in Party[1] stays
    // 1 and nothing is marked edited, so the clear does not act on a character that has gone.
    Show({{FieldMageSpells1, 3}, {FieldMageSpell101, 1}}, {CodeMage11});
    std::string text;
    QTimer::singleShot(0, [&text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text().toStdString();
        PartyCount = 0; // the party went away while the box was open
        box->button(QMessageBox::Yes)->click();
    });
    panel_->ClearMemorized_Button->click();
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(Party[1].memorized[2][1][1], 1);
    EXPECT_FALSE(panel_->SpellsEdited());
}

TEST_F(SpellsPanel, TheBoxBelongsToTheEditorWindow) {
    // The question box is parented to the panel's top-level window, here window_.
    Show({{FieldMageSpells1, 3}});
    QWidget* parent = nullptr;
    QTimer::singleShot(0, [&parent] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        parent = box->parentWidget();
        box->reject();
    });
    panel_->ClearMemorized_Button->click();
    EXPECT_EQ(parent, window_.get());
}

TEST_F(SpellsPanel, SpecialSpellsNeedAGod) {
    // With FieldGod at 0, the special class lists no spells, and all nine level edits stay blank.
    Show({{FieldClericSpells1, 3}, {FieldGod, 0}});
    Choose(Special);
    EXPECT_EQ(List()->topLevelItemCount(), 0);
    for (int level = 1; level <= 9; ++level) {
        EXPECT_EQ(Left(level), "");
    }
}

TEST_F(SpellsPanel, SpaceRulesListNothing) {
    Show({{FieldMageSpells1, 2}, {FieldMageSpell101, 1}}, {}, false, true);
    EXPECT_EQ(List()->topLevelItemCount(), 0);
    Plus();
    panel_->LearnSpells_Button->click();
    EXPECT_FALSE(panel_->SpellsEdited());
}

TEST_F(SpellsPanel, SpellsPerDayQueueOnlyWhatThePlayerChanged) {
    Show({{FieldClericSpells1, 3}, {FieldMageSpells1, 2}, {(FieldMageSpells1 + 1), 1}});
    EXPECT_EQ(panel_->SpellsPerDayEdit(FieldMageSpells1)->text().toStdString(), "2");
    // Queueing right after filling writes nothing, because every edit still shows the value it was
    // filled with.
    ResetPendingWrites();
    panel_->QueueSpellsPerDay();
    EXPECT_TRUE(Queued().empty());

    // " 4 " is accepted with its spaces trimmed. "abc" and "1,0" fail to parse and are left out
    // rather than queued as 0.
    panel_->SpellsPerDayEdit(FieldMageSpells1)->setText(" 4 ");
    panel_->SpellsPerDayEdit(FieldClericSpells1)->setText("abc");
    panel_->SpellsPerDayEdit((FieldMageSpells1 + 1))->setText("1,0");
    panel_->QueueSpellsPerDay();
    EXPECT_EQ(Queued(), (std::map<int, std::int32_t>{{FieldMageSpells1, 4}}));

    // The game changed the value after it was shown: an untouched edit
    // does not put the old value back.
    CharacterBytes[1][GameData.field_table[FieldClericSpells1].offset] = 5;
    panel_->SpellsPerDayEdit(FieldClericSpells1)->setText("3");
    ResetPendingWrites();
    panel_->QueueSpellsPerDay();
    EXPECT_EQ(Queued(), (std::map<int, std::int32_t>{{FieldMageSpells1, 4}}));
}

TEST(EditNumbers, DecimalOnlyWhateverTheLocale) {
    const std::vector<std::pair<std::string, std::int32_t>> good = {
        {"3", 3}, {" -2 ", -2}, {"+7", 7}, {"0", 0}, {"-2147483648", INT32_MIN}};
    for (const auto& [text, expected] : good) {
        std::int32_t value = 12345;
        EXPECT_TRUE(ParseEditNumber(text, value)) << text;
        EXPECT_EQ(value, expected) << text;
    }
    for (const std::string text :
         {"", " ", "abc", "1,0", "1.0", "$10", "0x10", "3a", "- 3", "2147483648", "1 2"}) {
        std::int32_t value = 12345;
        EXPECT_FALSE(ParseEditNumber(text, value)) << text;
    }
}

TEST_F(SpellsPanel, LearntSpellsQueueTheirOwnFields) {
    // Learning Magic Missile queues its field as 1, and forgetting the known Sleep queues its
    // field as 0. No memorized count changed, so writing the list reports Written with nothing to
    // write.
    Show({{FieldMageSpells1, 2}, {(FieldMageSpell101 + 1), 1}});
    Select(0);
    Plus(); // learn Magic Missile
    Select(1);
    Minus(); // forget Sleep
    ResetPendingWrites();
    panel_->QueueSpellChanges();
    EXPECT_EQ(Queued(),
              (std::map<int, std::int32_t>{{FieldMageSpell101, 1}, {(FieldMageSpell101 + 1), 0}}));
    EXPECT_EQ(panel_->WriteMemorizedList(),
              TListWrite::Written); // no count changed: nothing to write
}

// The mage edit survives the switch to cleric. Only DecodeSpells followed by a refill drops it.
TEST_F(SpellsPanel, ASwitchOfTheClassKeepsTheSpellEdits) {
    Show({{FieldClericSpells1, 2}, {FieldMageSpells1, 2}});
    Choose(Mage);
    Select(0);
    Plus(); // learn Magic Missile
    Choose(Cleric);
    EXPECT_TRUE(panel_->SpellsEdited());
    ResetPendingWrites();
    panel_->QueueSpellChanges();
    EXPECT_EQ(Queued(), (std::map<int, std::int32_t>{{FieldMageSpell101, 1}}));
    // Showing the character again forgets them.
    DecodeSpells(1);
    panel_->FillSpellList(true);
    EXPECT_FALSE(panel_->SpellsEdited());
}

// Level 1 has 5 places: three Magic Missile plus two Sleep fill them. All three spells are known
// already, so no field write is queued. The list orders codes by class, level and slot, not by
// click order, and ends in zeros.
TEST_F(SpellsPanel, TheMemorizedListIsBuiltFromTheCounts) {
    // Magic Missile and Sleep known, Stinking Cloud too (it has no code).
    Show({{FieldMageSpells1, 5},
          {(FieldMageSpells1 + 1), 2},
          {FieldMageSpell101, 1},
          {(FieldMageSpell101 + 1), 1},
          {(FieldMageSpell101 + 15), 1}});
    Select(1);
    Plus();
    Plus(); // two Sleep
    Select(0);
    Plus();
    Plus();
    Plus(); // three Magic Missile
    Select(2);
    Plus(); // one Stinking Cloud: no code, so not in the list
    EXPECT_EQ(Cell(2, 2), "1");
    ResetPendingWrites();
    panel_->QueueSpellChanges();
    EXPECT_TRUE(Queued().empty());
    Bytes expected(MemorizedSize, 0);
    for (int k = 0; k < 3; ++k) {
        expected[static_cast<std::size_t>(k)] = CodeMage11;
    }
    expected[3] = expected[4] = CodeMage12;
    EXPECT_EQ(panel_->MemorizedList(), expected);
    // Nothing attached: the list cannot be written, and says so.
    EXPECT_EQ(panel_->WriteMemorizedList(), TListWrite::Failed);
    // The list itself: codes in class, level, slot order, zeros after.
    EXPECT_EQ(MemorizedSpellCode(2, 1, 1), CodeMage11);
    EXPECT_EQ(MemorizedSpellCode(2, 1, 2), CodeMage12);
    EXPECT_EQ(MemorizedSpellCode(2, 2, 1), 0);
    // The code for class 1, level 1, slot 1 comes from the base table of LevelUpGameDat.
    EXPECT_EQ(MemorizedSpellCode(1, 1, 1), 5);
}

// With the memorized field cut to 4 bytes, three Magic Missile fill the first three. Only the
// first Sleep fits; the second is dropped.
TEST_F(SpellsPanel, AShortListKeepsTheFirstCopies) {
    Show({{FieldMageSpells1, 5}, {FieldMageSpell101, 1}, {(FieldMageSpell101 + 1), 1}});
    GameData.field_table[FieldMemorizedSpells].size = 4;
    Select(0);
    Plus();
    Plus();
    Plus(); // three Magic Missile
    Select(1);
    Plus();
    Plus(); // two Sleep: only one fits
    panel_->QueueSpellChanges();
    EXPECT_EQ(panel_->MemorizedList(), (Bytes{CodeMage11, CodeMage11, CodeMage11, CodeMage12}));
}

// For each bad id (800, then -5), Sleep's row disappears, and "Learn all" queues only the two
// listed spells. DecodeSpells drops the learnt flags before the next id is tried.
TEST_F(SpellsPanel, SpellFieldIdsOutsideTheFieldsAreNoSpells) {
    Show({{FieldMageSpells1, 2}, {(FieldMageSpells1 + 1), 1}});
    for (std::int32_t bad : {800, -5}) {
        GameData.spell_field_ids[2][1][2] = bad; // Sleep
        panel_->FillSpellList(true);
        ASSERT_EQ(List()->topLevelItemCount(), 2) << bad;
        EXPECT_EQ(Cell(0, 1), "Magic Missile");
        EXPECT_EQ(Cell(1, 1), "Stinking Cloud");
        panel_->LearnSpells_Button->click();
        ResetPendingWrites();
        panel_->QueueSpellChanges();
        EXPECT_EQ(Queued(), (std::map<int, std::int32_t>{{FieldMageSpell101, 1},
                                                         {(FieldMageSpell101 + 15), 1}}));
        DecodeSpells(1);
    }
}

// In a bit-mask game, learning queues bit changes instead of field writes. Cleric 1/1 is queued
// before mage 1/2, in the order they are checked. Magic Missile, already known, is not queued.
TEST_F(SpellsPanel, BitMaskGamesQueueOnlyTheChangedBits) {
    // Cleric 1/1 is bit 1, mage 1/2 bit 10; mage 1/1 (bit 9) is known already.
    Show({{FieldClericSpells1, 2}, {FieldMageSpells1, 2}, {198, 0x0100}}, {}, true);
    ASSERT_EQ(Party[1].known_spells_read[2][1][1], 1);
    Select(0);
    Plus(); // cleric 1/1
    Choose(Mage);
    Select(1);
    Plus(); // mage 1/2
    ResetPendingWrites();
    panel_->QueueSpellChanges();
    ASSERT_EQ(PendingSpellBits.size(), 2u);
    EXPECT_EQ(PendingSpellBits[0].bit, 1);
    EXPECT_TRUE(PendingSpellBits[0].known);
    EXPECT_EQ(PendingSpellBits[1].bit, 10);
    EXPECT_TRUE(PendingSpellBits[1].known);
    EXPECT_TRUE(Queued().empty());
}

// Without edits, nothing is queued, and the memorized list reports Written.
TEST_F(SpellsPanel, NothingIsQueuedWithoutSpellEdits) {
    Show({{FieldMageSpells1, 2}, {FieldMageSpell101, 1}});
    ResetPendingWrites();
    panel_->QueueSpellChanges();
    EXPECT_TRUE(Queued().empty());
    EXPECT_TRUE(PendingSpellBits.empty());
    EXPECT_EQ(panel_->WriteMemorizedList(), TListWrite::Written);
}

} // namespace
} // namespace tarvik
