// The editor's inventory and effects panels on Qt's offscreen platform: the
// texts and formats of both lists and the combo box, what an apply would
// write over the record as re-read, and the refusals (no valid selection, an
// unknown effect number, a record the game replaced meanwhile).
#include "character/Tarvik_Editor_Items.h"
#include "core/Tarvik_Global.h"
#include "overlays/Tarvik_HUD.h"
#include "tests/support/LevelParty.h"
#include "tests/support/PartyImage.h"
#include "tests/support/SharedState.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <functional>
#include <map>
#include <memory>

namespace tarvik::test {
namespace {

// The item data block of these tests: 17 bytes from position 46 of a 63-byte
// record; type 0, words 1..3, bonus 4, save 5, extra 6, unidentified 7,
// cursed 8, weight 9..10, amount 11, value 12..13, properties 14..16.
constexpr int Start = 46, BlockSize = 17;
enum : int { Type = 0, Word1 = 1, Bonus = 4, Save = 5, Extra = 6, Unidentified = 7 };
enum : int { Cursed = 8, Weight = 9, Amount = 11, Value = 12, Properties = 14 };

class ItemsAndEffectsPanels : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSharedState();
        GameDatBuilder game = PartyGameDat();
        game.itemWords({"Sword", "Long", "Shield", "Magic"});
        game.set([](TGameData& g) {
            g.item_amount_pos = Amount;
            g.item_value_pos = Value;
            g.item_properties_pos = Properties;
        });
        GameData = game.data();
        ValueNames = game.lines();
        EffectNames = {"+ bless", "- poisoned", "armor"};
        Party[1].address = 0x10000;
        PartyCount = 1;
        SelectedCharacter = 1;
        host = std::make_unique<QWidget>();
        items = new TEditorInventoryPanel(host.get(), [this] { Reselect(); });
        effects = new TEditorEffectsPanel(host.get(), [this] { Reselect(); });
        items->move(864, 8);
        effects->move(864, 392);
    }
    void TearDown() override {
        host.reset();
        ResetSharedState();
    }

    // What the editor's re-selection does with the panels; a test may let
    // the "game" change its records first.
    void Reselect() {
        ++reselects;
        if (gameChanges)
            gameChanges();
        effects->ClearEffectEditor();
        items->ClearItemEditor();
        effects->FillEffectsList();
        items->FillItemsList();
    }

    void Prepare() {
        items->PrepareForGame();
        effects->PrepareForGame();
        Reselect();
        reselects = 0;
    }

    // An effect record of the current effect_size: number, bytes 1.., link.
    static void PutEffect(int row, std::initializer_list<int> bytes, std::uint32_t link = 0) {
        EffectCell& cell = EffectBytes[1][row];
        cell.fill(0);
        int k = 0;
        for (const int b : bytes)
            cell[k++] = static_cast<std::uint8_t>(b);
        const int at = GameData.effect_size - 4;
        for (int i = 0; i < 4; ++i)
            cell[at + i] = static_cast<std::uint8_t>(link >> (8 * i));
        EffectAddresses[1][row] = 0x20000 + 0x20 * row;
    }

    // An item of the default layout with a data block of the given bytes.
    static void PutItem(int row, const std::map<int, int>& block) {
        ItemBytes[1][row].fill(0);
        for (const auto& [at, value] : block)
            ItemBytes[1][row][Start + at] = static_cast<std::uint8_t>(value);
        ItemAddresses[1][row] = 0x30000 + 0x40 * row;
        ItemCounts[1] = std::max(ItemCounts[1], row + 1);
    }
    static Bytes BlockOf(int row) {
        return Bytes(ItemBytes[1][row].begin() + Start,
                     ItemBytes[1][row].begin() + Start + BlockSize);
    }
    static QString Row(QListWidget* list, int row) { return list->item(row)->text(); }

    std::unique_ptr<QWidget> host;
    TEditorInventoryPanel* items = nullptr;
    TEditorEffectsPanel* effects = nullptr;
    int reselects = 0;
    std::function<void()> gameChanges;
};

