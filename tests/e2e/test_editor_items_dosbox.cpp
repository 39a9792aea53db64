// The editor's inventory and effects panels against real DOSBox: an apply
// changes exactly the bytes the player changed in the item's data block or
// in the effect record before its link, and nothing when the game replaced
// the item or removed the effect after the editor showed it. The panels run
// in-process, with a re-selection that re-reads the party, its effects and
// items from DOSBox as the editor window does.
#include "character/Tarvik_Editor_Items.h"
#include "core/Tarvik_Global.h"
#include "session/Tarvik_Main_PartyLoading.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/LevelParty.h"
#include "tests/support/PartyDosBox.h"
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <map>
#include <memory>

namespace tarvik::test {
namespace {

// The item data block: 17 bytes from 46 of a 63-byte record; weight 9..10,
// amount 11, value 12..13, properties 14..16. In the layout of a game whose
// amount follows its weight (ItemLayout::AmountAfterWeight): weight 9,
// amount 10, value 11, properties 12..14.
constexpr int Start = 46, RecordSize = 63;
constexpr int Weight = 9, Amount = 11, Value = 12, Properties = 14, Extra = 6, Word1 = 1;
constexpr int AmountAfterWeight = 10;
enum class ItemLayout { RoomAfterWeight, AmountAfterWeight };
constexpr int EffectSize = 10;
constexpr int ItemLink = 42; // the next item's far pointer in a record of game 1
constexpr int NameAt = 0x19; // the name in a record, its length in the byte before

// Stores a far pointer to a game offset in a 4-byte field of a record.
void PointField(Bytes& record, int fieldId, std::int64_t target) {
    const Bytes link = FarPointerBytes(target);
    std::copy(link.begin(), link.end(), record.begin() + GameData.field_table[fieldId].offset);
}

class ItemsAndEffectsInDosBox : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApplication();
        ResetSharedState();
    }
    void TearDown() override {
        host.reset();
        ResetSharedState();
    }

    // One member carrying Effects (chained by their links) and Items.
    void Launch(const std::vector<Bytes>& effects, const std::vector<Bytes>& items,
                ItemLayout layout = ItemLayout::RoomAfterWeight) {
        GameDatBuilder b = PartyGameDat();
        b.itemWords({"Sword", "Long", "Shield"});
        b.set([layout](TGameData& g) {
            g.effect_size = EffectSize;
            g.item_amount_pos = AmountAfterWeight;
            g.item_value_pos = AmountAfterWeight + 1;
            g.item_properties_pos = AmountAfterWeight + 2;
            if (layout == ItemLayout::RoomAfterWeight) {
                g.item_amount_pos = Amount;
                g.item_value_pos = Value;
                g.item_properties_pos = Properties;
            }
        });
        CharacterRecord r(b.data());
        r.name("ALIAS").set(FieldEnabled, 1);
        PartyMember member{r.bytes()};
        const auto prepare = [&](MemoryImage& image, std::vector<PartyMember>& members) {
            GameData = b.data();
            effectOffsets = image.chain(0, effects, EffectSize - 4);
            PointField(members[0].record, 2, effectOffsets.front());
            itemOffsets = image.chain(0, items, ItemLink);
            PointField(members[0].record, 3, itemOffsets.front());
        };
        ASSERT_TRUE(game.Launch(b, {member}, prepare));
        EffectNames = {"+ bless", "- poisoned", "armor"};
        PartyCount = 1;
        LoadParty();
        ASSERT_EQ(PartyCount, 1);
        SelectedCharacter = 1;
        host = std::make_unique<QWidget>();
        itemsPanel = new TEditorInventoryPanel(host.get(), [this] { Reselect(); });
        effectsPanel = new TEditorEffectsPanel(host.get(), [this] { Reselect(); });
        itemsPanel->PrepareForGame();
        effectsPanel->PrepareForGame();
        Reselect();
        ASSERT_EQ(effectsPanel->Effects_ListBox->count(), static_cast<int>(effects.size()));
        ASSERT_EQ(itemsPanel->Items_ListBox->count(), static_cast<int>(items.size()));
    }

    // What the editor's re-selection does: re-read, then refill both lists.
    void Reselect() {
        effectsPanel->ClearEffectEditor();
        itemsPanel->ClearItemEditor();
        EffectRefreshCountdown = 0;
        RefreshParty();
        effectsPanel->FillEffectsList();
        ReadItems();
        itemsPanel->FillItemsList();
    }

