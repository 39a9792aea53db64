/*
 * Builds the Spells group of the character editor and moves its edits into game memory. The group
 * holds spells-per-day edits for cleric, mage and druid, read-only spells-left edits, a class
 * selector, buttons and a list of the chosen class's spells. ShowSpellsPerDay records what it
 * showed, and QueueSpellsPerDay queues only the edits that differ from it. The spell buttons
 * change Party's known, memorized and free counts in place. QueueSpellChanges compares those
 * counts with the *_read copies to queue known-spell writes and to build a new memorized list of
 * spell codes. WriteMemorizedList then writes that list only while the game's list still equals
 * the one Rebuild(true) took.
 */
#include "character/Tarvik_Editor_Spells.h"

#include "character/Tarvik_Editor_Controls.h"
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Global_Widgets.h"
#include "core/character/Tarvik_Editor_Pending.h"
#include "core/character/Tarvik_Editor_Selection.h"
#include "overlays/Tarvik_Forms.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace tarvik {

namespace {

// Seven cleric, nine mage and three druid edits, matching the ranges in PerDayOf.
constexpr int PerDayCount = 19;
// Class index of "special" in SpellClassNames. Rebuild lists special spells only when the god
// field is above 0, and the +/- buttons only learn or forget them, never change their memorized
// count.
constexpr int SpecialClass = 4;
constexpr int MaxSpellCode = 255; // a code is one byte of the list
// Rebuild adds no row to rows_ once this many are listed.
constexpr int RowCapacity = 540;

// The classes' names as the field names and the selector spell them.
const std::array<const char*, 5> SpellClassNames = {"", "cleric", "mage", "druid", "special"};

// Field 174 + k: class and level of spells-per-day edit k.
struct tper_day {
    const char* name;
    int level;
};
// Maps edit k to its class and level. For example, k = 10 falls in 7..15 and gives mage level 10 -
// 6 = 4, and k = 17 gives druid level 2.
tper_day PerDayOf(int k) {
    if (k < 7) {
        return {"cleric", k + 1};
    }
    if (k < 16) {
        return {"mage", k - 6};
    }
    return {"druid", k - 15};
}

// Rebuild uses it to skip a level whose per-day field, such as "mage_spells_4", this game does not
// have.
bool FieldNamed(const std::string& name) {
    return HasField(FieldIdOf(name));
}

// A spell's own field id from "Game.dat"; 0 for none or one outside 1..799.
int SpellFieldId(int spellClass, int level, int slot) {
    const std::int32_t id = GameData.spell_field_ids[spellClass][level][slot];
    return id >= 1 && id < FieldCount ? id : 0;
}

// A 26 x 21 centered edit of at most six characters. A read-only edit also takes no focus, so
// tabbing skips it.
QLineEdit* SmallEdit(QWidget* parent, int x, int y, bool readOnly) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(x, y, 26, 21);
    edit->setAlignment(Qt::AlignCenter);
    edit->setMaxLength(6);
    if (readOnly) {
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
    }
    SetControlEnabled(edit, true);
    return edit;
}

// The memorized-spell list in a slot's bytes as last read (record and extra
// block as one run); empty when they do not hold it.
Bytes MemorizedListAsRead(int slot) {
    // Copies d.size bytes from d.offset, and only when the slot's bytes reach that far. With
    // offset 300 and size 40, raw must hold at least 340 bytes, otherwise the result is empty.
    const FieldDescriptor& d = GameData.field_table[FieldMemorizedSpells];
    if (slot < 1 || slot > MaxSlots || d.size < 1 || d.offset < 0) {
        return {};
    }
    const Bytes& raw = CharacterBytes[static_cast<std::size_t>(slot)];
    const auto from = static_cast<std::size_t>(d.offset);
    const auto size = static_cast<std::size_t>(d.size);
    if (raw.size() < from + size) {
        return {};
    }
    return Bytes(raw.begin() + static_cast<std::ptrdiff_t>(from),
                 raw.begin() + static_cast<std::ptrdiff_t>(from + size));
}

// Plain text, so the name is never read as rich text. It sits 3 px lower than its row of 21-high
// edits so it lines up with them.
QLabel* RowLabel(QWidget* parent, const char* text, int y) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(8, y + 3, 46, 16);
    return label;
}

} // namespace