TEST_F(ItemsAndEffectsPanels, EffectComboAndListTexts) {
    GameData.effect_size = 9;
    PutEffect(0, {1, 2, 3, 4, 5}, 0x12345678);
    PutEffect(1, {3, 0xAB});
    PutEffect(2, {9});        // beyond "Effects.txt"
    EffectBytes[1][4][0] = 2; // behind the record of number 0: not listed
    Prepare();

    ASSERT_EQ(effects->Effect_ComboBox->count(), 4);
    EXPECT_EQ(effects->Effect_ComboBox->itemText(0), "$00  000  -");
    EXPECT_EQ(effects->Effect_ComboBox->itemText(1), "$01   001   bless");
    EXPECT_EQ(effects->Effect_ComboBox->itemText(2), "$02   002   poisoned");
    EXPECT_EQ(effects->Effect_ComboBox->itemText(3), "$03   003   armor");

    // effect_size 9: five bytes before the link, then the name.
    ASSERT_EQ(effects->Effects_ListBox->count(), 3);
    EXPECT_EQ(Row(effects->Effects_ListBox, 0), "01 02 03 04 05   bless");
    EXPECT_EQ(Row(effects->Effects_ListBox, 1), "03 AB 00 00 00   armor");
    EXPECT_EQ(Row(effects->Effects_ListBox, 2), "09 00 00 00 00   ???");

    // With the debug display the link bytes too.
    DebugMode = true;
    effects->FillEffectsList();
    EXPECT_EQ(Row(effects->Effects_ListBox, 0), "01 02 03 04 05 78 56 34 12   bless");
}

TEST_F(ItemsAndEffectsPanels, NamesAreNeverMarkup) {
    EffectNames = {"+ <b>bold</b>"};
    PutEffect(0, {1});
    GameDatBuilder game = PartyGameDat();
    game.itemWords({"<i>Edge</i>"});
    ValueNames = game.lines();
    PutItem(0, {{Word1, 1}});
    Prepare();
    EXPECT_EQ(effects->Effects_ListBox->item(0)->text().right(11), "<b>bold</b>");
    EXPECT_EQ(effects->Effects_ListBox->item(0)->toolTip(), "<qt>&lt;b&gt;bold&lt;/b&gt;</qt>");
    EXPECT_EQ(items->Items_ListBox->item(0)->text(), "<i>Edge</i>");
    EXPECT_EQ(items->Items_ListBox->item(0)->toolTip(), "<qt>&lt;i&gt;Edge&lt;/i&gt;</qt>");
    EXPECT_EQ(items->ItemName1_ComboBox->itemText(1), "<i>Edge</i>");
}

TEST_F(ItemsAndEffectsPanels, OutsideValuesAreRangeChecked) {
    // An effect number is one byte: no entry beyond 255.
    EffectNames.assign(300, "+ x");
    effects->FillEffectComboBox();
    EXPECT_EQ(effects->Effect_ComboBox->count(), 256);
    EXPECT_EQ(effects->Effect_ComboBox->itemText(255), "$FF   255   x");

    // Effect records without room for a number before the link, or larger
    // than the kept cells, list nothing.
    EffectNames = {"+ bless"};
    for (const int size : {4, 22, -1}) {
        GameData.effect_size = size;
        PutEffect(0, {1});
        Prepare();
        EXPECT_EQ(effects->Effects_ListBox->count(), 0) << size;
    }

    // An item data block reaching past the item record lists nothing, and an
    // edit whose value lies past the block is disabled.
    GameData.effect_size = 10;
    PutItem(0, {{Word1, 1}});
    GameData.item_data_start = 50; // 50 + 17 > 63
    Prepare();
    EXPECT_EQ(items->Items_ListBox->count(), 0);
    EXPECT_FALSE(items->ItemType_Edit->isEnabled());
    GameData.item_data_start = Start;
    GameData.item_value_pos = BlockSize - 1; // its second byte would lie past the block
    Prepare();
    EXPECT_EQ(items->Items_ListBox->count(), 1);
    EXPECT_FALSE(items->ItemValue_Edit->isEnabled());
    EXPECT_TRUE(items->ItemWeight_Edit->isEnabled());
}

