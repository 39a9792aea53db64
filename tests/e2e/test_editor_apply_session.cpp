// The editor's Apply while the game changes its party, against real DOSBox
// and the real session: the main window's start-up attached to DOSBox, its
// main loop, and the editor window in this process. Once the party is shown
// the test runs the main loop's ticks itself, so that it knows how many lie
// between the game's change (a member's extra block moved, a member dropped)
// and the click on "Apply changes"; it compares the whole emulated memory
// before and after the click.
#include "character/Tarvik_Editor.h"
#include "core/Tarvik_Global.h"
#include "session/Tarvik_Main.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/DosBox.h"
#include "tests/support/EditorGame.h"
#include "tests/support/PartyDosBox.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <map>
#include <memory>

namespace tarvik::test {
namespace {

constexpr int BlockSize = 0x20;
constexpr int HpInBlock = 4; // hit_points_current, 2 bytes, in the extra block
constexpr int IntOriginal = 0x109, IntCurrent = 0x111;
constexpr int NextLink = 0x00, BlockLink = 0x0C, PartySizeByte = 1;

const char* const BlockMovedReason =
    "The changes were not written: the game moved this character's data since it was shown. "
    "Press Refresh, then apply again.";
const char* const PartyChangedReason =
    "The changes were not written: the game's party changed since this character was shown. "
    "Press Refresh, then apply again.";

// The editor's game with the current hit points kept in the extra block.
GameDatBuilder Game() {
    GameDatBuilder b = GameInImage(EditorGameDat(), 1);
    b.set([](TGameData& g) { g.extra_size = BlockSize; });
    b.field(FieldHitPointsCurrent, 0x180 + HpInBlock, 2);
    return b;
}

PartyMember Member(const TGameData& g, const std::string& name) {
    CharacterRecord r(g);
    r.name(name).set(FieldEnabled, 1).set(FieldHitPointsMaximum, 60);
    r.set(33, 12).set(41, 12); // INT 12
    PartyMember m{r.bytes(), true};
    m.extra.assign(BlockSize, 0);
    m.extra[HpInBlock] = 50;
    return m;
}

class EditorApplyInSession : public ::testing::Test {
  protected:
    void TearDown() override {
        Editor_Form = nullptr;
        form_.reset();
    }
    // DOSBox with ALIAS and BORIS, each with an extra block, room for a
    // block the game moves there, and the session attached and following the
    // party; the editor shown on BORIS.
    void Start() {
        game_ = std::make_unique<PartyDosBox>(PartyDosBox::Options{.x = {}, .attach = false});
        GameDatBuilder b = Game();
        ASSERT_TRUE(game_->Launch(b, {Member(b.data(), "ALIAS"), Member(b.data(), "BORIS")},
                                  [&](MemoryImage& image, std::vector<PartyMember>&) {
                                      image.value(b.data().indoors_flag_pos, 1, 1);
                                      moved_ = image.allocate(BlockSize);
                                  }));
        session_ = std::make_unique<Session>();
        ASSERT_TRUE(session_->Create(1, b));
        session_->form().SearchGame_TimerTimer();
        ASSERT_EQ(MemoryBase, game_->base);
        ASSERT_TRUE(session_->RunUntil([] { return PartyCount == 2; }));
        form_ = std::make_unique<TEditor_Form>();
        Editor_Form = form_.get();
        SelectedCharacter = 2; // the player picked BORIS
        ShowEditorWindow();
        ASSERT_TRUE(session_->RunTicks(1));
        ASSERT_EQ(form_->Characters_Listbox->currentRow(), 1);
        ASSERT_EQ(form_->CurrentHP_Edit->text(), "50");
        // From here on the test runs each tick itself, between the game's
        // change and the click, as many as a case asks.
        session_->form().Verify_Timer.stop();
    }
    void Tick() { session_->form().Verify_TimerTimer(); }
    void Poke(std::int64_t offset, const Bytes& bytes) {
        ASSERT_TRUE(game_->dosbox->Write(game_->base + static_cast<ProcessAddress>(offset), bytes));
    }
    Bytes Memory() const { return game_->dosbox->EmulatedMemory(game_->base); }
    std::int64_t Record(int member) const {
        return game_->layout.records.at(static_cast<std::size_t>(member - 1));
    }
    std::int64_t Block(int member) const {
        return game_->layout.extras.at(static_cast<std::size_t>(member - 1));
    }
    // What the game does to BORIS: his block copied to new room and his
    // record pointed at it; or BORIS dropped (ALIAS's link cleared, the
    // party-size byte 1).
    void MoveBorisBlock() {
        const Bytes block =
            game_->dosbox->Read(game_->base + static_cast<ProcessAddress>(Block(2)), BlockSize);
        ASSERT_EQ(block.size(), static_cast<std::size_t>(BlockSize));
        Poke(moved_, block);
        Poke(Record(2) + BlockLink, FarPointerBytes(moved_));
    }
    void DropBoris() {
        Poke(Record(1) + NextLink, {0, 0, 0, 0});
        Poke(game_->game->data().party_size_pos, {PartySizeByte});
    }
    // Or ALIAS dropped: the game's first-character pointer at BORIS.
    void DropAlias() {
        Poke(game_->game->data().first_ptr, FarPointerBytes(Record(2)));
        Poke(game_->game->data().party_size_pos, {PartySizeByte});
    }
    const QMessageBox* Box() const {
        const auto* box = form_->findChild<QMessageBox*>();
        return box != nullptr && box->isVisible() ? box : nullptr;
    }

