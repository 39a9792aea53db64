#include "character/Tarvik_Editor_Items.h"

#include "character/Tarvik_Editor_Controls.h"
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Global_Widgets.h"
#include "core/character/Tarvik_Editor_Selection.h"
#include "overlays/Tarvik_Forms.h"
#include "overlays/Tarvik_HUD.h" // DebugMode

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace tarvik {

namespace {

constexpr int EditHeight = 21;
constexpr int ButtonHeight = 25;
constexpr int ItemRowHeight = 16;
constexpr int EffectRowHeight = 15;
constexpr int OpenComboRows = 12;
constexpr int LinkSize = 4; // the far pointer at the end of an effect record

// One byte the player changed: its position in the record or block, its value.
using ByteChanges = std::vector<std::pair<std::int32_t, std::uint8_t>>;

// Outside text as a tooltip that is never read as markup.
QString PlainToolTip(const std::string& text) {
    return "<qt>" + Latin1Text(text).toHtmlEscaped() + "</qt>";
}

// Rows of a fixed height.
class FixedRowDelegate : public QStyledItemDelegate {
  public:
    FixedRowDelegate(QObject* parent, int height) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

  private:
    int height_;
};

QListWidget* ListBox(QWidget* parent, const QRect& rect, int rowHeight) {
    auto* list = new QListWidget(parent);
    list->setGeometry(rect);
    list->setItemDelegate(new FixedRowDelegate(list, rowHeight));
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    SetControlEnabled(list, true);
    return list;
}

QComboBox* DropDown(QWidget* parent, int left, int top, int width) {
    auto* combo = new QComboBox(parent);
    combo->setGeometry(left, top, width, EditHeight);
    combo->setMaxVisibleItems(OpenComboRows);
    SetControlEnabled(combo, true);
    return combo;
}

QLineEdit* Edit(QWidget* parent, int left, int top, int width) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(left, top, width, EditHeight);
    SetControlEnabled(edit, true);
    return edit;
}

// Puts Row's current row in place without the handlers seeing it, then runs
// the click handler once, as a player's click would.
template <class Panel>
void SelectRowAndClick(QListWidget* list, int row, Panel* panel, void (Panel::*click)()) {
    if (row < 0 || row >= list->count())
        return;
    {
        const QSignalBlocker blocker(list);
        list->setCurrentRow(row);
    }
    (panel->*click)();
}

// The line of "Effects.txt" without the sign and blank that mark helpful and
// harmful effects.
std::string EffectName(const std::string& line) {
    if (!line.empty() && (line[0] == '+' || line[0] == '-'))
        return line.substr(std::min<std::size_t>(2, line.size()));
    return line;
}

// Bytes of an effect record before its link; 0 when the game's records have
// no room for an effect number before the link (or exceed the kept cells).
int EffectDataSize() {
    const std::int32_t size = GameData.effect_size;
    if (size < LinkSize + 1 || size > EffectCellSize)
        return 0;
    return size - LinkSize;
}

// Records of the slot's effect list (up to the first of number 0).
int EffectRowCount(int slot) {
    int rows = 0;
    while (rows < MaxEffects && EffectBytes[slot][rows][0] != 0)
        ++rows;
    return rows;
}

// Bytes of one item record in game memory (games 7 and 10 use 63 bytes).
std::int32_t ItemRecordBytes() {
    const int game = GameData.game_number;
    const std::int32_t size = (game == 7 || game == 10) ? 63 : GameData.item_record_size;
    return std::min(size, ItemCellSize);
}

// True when the data block lies inside the item record.
bool ItemBlockUsable() {
    const std::int32_t start = GameData.item_data_start;
    const std::int32_t size = GameData.item_data_size;
    return start >= 0 && size >= 1 && size <= ItemRecordBytes() - start;
}

// Position of a value of Width bytes inside the block; -1 when it lies outside.
std::int32_t BlockPosition(std::int32_t position, int width) {
    if (!ItemBlockUsable() || position < 0 || position > GameData.item_data_size - width)
        return -1;
    return position;
}

// Bytes of the weight or the value at Position: two, little-endian, unless
// the game definition puts another item field at the byte after it, as a
// game whose amount directly follows its weight does; then one. Writing two
// bytes there would overwrite that field.
int ItemNumberWidth(std::int32_t position) {
    const TGameData& g = GameData;
    const std::int32_t fields[] = {
        g.item_type_pos,       g.item_name_pos,           g.item_name_pos + 1,
        g.item_name_pos + 2,   g.item_bonus_pos,          g.item_save_pos,
        g.item_extra_pos,      g.item_unidentified_pos,   g.item_cursed_pos,
        g.item_weight_pos,     g.item_amount_pos,         g.item_value_pos,
        g.item_properties_pos, g.item_properties_pos + 1, g.item_properties_pos + 2};
    return std::find(std::begin(fields), std::end(fields), position + 1) != std::end(fields) ? 1
                                                                                             : 2;
}

// The item words of "Game.dat": the lines after "<items>" up to the first
// that holds "</items>". False when there is no "<items>" line.
bool ItemWords(StringList& words) {
    const auto first =
        std::find_if(ValueNames.begin(), ValueNames.end(),
                     [](const std::string& line) { return SameText(line, "<items>"); });
    if (first == ValueNames.end())
        return false;
    words.clear();
    for (auto line = first + 1; line != ValueNames.end(); ++line) {
        if (line->find("</items>") != std::string::npos)
            break;
        words.push_back(*line);
    }
    return true;
}

void PutChanges(Bytes& bytes, const ByteChanges& changes, std::size_t limit) {
    for (const auto& [at, value] : changes) {
        if (at >= 0 && static_cast<std::size_t>(at) < std::min(limit, bytes.size()))
            bytes[static_cast<std::size_t>(at)] = value;
    }
}

// Writes Bytes at Address through the guarded writer; a short write is logged.
void WriteRecordBytes(ProcessAddress address, const Bytes& bytes) {
    const std::int32_t written = WriteGameBytes(EmulatorTitle(), address, bytes);
    if (written != static_cast<std::int32_t>(bytes.size()))
        LogFailedGameWriteOnce();
}

} // namespace