// Linear search over codes 1 up to the smaller of 255 and SpellCodeCount. It returns the first
// code whose class, level and slot all match, and 0 when any argument is below 1 or nothing
// matches. QueueSpellChanges counts a 0 as a dropped copy.
int MemorizedSpellCode(int spellClass, int spellLevel, int spellSlot) {
    if (spellClass < 1 || spellLevel < 1 || spellSlot < 1) {
        return 0;
    }
    for (int code = 1; code <= MaxSpellCode && code <= SpellCodeCount; ++code) {
        const TSpellCode& c = GameData.spell_code_table[code];
        if (c.spell_class == spellClass && c.spell_level == spellLevel &&
            c.spell_slot == spellSlot) {
            return code;
        }
    }
    return 0;
}

TEditorSpellsPanel::TEditorSpellsPanel(QWidget* parent) : QGroupBox(" Spells ", parent) {
    resize(321, 577);
    BuildLayout();
    // No per-day value counts as shown until ShowSpellsPerDay, so a queue made before it writes
    // nothing.
    shownPerDay_.fill(NotANumberValue);
}

void TEditorSpellsPanel::BuildLayout() {
    RowLabel(this, "Cleric", 20);
    RowLabel(this, "Mage", 44);
    RowLabel(this, "Druid", 68);
    // Each edit sits in its class row at x = 56 + 28 * (level - 1). For example, k = 10 (mage
    // level 4) lands at x 140, y 44.
    for (int k = 0; k < PerDayCount; ++k) {
        const tper_day p = PerDayOf(k);
        const int row = k < 7 ? 20 : (k < 16 ? 44 : 68);
        PerDay_Edits[static_cast<std::size_t>(k)] =
            SmallEdit(this, 56 + 28 * (p.level - 1), row, false);
    }
    // One read-only spells-left edit per level column, filled by FillSpellList for the listed
    // class.
    for (int n = 0; n < 9; ++n) {
        SpellsLeft_Edits[static_cast<std::size_t>(n)] = SmallEdit(this, 56 + 28 * n, 96, true);
    }
    Spells_ComboBox = new QComboBox(this);
    Spells_ComboBox->setGeometry(8, 128, 110, 23);
    Spells_ComboBox->addItems({"cleric", "mage", "druid", "special"});
    SetControlEnabled(Spells_ComboBox, true);
    LearnSpells_Button = Button(this, "Learn all", {124, 128, 72, 23});
    LearnSpells_Button->setToolTip("Learn all spells of this type");
    ClearMemorized_Button = Button(this, "Clear", {200, 128, 56, 23});
    ClearMemorized_Button->setToolTip("Clear memorized spells of this type");
    SpellDecrease_Button = Button(this, "-", {260, 128, 25, 23});
    SpellIncrease_Button = Button(this, "+", {288, 128, 25, 23});

    Spells_ListView = new QTreeWidget(this);
    Spells_ListView->setGeometry(8, 158, 305, 411);
    Spells_ListView->setColumnCount(3);
    Spells_ListView->setHeaderLabels({"Lvl", "Spell", "M"});
    Spells_ListView->setRootIsDecorated(false);
    Spells_ListView->setUniformRowHeights(true);
    Spells_ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    Spells_ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    Spells_ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Spells_ListView->header()->setSectionsClickable(false);
    Spells_ListView->header()->setStretchLastSection(false);
    Spells_ListView->setColumnWidth(0, 30);
    Spells_ListView->setColumnWidth(1, 206);
    Spells_ListView->setColumnWidth(2, 30);
    Spells_ListView->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    // Grid lines; the selected row stays marked while the list has no focus.
    Spells_ListView->setStyleSheet(
        "QTreeView::item { border-right: 1px solid #999999; "
        "border-bottom: 1px solid #999999; }"
        "QTreeView::item:selected { background: #000080; color: white; }");
    SetControlEnabled(Spells_ListView, true);

    // The + and - buttons share one handler and pass the sign of the step as its tag.
    connect(Spells_ComboBox, &QComboBox::currentIndexChanged, this,
            [this] { Spells_ComboBoxChange(); });
    connect(LearnSpells_Button, &QPushButton::clicked, this, [this] { LearnSpells_ButtonClick(); });
    connect(ClearMemorized_Button, &QPushButton::clicked, this,
            [this] { ClearMemorized_ButtonClick(); });
    connect(SpellDecrease_Button, &QPushButton::clicked, this,
            [this] { SpellDecrease_ButtonClick(-1); });
    connect(SpellIncrease_Button, &QPushButton::clicked, this,
            [this] { SpellDecrease_ButtonClick(1); });
}