    std::unique_ptr<PartyDosBox> game_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<TEditor_Form> form_;
    std::int64_t moved_ = 0;
};

// The game changes BORIS while the editor shows him and the player has
// typed HP 40 and INT 14; "Apply changes" is clicked after the ticks of the
// case. Until the main loop has read the party again, Apply writes nothing
// anywhere (not into the old block, not into a record the game no longer
// links) and tells the player why, in a box and the log, the typed values
// kept; once the party was read again, the same click writes them into
// BORIS's record and his new block, BORIS still selected. After a refusal,
// Refresh shows the party as it is then, and the edit typed again lands.
TEST_F(EditorApplyInSession, ApplyChecksTheGamesPartyAtTheWrite) {
    enum class Change { MoveBlock, DropBoris, DropAlias };
    struct Case {
        const char* what;
        Change change;
        int ticks;          // between the game's change and the click; -1: until read again
        const char* reason; // nullptr: written
        const char* shown;  // shown after the party was read again and Refresh
        int member;         // whose record the edit then lands in (1 ALIAS, 2 BORIS)
    };
    const Case cases[] = {
        {"block moved, no tick between", Change::MoveBlock, 0, BlockMovedReason, "BORIS", 2},
        {"block moved, one tick between", Change::MoveBlock, 1, BlockMovedReason, "BORIS", 2},
        {"block moved, the party read again", Change::MoveBlock, -1, nullptr, "BORIS", 2},
        {"BORIS dropped, no tick between", Change::DropBoris, 0, PartyChangedReason, "ALIAS", 1},
        {"BORIS dropped, in the reload wait", Change::DropBoris, 3, PartyChangedReason, "ALIAS", 1},
        {"ALIAS dropped, in the reload wait", Change::DropAlias, 3, PartyChangedReason, "BORIS", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        session_.reset();
        ASSERT_NO_FATAL_FAILURE(Start());
        form_->CurrentHP_Edit->setText("40");
        form_->Ability_Edits[2]->setText("14");
        if (c.change == Change::MoveBlock)
            ASSERT_NO_FATAL_FAILURE(MoveBorisBlock());
        else if (c.change == Change::DropBoris)
            DropBoris();
        else
            DropAlias();
        for (int k = 0; k < c.ticks; ++k)
            Tick();
        const ProcessAddress moved = game_->base + static_cast<ProcessAddress>(moved_);
        for (int k = 0; c.ticks < 0 && k < 10 && ExtraBlockAddresses[2] != moved; ++k)
            Tick();
        if (c.ticks < 0)
            ASSERT_EQ(ExtraBlockAddresses[2], moved) << "the party was not read again";
        else
            ASSERT_EQ(PartyCount, 2) << "the party was read again already";
        // The player's edit lands in the character's record and the block
        // it points at now, and nowhere else.
        const auto applyWrites = [&](int member, std::int64_t block) {
            const Bytes before = Memory();
            ASSERT_FALSE(before.empty());
            LogLines.clear();
            ASSERT_TRUE(form_->Apply_Button->isEnabled());
            form_->Apply_Button->click(); // as a click does: nothing while disabled
            EXPECT_EQ(MemoryChanges(before, Memory()),
                      (std::map<std::int64_t, std::uint8_t>{{Record(member) + IntOriginal, 14},
                                                            {Record(member) + IntCurrent, 14},
                                                            {block + HpInBlock, 40}}));
            EXPECT_EQ(Box(), nullptr) << ::testing::PrintToString(LogMessagesOf(LogLines));
        };
        if (c.reason == nullptr) {
            applyWrites(2, moved_);
            EXPECT_EQ(SelectedCharacter, 2);
            continue;
        }
        const Bytes before = Memory();
        ASSERT_FALSE(before.empty());
        LogLines.clear();
        ASSERT_TRUE(form_->Apply_Button->isEnabled());
        form_->Apply_Button->click();
        EXPECT_EQ(MemoryChanges(before, Memory()), (std::map<std::int64_t, std::uint8_t>{}))
            << "Apply wrote";
        const QMessageBox* box = Box();
        EXPECT_NE(box, nullptr) << "the player was not told";
        EXPECT_EQ(box != nullptr ? box->text().toStdString() : "", c.reason);
        EXPECT_EQ(LogMessagesOf(LogLines), StringList{std::string("Editor: ") + c.reason});
        EXPECT_EQ(form_->CurrentHP_Edit->text(), "40") << "the typed hit points were lost";
        EXPECT_EQ(form_->Ability_Edits[2]->text(), "14") << "the typed INT was lost";

        // The main loop reads the party again (5 ticks after a new size); the
        // player presses Refresh as told and sees the character selected now:
        // BORIS while he is in the party, in whichever slot, else ALIAS;
        // typed again, the edit lands.
        for (int k = 0; k < 8; ++k)
            Tick();
        ASSERT_EQ(PartyCount, c.change == Change::MoveBlock ? 2 : 1);
        form_->Refresh_Button->click();
        ASSERT_EQ(form_->Characters_Listbox->count(), PartyCount);
        EXPECT_EQ(form_->Characters_Listbox->currentItem()->text().toStdString(), c.shown);
        EXPECT_EQ(form_->CurrentHP_Edit->text(), "50");
        form_->CurrentHP_Edit->setText("40");
        form_->Ability_Edits[2]->setText("14");
        applyWrites(c.member, c.change == Change::MoveBlock ? moved_ : Block(c.member));
    }
}

} // namespace
} // namespace tarvik::test