// ---- Inventory -------------------------------------------------------------------

TEditorInventoryPanel::TEditorInventoryPanel(QWidget* parent, std::function<void()> reselect)
    : QGroupBox(" Inventory ", parent), reselect_(std::move(reselect)) {
    BuildControls();
    UpdateItemPositions();
    UpdateApplyButton();
}

void TEditorInventoryPanel::BuildControls() {
    resize(369, 377);
    setFont(PixelFont("Tahoma", 13));
    Items_ListBox = ListBox(this, QRect(16, 24, 201, 265), ItemRowHeight);
    ItemName1_ComboBox = DropDown(this, 224, 24, 129);
    ItemName2_ComboBox = DropDown(this, 224, 48, 129);
    ItemName3_ComboBox = DropDown(this, 224, 72, 129);
    ItemName_ComboBoxes = {ItemName1_ComboBox, ItemName2_ComboBox, ItemName3_ComboBox};
    static const char* const captions[11] = {"Unidentified", "Type",         "Bonus",       "Save",
                                             "Cursed",       "Amount",       "Weight",      "Value",
                                             "Properties 1", "Properties 2", "Properties 3"};
    for (int i = 0; i < 11; ++i) {
        const int top = 96 + 24 * i;
        ItemEdits[i].edit = Edit(this, 224, top, 41);
        auto* label = new QLabel(captions[i], this);
        label->setGeometry(271, top + 4, 90, 14);
    }
    ItemUnidentified_Edit = ItemEdits[0].edit;
    ItemType_Edit = ItemEdits[1].edit;
    ItemBonus_Edit = ItemEdits[2].edit;
    ItemSave_Edit = ItemEdits[3].edit;
    ItemCursed_Edit = ItemEdits[4].edit;
    ItemAmount_Edit = ItemEdits[5].edit;
    ItemWeight_Edit = ItemEdits[6].edit;
    ItemValue_Edit = ItemEdits[7].edit;
    ItemProperties1_Edit = ItemEdits[8].edit;
    ItemProperties2_Edit = ItemEdits[9].edit;
    ItemProperties3_Edit = ItemEdits[10].edit;
    ApplyItemChange_Button = Button(this, "Apply item changes", {16, 336, 153, ButtonHeight});
    connect(Items_ListBox, &QListWidget::itemClicked, this, [this] { Items_ListBoxClick(); });
    connect(Items_ListBox, &QListWidget::currentRowChanged, this, [this] { Items_ListBoxClick(); });
    connect(ApplyItemChange_Button, &QPushButton::clicked, this,
            [this] { ApplyItemChange_ButtonClick(); });
}

