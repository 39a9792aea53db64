// The editor's writes that do not land, against real DOSBox: the editor
// window runs in-process on a member laid out in DOSBox's memory. When DOSBox
// has gone (the player closed it) an Apply tells the player that nothing
// could be written and keeps the typed values; a flush of the pending writes
// (the editor's, the level-up's, FIX STATS') whose writes do not land is
// logged once and changes nothing in the emulated memory; an Apply whose
// field writes fail while the record still reads tells the player too. Bits
// the player changed go onto the bytes as the game holds them at the write.
#include "character/Tarvik_Editor.h"
#include "character/Tarvik_Editor_Icon.h"
#include "character/Tarvik_Editor_Spells.h"
#include "core/Tarvik_Global.h"
#include "core/character/Tarvik_Editor_Pending.h"
#include "session/Tarvik_Main_PartyLoading.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/EditorGame.h"
#include "tests/support/PartyDosBox.h"
#include "tests/support/SharedState.h"
#include "tests/support/TarvikProcess.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace tarvik::test {
namespace {

constexpr int IntCurrent = 0x111;

class EditorWritesInDosBox : public ::testing::Test, protected PartyDosBox {
  protected:
    void SetUp() override {
        EnsureApplication();
        ResetSharedState();
        GameDatBuilder b = Game();
        CharacterRecord r(b.data());
        r.name("ALIAS").set(FieldEnabled, 1).set(41, 15).set(33, 15);
        ASSERT_TRUE(Launch(b, {PartyMember{r.bytes()}}));
        PartyCount = 1;
        LoadParty();
        ASSERT_EQ(PartyCount, 1);
    }
    void TearDown() override {
        Editor_Form = nullptr;
        form_.reset();
        ResetSharedState();
    }
    // The editor shown on the member, as the HUD's EDITOR opens it.
    void OpenEditor() {
        form_ = std::make_unique<TEditor_Form>();
        Editor_Form = form_.get();
        SelectedCharacter = 1;
        form_->FormShow();
    }
    virtual GameDatBuilder Game() const { return EditorGameDat(); }
    static long FailedWritesLogged() {
        const StringList messages = LogMessagesOf(LogLines);
        return std::count(messages.begin(), messages.end(), "Could not write game memory.");
    }

    std::unique_ptr<TEditor_Form> form_;
};

// DOSBox closed while the editor is open: Apply says that the changes could
// not be written, the log has it, and the typed value stays for a retry.
TEST_F(EditorWritesInDosBox, AnApplyIntoAGameThatIsGoneSaysSo) {
    OpenEditor();
    ASSERT_EQ(form_->Ability_Edits[2]->text(), "15");
    form_->Ability_Edits[2]->setText("17");
    dosbox->Kill();
    ASSERT_TRUE(WaitUntil([&] { return !dosbox->Running(); }));
    form_->Apply_ButtonClick();
    const auto* box = form_->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr) << "the player was not told";
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text().toStdString(), "The changes could not be written into the game.");
    EXPECT_EQ(FailedWritesLogged(), 1);
    EXPECT_EQ(form_->Ability_Edits[2]->text(), "17") << "the typed value was lost";
}

