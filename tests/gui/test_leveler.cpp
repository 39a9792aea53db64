// The level-up dialog on Qt's offscreen platform: layout, sizes, colours,
// the spell list, the scroll bar, Skip and Exit, the dual-class warnings and
// a commit that cannot reach the game (no emulator here).
#include "character/Tarvik_Leveler.h"
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Stats.h"
#include "overlays/Tarvik_HUD.h"
#include "session/Tarvik_Main_Loop.h"
#include "tests/support/LevelParty.h"
#include "tests/support/MessageBoxes.h"
#include "tests/support/PartyImage.h"
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <map>

namespace tarvik {
namespace {

using namespace test;

// Experience given to every member that Member places, so that the member counts as ready; the
// rules each test loads only name the target level.
constexpr std::int32_t Ready = 5000000;

// SetUp installs the level-up game data and the game window's geometry before it builds the form,
// then publishes the form through the global Leveler_Form. TearDown clears that global before it
// destroys the form, so the global never points at a deleted dialog.
class Leveler : public ::testing::Test {
  protected:
    void SetUp() override {
        UseLevelUpGame(LevelUpGameDat());
        // A window at (100, 50) with a 640 x 480 client area; the first test's centring works from
        // these numbers.
        GameWindowRect = {100, 50, 740, 530};
        GameWindowWidth = 640;
        GameWindowHeight = 480;
        form_ = std::make_unique<TLeveler_Form>();
        // OpenLeveler and the dialog's buttons reach the form through this global, not through the
        // fixture.
        Leveler_Form = form_.get();
    }
    void TearDown() override {
        Leveler_Form = nullptr;
        form_.reset();
        ResetSharedState();
    }

    // The record starts with a name, a class and Ready experience. The map's entries are then set
    // in key order, so they can overwrite those defaults.
    void Member(int slot, int classValue, const std::map<int, int>& fields) {
        CharacterRecord r(GameData);
        r.name("Alias").set(FieldClass, classValue).set(FieldExperience, Ready);
        for (const auto& [id, value] : fields) {
            r.set(id, value);
        }
        // Each slot gets its own record address: slot 2 goes to 0x100000 + 2 * 0x100 = 0x100200.
        PlaceMember(slot, r.bytes(), 0x100000 + slot * 0x100);
        LevelUpReady = true;
    }

    // A fighter of level 4 ready for level 5.
    void ReadyFighter() {
        // The expected memo for this rule text is "+10 Hit Points" and "Save 1 ... -> 12".
        UseLevelRules("@ fighter 05\nhp_add=1d10, save_1=12\n");
        Member(1, ClassFighter, {{FieldLevelFighter, 4}, {55, 14}, {FieldHitPointsMaximum, 30}});
    }

    // The HUD's LEVEL UP command. Without a game the party refresh fails and
    // clears LevelUpReady, which a running game's refresh would set again.
    void Open() {
        // ASSERT_TRUE inside this void helper returns only from Open. The calling test goes on
        // after a failure, with LevelUpErrorText in the message.
        LevelUpReady = true;
        OpenLeveler();
        ASSERT_TRUE(form_->isVisible()) << LevelUpErrorText;
    }