// Where each edit's value lies in the data block of this game, and in how
// many bytes; an edit whose value lies outside the block, and under space
// rules the unidentified and cursed edits, are disabled and empty.
void TEditorInventoryPanel::UpdateItemPositions() {
    const TGameData& g = GameData;
    const bool space = g.space_rules != 0;
    const std::int32_t positions[11] = {
        g.item_unidentified_pos,   g.item_type_pos,          g.item_bonus_pos,
        g.item_save_pos,           g.item_cursed_pos,        g.item_amount_pos,
        g.item_weight_pos,         g.item_value_pos,         g.item_properties_pos,
        g.item_properties_pos + 1, g.item_properties_pos + 2};
    for (int i = 0; i < 11; ++i) {
        ItemEdit& e = ItemEdits[i];
        e.width = (i == 6 || i == 7) ? ItemNumberWidth(positions[i]) : 1;
        const bool hidden = space && (i == 0 || i == 4);
        e.position = hidden ? -1 : BlockPosition(positions[i], e.width);
        SetControlEnabled(e.edit, e.position >= 0);
        if (e.position < 0)
            e.edit->clear();
    }
    for (int i = 0; i < 3; ++i)
        SetControlEnabled(ItemName_ComboBoxes[i], BlockPosition(g.item_name_pos + i, 1) >= 0);
}

void TEditorInventoryPanel::PrepareForGame() {
    filling_ = true;
    UpdateItemPositions();
    StringList words;
    if (ItemWords(words)) {
        QStringList entries;
        for (const std::string& word : words)
            entries.push_back(Latin1Text(word));
        for (QComboBox* combo : ItemName_ComboBoxes) {
            const QSignalBlocker blocker(combo);
            combo->clear();
            combo->addItems(entries);
        }
    }
    filling_ = false;
    // The boxes' new lists show no item: nothing is left to apply.
    ClearItemEditor();
}

void TEditorInventoryPanel::ClearItemEditor() {
    filling_ = true;
    for (QComboBox* combo : ItemName_ComboBoxes) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    }
    for (ItemEdit& e : ItemEdits) {
        e.edit->clear();
        e.shown.clear();
    }
    shownRow_ = -1;
    shownAddress_ = 0;
    shownName_.clear();
    shownBlock_.clear();
    shownWords_ = {-1, -1, -1};
    filling_ = false;
    UpdateApplyButton();
}

void TEditorInventoryPanel::UpdateApplyButton() {
    ApplyItemChange_Button->setEnabled(EditorSlotValid(SelectedCharacter));
}

Bytes TEditorInventoryPanel::ItemBlock(int row) const {
    const int slot = SelectedCharacter;
    if (!EditorSlotValid(slot) || !ItemBlockUsable())
        return {};
    if (ItemCounts[slot] > MaxItems || row < 0 || row >= ItemCounts[slot])
        return {};
    const ItemCell& cell = ItemBytes[slot][row];
    const auto start = cell.begin() + GameData.item_data_start;
    return Bytes(start, start + GameData.item_data_size);
}