TEST_F(ItemsAndEffectsPanels, EffectClickShowsItsBytes) {
    PutEffect(0, {2, 7, 0x2C, 1, 9, 33});
    Prepare();
    effects->Effects_ListBox->setCurrentRow(0);
    EXPECT_EQ(effects->Effect_ComboBox->currentIndex(), 2);
    EXPECT_EQ(effects->Byte1_Edit->text(), "7");
    EXPECT_EQ(effects->Byte2_Edit->text(), "44");
    EXPECT_EQ(effects->Byte3_Edit->text(), "1");
    EXPECT_EQ(effects->Byte4_Edit->text(), "9");
    // Byte 5 belongs to the construction kit only.
    EXPECT_EQ(effects->Byte5_Edit->text(), "");
    EXPECT_FALSE(effects->Byte5_Edit->isEnabled());
    EXPECT_TRUE(effects->ApplyEffectChange_Button->isEnabled());

    GameData.frua_module = 1;
    effects->PrepareForGame();
    effects->Effects_ListBox->setCurrentRow(-1);
    effects->Effects_ListBox->setCurrentRow(0);
    EXPECT_TRUE(effects->Byte5_Edit->isEnabled());
    EXPECT_EQ(effects->Byte5_Edit->text(), "33");

    // Refilling the combo box is no edit, and leaves nothing to apply.
    effects->PrepareForGame();
    EXPECT_EQ(effects->EditedRecord({2, 7, 44, 1, 9, 33}), Bytes({2, 7, 44, 1, 9, 33}));
    effects->ApplyEffectChange_ButtonClick();
    EXPECT_EQ(reselects, 0);
}

TEST_F(ItemsAndEffectsPanels, EffectApplyBuffer) {
    struct Case {
        const char* name;
        bool kit;
        int entry;
        std::array<const char*, 5> texts;
        Bytes expected; // bytes 0..5 over 2, 7, 44, 0, 9, 33 (shown: 2, 7, 44, 1, 9, 33)
    };
    const Case cases[] = {
        {"Unchanged", false, 2, {"7", "44", "1", "9", ""}, {2, 7, 44, 0, 9, 33}},
        {"NumberAndByte1", false, 1, {"8", "44", "1", "9", ""}, {1, 8, 44, 0, 9, 33}},
        {"NoNumberKeepsItsByte", false, 2, {"abc", "", " 12 ", "1x", "5"}, {2, 7, 44, 12, 9, 33}},
        {"NumbersThatAreNoByteKeepTheirByte",
         false,
         2,
         {"300", "-1", "256", "255", ""},
         {2, 7, 44, 0, 255, 33}},
        {"Byte5OutsideTheKit", false, 2, {"7", "44", "1", "9", "77"}, {2, 7, 44, 0, 9, 33}},
        {"Byte5InTheKit", true, 2, {"7", "44", "1", "9", "77"}, {2, 7, 44, 0, 9, 77}},
        {"NoEffect", false, 0, {"7", "44", "1", "9", ""}, {0, 7, 44, 0, 9, 33}},
    };
    for (const Case& c : cases) {
        GameData.frua_module = c.kit ? 1 : 0;
        PutEffect(0, {2, 7, 0x2C, 1, 9, 33});
        Prepare();
        effects->Effects_ListBox->setCurrentRow(-1);
        effects->Effects_ListBox->setCurrentRow(0);
        effects->Effect_ComboBox->setCurrentIndex(c.entry);
        for (int k = 0; k < 5; ++k)
            effects->Byte_Edits[k]->setText(c.texts[k]);
        // The game counted byte 3 down meanwhile: kept unless the player changed it.
        const Bytes current{2, 7, 44, 0, 9, 33};
        EXPECT_EQ(effects->EditedRecord(current), c.expected) << c.name;
    }
}