    std::unique_ptr<TLeveler_Form> form_;
};

TEST_F(Leveler, ALevelUpWithoutSpellsIsNarrowWithLevelUpFocused) {
    ReadyFighter();
    Open();
    // 439 wide without a spell list; the spell test below expects 721 once spells are offered.
    EXPECT_EQ(form_->size(), QSize(439, 583));
    // Centred on the game window, halves toward zero: (640 - 439) / 2 and
    // (480 - 583) / 2 = -51.
    EXPECT_EQ(form_->pos(), QPoint(100 + 100, 50 - 51));
    EXPECT_EQ(form_->Name_Panel->text(), "ALIAS");
    EXPECT_EQ(form_->Level_Panel->text(), "IS READY TO ADVANCE AS FIGHTER TO LEVEL 5");
    EXPECT_EQ(form_->Changes_Memo->toPlainText(),
              "+10 Hit Points\nSave 1 (paralyzation, poison or death magic) -> 12");
    EXPECT_TRUE(form_->LevelUp_Button->isEnabled());
    EXPECT_EQ(form_->focusWidget(), form_->LevelUp_Button);
    EXPECT_TRUE(form_->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form_->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form_->windowTitle(), "Tarvik_Leveler");
    EXPECT_EQ(form_->Exit_Button->text(), "E&xit");
    EXPECT_EQ(form_->LevelUp_Button->text(), "&Level up");
    EXPECT_EQ(form_->Skip_Button->text(), "&Skip");
}

TEST_F(Leveler, OfferedSpellsWidenTheWindowAndAChosenRowEnablesLevelUp) {
    UseLevelRules("@ mage 04\nmage_spells_1=2\n");
    Member(1, ClassMage, {{FieldLevelMage, 3}});
    Open();
    EXPECT_EQ(form_->size(), QSize(721, 583));
    ASSERT_EQ(form_->Spells_ListBox->count(), 2);
    EXPECT_EQ(form_->Spells_ListBox->item(0)->text(), "1: Magic Missile");
    EXPECT_EQ(form_->Spells_ListBox->item(1)->text(), "1: Sleep");
    // Row -1 means no spell is chosen yet, and so Level up starts disabled.
    EXPECT_EQ(form_->Spells_ListBox->currentRow(), -1);
    EXPECT_FALSE(form_->LevelUp_Button->isEnabled());
    EXPECT_EQ(form_->focusWidget(), form_->Spells_ListBox);
    // The list taking the focus by the keyboard or the window's activation
    // chooses nothing.
    QFocusEvent focus(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    // sendEvent delivers the focus event at once, so the button check right after it sees the
    // result.
    QApplication::sendEvent(form_->Spells_ListBox, &focus);
    EXPECT_FALSE(form_->LevelUp_Button->isEnabled());
    form_->Spells_ListBox->setCurrentRow(1);
    EXPECT_TRUE(form_->LevelUp_Button->isEnabled());
}

TEST_F(Leveler, TheChangesShowAScrollBarFromThirteenLines) {
    ReadyFighter();
    Open();
    // 12 lines keep the scroll bar off and 13 turn it always on; the horizontal bar stays off in
    // both cases.
    for (int lines : {12, 13}) {
        ChangesText.clear();
        for (int i = 0; i < lines; ++i) {
            ChangesText += "line\r\n";
        }
        // ShowLevelUp reads the member and the class slot from these globals, so they are set
        // before each call.
        SelectedCharacter = 1;
        LevelUpClassSlot = 1;
        form_->ShowLevelUp();
        EXPECT_EQ(form_->Changes_Memo->verticalScrollBarPolicy(),
                  lines > 12 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff)
            << lines;
        EXPECT_EQ(form_->Changes_Memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
}

TEST_F(Leveler, ColoursFramesAndTheIcon) {
    ReadyFighter();
    // Picture 1 of slot 1 in plain red; the grab below finds that red stretched over the icon box.
    IconPictures[1][1] = QImage(48, 48, QImage::Format_RGB32);
    IconPictures[1][1].fill(QColor("#AA0000"));
    Open();
    // grab paints the whole form into an image. QColor::name gives lowercase #rrggbb, which is why
    // the expected strings are lowercase.
    const QImage shot = form_->grab().toImage();
    const auto at = [&](int x, int y) { return shot.pixelColor(x, y).name(); };
    EXPECT_EQ(at(0, 0), "#493a1d"); // the 2-pixel border
    EXPECT_EQ(at(1, 300), "#493a1d");
    EXPECT_EQ(at(438, 582), "#493a1d");
    EXPECT_EQ(at(437, 581), "#493a1d");
    EXPECT_EQ(at(2, 2), "#695a3d");     // the form
    EXPECT_EQ(at(14, 300), "#493a1d");  // frame round the changes
    EXPECT_EQ(at(300, 500), "#a2843e"); // the changes
    EXPECT_EQ(at(160, 56), "#ffffff");  // white frame round the icon
    EXPECT_EQ(at(279, 175), "#ffffff");
    EXPECT_EQ(at(200, 100), "#aa0000"); // picture 1 stretched over the box
    EXPECT_EQ(at(161, 57), "#aa0000");
}

TEST_F(Leveler, SkipOnTheOnlyReadyMemberClosesAndLevelUpOffersItAgain) {
    ReadyFighter();
    Open();
    // With nobody else ready, Skip closes the dialog and marks slot 1. A new Open offers that same
    // member again.
    form_->Skip_Button->click();
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(SkipFlags[1], 1);
    Open();
    EXPECT_EQ(form_->Prepared().slot, 1);
}

TEST_F(Leveler, SkipMovesOnToTheNextReadyMember) {
    ReadyFighter();
    // A second ready fighter, so Skip has somewhere to move on to.
    Member(2, ClassFighter, {{FieldLevelFighter, 4}, {55, 14}});
    Open();
    form_->Skip_Button->click();
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(form_->Prepared().slot, 2);
}

TEST_F(Leveler, EscClosesWithoutWriting) {
    ReadyFighter();
    Open();
    form_->Exit_Button->click();
    EXPECT_FALSE(form_->isVisible());
    EXPECT_FALSE(LevelerVisible);
}

TEST_F(Leveler, AFailedWriteIsReportedAndTheSameLevelUpStays) {
    ReadyFighter();
    Open();
    std::string text;
    // AnswerBox records the next message box's text and answers it with Ok.
    AnswerBox(&text, QMessageBox::Ok);
    form_->LevelUp_Button->click();
    // No game is running, so the commit fails. The dialog stays open on the same prepared
    // level-up.
    EXPECT_EQ(text, "The level-up could not be written into the game.");
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(form_->Prepared().slot, 1);
    EXPECT_EQ(form_->Prepared().target_level, 5);
}

TEST_F(Leveler, NobodyReadyShowsTheMessage) {
    ReadyFighter();
    // OpenLeveler is called directly here because Open would set LevelUpReady back to true.
    LevelUpReady = false;
    std::string text;
    AnswerBox(&text, QMessageBox::Ok);
    OpenLeveler();
    EXPECT_EQ(text, "No characters found to level-up!");
    EXPECT_FALSE(form_->isVisible());
}

// One row per case: the game number, the field holding the former class level, the kit flag, and
// the effect code text the warning must contain.
struct FormerClassCase {
    const char* title;
    int game;
    int formerField;
    bool frua;
    const char* code;
};

void PrintTo(const FormerClassCase& c, std::ostream* os) {
    *os << c.title;
}

class FormerClassWarning : public Leveler, public ::testing::WithParamInterface<FormerClassCase> {};

TEST_P(FormerClassWarning, NamesTheEffectCodeAndNoLeavesTheDialog) {
    const FormerClassCase& c = GetParam();
    GameData.game_number = static_cast<std::uint8_t>(c.game);
    GameData.frua_module = c.frua ? 1 : 0;
    UseLevelRules("@ fighter 08\nsave_1=9\n@ paladin 01\nsave_1=16\n@ paladin 07\nsave_1=10\n"
                  "@ ranger 01\nsave_1=16\n@ ranger 07\nsave_1=10\n");
    // A level-7 fighter with a former class at level 7, so the fighter 08 rule makes 8 the target
    // level.
    Member(1, ClassFighter,
           {{FieldLevelFighter, 7}, {c.formerField, 7}, {FieldLevelHighest2, 7}, {55, 14}});
    Open();
    std::string text;
    // The warning is answered No; what follows depends on c.frua.
    AnswerBox(&text, QMessageBox::No);
    form_->LevelUp_Button->click();
    EXPECT_NE(text.find(c.code), std::string::npos) << c.title << ": " << text;
    // Position 0 means the warning begins with this sentence.
    EXPECT_EQ(text.find("This is a dual-class character and this level up will make\nthe "
                        "character regain former class abilities."),
              0u)
        << text;
    // With the kit flag set, the message names the training hall, and the member is skipped
    // instead of staying prepared.
    if (c.frua) {
        EXPECT_NE(text.find("This level up can be only made in a training hall."),
                  std::string::npos);
        EXPECT_FALSE(form_->isVisible()); // skipped, nobody else ready
        EXPECT_EQ(SkipFlags[1], 1);
    } else {
        EXPECT_NE(text.find("See the manual for more info."), std::string::npos);
        EXPECT_TRUE(form_->isVisible()); // No: nothing happens
        EXPECT_EQ(form_->Prepared().target_level, 8);
        EXPECT_EQ(SkipFlags[1], 0);
    }
}

// The titles contain spaces, which gtest does not allow in test names, so the cases are named
// Case0 to Case4 by their index.
INSTANTIATE_TEST_SUITE_P(
    Table, FormerClassWarning,
    ::testing::Values(FormerClassCase{"paladin game 1", 1, FieldFormerLevelPaladin, false,
                                      "\"protection from evil\" ($08)."},
                      FormerClassCase{"ranger game 1", 1, FieldFormerLevelRanger, false,
                                      "\"ranger bonus damage\" ($69)."},
                      FormerClassCase{"ranger game 2", 2, FieldFormerLevelRanger, false,
                                      "\"ranger bonus damage\" ($86)."},
                      FormerClassCase{"ranger game 8", 8, FieldFormerLevelRanger, false, "($86)"},
                      FormerClassCase{"paladin in the kit", 10, FieldFormerLevelPaladin, true,
                                      "($08)"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

} // namespace
} // namespace tarvik