void TEditorInventoryPanel::FillItemsList() {
    filling_ = true;
    {
        const QSignalBlocker blocker(Items_ListBox);
        Items_ListBox->clear();
        shownRow_ = -1;
        const int slot = SelectedCharacter;
        const int count = EditorSlotValid(slot) && ItemBlockUsable() ? ItemCounts[slot] : 0;
        for (int k = 0; k < count && count <= MaxItems; ++k) {
            titem_data item;
            DecodeItem(ItemBlock(k), item);
            auto* row = new QListWidgetItem(Latin1Text(item.name), Items_ListBox);
            row->setToolTip(PlainToolTip(item.name));
        }
    }
    filling_ = false;
    UpdateApplyButton();
}

void TEditorInventoryPanel::Items_ListBoxClick() {
    if (filling_ || !EditorSlotValid(SelectedCharacter))
        return;
    const int row = Items_ListBox->currentRow();
    const Bytes block = ItemBlock(row);
    if (block.empty())
        return;
    ShowItemDetails(block);
    shownRow_ = row;
    shownAddress_ = ItemAddresses[SelectedCharacter][row];
    shownName_ = RecordName(SelectedCharacter);
}

void TEditorInventoryPanel::ShowItemDetails(const Bytes& block) {
    if (static_cast<std::int64_t>(block.size()) != GameData.item_data_size)
        return;
    filling_ = true;
    for (int i = 0; i < 3; ++i) {
        QComboBox* combo = ItemName_ComboBoxes[i];
        const std::int32_t at = BlockPosition(GameData.item_name_pos + i, 1);
        // A word without an entry leaves the box without a selection.
        const int word = at >= 0 ? block[at] : -1;
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(word < combo->count() ? word : -1);
        shownWords_[i] = combo->currentIndex();
    }
    for (ItemEdit& e : ItemEdits) {
        e.shown.clear();
        if (e.position >= 0) {
            const int value = e.width == 2 ? BytesToIntLE(block, e.position, 2) : block[e.position];
            e.shown = QString::number(value);
        }
        e.edit->setText(e.shown);
    }
    shownBlock_ = block;
    filling_ = false;
}

// The bytes the player changed from what the editor showed. An edit that
// holds no number, and a name box without a selection, change nothing; an
// edit whose number does not fit its bytes is refused.
static ByteChanges ItemChanges(const TEditorInventoryPanel& panel,
                               const std::array<int, 3>& shownWords, TRefusedEdits* refused) {
    ByteChanges changes;
    for (int i = 0; i < 3; ++i) {
        const int index = panel.ItemName_ComboBoxes[i]->currentIndex();
        const std::int32_t at = BlockPosition(GameData.item_name_pos + i, 1);
        if (at >= 0 && index >= 0 && index <= 255 && index != shownWords[i])
            changes.emplace_back(at, static_cast<std::uint8_t>(index));
    }
    for (const auto& e : panel.ItemEdits) {
        if (e.position < 0 || e.edit->text() == e.shown)
            continue;
        const TEditRange range = FieldRange(e.width);
        const TTypedNumber typed = ReadTypedNumber(e.edit->text(), range);
        if (typed.kind == TTypedNumber::Refused && refused != nullptr)
            refused->push_back(TRefusedEdit{e.edit, e.edit->text(), range});
        if (typed.kind != TTypedNumber::Fits)
            continue;
        for (int b = 0; b < e.width; ++b)
            changes.emplace_back(e.position + b, static_cast<std::uint8_t>(typed.value >> (8 * b)));
    }
    return changes;
}

// The same item: its name words and type as shown.
static bool SameItem(const Bytes& now, const Bytes& shown) {
    for (const std::int32_t at : {GameData.item_name_pos, GameData.item_name_pos + 1,
                                  GameData.item_name_pos + 2, GameData.item_type_pos}) {
        const std::int32_t inside = BlockPosition(at, 1);
        if (inside >= 0 && now[inside] != shown[inside])
            return false;
    }
    return true;
}