    static Bytes Item(int type, int word1, int weight, int extra, int amountAt = Amount) {
        Bytes r(RecordSize, 0);
        r[Start] = static_cast<std::uint8_t>(type);
        r[Start + Word1] = static_cast<std::uint8_t>(word1);
        r[Start + Weight] = static_cast<std::uint8_t>(weight);
        r[Start + Extra] = static_cast<std::uint8_t>(extra);
        r[Start + amountAt] = 1;
        return r;
    }
    static Bytes Effect(int number, int b1, int b2) {
        Bytes r(EffectSize, 0);
        r[0] = static_cast<std::uint8_t>(number);
        r[1] = static_cast<std::uint8_t>(b1);
        r[2] = static_cast<std::uint8_t>(b2);
        r[5] = 0x77; // a byte the editor does not show
        return r;
    }

    // The positions where Before and After differ.
    static std::vector<int> Changed(const Bytes& before, const Bytes& after) {
        std::vector<int> at;
        for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
            if (before[i] != after[i])
                at.push_back(static_cast<int>(i));
        return at;
    }

    PartyDosBox game;
    std::vector<std::int64_t> effectOffsets, itemOffsets;
    std::unique_ptr<QWidget> host;
    TEditorInventoryPanel* itemsPanel = nullptr;
    TEditorEffectsPanel* effectsPanel = nullptr;
};

TEST_F(ItemsAndEffectsInDosBox, ItemApplyChangesOnlyTheChangedBytes) {
    Launch({Effect(1, 3, 0)}, {Item(5, 1, 10, 0x5A), Item(6, 2, 20, 0x6B)});
    const Bytes first = game.Peek(itemOffsets[0], RecordSize);
    const Bytes before = game.Peek(itemOffsets[1], RecordSize);
    itemsPanel->Items_ListBox->setCurrentRow(1);
    ASSERT_EQ(itemsPanel->ItemWeight_Edit->text(), "20");
    itemsPanel->ItemWeight_Edit->setText("300");
    itemsPanel->ItemBonus_Edit->setText("x"); // no number: nothing written
    itemsPanel->ApplyItemChange_ButtonClick();

    const Bytes after = game.Peek(itemOffsets[1], RecordSize);
    EXPECT_EQ(Changed(before, after), (std::vector<int>{Start + Weight, Start + Weight + 1}));
    EXPECT_EQ(after[Start + Weight], 44);
    EXPECT_EQ(after[Start + Weight + 1], 1);
    // The other item is untouched; the editor shows the item as written.
    EXPECT_EQ(game.Peek(itemOffsets[0], RecordSize), first);
    EXPECT_EQ(itemsPanel->Items_ListBox->currentRow(), 1);
    EXPECT_EQ(itemsPanel->ItemWeight_Edit->text(), "300");
}

// A game whose amount lies right after its weight keeps the weight in one
// byte: the editor shows that byte, and a weight typed and applied changes
// that byte alone in the whole emulated memory (the amount stays 1); a
// weight above 255 is refused and writes nothing.
TEST_F(ItemsAndEffectsInDosBox, AOneByteWeightBeforeTheAmountIsWrittenAlone) {
    Launch({Effect(1, 3, 0)}, {Item(5, 1, 20, 0, AmountAfterWeight)},
           ItemLayout::AmountAfterWeight);
    itemsPanel->Items_ListBox->setCurrentRow(0);
    ASSERT_EQ(itemsPanel->ItemWeight_Edit->text(), "20");
    ASSERT_EQ(itemsPanel->ItemAmount_Edit->text(), "1");
    Bytes before = game.dosbox->EmulatedMemory(game.base);
    ASSERT_FALSE(before.empty());
    itemsPanel->ItemWeight_Edit->setText("7");
    itemsPanel->ApplyItemChange_ButtonClick();
    EXPECT_EQ(MemoryChanges(before, game.dosbox->EmulatedMemory(game.base)),
              (std::map<std::int64_t, std::uint8_t>{{itemOffsets[0] + Start + Weight, 7}}));
    EXPECT_EQ(itemsPanel->ItemWeight_Edit->text(), "7");
    EXPECT_EQ(itemsPanel->ItemAmount_Edit->text(), "1");

    before = game.dosbox->EmulatedMemory(game.base);
    itemsPanel->ItemWeight_Edit->setText("300");
    itemsPanel->ApplyItemChange_ButtonClick();
    EXPECT_EQ(MemoryChanges(before, game.dosbox->EmulatedMemory(game.base)),
              (std::map<std::int64_t, std::uint8_t>{}));
    EXPECT_EQ(itemsPanel->ItemWeight_Edit->text(), "300") << "the refused weight stays typed";
}

TEST_F(ItemsAndEffectsInDosBox, AnItemReplacedMeanwhileIsNotWritten) {
    Launch({Effect(1, 3, 0)}, {Item(5, 1, 10, 0)});
    itemsPanel->Items_ListBox->setCurrentRow(0);
    itemsPanel->ItemWeight_Edit->setText("300");
    // The game puts another item at the same place.
    game.Poke(itemOffsets[0] + Start + Word1, {3});
    const Bytes before = game.Peek(itemOffsets[0], RecordSize);
    itemsPanel->ApplyItemChange_ButtonClick();
    EXPECT_EQ(game.Peek(itemOffsets[0], RecordSize), before);
    EXPECT_EQ(itemsPanel->Items_ListBox->item(0)->text(), "Shield");
}