// Inverse of the edit order. For example, FieldClericSpells1 + 8 gives edit 8, which is mage level
// 2. Ids outside the 19 edits give nullptr.
QLineEdit* TEditorSpellsPanel::SpellsPerDayEdit(int fieldId) const {
    const int k = fieldId - FieldClericSpells1;
    return k >= 0 && k < PerDayCount ? PerDay_Edits[static_cast<std::size_t>(k)] : nullptr;
}

// Enables a per-day edit only where its field exists, and empties absent ones with signals blocked
// so clearing runs no handler. Resetting shownPerDay_ and shownSlot_ makes a queue before the next
// ShowSpellsPerDay write nothing.
void TEditorSpellsPanel::PrepareForGame() {
    for (int k = 0; k < PerDayCount; ++k) {
        QLineEdit* edit = PerDay_Edits[static_cast<std::size_t>(k)];
        const tper_day p = PerDayOf(k);
        edit->setToolTip(Latin1Text(Format("%s level %d spells per day", p.name, p.level)));
        const bool present = HasField(FieldClericSpells1 + k);
        SetControlEnabled(edit, present);
        if (!present) {
            const QSignalBlocker quiet(edit);
            edit->clear();
        }
    }
    for (QLineEdit* left : SpellsLeft_Edits) {
        left->clear();
    }
    shownPerDay_.fill(NotANumberValue);
    shownSlot_ = 0;
    const bool spells = HasField(FieldMemorizedSpells);
    SetControlEnabled(Spells_ListView, spells);
    SetControlEnabled(Spells_ComboBox, spells);
    const QSignalBlocker quiet(Spells_ComboBox);
    // Without the memorized-spells field the selector shows no entry, so ChosenClass gives 0 and
    // Rebuild lists nothing.
    Spells_ComboBox->setCurrentIndex(spells ? 0 : -1);
}

// Disabled edits keep NotANumberValue in shownPerDay_, so QueueSpellsPerDay skips them.
void TEditorSpellsPanel::ShowSpellsPerDay() {
    const int slot = SelectedCharacter;
    shownPerDay_.fill(NotANumberValue);
    shownSlot_ = EditorSlotValid(slot) ? slot : 0;
    if (shownSlot_ == 0) {
        return;
    }
    for (int k = 0; k < PerDayCount; ++k) {
        QLineEdit* edit = PerDay_Edits[static_cast<std::size_t>(k)];
        if (!edit->isEnabled()) {
            continue;
        }
        const std::int32_t value = GetFieldValue(slot, FieldClericSpells1 + k);
        ClearRefused(edit); // the text is set with its signals blocked
        const QSignalBlocker quiet(edit);
        edit->setText(QString::number(value));
        shownPerDay_[static_cast<std::size_t>(k)] = value;
    }
    // Selects cleric when cleric level 1 has spells per day, otherwise mage when mage level 1
    // (edit 7) has some, and otherwise leaves the selector alone. Signals are blocked, so no
    // rebuild happens here.
    const QSignalBlocker quiet(Spells_ComboBox);
    if (GetFieldValue(slot, FieldClericSpells1) > 0) {
        Spells_ComboBox->setCurrentIndex(0);
    } else if (GetFieldValue(slot, FieldClericSpells1 + 7) > 0) {
        Spells_ComboBox->setCurrentIndex(1);
    }
}

// Acts only while the slot it showed is still selected and valid. An empty or unchanged edit is
// skipped. A number ReadTypedNumber refuses for the field's range is returned with its text and
// writes nothing, and every other change is queued as a field write.
TRefusedEdits TEditorSpellsPanel::QueueSpellsPerDay() {
    TRefusedEdits refused;
    if (shownSlot_ == 0 || shownSlot_ != SelectedCharacter || !EditorSlotValid(shownSlot_)) {
        return refused;
    }
    for (int k = 0; k < PerDayCount; ++k) {
        QLineEdit* edit = PerDay_Edits[static_cast<std::size_t>(k)];
        const std::int32_t shown = shownPerDay_[static_cast<std::size_t>(k)];
        const int size = GameData.field_table[FieldClericSpells1 + k].size;
        // Fields wider than four bytes or of no size are not written from here.
        if (!edit->isEnabled() || shown == NotANumberValue || size < 1 || size > 4) {
            continue;
        }
        const TEditRange range = FieldRange(size);
        const TTypedNumber typed = ReadTypedNumber(edit->text(), range);
        if (typed.kind == TTypedNumber::NotANumber || typed.value == shown) {
            continue;
        }
        if (typed.kind == TTypedNumber::Refused) {
            refused.push_back(TRefusedEdit{edit, edit->text(), range});
            continue;
        }
        QueueFieldWrite(FieldClericSpells1 + k, static_cast<std::int32_t>(typed.value));
    }
    return refused;
}