Bytes TEditorInventoryPanel::EditedBlock(const Bytes& current) const {
    Bytes block = current;
    if (shownBlock_.empty()) // no item shown: no edit
        return block;
    PutChanges(block, ItemChanges(*this, shownWords_, nullptr), block.size());
    return block;
}

void TEditorInventoryPanel::ApplyItemChange_ButtonClick() {
    UpdateApplyButton();
    const int slot = SelectedCharacter;
    const int row = Items_ListBox->currentRow();
    if (!EditorSlotValid(slot) || row < 0 || row != shownRow_ || shownBlock_.empty())
        return;
    const ProcessAddress address = shownAddress_;
    const Bytes shown = shownBlock_;
    const std::string name = shownName_;
    TRefusedEdits refused;
    const ByteChanges changes = ItemChanges(*this, shownWords_, &refused);
    // Re-read: write only while the same character's same item still lies
    // at that place.
    reselect_();
    if (!EditorSlotValid(slot) || SelectedCharacter != slot || RecordName(slot) != name)
        return;
    const Bytes now = ItemBlock(row);
    if (now.empty() || ItemAddresses[slot][row] != address || !SameItem(now, shown))
        return;
    Bytes block = now;
    PutChanges(block, changes, block.size());
    if (block != now)
        WriteRecordBytes(address + static_cast<ProcessAddress>(GameData.item_data_start), block);
    reselect_();
    if (EditorSlotValid(SelectedCharacter)) {
        SelectRowAndClick(Items_ListBox, row, this, &TEditorInventoryPanel::Items_ListBoxClick);
        if (shownRow_ == row)
            ShowRefusedEdits(refused); // the refused numbers stay typed, and marked
    }
}

// ---- Effects ---------------------------------------------------------------------

TEditorEffectsPanel::TEditorEffectsPanel(QWidget* parent, std::function<void()> reselect)
    : QGroupBox(" Effects ", parent), reselect_(std::move(reselect)) {
    BuildControls();
    SetEditorUsable(true);
    UpdateApplyButton();
}

void TEditorEffectsPanel::BuildControls() {
    resize(369, 313);
    setFont(PixelFont("Tahoma", 13));
    Effects_ListBox = ListBox(this, QRect(16, 24, 337, 209), EffectRowHeight);
    Effects_ListBox->setFont(PixelFont("Consolas", 13));
    Effect_ComboBox = DropDown(this, 16, 240, 337);
    Effect_ComboBox->setFont(PixelFont("Tahoma", 13));
    for (int k = 0; k < 5; ++k)
        Byte_Edits[k] = Edit(this, 16 + 32 * k, 272, 33);
    Byte1_Edit = Byte_Edits[0];
    Byte2_Edit = Byte_Edits[1];
    Byte3_Edit = Byte_Edits[2];
    Byte4_Edit = Byte_Edits[3];
    Byte5_Edit = Byte_Edits[4];
    ApplyEffectChange_Button = Button(this, "Apply effect changes", {208, 272, 145, ButtonHeight});
    connect(Effects_ListBox, &QListWidget::itemClicked, this, [this] { Effects_ListBoxClick(); });
    connect(Effects_ListBox, &QListWidget::currentRowChanged, this,
            [this] { Effects_ListBoxClick(); });
    connect(ApplyEffectChange_Button, &QPushButton::clicked, this,
            [this] { ApplyEffectChange_ButtonClick(); });
}

bool TEditorEffectsPanel::ByteEditUsed(int k) const {
    return k < EffectDataSize() && (k < 5 || GameData.frua_module != 0);
}

void TEditorEffectsPanel::SetEditorUsable(bool usable) {
    SetControlEnabled(Effect_ComboBox, usable);
    for (int k = 1; k <= 5; ++k)
        SetControlEnabled(Byte_Edits[k - 1], usable && ByteEditUsed(k));
    unknownShown_ = !usable;
}