// A number that is no byte (or, for weight and value, no two bytes) is
// refused: the apply writes the other changes, and the refused edit keeps
// its text after the re-read, marked with a hint naming the range.
TEST_F(ItemsAndEffectsPanels, RefusedNumbersStayTypedAndMarked) {
    PutEffect(0, {2, 7, 44, 1, 9, 33});
    PutItem(0, {{Type, 5}, {Word1, 1}, {Weight, 10}, {Amount, 3}});
    Prepare();
    effects->Effects_ListBox->setCurrentRow(0);
    effects->Byte_Edits[0]->setText("300");
    effects->Byte_Edits[1]->setText("45");
    effects->ApplyEffectChange_ButtonClick();
    EXPECT_EQ(reselects, 2) << "the apply went on for the byte that fits";
    EXPECT_EQ(effects->Byte_Edits[0]->text(), "300");
    EXPECT_TRUE(IsMarkedRefused(effects->Byte_Edits[0]));
    EXPECT_EQ(effects->Byte_Edits[0]->toolTip().toStdString(),
              "Not written: type a number from 0 to 255.");
    EXPECT_FALSE(IsMarkedRefused(effects->Byte_Edits[1]));

    reselects = 0;
    items->Items_ListBox->setCurrentRow(0);
    items->ItemWeight_Edit->setText("65536");
    items->ItemAmount_Edit->setText("4");
    items->ApplyItemChange_ButtonClick();
    EXPECT_EQ(reselects, 2);
    EXPECT_EQ(items->ItemWeight_Edit->text(), "65536");
    EXPECT_TRUE(IsMarkedRefused(items->ItemWeight_Edit));
    EXPECT_EQ(items->ItemWeight_Edit->toolTip().toStdString(),
              "Not written: type a number from 0 to 65535.");
    EXPECT_FALSE(IsMarkedRefused(items->ItemAmount_Edit));
    items->ItemWeight_Edit->setText("11");
    EXPECT_FALSE(IsMarkedRefused(items->ItemWeight_Edit));
}

TEST_F(ItemsAndEffectsPanels, UnknownEffectNumberCannotBeApplied) {
    PutEffect(0, {2, 5});
    PutEffect(1, {200, 6}); // no entry for 200
    Prepare();
    effects->Effects_ListBox->setCurrentRow(0);
    ASSERT_EQ(effects->Effect_ComboBox->currentIndex(), 2);
    effects->Effects_ListBox->setCurrentRow(1);
    // The previous effect's values are not left to be written over it.
    EXPECT_EQ(effects->Effect_ComboBox->currentIndex(), -1);
    EXPECT_EQ(effects->Byte1_Edit->text(), "");
    EXPECT_FALSE(effects->Effect_ComboBox->isEnabled());
    EXPECT_FALSE(effects->Byte1_Edit->isEnabled());
    EXPECT_FALSE(effects->ApplyEffectChange_Button->isEnabled());
    effects->ApplyEffectChange_ButtonClick();
    EXPECT_EQ(reselects, 0);
    // A known one again is editable.
    effects->Effects_ListBox->setCurrentRow(0);
    EXPECT_TRUE(effects->Effect_ComboBox->isEnabled());
    EXPECT_TRUE(effects->ApplyEffectChange_Button->isEnabled());
}

TEST_F(ItemsAndEffectsPanels, EffectApplyChecksTheRecordAfterTheReRead) {
    struct Case {
        const char* name;
        std::function<void()> change;
        int expectedReselects; // 2 when it went on to write
    };
    const Case cases[] = {
        {"Unchanged", [] {}, 2},
        {"Removed", [] { EffectBytes[1][0][0] = 0; }, 1},
        {"OtherNumber", [] { EffectBytes[1][0][0] = 3; }, 1},
        {"OtherLink", [] { EffectBytes[1][0][GameData.effect_size - 1] = 9; }, 1},
        {"OtherPlace", [] { EffectAddresses[1][0] += 0x100; }, 1},
        {"SelectionGone", [] { PartyCount = 0; }, 1},
    };
    for (const Case& c : cases) {
        PartyCount = 1;
        gameChanges = nullptr;
        PutEffect(0, {2, 5}, 0x11223344);
        Prepare();
        effects->Effects_ListBox->setCurrentRow(0);
        effects->Byte1_Edit->setText("6");
        gameChanges = c.change;
        effects->ApplyEffectChange_ButtonClick();
        EXPECT_EQ(reselects, c.expectedReselects) << c.name;
    }
}