// An Apply that writes less than the player typed or added: the game puts
// ZED into ALIAS's record, or memorizes cleric 1/2 while the player added a
// cleric 1/1 with "+"; or the player adds 13 copies of cleric 1/1 while the
// game's list holds 12. Apply writes nothing of what the game changed and
// only what fits (the whole emulated memory compared), and tells the player
// why, in a box and a log line, keeping what the player typed or added.
TEST_F(EditorWritesInDosBox, AnApplyThatWritesLessThanTypedSaysWhy) {
    constexpr int ClericPerDay1 = 0x68, Cleric101 = 0xA0;
    struct Case {
        const char* what;
        int perDay; // cleric spells of level 1 a day
        std::function<void()> player, game;
        std::map<int, std::uint8_t> written; // offset in the record -> byte
        const char* reason;
        std::function<bool()> kept; // what the player typed or added is still shown
    };
    const auto plusOnFirstSpell = [&](int times) {
        QTreeWidget* list = form_->Spells_GroupBox->Spells_ListView;
        list->setCurrentItem(list->topLevelItem(0));
        for (int k = 0; k < times; ++k)
            form_->Spells_GroupBox->SpellIncrease_Button->click(); // cleric 1/1
    };
    const auto firstSpellShows = [&](const char* count) {
        const QTreeWidgetItem* row = form_->Spells_GroupBox->Spells_ListView->topLevelItem(0);
        return row != nullptr && row->text(2) == count;
    };
    std::map<int, std::uint8_t> twelveCopies;
    for (int k = 0; k < MemorizedSize; ++k)
        twelveCopies[MemorizedOffset + k] = 5; // code 5 stands for cleric 1/1
    const Case cases[] = {
        {"ZED in the record",
         2,
         [&] { form_->Ability_Edits[2]->setText("14"); },
         [&] {
             CharacterRecord zed(GameData);
             zed.name("ZED").set(FieldEnabled, 1).set(41, 10).set(33, 10);
             PokeMember(1, 0, zed.bytes());
         },
         {},
         "The changes were not written: the game has put another character (ZED) in this "
         "one's record. Press Refresh, then apply again.",
         [&] { return form_->Ability_Edits[2]->text() == "14"; }},
        {"a spell memorized by the game",
         2,
         [&] { plusOnFirstSpell(1); },
         [&] { PokeMember(1, MemorizedOffset, {6}); }, // cleric 1/2
         {},
         "The memorized spells were not written: the game changed them since this character "
         "was shown. Press Refresh, then apply again.",
         [&] { return firstSpellShows("1"); }},
        {"more copies than the list holds", 13, [&] { plusOnFirstSpell(13); }, [] {}, twelveCopies,
         "The memorized copies of cleric_1_01 were not all written: the game's list of "
         "memorized spells has no place for them.",
         [&] { return firstSpellShows("13"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharacterRecord alias(GameData);
        alias.name("ALIAS").set(FieldEnabled, 1).set(41, 15).set(33, 15);
        alias.set(FieldClass, ClassCleric).set(68, 3);
        const Bytes record = alias.bytes();
        // The record as laid out (links kept), with two cleric spells of level
        // 1 a day, cleric 1/1 and 1/2 known and none memorized.
        PokeMember(1, 0x10, Bytes(record.begin() + 0x10, record.end()));
        PokeMember(1, ClericPerDay1, {static_cast<std::uint8_t>(c.perDay)});
        PokeMember(1, Cleric101, {1, 1});
        PokeMember(1, MemorizedOffset, Bytes(MemorizedSize, 0));
        OpenEditor();
        ASSERT_EQ(form_->Spells_GroupBox->Spells_ListView->topLevelItemCount(), 2);
        c.player();
        c.game();
        const Bytes before = dosbox->EmulatedMemory(base);
        ASSERT_FALSE(before.empty());
        LogLines.clear();
        form_->Apply_Button->click();
        std::map<std::int64_t, std::uint8_t> written;
        for (const auto& [offset, byte] : c.written)
            written[layout.records[0] + offset] = byte;
        EXPECT_EQ(MemoryChanges(before, dosbox->EmulatedMemory(base)), written);
        const auto* box = form_->findChild<QMessageBox*>();
        EXPECT_TRUE(box != nullptr && box->isVisible()) << "the player was not told";
        EXPECT_EQ(box != nullptr ? box->text().toStdString() : "", c.reason);
        EXPECT_EQ(LogMessagesOf(LogLines), StringList{std::string("Editor: ") + c.reason});
        EXPECT_TRUE(c.kept()) << "what the player typed was lost";
        Editor_Form = nullptr;
        form_.reset();
    }
}

// The queued fields lie beyond the end of the emulated memory as Tarvik
// knows it: the flush answers false, logs the failed write once (two
// flushes), and the whole emulated memory stays as it was.
TEST_F(EditorWritesInDosBox, AFlushWhoseWritesDoNotLandIsLoggedOnce) {
    SelectedCharacter = 1;
    ResetPendingWrites();
    ASSERT_TRUE(QueueFieldWrite(41, 17));
    ASSERT_TRUE(QueueFieldWrite(33, 17));
    const Bytes before = dosbox->EmulatedMemory(base);
    ASSERT_FALSE(before.empty());
    LogLines.clear();
    const std::int64_t region = GameRegionSize;
    GameRegionSize = layout.records[0];
    EXPECT_FALSE(WritePendingFields());
    EXPECT_FALSE(WritePendingFields());
    GameRegionSize = region;
    EXPECT_EQ(FailedWritesLogged(), 1) << ::testing::PrintToString(LogMessagesOf(LogLines));
    EXPECT_EQ(MemoryChanges(before, dosbox->EmulatedMemory(base)),
              (std::map<std::int64_t, std::uint8_t>{}));
    // The same queue, now inside the memory, lands.
    EXPECT_TRUE(WritePendingFields());
    EXPECT_EQ(Record(1).at(IntCurrent), 17);
}

// The player's bits (a colour half of an icon byte, a ticked item box) go
// onto the byte as the game holds it at the write, whenever the game changed
// it: after the editor showed it, or after the apply queued the bits and
// before they were written. The colour byte 0x21 that the game made 0x51,
// with colour 1 of the weapon set to 7, becomes 0x57 (not 0x27); the item
// limits 0x02 (cleric) with "Fighter" ticked while the game added the thief
// bit become 0x0E. Only that byte changes in the whole emulated memory.
TEST_F(EditorWritesInDosBox, BitsGoOntoTheByteAsTheGameHoldsItAtTheWrite) {
    constexpr int Colour1Weapon = 0xB3, ItemLimits = 0x140;
    enum class When { BeforeTheApply, BetweenQueueAndWrite };
    struct Case {
        const char* what;
        int offset;
        std::uint8_t shown, game, written;
        When when;
    };
    const Case cases[] = {
        {"colour, the game first", Colour1Weapon, 0x21, 0x51, 0x57, When::BeforeTheApply},
        {"colour, queued first", Colour1Weapon, 0x21, 0x51, 0x57, When::BetweenQueueAndWrite},
        {"item limits, queued first", ItemLimits, 0x02, 0x06, 0x0E, When::BetweenQueueAndWrite},
    };
    for (const Case& c : cases) {
        PokeMember(1, 0xB0, {1, 1, 1}); // head 1, body 1, normal size
        PokeMember(1, c.offset, {c.shown});
        OpenEditor();
        if (c.offset == Colour1Weapon) {
            TEditorIconPanel* icon = form_->Icon_GroupBox;
            icon->Color_ComboBox->setCurrentIndex(0); // "color1: weapon"
            const QPointF square7(7 * 20 + 10, 10);   // the palette's eighth square
            QMouseEvent press(QEvent::MouseButtonPress, square7, square7, Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(icon->Colors_PaintBox, &press);
            ASSERT_EQ(EditorIconState.colours[0], 7) << c.what;
        }
        Bytes before;
        if (c.when == When::BeforeTheApply) {
            PokeMember(1, c.offset, {c.game});
            before = dosbox->EmulatedMemory(base);
            form_->Apply_ButtonClick();
        } else {
            ResetPendingWrites();
            if (c.offset == Colour1Weapon)
                ASSERT_TRUE(form_->Icon_GroupBox->QueueIconChanges()) << c.what;
            else
                ASSERT_TRUE(QueueFieldBits(FieldItemLimits, 0x08, 0)) << c.what; // "Fighter"
            PokeMember(1, c.offset, {c.game});
            before = dosbox->EmulatedMemory(base);
            ASSERT_TRUE(WritePendingFields()) << c.what;
        }
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(MemoryChanges(before, dosbox->EmulatedMemory(base)),
                  (std::map<std::int64_t, std::uint8_t>{{layout.records[0] + c.offset, c.written}}))
            << c.what;
    }
}

// A game whose spells per day of mage level 1 (field 181) lie in the
// character's extra block. The test points the member's block (field 4) at
// a block right above the record; cutting the emulated memory as Tarvik
// knows it at the block leaves the record readable and its fields writable
// while the block's field cannot be written.
class EditorBlockBeyondTheRegion : public EditorWritesInDosBox {
  protected:
    static constexpr int BlockSize = 0x20;
    GameDatBuilder Game() const override {
        GameDatBuilder b = EditorGameDat();
        b.set([](TGameData& g) { g.extra_size = BlockSize; });
        b.field(181, 0x180 + 2, 1); // mage_spells_1 in the block
        return b;
    }
    // The block above the record, with 3 spells of mage level 1 a day; the
    // party read again so that Tarvik knows it.
    std::int64_t PlaceBlock() {
        const std::int64_t at = (layout.records[0] + 0x180 + 0x100) & ~std::int64_t{0xF};
        Bytes block(BlockSize, 0);
        block[2] = 3;
        Poke(at, block);
        PokeMember(1, 0x0C, FarPointerBytes(at));
        LoadParty();
        return at;
    }
};

// Apply writes the typed strength into the record, while the spells per day
// typed into the same apply cannot be written into the block: the player is
// told, the log has it, both typed values stay for a retry, and in the whole
// emulated memory only the strength changed.
TEST_F(EditorBlockBeyondTheRegion, AnApplyWhoseFieldWritesFailSaysSoAndKeepsTheTypedValues) {
    const std::int64_t block = PlaceBlock();
    ASSERT_EQ(ExtraBlockAddresses[1], base + static_cast<ProcessAddress>(block));
    OpenEditor();
    QLineEdit* perDay = form_->Spells_GroupBox->SpellsPerDayEdit(181);
    ASSERT_NE(perDay, nullptr);
    ASSERT_EQ(perDay->text(), "3");
    form_->Ability_Edits[1]->setText("18");
    perDay->setText("5");
    const Bytes before = dosbox->EmulatedMemory(base);
    ASSERT_FALSE(before.empty());
    LogLines.clear();
    const std::int64_t region = GameRegionSize;
    GameRegionSize = block;
    form_->Apply_ButtonClick();
    GameRegionSize = region;
    const auto* box = form_->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr) << "the player was not told";
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text().toStdString(), "The changes could not be written into the game.");
    EXPECT_EQ(FailedWritesLogged(), 1);
    EXPECT_EQ(perDay->text(), "5") << "the typed spells per day were lost";
    EXPECT_EQ(form_->Ability_Edits[1]->text(), "18");
    const std::int64_t record = layout.records[0];
    EXPECT_EQ(MemoryChanges(before, dosbox->EmulatedMemory(base)),
              (std::map<std::int64_t, std::uint8_t>{{record + 0x108, 18}, {record + 0x110, 18}}));
}

// The member has no extra block (its pointer is null), so the spells per
// day of mage level 1 have no place in the game: typed with STR 18, Apply
// writes the strength only and tells the player that the spells per day
// were not written, in a box and a log line, keeping the typed 3.
TEST_F(EditorBlockBeyondTheRegion, AFieldWithoutAPlaceInTheGameIsNotWrittenAndSaysSo) {
    ASSERT_EQ(ExtraBlockAddresses[1], 0u);
    OpenEditor();
    QLineEdit* perDay = form_->Spells_GroupBox->SpellsPerDayEdit(181);
    ASSERT_NE(perDay, nullptr);
    ASSERT_TRUE(perDay->isEnabled());
    form_->Ability_Edits[1]->setText("18");
    perDay->setText("3");
    const Bytes before = dosbox->EmulatedMemory(base);
    ASSERT_FALSE(before.empty());
    LogLines.clear();
    form_->Apply_Button->click();
    const std::int64_t record = layout.records[0];
    EXPECT_EQ(MemoryChanges(before, dosbox->EmulatedMemory(base)),
              (std::map<std::int64_t, std::uint8_t>{{record + 0x108, 18}, {record + 0x110, 18}}));
    const char* const reason = "The changes to mage_spells_1 were not written: this character has "
                               "no place for them in the game.";
    const auto* box = form_->findChild<QMessageBox*>();
    EXPECT_TRUE(box != nullptr && box->isVisible()) << "the player was not told";
    EXPECT_EQ(box != nullptr ? box->text().toStdString() : "", reason);
    EXPECT_EQ(LogMessagesOf(LogLines), StringList{std::string("Editor: ") + reason});
    EXPECT_EQ(perDay->text(), "3") << "the typed spells per day were lost";
}

} // namespace
} // namespace tarvik::test
