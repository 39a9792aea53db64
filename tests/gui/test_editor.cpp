// The character editor on Qt's offscreen platform: labels and enabled
// controls of the rule variants, the character list in and out of combat,
// the display formats, the keys, the level panels, the window's geometry and
// colours, and what Apply queues (no emulator here, so the queue stays
// filled after the failed write and can be read back).
#include "character/Tarvik_Editor.h"
#include "character/Tarvik_Editor_Icon.h"
#include "character/Tarvik_Editor_Items.h"
#include "character/Tarvik_Editor_Spells.h"
#include "character/Tarvik_Leveler.h"
#include "core/Tarvik_Global.h"
#include "core/character/Tarvik_Editor_Pending.h"
#include "overlays/Tarvik_HUD.h"
#include "session/Tarvik_Main_Loop.h"
#include "tests/gui/paint_counter.h"
#include "tests/support/EditorGame.h"
#include "tests/support/LevelParty.h"
#include "tests/support/PartyImage.h"
#include "tests/support/SharedState.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolTip>

#include <functional>
#include <map>
#include <set>

namespace tarvik {
namespace {

using namespace test;

constexpr ProcessAddress RecordAt = 0x100000;

class Editor : public ::testing::Test {
  protected:
    void SetUp() override { Use(EditorGameDat()); }
    void TearDown() override {
        Editor_Form = nullptr;
        form_.reset();
        ResetSharedState();
    }

    // Starts anew (UseLevelUpGame) with Game and a new editor window.
    void Use(const GameDatBuilder& game) {
        Editor_Form = nullptr;
        form_.reset();
        UseLevelUpGame(game);
        form_ = std::make_unique<TEditor_Form>();
        Editor_Form = form_.get();
    }
    // A member with the given fields at a made-up record address.
    void Member(int slot, const std::string& name, const std::map<int, std::int64_t>& fields) {
        CharacterRecord r(GameData);
        r.name(name).set(FieldClass, ClassFighter).set(FieldLevelFighter, 3);
        for (const auto& [id, value] : fields) {
            r.set(id, value);
        }
        PlaceMember(slot, r.bytes(), RecordAt + static_cast<ProcessAddress>(slot) * 0x200);
    }
    // Shows the editor on slot 1 (as the HUD does).
    void Open(int slot = 1) {
        SelectedCharacter = slot;
        form_->FormShow();
    }
    // The game changes a field behind the editor's back (as a refresh reads it).
    static void GameSets(int slot, int field, std::int32_t value) {
        const FieldDescriptor& d = GameData.field_table[field];
        for (int k = 0; k < d.size; ++k) {
            CharacterBytes[slot][static_cast<std::size_t>(d.offset + k)] =
                static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * k));
        }
    }
    // The fields Apply queued, with their values.
    static std::map<int, std::int32_t> Queued() { return QueuedFieldWrites(); }
    // What the player does: replaces an edit's text and applies.
    std::map<int, std::int32_t> TypeAndApply(QLineEdit* edit, const char* text) {
        edit->setText(text);
        form_->Apply_ButtonClick();
        return Queued();
    }

    std::unique_ptr<TEditor_Form> form_;
};

// ---- Rule variants ----------------------------------------------------------

