// The editor's spells and icon panels against real DOSBox: the panels are
// driven in-process as the player uses them, the apply's part of each is
// written into the game, and the member's record and extra block in DOSBox's
// memory must differ from what they were in exactly the expected bytes.
#include "character/Tarvik_Editor_Icon.h"
#include "character/Tarvik_Editor_Spells.h"
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Stats.h"
#include "core/character/Tarvik_Editor_Pending.h"
#include "session/Tarvik_Main_PartyLoading.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/PartyDosBox.h"
#include "tests/support/PartyImage.h"
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

#include <map>
#include <memory>

namespace tarvik::test {
namespace {

constexpr int ExtraSize = 0x20;
constexpr int ListInBlock = 4; // the memorized list's place in the extra block
constexpr int CodeMage11 = 12, CodeMage12 = 13;
constexpr int MageSpell2Offset = 0xE9, MaskOffset = 0x70;

class EditorPanelsInDosBox : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApplication();
        ResetSharedState();
        window_ = std::make_unique<QWidget>();
    }
    void TearDown() override {
        window_.reset();
        ResetSharedState();
    }
    // One member with the given fields and extra block, loaded and selected
    // as the editor selects a character.
    void Launch(GameDatBuilder& b, const std::map<int, std::int64_t>& fields, Bytes extra) {
        b.set([](TGameData& g) {
            g.extra_size = ExtraSize;
            g.spell_code_table[CodeMage11] = {2, 1, 1};
            g.spell_code_table[CodeMage12] = {2, 1, 2};
        });
        CharacterRecord r(b.data());
        r.name("ALIAS").set(FieldEnabled, 1);
        for (const auto& [id, value] : fields) {
            r.set(id, value);
        }
        PartyMember m{r.bytes(), true};
        extra.resize(ExtraSize, 0);
        m.extra = extra;
        ASSERT_TRUE(game.Launch(b, {m}));
        PartyCount = 1;
        LoadParty();
        ASSERT_EQ(PartyCount, 1);
        SelectedCharacter = 1;
        DecodeSpells(1);
    }
    TEditorSpellsPanel* ShowSpells() {
        auto* panel = new TEditorSpellsPanel(window_.get());
        panel->PrepareForGame();
        panel->ShowSpellsPerDay();
        panel->FillSpellList(true);
        return panel;
    }
    // The spells' and spells per day's part of the editor's apply.
    static void ApplySpells(TEditorSpellsPanel* panel) {
        ResetPendingWrites();
        panel->QueueSpellsPerDay();
        panel->QueueSpellChanges();
        EXPECT_TRUE(WritePendingFields());
        EXPECT_EQ(panel->WriteMemorizedList(), TListWrite::Written);
    }
    static void Press(TEditorSpellsPanel* panel, int row, QPushButton* button, int times = 1) {
        panel->Spells_ListView->setCurrentItem(panel->Spells_ListView->topLevelItem(row));
        for (int k = 0; k < times; ++k) {
            button->click();
        }
    }

    PartyDosBox game;
    std::unique_ptr<QWidget> window_;
};

TEST_F(EditorPanelsInDosBox, ALearntAndMemorizedSpellWritesExactlyItsBytes) {
    GameDatBuilder b = LevelUpGameDat();
    b.field(FieldMemorizedSpells, PartyCharacterSize + ListInBlock, MemorizedSize);
    Bytes extra(ExtraSize, 0);
    extra[ListInBlock] = CodeMage11; // one Magic Missile memorized
    Launch(b, {{FieldMageSpells1, 3}, {305, 1}}, extra);
    const Bytes record = game.Record(1);
    const Bytes block = game.Block(1);
    TEditorSpellsPanel* panel = ShowSpells();
    ASSERT_EQ(panel->Spells_ComboBox->currentIndex(), 1); // mage
    ASSERT_EQ(panel->Spells_ListView->topLevelItemCount(), 2);
    Press(panel, 1, panel->SpellIncrease_Button, 2); // learn Sleep, memorize it once
    Press(panel, 0, panel->SpellIncrease_Button);    // a second Magic Missile
    ApplySpells(panel);

    Bytes expectedRecord = record;
    expectedRecord[MageSpell2Offset] = 1; // Sleep known
    EXPECT_EQ(game.Record(1), expectedRecord);
    Bytes expectedBlock = block;
    expectedBlock[ListInBlock] = CodeMage11;
    expectedBlock[ListInBlock + 1] = CodeMage11;
    expectedBlock[ListInBlock + 2] = CodeMage12;
    EXPECT_EQ(game.Block(1), expectedBlock);
}

TEST_F(EditorPanelsInDosBox, LearntSpellsOfABitMaskGameSetOnlyTheirBits) {
    GameDatBuilder b = LevelUpGameDat(true);
    // Bit 5 stands for no spell the game definition lists: it stays set.
    Launch(b, {{FieldClericSpells1, 2}, {FieldMageSpells1, 2}, {FieldKnownSpells, 0x10}}, {});
    const Bytes record = game.Record(1);
    const Bytes block = game.Block(1);
    TEditorSpellsPanel* panel = ShowSpells();
    ASSERT_EQ(panel->Spells_ComboBox->currentIndex(), 0); // cleric
    Press(panel, 0, panel->SpellIncrease_Button);         // cleric 1/1: bit 1
    panel->Spells_ComboBox->setCurrentIndex(1);
    Press(panel, 1, panel->SpellIncrease_Button); // mage 1/2: bit 10
    ApplySpells(panel);

    Bytes expected = record;
    expected[MaskOffset] = 0x11;
    expected[MaskOffset + 1] = 0x02;
    EXPECT_EQ(game.Record(1), expected);
    EXPECT_EQ(game.Block(1), block); // nothing memorized changed
}

TEST_F(EditorPanelsInDosBox, ResetColorsWritesTheResetBytesAndNothingElse) {
    GameDatBuilder b = PartyGameDat();
    // Size 0 is neither normal nor large: it stays as the game keeps it.
    Launch(b, {{155, 1}, {156, 1}, {157, 0}, {158, 0x21}, {164, 0x21}}, {});
    const Bytes record = game.Record(1);
    const Bytes block = game.Block(1);
    auto* preview = new TEditorIconPreview(window_.get());
    auto* panel = new TEditorIconPanel(window_.get(), preview);
    panel->PrepareForGame();
    panel->ShowCharacterIcon();
    panel->ResetColors_Button->click();
    ResetPendingWrites();
    EXPECT_TRUE(panel->QueueIconChanges());
    EXPECT_TRUE(WritePendingFields());

    // Reset colours 7, 1, 4, 6, 2, 3 (colour 1) and 15, 9, 12, 14, 10, 11 (colour 2).
    const Bytes bytes = {7 + 16 * 15, 1 + 16 * 9,  4 + 16 * 12,
                         6 + 16 * 14, 2 + 16 * 10, 3 + 16 * 11};
    Bytes expected = record;
    const std::int32_t first = GameData.field_table[158].offset;
    std::copy(bytes.begin(), bytes.end(), expected.begin() + first);
    EXPECT_EQ(game.Record(1), expected);
    EXPECT_EQ(game.Block(1), block);
}

} // namespace
} // namespace tarvik::test