// Selector rows 0..3 give classes 1..4, and no entry (-1) gives 0.
int TEditorSpellsPanel::ChosenClass() const {
    const int row = Spells_ComboBox->currentIndex();
    return row >= 0 && row < SpellClassCount ? row + 1 : 0;
}

// The buttons touch Party through rows_ only while rows_ was built for the selected, still valid
// slot and the class now chosen.
bool TEditorSpellsPanel::ListCurrent() const {
    return listSlot_ != 0 && listSlot_ == SelectedCharacter && listClass_ == ChosenClass() &&
           EditorSlotValid(listSlot_);
}

// When the list is current, only the M column is refreshed: the memorized count for known spells
// and "-" for unknown ones. A spells-left edit shows the free places only for levels with spells
// per day above 0.
void TEditorSpellsPanel::FillSpellList(bool rebuild) {
    if (rebuild || !ListCurrent()) {
        Rebuild(rebuild);
        return;
    }
    const tcharacter& c = Party[listSlot_];
    for (int row = 0; row < rowCount_ && row < Spells_ListView->topLevelItemCount(); ++row) {
        const TSpellRow& r = rows_[static_cast<std::size_t>(row)];
        const bool known = c.known_spells[r.spell_class][r.spell_level][r.spell_slot] != 0;
        Spells_ListView->topLevelItem(row)->setText(
            2, known ? QString::number(c.memorized[r.spell_class][r.spell_level][r.spell_slot])
                     : QString("-"));
    }
    for (int n = 1; n <= SpellLevelCount; ++n) {
        QLineEdit* left = SpellsLeft_Edits[static_cast<std::size_t>(n - 1)];
        left->clear();
        if (c.spells_per_day[listClass_][n] > 0) {
            left->setText(QString::number(c.spells_to_memorize[listClass_][n]));
        }
    }
}

// ForgetEdits drops pending edits and takes a new snapshot of the game's memorized list, which
// WriteMemorizedList compares against before writing. Until the list is built, listSlot_ stays 0,
// so ListCurrent is false.
void TEditorSpellsPanel::Rebuild(bool forgetEdits) {
    if (forgetEdits) {
        spellsEdited_ = false;
        memorizedPending_ = false;
        shownList_ =
            MemorizedListAsRead(SelectedCharacter); // what the spell state was decoded from
    }
    rows_.fill(TSpellRow{});
    rowCount_ = 0;
    listSlot_ = 0;
    listClass_ = 0;
    Spells_ListView->clear();
    for (QLineEdit* left : SpellsLeft_Edits) {
        left->clear();
    }
    const int spellClass = ChosenClass();
    const int slot = SelectedCharacter;
    if (GameData.space_rules || spellClass == 0 || !EditorSlotValid(slot)) {
        return;
    }
    if (spellClass == SpecialClass && GetFieldValue(slot, FieldGod) <= 0) {
        return;
    }
    const tcharacter& c = Party[slot];
    // Within a level, rows stop at the first slot without a spell id. For non-special classes, a
    // level whose per-day field is absent is skipped at slot 1. Slots 1..3 also need spells per
    // day above 0, so mage level 2 with 0 per day lists no row.
    for (int level = 1; level <= SpellLevelCount; ++level) {
        for (int s = 1; s <= SpellSlotCount && rowCount_ < RowCapacity; ++s) {
            if (s == 1 && spellClass < SpecialClass &&
                !FieldNamed(Format("%s_spells_%d", SpellClassNames[spellClass], level))) {
                break;
            }
            const int id = SpellFieldId(spellClass, level, s);
            if (id == 0 || (s <= 3 && c.spells_per_day[spellClass][level] == 0)) {
                break;
            }
            auto* item = new QTreeWidgetItem(Spells_ListView);
            item->setText(0, s == 1 ? QString::number(level) : QString());
            item->setText(1, Latin1Text(GetFieldText(0, id, 0)));
            item->setTextAlignment(2, Qt::AlignCenter);
            // Row n of rows_ is tree row n, and FillSpellList and the buttons rely on that.
            rows_[static_cast<std::size_t>(rowCount_++)] = TSpellRow{spellClass, level, s, id};
        }
    }
    // Set only after the rows exist, so the FillSpellList call below finds the list current and
    // fills the M column instead of rebuilding again.
    listSlot_ = slot;
    listClass_ = spellClass;
    FillSpellList(false);
}