TEST_F(ItemsAndEffectsPanels, ItemListTexts) {
    PutItem(0, {{Word1, 1}, {Word1 + 1, 2}, {Amount, 1}});
    PutItem(1, {{Word1 + 2, 3}, {Amount, 12}});
    PutItem(2, {});
    Prepare();
    ASSERT_EQ(items->Items_ListBox->count(), 3);
    EXPECT_EQ(Row(items->Items_ListBox, 0), "Long Sword");
    EXPECT_EQ(Row(items->Items_ListBox, 1), "Shield (12)");
    EXPECT_EQ(Row(items->Items_ListBox, 2), "");
    // Filling the list shows no item in the editor.
    EXPECT_EQ(items->ItemType_Edit->text(), "");

    for (int k = 0; k < 16; ++k)
        PutItem(k, {{Word1, 1}});
    ItemCounts[1] = 17; // the game's chain holds more than 16
    items->FillItemsList();
    EXPECT_EQ(items->Items_ListBox->count(), 0);
}

TEST_F(ItemsAndEffectsPanels, ItemClickShowsItsBlock) {
    PutItem(0, {{Type, 5},
                {Word1, 1},
                {Word1 + 1, 200},
                {Word1 + 2, 2},
                {Bonus, 3},
                {Save, 4},
                {Unidentified, 1},
                {Cursed, 1},
                {Weight, 44},
                {Weight + 1, 1},
                {Amount, 2},
                {Value, 0x10},
                {Value + 1, 0x27},
                {Properties, 7},
                {Properties + 1, 8},
                {Properties + 2, 9}});
    Prepare();
    items->Items_ListBox->setCurrentRow(0);
    EXPECT_EQ(items->ItemName1_ComboBox->currentIndex(), 1);
    EXPECT_EQ(items->ItemName2_ComboBox->currentIndex(), -1); // word 200 has no entry
    EXPECT_EQ(items->ItemName3_ComboBox->currentIndex(), 2);
    EXPECT_EQ(items->ItemType_Edit->text(), "5");
    EXPECT_EQ(items->ItemBonus_Edit->text(), "3");
    EXPECT_EQ(items->ItemSave_Edit->text(), "4");
    EXPECT_EQ(items->ItemUnidentified_Edit->text(), "1");
    EXPECT_EQ(items->ItemCursed_Edit->text(), "1");
    EXPECT_EQ(items->ItemWeight_Edit->text(), "300");
    EXPECT_EQ(items->ItemAmount_Edit->text(), "2");
    EXPECT_EQ(items->ItemValue_Edit->text(), "10000");
    EXPECT_EQ(items->ItemProperties1_Edit->text(), "7");
    EXPECT_EQ(items->ItemProperties2_Edit->text(), "8");
    EXPECT_EQ(items->ItemProperties3_Edit->text(), "9");
}