void TEditorEffectsPanel::PrepareForGame() {
    FillEffectComboBox();
    ClearEffectEditor();
}

void TEditorEffectsPanel::FillEffectComboBox() {
    filling_ = true;
    {
        const QSignalBlocker blocker(Effect_ComboBox);
        Effect_ComboBox->clear();
        Effect_ComboBox->addItem("$00  000  -");
        // An effect number is one byte: entries beyond 255 could not be stored.
        const int count = std::min<int>(static_cast<int>(EffectNames.size()), 255);
        for (int k = 1; k <= count; ++k) {
            const std::string name = EffectName(EffectNames[k - 1]);
            Effect_ComboBox->addItem(Latin1Text(Format("$%2.2x   %3.3d   %s", k, k, name)));
        }
    }
    filling_ = false;
}

void TEditorEffectsPanel::ClearEffectEditor() {
    filling_ = true;
    {
        const QSignalBlocker blocker(Effect_ComboBox);
        Effect_ComboBox->setCurrentIndex(Effect_ComboBox->count() > 0 ? 0 : -1);
    }
    for (QLineEdit* edit : Byte_Edits)
        edit->clear();
    shownRow_ = -1;
    shownAddress_ = 0;
    shownName_.clear();
    shownRecord_.clear();
    shownEntry_ = -1;
    shownBytes_ = {};
    SetEditorUsable(true);
    filling_ = false;
    UpdateApplyButton();
}

void TEditorEffectsPanel::UpdateApplyButton() {
    ApplyEffectChange_Button->setEnabled(EditorSlotValid(SelectedCharacter) && !unknownShown_);
}

void TEditorEffectsPanel::FillEffectsList() {
    filling_ = true;
    {
        const QSignalBlocker blocker(Effects_ListBox);
        Effects_ListBox->clear();
        shownRow_ = -1;
        const int slot = SelectedCharacter;
        const int dataSize = EffectDataSize();
        const int rows = EditorSlotValid(slot) && dataSize > 0 ? EffectRowCount(slot) : 0;
        const int shownBytes = DebugMode ? dataSize + LinkSize : dataSize;
        for (int k = 0; k < rows; ++k) {
            const EffectCell& cell = EffectBytes[slot][k];
            const std::uint8_t number = cell[0];
            const std::string name = number <= EffectNames.size()
                                         ? EffectName(EffectNames[number - 1])
                                         : std::string("???");
            const std::string text =
                HexDump(Bytes(cell.begin(), cell.begin() + shownBytes), 0, 0) + "   " + name;
            auto* row = new QListWidgetItem(Latin1Text(text), Effects_ListBox);
            row->setToolTip(PlainToolTip(name));
        }
    }
    filling_ = false;
    UpdateApplyButton();
}

void TEditorEffectsPanel::Effects_ListBoxClick() {
    const int slot = SelectedCharacter;
    if (filling_ || !EditorSlotValid(slot))
        return;
    const int row = Effects_ListBox->currentRow();
    const int dataSize = EffectDataSize();
    if (row < 0 || dataSize == 0 || row >= EffectRowCount(slot))
        return;
    const EffectCell& cell = EffectBytes[slot][row];
    filling_ = true;
    shownRow_ = -1;
    shownRecord_.clear();
    shownBytes_ = {};
    const int number = cell[0];
    if (number > Effect_ComboBox->count() - 1) {
        // An effect the combo box cannot name can be neither edited nor
        // written: the controls are emptied and disabled.
        const QSignalBlocker blocker(Effect_ComboBox);
        Effect_ComboBox->setCurrentIndex(-1);
        for (QLineEdit* edit : Byte_Edits)
            edit->clear();
        SetEditorUsable(false);
    } else {
        SetEditorUsable(true);
        {
            const QSignalBlocker blocker(Effect_ComboBox);
            Effect_ComboBox->setCurrentIndex(number);
        }
        for (int k = 1; k <= 5; ++k) {
            shownBytes_[k - 1] = ByteEditUsed(k) ? QString::number(cell[k]) : QString();
            Byte_Edits[k - 1]->setText(shownBytes_[k - 1]);
        }
        shownEntry_ = number;
        shownRow_ = row;
        shownAddress_ = EffectAddresses[slot][row];
        shownName_ = RecordName(slot);
        shownRecord_.assign(cell.begin(), cell.begin() + dataSize + LinkSize);
    }
    filling_ = false;
    UpdateApplyButton();
}