void TEditorSpellsPanel::Spells_ComboBoxChange() {
    Rebuild(false); // a class switch keeps the spell edits made before it
}

// Marks the record as edited so QueueSpellChanges compares it with the copies as read.
void TEditorSpellsPanel::AfterChange() {
    spellsEdited_ = true;
    FillSpellList(false);
}

// Minus forgets a spell with no memorized copies, otherwise moves one copy back to the free
// places. Plus learns an unknown spell without memorizing it, otherwise memorizes one copy while a
// free place is left. For example, 2 memorized and 1 free becomes 3 and 0, and a further plus does
// nothing.
void TEditorSpellsPanel::SpellDecrease_ButtonClick(int tag) {
    if (!ListCurrent()) {
        return;
    }
    const int row = Spells_ListView->indexOfTopLevelItem(Spells_ListView->currentItem());
    // A current item can exist without a selection, and then nothing is changed.
    if (row < 0 || row >= rowCount_ || Spells_ListView->selectedItems().isEmpty()) {
        return;
    }
    const TSpellRow& r = rows_[static_cast<std::size_t>(row)];
    tcharacter& c = Party[listSlot_];
    std::uint8_t& known = c.known_spells[r.spell_class][r.spell_level][r.spell_slot];
    std::int32_t& count = c.memorized[r.spell_class][r.spell_level][r.spell_slot];
    std::int32_t& free = c.spells_to_memorize[r.spell_class][r.spell_level];
    if (tag < 0) {
        if (count <= 0) {
            known = 0;
        } else if (r.spell_class == SpecialClass) {
            return;
        } else {
            --count;
            ++free;
        }
    } else {
        if (known == 0) {
            known = 1;
        } else if (r.spell_class == SpecialClass || free <= 0) {
            return;
        } else {
            ++count;
            --free;
        }
    }
    AfterChange();
}

// Marks every listed spell as known and leaves the memorized counts as they are.
void TEditorSpellsPanel::LearnSpells_ButtonClick() {
    if (!ListCurrent() || rowCount_ == 0) {
        return;
    }
    tcharacter& c = Party[listSlot_];
    for (int row = 0; row < rowCount_; ++row) {
        const TSpellRow& r = rows_[static_cast<std::size_t>(row)];
        c.known_spells[r.spell_class][r.spell_level][r.spell_slot] = 1;
    }
    AfterChange();
}

void TEditorSpellsPanel::ClearMemorized_ButtonClick() {
    if (!ListCurrent()) {
        return;
    }
    // Taken before the question box so the check after it can tell whether the list changed
    // meanwhile.
    const int slot = listSlot_;
    const int spellClass = listClass_;
    if (!AskYesNo(window(), "Really clear all memorized spells of this spell type?")) {
        return;
    }
    // The box let the main loop run: act only on the list it was asked for.
    if (!ListCurrent() || listSlot_ != slot || listClass_ != spellClass) {
        return;
    }
    tcharacter& c = Party[slot];
    for (int row = 0; row < rowCount_; ++row) {
        const TSpellRow& r = rows_[static_cast<std::size_t>(row)];
        c.memorized[r.spell_class][r.spell_level][r.spell_slot] = 0;
    }
    // Free places: the spells per day less what stays memorized (copies of
    // spells the list does not show).
    for (int level = 1; level <= SpellLevelCount; ++level) {
        std::int32_t kept = 0;
        for (int s = 1; s <= SpellSlotCount; ++s) {
            kept += std::max(c.memorized[spellClass][level][s], 0);
        }
        c.spells_to_memorize[spellClass][level] = c.spells_per_day[spellClass][level] - kept;
    }
    AfterChange();
}