TEST_F(ItemsAndEffectsPanels, ItemApplyBuffer) {
    PutItem(0, {{Type, 5}, {Word1, 1}, {Word1 + 1, 200}, {Extra, 0x5A}, {Weight, 10}, {Amount, 3}});
    Prepare();
    items->Items_ListBox->setCurrentRow(0);
    Bytes current = BlockOf(0);
    current[Amount] = 50; // the game refilled it meanwhile

    // Nothing changed: the block as the game holds it now.
    EXPECT_EQ(items->EditedBlock(current), current);

    items->ItemWeight_Edit->setText("300");
    items->ItemValue_Edit->setText("65535");
    items->ItemBonus_Edit->setText("abc");  // no number: its byte stays
    items->ItemSave_Edit->setText("");      // empty: its byte stays
    items->ItemAmount_Edit->setText("256"); // no byte: refused, its byte stays
    items->ItemProperties1_Edit->setText("-1");
    items->ItemName1_ComboBox->setCurrentIndex(3);
    Bytes expected = current;
    expected[Weight] = 44;
    expected[Weight + 1] = 1;
    expected[Value] = 255;
    expected[Value + 1] = 255;
    expected[Word1] = 3;
    // Word 200 (no entry), the extra byte and the refilled amount are kept.
    EXPECT_EQ(items->EditedBlock(current), expected);

    // Preparing the window again refills the boxes: that is no edit, and
    // nothing shown is left to apply.
    items->PrepareForGame();
    EXPECT_EQ(items->EditedBlock(current), current);
    items->ApplyItemChange_ButtonClick();
    EXPECT_EQ(reselects, 0);
}

// Weight and value are two bytes where the game definition leaves the byte
// after them to no other item field; where another field lies there (the
// amount right after the weight), one byte: shown alone, written alone, and
// a number above 255 is refused rather than spilling into the next field.
TEST_F(ItemsAndEffectsPanels, WeightAndValueTakeTheBytesTheLayoutLeavesThem) {
    struct Case {
        const char* name;
        int amount, value, properties, extra;
        const char* weightShown; // block bytes 44, 1 at the weight
        const char* valueShown;  // block bytes 16, 39 at the value
        Bytes typedWeight;       // the block's bytes at the weight, +1 after "7" is applied
        const char* refusal;     // the hint of a weight of 65536
    };
    const Case cases[] = {
        {"RoomAfterBoth",
         Amount,
         Value,
         Properties,
         Extra,
         "300",
         "10000",
         {7, 0},
         "Not written: type a number from 0 to 65535."},
        // The layout of a game whose amount follows its weight and whose
        // properties follow its value.
        {"AmountAfterWeight",
         10,
         11,
         12,
         Extra,
         "44",
         "16",
         {7, 1},
         "Not written: type a number from 0 to 255."},
        {"ExtraAfterWeight",
         14,
         12,
         6,
         10,
         "44",
         "10000",
         {7, 1},
         "Not written: type a number from 0 to 255."},
    };
    for (const Case& c : cases) {
        GameData.item_amount_pos = c.amount;
        GameData.item_value_pos = c.value;
        GameData.item_properties_pos = c.properties;
        GameData.item_extra_pos = c.extra;
        ItemCounts[1] = 0;
        PutItem(0, {{Type, 5}, {Weight, 44}, {Weight + 1, 1}, {c.value, 16}, {c.value + 1, 39}});
        Prepare();
        items->Items_ListBox->setCurrentRow(0);
        EXPECT_EQ(items->ItemWeight_Edit->text(), c.weightShown) << c.name;
        EXPECT_EQ(items->ItemValue_Edit->text(), c.valueShown) << c.name;

        items->ItemWeight_Edit->setText("7");
        Bytes expected = BlockOf(0);
        expected[Weight] = c.typedWeight[0];
        expected[Weight + 1] = c.typedWeight[1];
        EXPECT_EQ(items->EditedBlock(BlockOf(0)), expected) << c.name;

        items->ItemWeight_Edit->setText("65536");
        EXPECT_EQ(items->EditedBlock(BlockOf(0)), BlockOf(0)) << c.name;
        items->ApplyItemChange_ButtonClick();
        EXPECT_TRUE(IsMarkedRefused(items->ItemWeight_Edit)) << c.name;
        EXPECT_EQ(items->ItemWeight_Edit->toolTip().toStdString(), c.refusal) << c.name;
    }
}