// The game puts another character into the member's record after a panel
// showed its item or effect: the apply writes nothing anywhere in the
// emulated memory, and the panels show the record as it is now.
TEST_F(ItemsAndEffectsInDosBox, AppliesIntoAnotherCharacterWriteNothing) {
    Launch({Effect(1, 3, 0)}, {Item(5, 1, 10, 0)});
    const Bytes zed = {3, 'Z', 'E', 'D'}, alias = {5, 'A', 'L', 'I', 'A', 'S'};
    itemsPanel->Items_ListBox->setCurrentRow(0);
    itemsPanel->ItemWeight_Edit->setText("300");
    game.PokeMember(1, NameAt - 1, zed);
    Bytes before = game.dosbox->EmulatedMemory(game.base);
    ASSERT_FALSE(before.empty());
    itemsPanel->ApplyItemChange_ButtonClick();
    EXPECT_EQ(MemoryChanges(before, game.dosbox->EmulatedMemory(game.base)),
              (std::map<std::int64_t, std::uint8_t>{}));
    EXPECT_EQ(itemsPanel->ItemWeight_Edit->text(), "") << "the item shown before is gone";

    game.PokeMember(1, NameAt - 1, alias);
    Reselect();
    effectsPanel->Effects_ListBox->setCurrentRow(0);
    effectsPanel->Byte1_Edit->setText("9");
    game.PokeMember(1, NameAt - 1, zed);
    before = game.dosbox->EmulatedMemory(game.base);
    effectsPanel->ApplyEffectChange_ButtonClick();
    EXPECT_EQ(MemoryChanges(before, game.dosbox->EmulatedMemory(game.base)),
              (std::map<std::int64_t, std::uint8_t>{}));
}

TEST_F(ItemsAndEffectsInDosBox, EffectApplyChangesOnlyTheBytesBeforeTheLink) {
    Launch({Effect(1, 3, 0), Effect(2, 4, 1), Effect(3, 5, 2)}, {Item(5, 1, 10, 0)});
    const Bytes before = game.Peek(effectOffsets[1], EffectSize);
    effectsPanel->Effects_ListBox->setCurrentRow(1);
    ASSERT_EQ(effectsPanel->Effect_ComboBox->currentIndex(), 2);
    ASSERT_EQ(effectsPanel->Byte1_Edit->text(), "4");
    effectsPanel->Effect_ComboBox->setCurrentIndex(3);
    effectsPanel->Byte1_Edit->setText("9");
    effectsPanel->Byte4_Edit->setText("12");
    effectsPanel->ApplyEffectChange_ButtonClick();

    const Bytes after = game.Peek(effectOffsets[1], EffectSize);
    EXPECT_EQ(Changed(before, after), (std::vector<int>{0, 1, 4}));
    EXPECT_EQ(after[0], 3);
    EXPECT_EQ(after[1], 9);
    EXPECT_EQ(after[4], 12);
    // The link (and the chain behind it) is as it was.
    EXPECT_EQ(Bytes(after.begin() + EffectSize - 4, after.end()),
              Bytes(before.begin() + EffectSize - 4, before.end()));
    EXPECT_EQ(effectsPanel->Effects_ListBox->count(), 3);
    EXPECT_EQ(effectsPanel->Effects_ListBox->currentRow(), 1);
    EXPECT_EQ(effectsPanel->Byte1_Edit->text(), "9");
}

TEST_F(ItemsAndEffectsInDosBox, AnEffectRemovedMeanwhileIsNotWritten) {
    Launch({Effect(1, 3, 0), Effect(2, 4, 1), Effect(3, 5, 2)}, {Item(5, 1, 10, 0)});
    effectsPanel->Effects_ListBox->setCurrentRow(1);
    effectsPanel->Byte1_Edit->setText("9");
    // The game drops the second effect: the first now links to the third.
    const Bytes third = FarPointerBytes(effectOffsets[2]);
    game.Poke(effectOffsets[0] + EffectSize - 4, third);
    const Bytes second = game.Peek(effectOffsets[1], EffectSize);
    const Bytes last = game.Peek(effectOffsets[2], EffectSize);
    effectsPanel->ApplyEffectChange_ButtonClick();
    EXPECT_EQ(game.Peek(effectOffsets[1], EffectSize), second);
    EXPECT_EQ(game.Peek(effectOffsets[2], EffectSize), last);
    EXPECT_EQ(effectsPanel->Effects_ListBox->count(), 2);
}

} // namespace
} // namespace tarvik::test