// Runs only after a spell button changed the record. Bit-mask games queue known spells through
// QueueKnownSpell, and other games write the spell's own field with the known byte.
void TEditorSpellsPanel::QueueSpellChanges() {
    memorizedPending_ = false;
    memorizedList_.clear();
    droppedCopies_.clear();
    const int slot = SelectedCharacter;
    if (!spellsEdited_ || !EditorSlotValid(slot) || !HasField(FieldMemorizedSpells)) {
        return;
    }
    const tcharacter& c = Party[slot];
    const bool bitMask = IsBitMaskGame();
    bool countsChanged = false;
    for (int cl = 1; cl <= SpellClassCount; ++cl) {
        for (int lv = 1; lv <= SpellLevelCount; ++lv) {
            for (int s = 1; s <= SpellSlotCount; ++s) {
                // Accumulated over every entry without leaving the loop, because the known-spell
                // comparisons below must still run for all of them.
                countsChanged =
                    countsChanged || c.memorized[cl][lv][s] != c.memorized_read[cl][lv][s];
                const std::uint8_t known = c.known_spells[cl][lv][s];
                if (known == c.known_spells_read[cl][lv][s]) {
                    continue;
                }
                if (bitMask) {
                    QueueKnownSpell(cl, lv, s, known != 0);
                } else if (const int id = SpellFieldId(cl, lv, s); id != 0) {
                    QueueFieldWrite(id, known);
                }
            }
        }
    }
    if (!countsChanged) {
        return; // the game's own list stays as it is
    }
    // The new list has the field's size and is zero-filled. Codes are written in class, level,
    // slot order, one byte per memorized copy. For example, two copies of a spell with code 5 give
    // bytes 5, 5, and the remaining bytes stay 0.
    memorizedList_.assign(GameData.field_table[FieldMemorizedSpells].size, 0);
    std::size_t p = 0;
    for (int cl = 1; cl <= SpellClassCount; ++cl) {
        for (int lv = 1; lv <= SpellLevelCount; ++lv) {
            for (int s = 1; s <= SpellSlotCount; ++s) {
                const int code = MemorizedSpellCode(cl, lv, s);
                int k = 0;
                for (; code != 0 && k < c.memorized[cl][lv][s] && p < memorizedList_.size(); ++k) {
                    memorizedList_[p++] = static_cast<std::uint8_t>(code);
                }
                if (k < c.memorized[cl][lv][s]) {
                    // No code for the spell, or no room left in the list.
                    const int id = SpellFieldId(cl, lv, s);
                    const std::string name = id != 0 ? GetFieldText(0, id, 0) : std::string();
                    // The spell's game text, or its field name when that text is empty, or an
                    // empty name when the spell has no field id.
                    droppedCopies_.push_back(!name.empty() || id == 0 ? name : FieldNames[id]);
                }
            }
        }
    }
    // WriteMemorizedList consumes this once, and only for this slot.
    memorizedPending_ = true;
    memorizedSlot_ = slot;
}

// Nothing pending counts as Written. The flag is cleared before any check, so a failed write is
// not retried. A changed or invalid slot, an unknown address, or an open or read that fails gives
// Failed, and a failed open or read is logged once.
TListWrite TEditorSpellsPanel::WriteMemorizedList() {
    if (!memorizedPending_) {
        return TListWrite::Written;
    }
    memorizedPending_ = false;
    const auto size = static_cast<std::int32_t>(memorizedList_.size());
    if (memorizedSlot_ != SelectedCharacter || !EditorSlotValid(memorizedSlot_)) {
        return TListWrite::Failed;
    }
    const ProcessAddress address =
        CharacterFieldAddress(memorizedSlot_, FieldMemorizedSpells, size);
    if (address == 0) {
        return TListWrite::Failed;
    }
    const GameProcess process = OpenGameProcess(EmulatorTitle());
    if (!process || ReadGameMemoryWith(process, address, size) != size) {
        LogFailedGameWriteOnce();
        return TListWrite::Failed;
    }
    // Compares the bytes just read with the snapshot from Rebuild(true). Any difference, including
    // a snapshot that was empty, means the game changed its list, so nothing is written.
    if (shownList_.size() != memorizedList_.size() ||
        !std::equal(shownList_.begin(), shownList_.end(), ReadBuffer.begin())) {
        return TListWrite::ChangedByGame; // the game's own list stays
    }
    // Written only when every byte of the list was written.
    return WriteGameBytesWith(process, address, memorizedList_.data(), memorizedList_.size()) ==
                   size
               ? TListWrite::Written
               : TListWrite::Failed;
}

} // namespace tarvik