TEST_F(ItemsAndEffectsPanels, SpaceRulesHideUnidentifiedAndCursed) {
    GameData.space_rules = 1;
    PutItem(0, {{Unidentified, 1}, {Cursed, 1}});
    Prepare();
    items->Items_ListBox->setCurrentRow(0);
    EXPECT_FALSE(items->ItemUnidentified_Edit->isEnabled());
    EXPECT_FALSE(items->ItemCursed_Edit->isEnabled());
    EXPECT_EQ(items->ItemUnidentified_Edit->text(), "");
    EXPECT_EQ(items->ItemCursed_Edit->text(), "");
    items->ItemUnidentified_Edit->setText("0");
    items->ItemCursed_Edit->setText("0");
    EXPECT_EQ(items->EditedBlock(BlockOf(0)), BlockOf(0));

    GameData.space_rules = 0;
    items->PrepareForGame();
    EXPECT_TRUE(items->ItemUnidentified_Edit->isEnabled());
    EXPECT_TRUE(items->ItemCursed_Edit->isEnabled());
}

TEST_F(ItemsAndEffectsPanels, ItemApplyChecksTheItemAfterTheReRead) {
    struct Case {
        const char* name;
        std::function<void()> change;
        int expectedReselects;
    };
    const Case cases[] = {
        {"Unchanged", [] {}, 2},
        {"AmountChanged", [] { ItemBytes[1][0][Start + Amount] = 9; }, 2},
        {"OtherWord", [] { ItemBytes[1][0][Start + Word1] = 2; }, 1},
        {"OtherType", [] { ItemBytes[1][0][Start + Type] = 6; }, 1},
        {"OtherPlace", [] { ItemAddresses[1][0] += 0x40; }, 1},
        {"Gone", [] { ItemCounts[1] = 0; }, 1},
        {"TooMany", [] { ItemCounts[1] = 17; }, 1},
        {"SelectionGone", [] { PartyCount = 0; }, 1},
    };
    for (const Case& c : cases) {
        PartyCount = 1;
        ItemCounts[1] = 0;
        gameChanges = nullptr;
        PutItem(0, {{Type, 5}, {Word1, 1}});
        Prepare();
        items->Items_ListBox->setCurrentRow(0);
        items->ItemWeight_Edit->setText("300");
        gameChanges = c.change;
        items->ApplyItemChange_ButtonClick();
        EXPECT_EQ(reselects, c.expectedReselects) << c.name;
    }
}

TEST_F(ItemsAndEffectsPanels, NoValidSelectionDisablesAndRefuses) {
    PutEffect(0, {2, 5});
    PutItem(0, {{Type, 5}});
    Prepare();
    items->Items_ListBox->setCurrentRow(0);
    effects->Effects_ListBox->setCurrentRow(0);
    ASSERT_TRUE(items->ApplyItemChange_Button->isEnabled());
    ASSERT_TRUE(effects->ApplyEffectChange_Button->isEnabled());
    Party[1].address = 0; // the combat ended: the slot is gone
    items->UpdateApplyButton();
    effects->UpdateApplyButton();
    EXPECT_FALSE(items->ApplyItemChange_Button->isEnabled());
    EXPECT_FALSE(effects->ApplyEffectChange_Button->isEnabled());
    items->ApplyItemChange_ButtonClick();
    effects->ApplyEffectChange_ButtonClick();
    EXPECT_EQ(reselects, 0);
    items->FillItemsList();
    effects->FillEffectsList();
    EXPECT_EQ(items->Items_ListBox->count(), 0);
    EXPECT_EQ(effects->Effects_ListBox->count(), 0);
}

TEST_F(ItemsAndEffectsPanels, NumbersIgnoreTheLocale) {
    TempTree tree("editor-items-locale");
    if (!UseGermanLocale(tree.path()))
        GTEST_SKIP() << "no German locale";
    PutItem(0, {{Weight, 0xB8}, {Weight + 1, 0x0B}}); // 3000
    Prepare();
    items->Items_ListBox->setCurrentRow(0);
    EXPECT_EQ(items->ItemWeight_Edit->text(), "3000");
    items->ItemWeight_Edit->setText(" 4000 ");
    items->ItemValue_Edit->setText("1.000");
    const Bytes edited = items->EditedBlock(BlockOf(0));
    RestoreClassicLocale();
    EXPECT_EQ(edited[Weight], 0xA0);
    EXPECT_EQ(edited[Weight + 1], 0x0F);
    EXPECT_EQ(edited[Value], 0);
}