struct RuleCase {
    const char* name;
    EditorRules rules;
    std::vector<const char*> abilityLabels; // labels 1..7
    const char* coins;
    int coinsField;
    int ability4Field;
    bool alignment, godKnightRobe, jewelsGems;
    std::vector<bool> itemBoxes; // Fighter, Cleric, Mage, Thief, Knight, Pdn/Rgr, Ranger (Krynn)
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

class EditorRuleVariants : public Editor, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(EditorRuleVariants, LabelsEnabledControlsAndShownFields) {
    const RuleCase& c = GetParam();
    Use(EditorGameDat(c.rules));
    Member(1, "ALIAS",
           {{40, 16},
            {41, 11},
            {42, 12},
            {43, 13},
            {44, 14},
            {45, 15},
            {46, 9},
            {47, 50},
            {113, 1001},
            {115, 1002},
            {120, 1003},
            {101, 2},
            {100, 3},
            {102, 1}});
    Open();
    for (int k = 1; k <= 7; ++k) {
        EXPECT_EQ(form_->Ability_Labels[k]->text().toStdString(), c.abilityLabels[k - 1]) << k;
    }
    EXPECT_EQ(form_->Coins_Label->text().toStdString(), c.coins);
    EXPECT_EQ(form_->Coins_Edit->text().toInt(), 1000 + (c.coinsField == 113   ? 1
                                                         : c.coinsField == 115 ? 2
                                                                               : 3));
    EXPECT_EQ(form_->Ability_Edits[4]->text().toInt(), c.ability4Field == 43 ? 13 : 11);
    EXPECT_EQ(form_->Alignment_ComboBox->isEnabled(), c.alignment);
    for (QComboBox* combo : {form_->God_ComboBox, form_->Knight_ComboBox, form_->Robe_ComboBox}) {
        EXPECT_EQ(combo->isEnabled(), c.godKnightRobe);
        EXPECT_EQ(combo->count() > 0, c.godKnightRobe) << "filled only with gods and orders";
    }
    if (c.godKnightRobe) {
        EXPECT_EQ(form_->God_ComboBox->currentText(), "majere");
        EXPECT_EQ(form_->Knight_ComboBox->currentText(), "rose");
        EXPECT_EQ(form_->Robe_ComboBox->currentText(), "white");
    }
    EXPECT_EQ(form_->Jewelry_Edit->isEnabled(), c.jewelsGems);
    EXPECT_EQ(form_->Gems_Edit->isEnabled(), c.jewelsGems);
    const std::vector<QCheckBox*> boxes = {
        form_->FighterItems_CheckBox, form_->ClericItems_CheckBox, form_->MageItems_CheckBox,
        form_->ThiefItems_CheckBox,   form_->KnightItems_CheckBox, form_->PaladinItems_CheckBox,
        form_->RangerItems_CheckBox};
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        EXPECT_EQ(boxes[k]->isEnabled(), c.itemBoxes[k]) << boxes[k]->text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EditorRuleVariants,
    ::testing::Values(RuleCase{"normal",
                               EditorRules::Normal,
                               {"STR", "INT", "WIS", "DEX", "CON", "CHA", "18 /"},
                               "Platinum",
                               113,
                               43,
                               true,
                               false,
                               true,
                               {true, true, true, true, false, true, false}},
                      RuleCase{"krynn",
                               EditorRules::Krynn,
                               {"STR", "INT", "WIS", "DEX", "CON", "CHA", "18 /"},
                               "Steel",
                               115,
                               43,
                               true,
                               true,
                               true,
                               {true, true, true, true, true, true, true}},
                      RuleCase{"space",
                               EditorRules::Space,
                               {"STR", "DEX", "CON", "INT", "WIS", "CHA", "TCH"},
                               "Credits",
                               120,
                               41,
                               false,
                               false,
                               false,
                               {false, false, false, false, false, false, false}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// Every label of the stats shows its whole text: as wide as its text, inside
// the group's frame, and covered by none of the controls beside it (in each
// rule set, whose labels differ).
TEST_P(EditorRuleVariants, StatsLabelsAreNeitherCutNorCovered) {
    Use(EditorGameDat(GetParam().rules));
    Member(1, "ALIAS", {});
    Open();
    QWidget* group = form_->Stats_GroupBox;
    // Inside the group's frame (one pixel), with a pixel of room.
    const QRect inside = group->rect().adjusted(2, 2, -2, -2);
    const auto controls = group->findChildren<QWidget*>();
    int checked = 0;
    for (const QLabel* label : group->findChildren<QLabel*>()) {
        const QString text = label->text();
        if (text.isEmpty() || label->parentWidget() != group) {
            continue;
        }
        ++checked;
        const std::string name = text.toStdString();
        const QRect at = label->geometry();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->contentsRect().width())
            << "\"" << name << "\" is wider than its label";
        EXPECT_TRUE(inside.contains(at)) << "\"" << name << "\" at " << at.x() << "," << at.y()
                                         << " " << at.width() << " wide is cut by the group";
        for (const QWidget* control : controls) {
            const bool input = qobject_cast<const QLineEdit*>(control) != nullptr ||
                               qobject_cast<const QComboBox*>(control) != nullptr ||
                               qobject_cast<const QCheckBox*>(control) != nullptr ||
                               qobject_cast<const QListWidget*>(control) != nullptr;
            if (input && control->parentWidget() == group) {
                EXPECT_FALSE(control->geometry().intersects(at))
                    << "\"" << name << "\" is covered by " << control->metaObject()->className()
                    << " at " << control->x();
            }
        }
    }
    EXPECT_GE(checked, 30) << "the stats' labels";
}

TEST_F(Editor, SavesAndThiefSkillsAreNamedByTheGame) {
    Member(1, "ALIAS", {{55, 14}, {103, 30}});
    Open();
    EXPECT_EQ(form_->Save_Edits[1]->toolTip(), "save one");
    EXPECT_EQ(form_->Save_Edits[8]->toolTip(), "save eight");
    EXPECT_EQ(form_->Thief_Edits[3]->toolTip(), "thief three");
    EXPECT_EQ(form_->Save_Edits[1]->text(), "14");
    EXPECT_EQ(form_->Thief_Edits[1]->text(), "30");

    // A name that looks like markup is shown as it stands, never as markup.
    GameDatBuilder game = EditorGameDat();
    game.lines()[static_cast<std::size_t>(game.data().field_table[56].first_name)] =
        "<b>poison</b>";
    Use(game);
    Member(1, "ALIAS", {});
    Open();
    const QString tip = form_->Save_Edits[2]->toolTip();
    EXPECT_TRUE(tip.contains("&lt;b&gt;poison&lt;/b&gt;")) << tip.toStdString();
}

// A game without saves 6..8, thief skills, NPC and magic resistance: those
// edits are disabled and empty; saves 1..5 stay enabled and show -1.
TEST_F(Editor, FieldsTheGameLacksAreDisabledAndEmpty) {
    GameDatBuilder game = EditorGameDat();
    game.set([](TGameData& g) {
        for (int id : {59, 60, 61, 62, 103, 104, 105, 106, 107, 108, 109, 110, 149, 173}) {
            g.field_table[id].size = 0;
        }
    });
    Use(game);
    Member(1, "ALIAS", {});
    Open();
    EXPECT_TRUE(form_->Save_Edits[5]->isEnabled());
    EXPECT_EQ(form_->Save_Edits[5]->text(), "-1");
    for (QLineEdit* edit : {form_->Save_Edits[6], form_->Save_Edits[8], form_->Thief_Edits[1],
                            form_->Thief_Edits[8], form_->NPC_Edit, form_->MagicResistance_Edit}) {
        EXPECT_FALSE(edit->isEnabled());
        EXPECT_TRUE(edit->text().isEmpty());
    }
}

// ---- The character list -------------------------------------------------------

struct ListCase {
    bool inCombat;
    int partyCount;
    int combatantCount;
    int rows;
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << (c.inCombat ? "in combat, " : "") << c.partyCount << " members, " << c.combatantCount
        << " combatants";
}

class EditorList : public Editor, public ::testing::WithParamInterface<ListCase> {};

TEST_P(EditorList, RowsFollowTheCombat) {
    const ListCase& c = GetParam();
    for (int s = 1; s <= std::max(c.partyCount, c.combatantCount); ++s) {
        Member(s, Format("M%d", s), {});
    }
    PartyCount = c.partyCount;
    CombatantCount = c.combatantCount;
    InCombat = c.inCombat;
    Open();
    ASSERT_EQ(form_->Characters_Listbox->count(), c.rows);
    EXPECT_EQ(form_->Characters_Listbox->item(c.rows - 1)->text().toStdString(),
              "M" + std::to_string(c.rows));
}

INSTANTIATE_TEST_SUITE_P(Table, EditorList,
                         ::testing::Values(ListCase{false, 3, 5, 3}, ListCase{true, 3, 5, 5},
                                           ListCase{true, 3, 2, 3}));

TEST_F(Editor, SelectRequestBeyondTheListIsDropped) {
    for (int s = 1; s <= 8; ++s) {
        Member(s, Format("M%d", s), {});
    }
    EditorSelectRequest = 9;
    Open(4);
    EXPECT_EQ(EditorSelectRequest, 0);
    EXPECT_EQ(SelectedCharacter, 4);
    EXPECT_EQ(form_->Characters_Listbox->currentRow(), 3);

    form_->hide();
    EditorSelectRequest = 7;
    Open(4);
    EXPECT_EQ(EditorSelectRequest, 0);
    EXPECT_EQ(SelectedCharacter, 7);
    EXPECT_EQ(form_->Characters_Listbox->currentRow(), 6);
}

TEST_F(Editor, KeyboardSelectionShowsTheCharacter) {
    Member(1, "ALIAS", {{FieldHitPointsCurrent, 11}});
    Member(2, "BORIS", {{FieldHitPointsCurrent, 22}});
    Open();
    form_->Characters_Listbox->setFocus();
    QTest::keyClick(form_->Characters_Listbox, Qt::Key_Down);
    EXPECT_EQ(SelectedCharacter, 2);
    EXPECT_EQ(form_->CurrentHP_Edit->text(), "22");
}

// ---- Display formats ------------------------------------------------------------

TEST_F(Editor, DamageArmourClassAndThac0Panels) {
    struct Case {
        int rolls, dice, modifier;
        const char* text;
    };
    for (const Case& c :
         {Case{1, 6, 0xFE, "1d6-2"}, Case{1, 6, 0, "1d6+0"}, Case{2, 4, 1, "2d4+1"}}) {
        Member(1, "ALIAS",
               {{136, c.rolls}, {137, c.dice}, {138, c.modifier}, {122, 57}, {125, 45}});
        Open();
        EXPECT_EQ(form_->Damage_Panel->text().toStdString(), c.text);
        EXPECT_EQ(form_->AC_Panel->text(), "3");
        EXPECT_EQ(form_->THAC0_Panel->text(), "15");
    }
}

TEST_F(Editor, ClassRowsLevelsAndHints) {
    Member(1, "ALIAS", {{FieldClass, ClassFighterMage}, {FieldLevelFighter, 4}, {73, 5}});
    Party[1].class_names = {"", "fighter", "mage", ""};
    Party[1].levels = {0, 4, 5, 0};
    Party[1].xp_needed = {0, 2501, 12000, 0};
    Party[1].max_level_reached = {0, 0, 1, 0};
    Open();
    EXPECT_EQ(form_->Class_Panels[1]->text(), " Fighter");
    EXPECT_EQ(form_->Level_Panels[1]->text(), "4");
    EXPECT_EQ(form_->Level_Panels[1]->toolTip(), "Needs 2,501 for next level.");
    EXPECT_EQ(form_->Level_Panels[2]->toolTip(), "Has reached max level in this game.");
    EXPECT_TRUE(form_->Level_Panels[3]->text().isEmpty());
    EXPECT_TRUE(form_->Level_Panels[3]->toolTip().isEmpty());

    // The clipboard gets the experience needed in plain digits; 0 for an
    // empty row.
    QTest::mouseClick(form_->Level_Panels[2], Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "12000");
    QTest::mouseClick(form_->Level_Panels[3], Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "0");
}

TEST_F(Editor, DualClassShowsTheFormerClassInRowTwo) {
    Member(1, "ALIAS",
           {{FieldClass, ClassFighterMage},
            {FieldLevelFighter, 7},
            {73, 6},
            {80, 5},
            {FieldLevelHighest2, 5}});
    Party[1].class_names = {"", "fighter", "mage", ""};
    Party[1].former_class_name = "paladin";
    Party[1].former_level = 5;
    Open();
    EXPECT_EQ(form_->Class_Panels[2]->text(), " Paladin");
    EXPECT_EQ(form_->Level_Panels[2]->text(), "5");
    EXPECT_EQ(form_->Level_Panels[2]->toolTip(), "Former class.");
}

TEST_F(Editor, FlagsListsNamesAndChecks) {
    GameDatBuilder game = EditorGameDat();
    game.field(31, 0x105, 1, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    Use(game);
    Member(1, "ALIAS", {{FieldFlags1, 0x82}, {FieldFlags2, 0x01}});
    Open();
    ASSERT_EQ(form_->Flags1_CheckListBox->count(), 8);
    EXPECT_EQ(form_->Flags1_CheckListBox->item(0)->text(), "affected by dispel evil");
    EXPECT_EQ(form_->Flags1_CheckListBox->item(7)->text(), "dwarf has bonus to hit");
    EXPECT_EQ(form_->Flags1_CheckListBox->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(form_->Flags1_CheckListBox->item(7)->checkState(), Qt::Checked);
    EXPECT_EQ(form_->Flags1_CheckListBox->item(0)->checkState(), Qt::Unchecked);
    ASSERT_EQ(form_->Flags2_CheckListBox->count(), 10);
    EXPECT_EQ(form_->Flags2_CheckListBox->item(9)->text(), "j");
    EXPECT_EQ(form_->Flags2_CheckListBox->item(0)->checkState(), Qt::Checked);

    // A game without the flag fields leaves both lists empty.
    GameDatBuilder without = EditorGameDat();
    without.set([](TGameData& g) { g.field_table[30].size = g.field_table[31].size = 0; });
    Use(without);
    Member(1, "ALIAS", {});
    Open();
    EXPECT_EQ(form_->Flags1_CheckListBox->count(), 0);
    EXPECT_EQ(form_->Flags2_CheckListBox->count(), 0);
}

// What the stats show can be read whole: every alignment in the alignment
// box (the text room the style leaves beside the arrow holds it), every
// built-in flag name in its list's row (check box, margins and text), and a
// game's flag name too long for the row in the tooltip the row shows when
// the mouse rests on it.
TEST_F(Editor, AlignmentsAndFlagNamesReadWhole) {
    GameDatBuilder game = EditorGameDat();
    const std::string longName = "may be held or charmed by the priests of the northern temple";
    game.field(31, 0x105, 1, {"true giant", longName});
    Use(game);
    Member(1, "ALIAS", {{FieldAlignment, 3}});
    Open();
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));

    QComboBox* alignment = form_->Alignment_ComboBox;
    ASSERT_EQ(alignment->count(), 9);
    for (int row = 0; row < alignment->count(); ++row) {
        QStyleOptionComboBox option;
        option.initFrom(alignment);
        option.currentText = alignment->itemText(row);
        const QRect room = alignment->style()->subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, alignment);
        EXPECT_LE(alignment->fontMetrics().horizontalAdvance(option.currentText), room.width())
            << alignment->itemText(row).toStdString();
    }

    QListWidget* flags1 = form_->Flags1_CheckListBox;
    ASSERT_EQ(flags1->count(), 8);
    for (int row = 0; row < flags1->count(); ++row) {
        QStyleOptionViewItem option;
        option.initFrom(flags1->viewport());
        option.font = flags1->font();
        option.widget = flags1;
        const int needed =
            flags1->itemDelegate()->sizeHint(option, flags1->model()->index(row, 0)).width();
        EXPECT_LE(needed, flags1->viewport()->width()) << flags1->item(row)->text().toStdString();
    }

    QListWidget* flags2 = form_->Flags2_CheckListBox;
    const QPoint at = flags2->visualItemRect(flags2->item(1)).center();
    QHelpEvent hover(QEvent::ToolTip, at, flags2->viewport()->mapToGlobal(at));
    QApplication::sendEvent(flags2->viewport(), &hover);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text().toStdString(), longName);
    QToolTip::hideText();
}

// The summary's THAC0 and armour class are the game's current values (with
// items and effects), the stats' edits the base values: a character whose
// current THAC0 is 17 and base 18 shows both, and the screen says which is
// which.
TEST_F(Editor, SummaryAndStatsTellCurrentFromBase) {
    Member(1, "ALIAS",
           {{FieldAcBase, 60 - 5},
            {FieldAcCurrent, 60 - 4},
            {FieldThac0Base, 60 - 18},
            {FieldThac0Current, 60 - 17}});
    Open();
    EXPECT_EQ(form_->THAC0_Panel->text(), "17");
    EXPECT_EQ(form_->THAC0_Edit->text(), "18");
    EXPECT_EQ(form_->AC_Panel->text(), "4");
    EXPECT_EQ(form_->AC_Edit->text(), "5");
    for (QLineEdit* edit : {form_->THAC0_Edit, form_->AC_Edit}) {
        // The caption on the edit's row, right of it.
        QString caption;
        for (const QLabel* label : edit->parentWidget()->findChildren<QLabel*>())
            if (label->y() == edit->y() && label->x() > edit->x())
                caption = label->text();
        EXPECT_EQ(caption, "base");
        EXPECT_FALSE(edit->toolTip().isEmpty());
    }
    for (const QLabel* panel : {form_->THAC0_Panel, form_->AC_Panel})
        EXPECT_EQ(panel->toolTip(), "Now, with the character's items and effects.");
}

// "XP tables" is offered only while the data folder holds "XP.txt"; every
// show looks again.
TEST_F(Editor, XPTablesButtonFollowsTheFile) {
    TempTree tree("editor-xp");
    const std::string kept = DataFolder;
    DataFolder = tree.path();
    Member(1, "ALIAS", {});
    Open();
    EXPECT_FALSE(form_->XPTables_Button->isEnabled());
    tree.file("XP.txt", "fighter 0 2001\n");
    Open();
    EXPECT_TRUE(form_->XPTables_Button->isEnabled());
    DataFolder = kept;
}

// ---- Keys -----------------------------------------------------------------------

TEST_F(Editor, KeysWorkFromAnyControl) {
    Member(1, "ALIAS", {{FieldHitPointsCurrent, 11}});
    form_->show();
    QApplication::setActiveWindow(form_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    form_->Age_Edit->setFocus();
    QTest::keyClick(form_->Age_Edit, Qt::Key_F12);
    EXPECT_TRUE(DebugMode);
    QTest::keyClick(form_->Flags1_CheckListBox, Qt::Key_F12);
    EXPECT_FALSE(DebugMode) << "F12 twice leaves the debug mode as it was";

    // F5 shows the game's bytes again over the player's typing.
    form_->CurrentHP_Edit->setText("99");
    QTest::keyClick(form_->Characters_Listbox, Qt::Key_F5);
    EXPECT_EQ(form_->CurrentHP_Edit->text(), "11");

    // Ctrl+S applies (the queue shows it: no emulator to write into).
    form_->CurrentHP_Edit->setText("9");
    QTest::keyClick(form_->CurrentHP_Edit, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Queued(), (std::map<int, std::int32_t>{{FieldHitPointsCurrent, 9}}));

    // Esc hides the window.
    QTest::keyClick(form_->Race_ComboBox, Qt::Key_Escape);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_FALSE(EditorVisible);
}

// ---- Painting -------------------------------------------------------------------------

// While the editor shows, every main-loop tick asks it to check its Apply
// buttons; a tick that changes nothing it shows paints nothing of it, the
// icon preview included. Another character shown paints the preview again.
TEST_F(Editor, AShownEditorIsNotPaintedWhileNothingChanges) {
    Member(1, "ALIAS", {{FieldHitPointsCurrent, 11}});
    Member(2, "BORIS", {{FieldHitPointsCurrent, 7}});
    Open();
    form_->show();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    PaintCounter paints(form_.get());
    for (int tick = 0; tick < 50; ++tick) {
        form_->UpdateApplyButtons();
        QApplication::processEvents();
    }
    EXPECT_EQ(paints.paints, 0) << "the editor was painted with nothing new to show";

    form_->SelectSlot(2);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_GT(paints.PaintsOf(form_->Icon_PaintBox), 0) << "another character's icon";
}

// ---- Geometry and colours -----------------------------------------------------------

TEST_F(Editor, WindowSizeCaptionAndColours) {
    Use(EditorGameDat(EditorRules::Space));
    Member(1, "ALIAS", {});
    Open();
    EXPECT_EQ(form_->windowTitle(), "Editor");
    EXPECT_EQ(form_->size(), QSize(1242, 713));
    EXPECT_EQ(form_->Stats_GroupBox->title(), " Stats ");
    EXPECT_EQ(form_->Characters_Listbox->size(), QSize(137, 137));
    EXPECT_TRUE(form_->windowFlags() & Qt::WindowStaysOnTopHint);
    // The panels beside the stats, and the icon preview in the left column.
    EXPECT_EQ(form_->Stats_GroupBox->geometry(), QRect(160, 8, 369, 697));
    EXPECT_EQ(form_->Spells_GroupBox->geometry(), QRect(536, 8, 321, 577));
    EXPECT_EQ(form_->Icon_GroupBox->geometry(), QRect(536, 593, 321, 113));
    EXPECT_EQ(form_->Inventory_GroupBox->geometry(), QRect(864, 8, 369, 377));
    EXPECT_EQ(form_->Effects_GroupBox->geometry(), QRect(864, 392, 369, 313));
    const QRect preview(form_->Icon_PaintBox->mapTo(form_.get(), QPoint(0, 0)),
                        form_->Icon_PaintBox->size());
    EXPECT_EQ(preview.size(), QSize(120, 120));
    EXPECT_TRUE(QRect(0, 0, 160, 713).contains(preview)) << "left column";
    for (const QRect& r :
         {form_->Spells_GroupBox->geometry(), form_->Icon_GroupBox->geometry(),
          form_->Inventory_GroupBox->geometry(), form_->Effects_GroupBox->geometry()}) {
        EXPECT_TRUE(form_->rect().contains(r));
    }
    const QImage picture = form_->grab().toImage();
    ASSERT_EQ(picture.size(), QSize(1242, 713));
    auto at = [&](QWidget* w, QPoint p) {
        return QColor(picture.pixel(w->mapTo(form_.get(), p))).name().toStdString();
    };
    EXPECT_EQ(QColor(picture.pixel(152, 600)).name(), "#aaaaaa") << "the window";
    EXPECT_EQ(QColor(picture.pixel(532, 650)).name(), "#aaaaaa") << "between the groups";
    const QPoint inside(form_->Age_Edit->width() - 5, form_->Age_Edit->height() / 2);
    EXPECT_EQ(at(form_->Age_Edit, inside), "#cccccc") << "an enabled edit";
    EXPECT_EQ(at(form_->Jewelry_Edit, inside), "#aaaaaa") << "a disabled edit (space rules)";
    EXPECT_EQ(at(form_->Characters_Listbox, QPoint(130, 130)), "#cccccc") << "the list";
    EXPECT_EQ(at(form_->AC_Panel, QPoint(form_->AC_Panel->width() - 5, 10)), "#cccccc")
        << "a display panel";
}

// ---- Apply ----------------------------------------------------------------------

TEST_F(Editor, ApplyQueuesOnlyWhatThePlayerChanged) {
    Member(1, "ALIAS",
           {{33, 15},
            {34, 12},
            {41, 15},
            {42, 12},
            {121, 55},
            {124, 45},
            {FieldHitPointsCurrent, 20},
            {FieldHitPointsMaximum, 30}});
    Open();
    // Nothing changed: nothing queued.
    form_->Apply_ButtonClick();
    EXPECT_TRUE(Queued().empty());
    // One ability: its current and original value.
    EXPECT_EQ(TypeAndApply(form_->Ability_Edits[2], "17"),
              (std::map<int, std::int32_t>{{41, 17}, {33, 17}}));
    form_->Refresh_ButtonClick();
    // Armour class: letters write nothing, 3 writes 57, -2 writes 62.
    EXPECT_TRUE(TypeAndApply(form_->AC_Edit, "abc").empty());
    EXPECT_EQ(TypeAndApply(form_->AC_Edit, "3"), (std::map<int, std::int32_t>{{121, 57}}));
    EXPECT_EQ(TypeAndApply(form_->AC_Edit, " -2 "), (std::map<int, std::int32_t>{{121, 62}}));
    form_->Refresh_ButtonClick();
    EXPECT_TRUE(TypeAndApply(form_->THAC0_Edit, "1e1").empty());
    EXPECT_TRUE(TypeAndApply(form_->THAC0_Edit, "$10").empty()) << "decimal only";
}

// A typed number is written only when its control can hold it: the field's
// size (the game's fields are unsigned) and, for the armour class and THAC0
// edits, which show 60 - value, 60 minus what the byte holds (-195..60).
// A number outside is refused, never wrapped: nothing of that control is
// queued, the edit keeps the text and is marked with a hint naming the
// range, and the other changed control of the same apply is still queued.
TEST_F(Editor, TypedNumbersThatDoNotFitAreRefused) {
    using Pick = QLineEdit* (*)(TEditor_Form&);
    const Pick str = [](TEditor_Form& f) { return f.Ability_Edits[1]; };
    const Pick intel = [](TEditor_Form& f) { return f.Ability_Edits[2]; };
    const Pick age = [](TEditor_Form& f) { return f.Age_Edit; };
    const Pick hpMax = [](TEditor_Form& f) { return f.MaximumHP_Edit; };
    const Pick ac = [](TEditor_Form& f) { return f.AC_Edit; };
    const Pick thac0 = [](TEditor_Form& f) { return f.THAC0_Edit; };
    const Pick xp = [](TEditor_Form& f) { return f.Experience_Edit; };
    struct Case {
        const char* text;
        Pick edit;
        std::map<int, std::int32_t> queued; // besides the hit points typed too
        const char* hint;                   // of a refused edit; nullptr: not refused
    };
    const char* byteHint = "Not written: type a number from 0 to 255.";
    const char* wordHint = "Not written: type a number from 0 to 65535.";
    const char* sixtyHint = "Not written: type a number from -195 to 60.";
    const char* longHint = "Not written: type a number from 0 to 2147483647.";
    const Case cases[] = {
        {"300", str, {}, byteHint},
        {"255", str, {{40, 255}, {32, 255}}, nullptr},
        {"-1", intel, {}, byteHint},
        {"70000", age, {}, wordHint},
        {"65535", age, {{29, 65535}}, nullptr},
        {"-1", hpMax, {}, wordHint},
        {"100", ac, {}, sixtyHint},
        {"61", ac, {}, sixtyHint},
        {"-196", ac, {}, sixtyHint},
        {"-195", ac, {{121, 255}}, nullptr},
        {"60", ac, {{121, 0}}, nullptr},
        {"-5", xp, {}, longHint},
        {"2147483647", xp, {{63, 2147483647}}, nullptr},
        {"-2147483648", thac0, {}, sixtyHint},
        {"99999999999", xp, {}, longHint},
        {"abc", str, {}, nullptr},
        {"", str, {}, nullptr},
        {"0x10", str, {}, nullptr},
        {" 7 ", str, {{40, 7}, {32, 7}}, nullptr},
    };
    for (const Case& c : cases) {
        Member(1, "ALIAS",
               {{40, 16},
                {32, 16},
                {41, 15},
                {33, 15},
                {29, 30},
                {121, 55},
                {124, 45},
                {FieldHitPointsCurrent, 20},
                {FieldHitPointsMaximum, 30},
                {63, 4200}});
        Open();
        QLineEdit* edit = c.edit(*form_);
        const QString hint = edit->toolTip();
        const QPalette colours = edit->palette();
        edit->setText(c.text);
        form_->CurrentHP_Edit->setText("9");
        form_->Apply_ButtonClick();
        std::map<int, std::int32_t> expected = c.queued;
        expected[FieldHitPointsCurrent] = 9;
        EXPECT_EQ(Queued(), expected) << c.text;
        EXPECT_EQ(edit->text().toStdString(), c.text) << "the typed text stays";
        EXPECT_EQ(IsMarkedRefused(edit), c.hint != nullptr) << c.text;
        if (c.hint == nullptr)
            continue;
        EXPECT_EQ(edit->toolTip().toStdString(), c.hint) << c.text;
        EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(0xFF, 0xA0, 0xA0)) << c.text;
        EXPECT_FALSE(IsMarkedRefused(form_->CurrentHP_Edit));
        // Typing again takes the mark away: the edit's own hint and colours.
        edit->setText("12");
        EXPECT_FALSE(IsMarkedRefused(edit)) << c.text;
        EXPECT_EQ(edit->toolTip(), hint) << c.text;
        EXPECT_EQ(edit->palette().color(QPalette::Base), colours.color(QPalette::Base)) << c.text;
    }
}

// A refused save keeps its own hint for after the mark; a refresh shows the
// game's value again and takes the mark away; spells per day are refused
// like every other edit.
TEST_F(Editor, RefusedEditsComeBackAfterARefresh) {
    Member(1, "ALIAS", {{55, 12}, {181, 3}});
    Open();
    QLineEdit* save = form_->Save_Edits[1];
    QLineEdit* perDay = form_->Spells_GroupBox->SpellsPerDayEdit(181);
    ASSERT_NE(perDay, nullptr);
    ASSERT_EQ(save->toolTip(), "save one");
    save->setText("256");
    perDay->setText("-3");
    form_->Apply_ButtonClick();
    EXPECT_TRUE(Queued().empty());
    EXPECT_TRUE(IsMarkedRefused(save));
    EXPECT_TRUE(IsMarkedRefused(perDay));
    EXPECT_EQ(perDay->toolTip().toStdString(), "Not written: type a number from 0 to 255.");
    form_->Refresh_ButtonClick();
    EXPECT_EQ(save->text(), "12");
    EXPECT_EQ(perDay->text(), "3");
    EXPECT_FALSE(IsMarkedRefused(save));
    EXPECT_FALSE(IsMarkedRefused(perDay));
    EXPECT_EQ(save->toolTip(), "save one");
    EXPECT_EQ(perDay->toolTip(), "mage level 1 spells per day");
}

// Hit points lost in a fight after the editor showed them stay lost when
// the player applies another change.
TEST_F(Editor, ApplyKeepsWhatTheGameChangedMeanwhile) {
    Member(1, "ALIAS", {{FieldHitPointsCurrent, 20}, {FieldHitPointsMaximum, 30}, {41, 15}});
    Open();
    GameSets(1, FieldHitPointsCurrent, 12);
    EXPECT_EQ(TypeAndApply(form_->Ability_Edits[2], "16"),
              (std::map<int, std::int32_t>{{41, 16}, {33, 16}}));
}

TEST_F(Editor, ApplyKeepsBitsTheEditorDoesNotShow) {
    GameDatBuilder game = EditorGameDat();
    game.field(31, 0x105, 1, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    Use(game);
    // Knight 0x10 and Ranger (Krynn) 0x80 are not shown in a normal game;
    // enabled 2 shows as checked.
    Member(1, "ALIAS", {{146, 0x90 | 0x08}, {FieldEnabled, 2}, {FieldFlags2, 0x01}});
    Open();
    EXPECT_TRUE(form_->FighterItems_CheckBox->isChecked());
    EXPECT_TRUE(form_->Enabled_CheckBox->isChecked());
    form_->Apply_ButtonClick();
    EXPECT_TRUE(Queued().empty()) << "a box that was not toggled queues nothing";

    form_->MageItems_CheckBox->setChecked(true);
    form_->Apply_ButtonClick();
    EXPECT_EQ(Queued(), (std::map<int, std::int32_t>{{146, 0x90 | 0x08 | 0x01}}));
    form_->Refresh_ButtonClick();

    // Rows beyond the field's 8 bits change nothing.
    form_->Flags2_CheckListBox->item(9)->setCheckState(Qt::Checked);
    form_->Apply_ButtonClick();
    EXPECT_TRUE(Queued().empty());
    form_->Flags2_CheckListBox->item(3)->setCheckState(Qt::Checked);
    form_->Apply_ButtonClick();
    EXPECT_EQ(Queued(), (std::map<int, std::int32_t>{{FieldFlags2, 0x09}}));
    form_->Refresh_ButtonClick();

    form_->Enabled_CheckBox->setChecked(false);
    form_->Race_ComboBox->setCurrentIndex(2);
    form_->Apply_ButtonClick();
    EXPECT_EQ(Queued(), (std::map<int, std::int32_t>{{FieldEnabled, 0}, {FieldRace, 2}}));
}

TEST_F(Editor, ApplyIsRefusedWithoutAValidSelectionOrWithTheLevelUpOpen) {
    Member(1, "ALIAS", {{41, 15}});
    Member(2, "BORIS", {{41, 15}});
    Open();
    form_->Ability_Edits[2]->setText("17");
    // The party shrank behind the editor's back.
    PartyCount = 0;
    form_->Apply_ButtonClick();
    EXPECT_TRUE(Queued().empty());
    EXPECT_FALSE(form_->Apply_Button->isEnabled());
    PartyCount = 2;

    TLeveler_Form leveler;
    Leveler_Form = &leveler;
    leveler.show();
    EXPECT_FALSE(form_->Apply_Button->isEnabled()) << "the level-up dialog shares the queue";
    form_->Apply_ButtonClick();
    EXPECT_TRUE(Queued().empty());
    leveler.hide();
    EXPECT_TRUE(form_->Apply_Button->isEnabled());
    Leveler_Form = nullptr;

    // Another character was selected elsewhere (party loading, level-up).
    SelectedCharacter = 2;
    form_->Apply_ButtonClick();
    EXPECT_TRUE(Queued().empty());

    // The party was loaded anew and slot 1 is now a record elsewhere: the
    // editor still shows the record it read, so nothing is queued for the
    // slot's new record until the player shows it again.
    SelectedCharacter = 1;
    form_->Refresh_ButtonClick();
    form_->Ability_Edits[2]->setText("17");
    CharacterRecord moved(GameData);
    moved.bytes() = CharacterBytes[1];
    PlaceMember(1, moved.bytes(), RecordAt + 0x1000);
    form_->Apply_ButtonClick();
    EXPECT_TRUE(Queued().empty());
    EXPECT_FALSE(form_->Apply_Button->isEnabled());
}

// The game names 300 races while its race field holds one byte: row 255,
// the last the field holds, is queued; row 299 is refused as a typed number
// is (never wrapped to 43): nothing queued for the race, the combo keeps the
// row and is marked red with a hint naming the rows the field holds, while
// the hit points typed in the same apply are queued. Another row chosen
// takes the mark away.
TEST_F(Editor, AComboRowItsFieldCannotHoldIsMarkedLikeATypedNumber) {
    GameDatBuilder game = EditorGameDat();
    const int first = static_cast<int>(game.lines().size());
    for (int i = 0; i < 300; ++i) {
        game.lines().push_back("Race " + std::to_string(i));
    }
    game.field(FieldRace, 0x2A, 1, first, 300);
    Use(game);
    struct Case {
        int row;
        std::map<int, std::int32_t> queued; // besides the hit points
        bool refused;
    };
    const Case cases[] = {{255, {{FieldRace, 255}}, false}, {299, {}, true}, {256, {}, true}};
    for (const Case& c : cases) {
        Member(1, "ALIAS", {{FieldRace, 1}, {FieldHitPointsCurrent, 20}});
        Open();
        QComboBox* race = form_->Race_ComboBox;
        ASSERT_EQ(race->count(), 300);
        const QColor face = race->palette().color(QPalette::Button);
        const QString hint = race->toolTip();
        race->setCurrentIndex(c.row);
        form_->CurrentHP_Edit->setText("9");
        form_->Apply_ButtonClick();
        std::map<int, std::int32_t> expected = c.queued;
        expected[FieldHitPointsCurrent] = 9;
        EXPECT_EQ(Queued(), expected) << c.row;
        EXPECT_EQ(race->currentIndex(), c.row) << "the chosen row stays";
        EXPECT_EQ(IsMarkedRefused(race), c.refused) << c.row;
        if (!c.refused) {
            continue;
        }
        EXPECT_EQ(race->toolTip().toStdString(),
                  "Not written: this field holds only the first 256 rows.");
        EXPECT_EQ(race->palette().color(QPalette::Button), QColor(0xFF, 0xA0, 0xA0)) << c.row;
        EXPECT_FALSE(IsMarkedRefused(form_->CurrentHP_Edit));
        race->setCurrentIndex(3);
        EXPECT_FALSE(IsMarkedRefused(race)) << c.row;
        EXPECT_EQ(race->toolTip(), hint);
        EXPECT_EQ(race->palette().color(QPalette::Button), face);
    }
}

// An apply that cannot be done now says why: the disabled button's hint,
// and, when Ctrl+S asks for it all the same, a box beside the editor and a
// log line; the typed value stays and nothing is queued.
TEST_F(Editor, AnApplyThatCannotBeDoneSaysWhy) {
    struct Case {
        const char* what;
        std::function<void()> before, after;
        const char* reason;
    };
    TLeveler_Form leveler;
    const Case cases[] = {
        {"another character selected", [] { SelectedCharacter = 2; }, [] { SelectedCharacter = 1; },
         "The changes were not written: another character was selected since this one was "
         "shown. Press Refresh, then apply again."},
        {"the level-up open",
         [&] {
             Leveler_Form = &leveler;
             leveler.show();
         },
         [&] {
             leveler.hide();
             Leveler_Form = nullptr;
         },
         "The changes were not written: the level-up dialog is open. Close it, then apply "
         "again."},
        {"the party shrank", [] { PartyCount = 0; }, [] { PartyCount = 2; },
         "The changes were not written: the game's party changed since this character was "
         "shown. Press Refresh, then apply again."},
    };
    for (const Case& c : cases) {
        Member(1, "ALIAS", {{41, 15}});
        Member(2, "BORIS", {{41, 15}});
        Open();
        form_->show();
        LogLines.clear();
        EXPECT_TRUE(form_->Apply_Button->toolTip().isEmpty()) << c.what;
        form_->Ability_Edits[2]->setText("17");
        c.before();
        form_->UpdateApplyButtons();
        EXPECT_FALSE(form_->Apply_Button->isEnabled()) << c.what;
        EXPECT_EQ(form_->Apply_Button->toolTip().toStdString(), c.reason) << c.what;
        QTest::keyClick(form_->Ability_Edits[2], Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(Queued().empty()) << c.what;
        const auto* box = form_->findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr) << c.what << ": the player was not told";
        EXPECT_TRUE(box->isVisible()) << c.what;
        EXPECT_EQ(box->text().toStdString(), c.reason) << c.what;
        EXPECT_EQ(LogMessagesOf(LogLines), StringList{std::string("Editor: ") + c.reason})
            << c.what;
        EXPECT_EQ(form_->Ability_Edits[2]->text(), "17") << c.what << ": the typed value";
        c.after();
        form_->UpdateApplyButtons();
        EXPECT_TRUE(form_->Apply_Button->isEnabled()) << c.what;
        EXPECT_TRUE(form_->Apply_Button->toolTip().isEmpty()) << c.what;
        form_->hide();
    }
}

// A current ability takes its original ability along, so a number is
// written only when both can hold it: with a two-byte current strength and a
// one-byte original one, 300 is refused (never wrapped into the original)
// and 200 goes into both.
TEST_F(Editor, AnAbilityTakesTheRangeOfItsOriginalToo) {
    GameDatBuilder game = EditorGameDat();
    game.field(40, 0x160, 2); // str_current in two bytes; str_original stays one
    Use(game);
    Member(1, "ALIAS", {{40, 16}, {32, 16}});
    Open();
    EXPECT_TRUE(TypeAndApply(form_->Ability_Edits[1], "300").empty());
    EXPECT_TRUE(IsMarkedRefused(form_->Ability_Edits[1]));
    EXPECT_EQ(form_->Ability_Edits[1]->toolTip().toStdString(),
              "Not written: type a number from 0 to 255.");
    EXPECT_EQ(TypeAndApply(form_->Ability_Edits[1], "200"),
              (std::map<int, std::int32_t>{{40, 200}, {32, 200}}));
}

// The unarmed damage modifiers are edited as the Damage panel shows a
// modifier: the byte 0xFE is -2; a typed -3 goes in as 0xFD, and numbers a
// signed byte cannot hold are refused.
TEST_F(Editor, DamageModifiersAreEditedSigned) {
    Member(1, "ALIAS", {{130, 0xFE}, {133, 3}, {128, 1}, {129, 6}});
    Open();
    EXPECT_EQ(form_->Modifier1_Edit->text(), "-2");
    EXPECT_EQ(form_->Modifier2_Edit->text(), "3");
    const char* hint = "Not written: type a number from -128 to 127.";
    struct Case {
        const char* text;
        std::map<int, std::int32_t> queued;
        bool refused;
    };
    const Case cases[] = {
        {"-2", {}, false},
        {"-3", {{130, 0xFD}}, false},
        {"-128", {{130, 0x80}}, false},
        {"127", {{130, 127}}, false},
        {"-129", {}, true},
        {"128", {}, true},
        {"254", {}, true},
    };
    for (const Case& c : cases) {
        form_->Refresh_ButtonClick();
        EXPECT_EQ(TypeAndApply(form_->Modifier1_Edit, c.text), c.queued) << c.text;
        EXPECT_EQ(IsMarkedRefused(form_->Modifier1_Edit), c.refused) << c.text;
        if (c.refused) {
            EXPECT_EQ(form_->Modifier1_Edit->toolTip().toStdString(), hint) << c.text;
        }
    }
    form_->Refresh_ButtonClick();
    EXPECT_EQ(TypeAndApply(form_->Modifier2_Edit, "-1"),
              (std::map<int, std::int32_t>{{133, 0xFF}}));
}

} // namespace
} // namespace tarvik