// The bytes the player changed from what the editor showed; an edit that
// holds no number changes nothing, one whose number is no byte is refused.
ByteChanges TEditorEffectsPanel::EffectChanges(TRefusedEdits* refused) const {
    ByteChanges changes;
    if (shownRecord_.empty()) // no effect shown: no edit
        return changes;
    const int entry = Effect_ComboBox->currentIndex();
    if (entry >= 0 && entry <= 255 && entry != shownEntry_)
        changes.emplace_back(0, static_cast<std::uint8_t>(entry));
    for (int k = 1; k <= 5; ++k) {
        const QString text = Byte_Edits[k - 1]->text();
        if (!ByteEditUsed(k) || text == shownBytes_[k - 1])
            continue;
        const TEditRange range = FieldRange(1);
        const TTypedNumber typed = ReadTypedNumber(text, range);
        if (typed.kind == TTypedNumber::Refused && refused != nullptr)
            refused->push_back(TRefusedEdit{Byte_Edits[k - 1], text, range});
        if (typed.kind == TTypedNumber::Fits)
            changes.emplace_back(k, static_cast<std::uint8_t>(typed.value));
    }
    return changes;
}

Bytes TEditorEffectsPanel::EditedRecord(const Bytes& current) const {
    Bytes record = current;
    PutChanges(record, EffectChanges(nullptr),
               std::min<std::size_t>(record.size(), EffectDataSize()));
    return record;
}

void TEditorEffectsPanel::ApplyEffectChange_ButtonClick() {
    UpdateApplyButton();
    const int slot = SelectedCharacter;
    const int row = Effects_ListBox->currentRow();
    const int dataSize = EffectDataSize();
    if (!EditorSlotValid(slot) || row < 0 || row != shownRow_ || shownRecord_.empty() ||
        dataSize == 0)
        return;
    const int number = shownRecord_[0];
    const std::int32_t link = BytesToIntLE(shownRecord_, dataSize, LinkSize);
    const ProcessAddress address = shownAddress_;
    const std::string name = shownName_;
    TRefusedEdits refused;
    const ByteChanges changes = EffectChanges(&refused);
    // Re-read: write only while the game still holds that effect there, on
    // the same character.
    reselect_();
    if (!EditorSlotValid(slot) || SelectedCharacter != slot || row >= EffectRowCount(slot) ||
        RecordName(slot) != name)
        return;
    const EffectCell& cell = EffectBytes[slot][row];
    const Bytes record(cell.begin(), cell.begin() + dataSize + LinkSize);
    if (record[0] != number || BytesToIntLE(record, dataSize, LinkSize) != link ||
        EffectAddresses[slot][row] != address)
        return;
    const Bytes now(record.begin(), record.begin() + dataSize); // the link is never written
    Bytes buffer = now;
    PutChanges(buffer, changes, buffer.size());
    if (buffer != now)
        WriteRecordBytes(address, buffer);
    reselect_();
    if (EditorSlotValid(SelectedCharacter)) {
        SelectRowAndClick(Effects_ListBox, row, this, &TEditorEffectsPanel::Effects_ListBoxClick);
        if (shownRow_ == row)
            ShowRefusedEdits(refused); // the refused numbers stay typed, and marked
    }
}

} // namespace tarvik