TEST_F(ItemsAndEffectsPanels, Layout) {
    EXPECT_EQ(items->title(), " Inventory ");
    EXPECT_EQ(items->geometry(), QRect(864, 8, 369, 377));
    EXPECT_EQ(effects->title(), " Effects ");
    EXPECT_EQ(effects->geometry(), QRect(864, 392, 369, 313));
    EXPECT_EQ(items->Items_ListBox->geometry(), QRect(16, 24, 201, 265));
    EXPECT_EQ(items->ItemName2_ComboBox->geometry().topLeft(), QPoint(224, 48));
    EXPECT_EQ(items->ItemName3_ComboBox->width(), 129);
    EXPECT_EQ(items->ItemUnidentified_Edit->geometry().topLeft(), QPoint(224, 96));
    EXPECT_EQ(items->ItemProperties3_Edit->geometry().topLeft(), QPoint(224, 96 + 24 * 10));
    EXPECT_EQ(items->ItemWeight_Edit->width(), 41);
    EXPECT_EQ(items->ApplyItemChange_Button->geometry().topLeft(), QPoint(16, 336));
    EXPECT_EQ(items->ApplyItemChange_Button->width(), 153);
    EXPECT_EQ(items->ApplyItemChange_Button->text(), "Apply item changes");
    EXPECT_EQ(effects->Effects_ListBox->geometry(), QRect(16, 24, 337, 209));
    EXPECT_EQ(effects->Effect_ComboBox->geometry().topLeft(), QPoint(16, 240));
    EXPECT_EQ(effects->Effect_ComboBox->width(), 337);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(effects->Byte_Edits[k]->geometry(), QRect(16 + 32 * k, 272, 33, 21));
    EXPECT_EQ(effects->ApplyEffectChange_Button->geometry().topLeft(), QPoint(208, 272));
    EXPECT_EQ(effects->ApplyEffectChange_Button->width(), 145);
    EXPECT_EQ(effects->ApplyEffectChange_Button->text(), "Apply effect changes");
    EXPECT_EQ(effects->Effect_ComboBox->maxVisibleItems(), 12);
    EXPECT_EQ(items->ItemName1_ComboBox->maxVisibleItems(), 12);

    // The labels beside the edits.
    QStringList labels;
    for (const QLabel* label : items->findChildren<QLabel*>())
        if (label->x() == 271)
            labels << label->text();
    EXPECT_EQ(labels,
              QStringList({"Unidentified", "Type", "Bonus", "Save", "Cursed", "Amount", "Weight",
                           "Value", "Properties 1", "Properties 2", "Properties 3"}));

    // Fonts and row heights of the lists.
    EXPECT_EQ(effects->Effects_ListBox->font().pixelSize(), 13);
    EXPECT_TRUE(QFontInfo(effects->Effects_ListBox->font()).fixedPitch());
    PutEffect(0, {1});
    PutEffect(1, {2});
    PutItem(0, {});
    PutItem(1, {});
    Prepare();
    host->resize(1242, 713);
    host->show();
    EXPECT_EQ(effects->Effects_ListBox->visualItemRect(effects->Effects_ListBox->item(1)).top() -
                  effects->Effects_ListBox->visualItemRect(effects->Effects_ListBox->item(0)).top(),
              15);
    EXPECT_EQ(items->Items_ListBox->visualItemRect(items->Items_ListBox->item(1)).top() -
                  items->Items_ListBox->visualItemRect(items->Items_ListBox->item(0)).top(),
              16);
    // Controls of the game are #CCCCCC.
    EXPECT_EQ(items->ItemType_Edit->palette().color(QPalette::Base), QColor(0xCC, 0xCC, 0xCC));
    GameData.space_rules = 1;
    items->PrepareForGame();
    EXPECT_EQ(items->ItemCursed_Edit->palette().color(QPalette::Base), QColor(0xAA, 0xAA, 0xAA));
}

} // namespace
} // namespace tarvik::test
