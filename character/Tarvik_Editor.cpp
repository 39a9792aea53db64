#include "character/Tarvik_Editor.h"
#include "core/Tarvik_Global_Widgets.h"
#include "overlays/Tarvik_Forms.h"

#include "character/Tarvik_Editor_Icon.h"
#include "character/Tarvik_Editor_Items.h"
#include "character/Tarvik_Editor_Spells.h"
#include "character/Tarvik_Leveler.h"
#include "core/Tarvik_Global.h"
#include "core/character/Tarvik_Editor_Pending.h"
#include "core/character/Tarvik_Editor_Selection.h"
#include "overlays/Tarvik_HUD.h"
#include "overlays/Tarvik_Overlays.h"
#include "overlays/Tarvik_Statistics.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTextDocument>

#include <algorithm>
#include <limits>

namespace tarvik {

TEditor_Form* Editor_Form = nullptr;

namespace {

// The window's layout.
constexpr int ClientWidth = 1242;
constexpr int ClientHeight = 713;
const QColor FormColor(0xAA, 0xAA, 0xAA);
const QColor ControlColor(0xCC, 0xCC, 0xCC);
// Captions of disabled controls: darker than the window's grey, so that they
// stay readable ("XP tables" without "XP.txt"), lighter than enabled text.
const QColor DisabledTextColor(0x55, 0x55, 0x55);
constexpr int RowHeight = 21;
constexpr int RowStep = 24;
constexpr QRect StatsRect(160, 8, 369, 697);
// The combo boxes of the stats' left column.
constexpr int ComboX = 60;
constexpr int ComboWidth = 126;

// What the player reads when an apply could not write into the game.
const char* const ApplyFailedMessage = "The changes could not be written into the game.";
// What the player reads when an apply cannot be done now (also the hint of
// the disabled apply button).
const char* const ApplyRefusedLevelUp =
    "The changes were not written: the level-up dialog is open. Close it, then apply again.";
const char* const ApplyRefusedOtherSelected =
    "The changes were not written: another character was selected since this one was shown. "
    "Press Refresh, then apply again.";
const char* const ApplyRefusedRecordGone =
    "The changes were not written: the game's party changed since this character was shown. "
    "Press Refresh, then apply again.";
const char* const ApplyRefusedBlockMoved =
    "The changes were not written: the game moved this character's data since it was shown. "
    "Press Refresh, then apply again.";
const char* const MemorizedNotWritten =
    "The memorized spells were not written: the game changed them since this character was "
    "shown. Press Refresh, then apply again.";

// Names as the player reads them in one line: "a, b, c".
std::string CommaList(const StringList& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// The spells whose memorized copies the game's list could not hold.
std::string CopiesNotWritten(const StringList& spells) {
    return Format("The memorized copies of %s were not all written: the game's list of memorized "
                  "spells has no place for them.",
                  CommaList(spells));
}

// The fields the character has no place for in the game, by name.
std::string NoPlaceFor(const std::vector<int>& fields) {
    StringList names;
    for (const int id : fields) {
        names.push_back(FieldNames[id]);
    }
    return Format("The changes to %s were not written: this character has no place for them in "
                  "the game.",
                  CommaList(names));
}

// What an apply that wrote the rest could not write of the player's
// changes, a reason a line (empty when it wrote them all).
StringList LostChanges(const TEditorSpellsPanel& spells, TListWrite list) {
    StringList lost;
    if (list == TListWrite::ChangedByGame) {
        lost.push_back(MemorizedNotWritten);
    } else if (!spells.DroppedCopies().empty()) {
        lost.push_back(CopiesNotWritten(spells.DroppedCopies()));
    }
    if (!PendingWithoutPlace.empty()) {
        lost.push_back(NoPlaceFor(PendingWithoutPlace));
    }
    return lost;
}

// Why an apply found the shown character changed in the game right before
// its write.
std::string WhyNotWritten(const TCharacterCheck& check) {
    switch (check.result) {
    case TRecordCheck::Other:
        return Format("The changes were not written: the game has put another character (%s) "
                      "in this one's record. Press Refresh, then apply again.",
                      check.name_found);
    case TRecordCheck::BlockMoved:
        return ApplyRefusedBlockMoved;
    default:
        return ApplyRefusedRecordGone;
    }
}

// The armour class and THAC0 edits show this minus the field's value.
constexpr std::int64_t SixtyMinus = 60;

// What tells the summary's armour class and THAC0 (the game's current
// values) from the edits of the stats (the base values).
const char* const CurrentValueHint = "Now, with the character's items and effects.";
const char* const BaseValueCaption = "base";
const char* const BaseValueHint = "Without items and effects: what Apply changes writes.";

// The current abilities shown by Ability1_Edit .. Ability7_Edit, and the
// original ability that goes with each current one.
constexpr std::array<int, 8> NormalAbilities = {0,
                                                FieldStrCurrent,
                                                FieldIntCurrent,
                                                FieldWisCurrent,
                                                FieldDexCurrent,
                                                FieldConCurrent,
                                                FieldChaCurrent,
                                                FieldStrExcCurrent};
constexpr std::array<int, 8> SpaceAbilities = {0,
                                               FieldStrCurrent,
                                               FieldDexCurrent,
                                               FieldConCurrent,
                                               FieldIntCurrent,
                                               FieldWisCurrent,
                                               FieldChaCurrent,
                                               FieldTchCurrent};

// Outside text as a tooltip that is never read as markup.
QString PlainToolTip(QString tip) {
    if (Qt::mightBeRichText(tip)) {
        tip = Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal);
    }
    return tip;
}

void SetPlainToolTip(QWidget* widget, const std::string& text) {
    widget->setToolTip(PlainToolTip(Latin1Text(text)));
}

// The value names of a field, one a row.
QStringList FieldLines(int fieldId) {
    QStringList lines;
    for (const std::string& line : SplitLines(GetFieldLines(fieldId))) {
        lines.push_back(Latin1Text(line));
    }
    // GetFieldLines ends every name with CR LF: no row after the last one.
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.pop_back();
    }
    return lines;
}

void FillCombo(QComboBox* combo, const QStringList& rows) {
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(rows);
    combo->setCurrentIndex(-1);
}

// A damage modifier's value as signed: a field of one to three bytes holds
// it in two's complement (the byte 0xFE is -2); four bytes read signed.
std::int32_t SignedModifier(std::int32_t value, int fieldId) {
    const int size = HasField(fieldId) ? GameData.field_table[fieldId].size : 4;
    if (size < 4 && value >= 0) {
        const std::int32_t half = 1 << (8 * size - 1);
        if (value >= half) {
            value -= 2 * half;
        }
    }
    return value;
}

// The numbers a signed modifier field takes: -2^(n-1) .. 2^(n-1) - 1 for n
// bits of one to three bytes; a four-byte field keeps the queue's range.
TEditRange SignedFieldRange(int size) {
    if (size < 1 || size >= 4) {
        return FieldRange(size);
    }
    const std::int64_t half = std::int64_t{1} << (8 * size - 1);
    return {-half, half - 1};
}

// The modifier of a damage text: "+" before it unless it is negative.
std::string ModifierText(std::int32_t value, int fieldId) {
    const std::string text = Format("%d", SignedModifier(value, fieldId));
    return (text.empty() || text[0] != '-') ? "+" + text : text;
}

QLabel* Label(QWidget* parent, const char* text, int x, int y, int width = 64) {
    auto* label = new QLabel(Latin1Text(text), parent);
    label->setGeometry(x, y, width, RowHeight);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* Edit(QWidget* parent, int x, int y, int width) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(x, y, width, RowHeight);
    return edit;
}

QComboBox* Combo(QWidget* parent, int x, int y, int width) {
    auto* combo = new QComboBox(parent);
    combo->setGeometry(x, y, width, RowHeight);
    combo->setMaxVisibleItems(12);
    return combo;
}

QCheckBox* CheckBox(QWidget* parent, const char* text, int x, int y, int width = 68) {
    auto* box = new QCheckBox(Latin1Text(text), parent);
    box->setGeometry(x, y, width, RowHeight);
    return box;
}

// Enabled controls are #CCCCCC, disabled ones the window's #AAAAAA (the
// palette's disabled group); a disabled edit is also emptied.
void SetEnabled(QWidget* control, bool enabled, bool clearWhenDisabled = true) {
    control->setEnabled(enabled);
    if (enabled || !clearWhenDisabled) {
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->clear();
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        const QSignalBlocker blocker(combo);
        combo->clear();
    }
}

// Rows of a flags list that stand for a bit of the field.
int FlagRows(const QListWidget* list, int fieldId) {
    const int bits =
        HasField(fieldId) ? 8 * std::min<int>(GameData.field_table[fieldId].size, 4) : 0;
    return std::min(list->count(), bits);
}

// A class name as its panel shows it: one blank, then capitalised. Appended,
// not " " + a temporary: GCC 12 at -O3 warns falsely (-Wrestrict) on a
// literal put in front of a temporary string.
QString ClassPanelText(std::string_view name) {
    return Latin1Text(std::string(" ").append(CapitalizeFirst(name)));
}

} // namespace

// ---- Display panels ----------------------------------------------------------

TEditorPanel::TEditorPanel(QWidget* parent, int tag) : QLabel(parent), Tag(tag) {
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette p = palette();
    p.setColor(QPalette::Window, ControlColor);
    setPalette(p);
}

void TEditorPanel::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    if (OnClick) {
        OnClick(Tag);
    }
}

// ---- The window ----------------------------------------------------------------

TEditor_Form::TEditor_Form(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle("Editor");
    setFont(PixelFont("Tahoma", 13));
    setFixedSize(ClientWidth, ClientHeight);
    QPalette p = palette();
    p.setColor(QPalette::Window, FormColor);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Base, ControlColor);
        p.setColor(group, QPalette::Button, ControlColor);
    }
    p.setColor(QPalette::Disabled, QPalette::Base, FormColor);
    p.setColor(QPalette::Disabled, QPalette::Button, FormColor);
    p.setColor(QPalette::Disabled, QPalette::Window, FormColor);
    for (const QPalette::ColorRole role :
         {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
        p.setColor(QPalette::Disabled, role, DisabledTextColor);
    setPalette(p);
    setAutoFillBackground(true);
    BuildLeftColumn();
    BuildStats();
    Spells_GroupBox = new TEditorSpellsPanel(this);
    Spells_GroupBox->move(536, 8);
    Icon_GroupBox = new TEditorIconPanel(this, Icon_PaintBox);
    Icon_GroupBox->move(536, 8 + Spells_GroupBox->height() + 8);
    Inventory_GroupBox = new TEditorInventoryPanel(this, [this] { Characters_ListboxClick(); });
    Inventory_GroupBox->move(864, 8);
    Effects_GroupBox = new TEditorEffectsPanel(this, [this] { Characters_ListboxClick(); });
    Effects_GroupBox->move(864, 392);
    // The editor's keys work from every control of the window.
    qApp->installEventFilter(this);
}

TEditor_Form::~TEditor_Form() {
    qApp->removeEventFilter(this);
}

void TEditor_Form::BuildLeftColumn() {
    Icon_Bevel = new QFrame(this);
    Icon_Bevel->setGeometry(8, 8, 137, 137);
    Icon_Bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Icon_Bevel->setLineWidth(2);
    Icon_PaintBox = new TEditorIconPreview(Icon_Bevel);
    Icon_PaintBox->move(8, 8);
    Label(this, "AC", 8, 148, 36);
    Label(this, "THAC0", 47, 148, 44);
    Label(this, "DAMAGE", 94, 148, 58);
    AC_Panel = new TEditorPanel(this, 0);
    AC_Panel->setGeometry(8, 168, 36, RowHeight);
    THAC0_Panel = new TEditorPanel(this, 0);
    THAC0_Panel->setGeometry(47, 168, 44, RowHeight);
    Damage_Panel = new TEditorPanel(this, 0);
    Damage_Panel->setGeometry(94, 168, 58, RowHeight);
    // The summary shows the values the game works out with the character's
    // items and effects; the stats edit the base values, which may differ.
    AC_Panel->setToolTip(CurrentValueHint);
    THAC0_Panel->setToolTip(CurrentValueHint);
    Damage_Panel->setToolTip(CurrentValueHint);
    Label(this, "CLASS", 8, 192);
    Label(this, "LEVEL", 106, 192, 46);
    for (int k = 1; k <= 3; ++k) {
        const int y = 212 + (k - 1) * RowStep;
        Class_Panels[k] = new TEditorPanel(this, 0);
        Class_Panels[k]->setGeometry(8, y, 95, RowHeight);
        Level_Panels[k] = new TEditorPanel(this, k);
        Level_Panels[k]->setGeometry(106, y, 46, RowHeight);
        Level_Panels[k]->OnClick = [this](int tag) { Level1_PanelClick(tag); };
    }
    Characters_Listbox = new QListWidget(this);
    Characters_Listbox->setGeometry(8, 288, 137, 137);
    connect(Characters_Listbox, &QListWidget::currentRowChanged, this, [this](int row) {
        // A row chosen by mouse or keys shows its character; rows set by the
        // code are shown by the code.
        if (!filling_ && row >= 0) {
            Characters_ListboxClick();
        }
    });
    Refresh_Button = Button(this, "&Refresh", {8, 433, 137, 25});
    Apply_Button = Button(this, "Apply changes", {8, 465, 137, 25});
    XPTables_Button = Button(this, "XP tables", {8, 497, 137, 25});
    connect(Refresh_Button, &QPushButton::clicked, this, [this] { Refresh_ButtonClick(); });
    connect(Apply_Button, &QPushButton::clicked, this, [this] { Apply_ButtonClick(); });
    connect(XPTables_Button, &QPushButton::clicked, this, [this] { XPTables_ButtonClick(); });
}

void TEditor_Form::BuildStats() {
    Stats_GroupBox = new QGroupBox(" Stats ", this);
    Stats_GroupBox->setGeometry(StatsRect);
    BuildStatsLeft(Stats_GroupBox);
    BuildStatsRight(Stats_GroupBox);
    BuildStatsBottom(Stats_GroupBox);
    // The edits in the order the apply queues them.
    auto edit = [this](QLineEdit* e, int field, bool guarded = false, bool sixtyMinus = false) {
        edits_.push_back(TStatEdit{e, field, sixtyMinus, guarded, false, std::nullopt});
    };
    // The unarmed damage modifiers are edited signed, as the Damage panel
    // shows a modifier.
    auto signedEdit = [this](QLineEdit* e, int field) {
        edits_.push_back(TStatEdit{e, field, false, false, true, std::nullopt});
    };
    edit(Age_Edit, FieldAge);
    edit(NPC_Edit, FieldNpc, true);
    edit(Hostile_Edit, FieldHostile);
    edit(MagicResistance_Edit, FieldMagicResistance, true);
    edit(Jewelry_Edit, FieldJewelry, true);
    edit(Gems_Edit, FieldGems, true);
    edit(Coins_Edit, FieldCoinsPlatinum);
    for (int k = 1; k <= 7; ++k) {
        edit(Ability_Edits[k], NormalAbilities[k]);
    }
    edit(Experience_Edit, FieldExperience);
    edit(AC_Edit, FieldAcBase, false, true);
    edit(THAC0_Edit, FieldThac0Base, false, true);
    edit(Attacks1_Edit, FieldAttacks);
    edit(Attacks2_Edit, FieldAttacks2);
    edit(Rolls1_Edit, FieldUnarmedRolls);
    edit(Rolls2_Edit, FieldUnarmedRolls2);
    edit(Dice1_Edit, FieldUnarmedDice);
    edit(Dice2_Edit, FieldUnarmedDice2);
    signedEdit(Modifier1_Edit, FieldUnarmedModifier);
    signedEdit(Modifier2_Edit, FieldUnarmedModifier2);
    edit(Movement_Edit, FieldMovementBase);
    edit(CurrentHP_Edit, FieldHitPointsCurrent);
    edit(MaximumHP_Edit, FieldHitPointsMaximum);
    for (int k = 1; k <= 8; ++k) {
        edit(Save_Edits[k], FieldSave1 + k - 1, k > 5);
    }
    for (int k = 1; k <= 8; ++k) {
        edit(Thief_Edits[k], FieldThief1 + k - 1, true);
    }
    combos_ = {
        {Race_ComboBox, FieldRace, false, -1},     {Class_ComboBox, FieldClass, false, -1},
        {Gender_ComboBox, FieldGender, false, -1}, {Alignment_ComboBox, FieldAlignment, false, -1},
        {God_ComboBox, FieldGod, true, -1},        {Knight_ComboBox, FieldKnight, true, -1},
        {Robe_ComboBox, FieldRobe, true, -1},      {Status_ComboBox, FieldStatus, false, -1}};
    itemBoxes_ = {TItemBox{FighterItems_CheckBox, 0x08}, TItemBox{ClericItems_CheckBox, 0x02},
                  TItemBox{MageItems_CheckBox, 0x01},    TItemBox{ThiefItems_CheckBox, 0x04},
                  TItemBox{PaladinItems_CheckBox, 0x40}, TItemBox{KnightItems_CheckBox, 0x10},
                  TItemBox{RangerItems_CheckBox, 0x80}};
}

void TEditor_Form::BuildStatsLeft(QWidget* group) {
    auto row = [](int r) { return 20 + r * RowStep; };
    const std::array<std::pair<const char*, QComboBox**>, 8> combos = {{
        {"Race", &Race_ComboBox},
        {"Class", &Class_ComboBox},
        {"Gender", &Gender_ComboBox},
        {"Alignm.", &Alignment_ComboBox},
        {"God", &God_ComboBox},
        {"Knight", &Knight_ComboBox},
        {"Robe", &Robe_ComboBox},
        {"Status", &Status_ComboBox},
    }};
    // The combo boxes reach from just after their short labels to just
    // before the right column, wide enough for value names such as
    // "chaotic neutral".
    for (std::size_t r = 0; r < combos.size(); ++r) {
        Label(group, combos[r].first, 8, row(static_cast<int>(r)), ComboX - 10);
        *combos[r].second = Combo(group, ComboX, row(static_cast<int>(r)), ComboWidth);
    }
    Label(group, "Age", 8, row(8), 68);
    Age_Edit = Edit(group, 78, row(8), 41);
    Label(group, "XP", 8, row(9), 68);
    Experience_Edit = Edit(group, 78, row(9), 103);
    Label(group, "HP", 8, row(10), 68);
    CurrentHP_Edit = Edit(group, 78, row(10), 41);
    Label(group, "/", 122, row(10), 8);
    MaximumHP_Edit = Edit(group, 132, row(10), 41);
    Enabled_CheckBox = CheckBox(group, "Enabled", 78, row(11), 100);
    const std::array<std::array<QLineEdit**, 3>, 2> damage = {{
        {&Rolls1_Edit, &Dice1_Edit, &Modifier1_Edit},
        {&Rolls2_Edit, &Dice2_Edit, &Modifier2_Edit},
    }};
    for (int d = 0; d < 2; ++d) {
        const int y = row(12 + d);
        Label(group, d == 0 ? "Damage 1" : "Damage 2", 8, y, 68);
        *damage[d][0] = Edit(group, 78, y, 28);
        Label(group, "d", 106, y, 8);
        *damage[d][1] = Edit(group, 114, y, 28);
        Label(group, "+", 142, y, 11);
        *damage[d][2] = Edit(group, 153, y, 28);
    }
    Label(group, "Jewels", 8, row(14), 68);
    Jewelry_Edit = Edit(group, 78, row(14), 65);
    Label(group, "Gems", 8, row(15), 68);
    Gems_Edit = Edit(group, 78, row(15), 65);
    Coins_Label = Label(group, "Platinum", 8, row(16), 68);
    Coins_Edit = Edit(group, 78, row(16), 65);
}

// The right column of the stats: labels wide enough for "Movement", the
// edits beside them, and after the attacks' edits " / 2 rounds" ending
// inside the group's frame; after the armour class and THAC0 edits, that
// they are the base values.
constexpr int RightLabelX = 188;
constexpr int RightLabelWidth = 70;
constexpr int RightEditX = RightLabelX + RightLabelWidth + 2;
constexpr int RightEditWidth = 37;
constexpr int RoundsLabelWidth = 70;
constexpr int BaseLabelWidth = 40;

void TEditor_Form::BuildStatsRight(QWidget* group) {
    auto row = [](int r) { return 20 + r * RowStep; };
    const std::array<const char*, 8> abilities = {"",    "STR", "INT", "WIS",
                                                  "DEX", "CON", "CHA", "18 /"};
    for (int k = 1; k <= 7; ++k) {
        Ability_Labels[k] = Label(group, abilities[k], RightLabelX, row(k - 1), RightLabelWidth);
        Ability_Edits[k] = Edit(group, RightEditX, row(k - 1), RightEditWidth);
    }
    const std::array<std::pair<const char*, QLineEdit**>, 7> edits = {{
        {"AC", &AC_Edit},
        {"THAC0", &THAC0_Edit},
        {"Attacks", &Attacks1_Edit},
        {"", &Attacks2_Edit},
        {"Movement", &Movement_Edit},
        {"NPC", &NPC_Edit},
        {"Hostile", &Hostile_Edit},
    }};
    for (std::size_t r = 0; r < edits.size(); ++r) {
        const int y = row(7 + static_cast<int>(r));
        Label(group, edits[r].first, RightLabelX, y, RightLabelWidth);
        *edits[r].second = Edit(group, RightEditX, y, RightEditWidth);
        if (edits[r].second == &Attacks1_Edit || edits[r].second == &Attacks2_Edit) {
            Label(group, " / 2 rounds", RightEditX + RightEditWidth, y, RoundsLabelWidth);
        }
        if (edits[r].second == &AC_Edit || edits[r].second == &THAC0_Edit) {
            QLabel* base =
                Label(group, BaseValueCaption, RightEditX + RightEditWidth + 4, y, BaseLabelWidth);
            base->setToolTip(BaseValueHint);
            (*edits[r].second)->setToolTip(BaseValueHint);
        }
    }
    Label(group, "Magic resistance", 188, row(14), 112);
    MagicResistance_Edit = Edit(group, 302, row(14), 41);
}

void TEditor_Form::BuildStatsBottom(QWidget* group) {
    const int savesTop = 20 + 17 * RowStep;
    Label(group, "Saves", 8, savesTop, 52);
    Label(group, "Thief", 8, savesTop + RowStep, 52);
    for (int k = 1; k <= 8; ++k) {
        Save_Edits[k] = Edit(group, 60 + (k - 1) * 37, savesTop, 33);
        Thief_Edits[k] = Edit(group, 60 + (k - 1) * 37, savesTop + RowStep, 33);
    }
    const int itemsTop = savesTop + 2 * RowStep + 4;
    Label(group, "Items", 8, itemsTop, 52);
    FighterItems_CheckBox = CheckBox(group, "Fighter", 60, itemsTop, 74);
    ClericItems_CheckBox = CheckBox(group, "Cleric", 136, itemsTop, 70);
    MageItems_CheckBox = CheckBox(group, "Mage", 208, itemsTop, 64);
    ThiefItems_CheckBox = CheckBox(group, "Thief", 274, itemsTop, 64);
    KnightItems_CheckBox = CheckBox(group, "Knight", 60, itemsTop + 22, 74);
    PaladinItems_CheckBox = CheckBox(group, "Pdn/Rgr", 136, itemsTop + 22, 84);
    RangerItems_CheckBox = CheckBox(group, "Ranger (Krynn)", 222, itemsTop + 22, 136);
    const int flagsTop = itemsTop + 52;
    Flags1_CheckListBox = new QListWidget(group);
    Flags1_CheckListBox->setGeometry(8, flagsTop, 172, StatsRect.height() - flagsTop - 8);
    Flags2_CheckListBox = new QListWidget(group);
    Flags2_CheckListBox->setGeometry(188, flagsTop, 172, StatsRect.height() - flagsTop - 8);
    // The narrow face holds the flags' names ("extra damage from ranger")
    // in the list's width; a longer name of a game shows whole as the row's
    // tooltip.
    for (QListWidget* list : {Flags1_CheckListBox, Flags2_CheckListBox}) {
        list->setFont(PixelFont("Arial Narrow", 13));
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setTextElideMode(Qt::ElideRight);
    }
}

// ---- Showing -------------------------------------------------------------------

void TEditor_Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) {
        return; // back from minimised: the player's unapplied edits stay
    }
    EditorVisible = true;
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->geometry();
            move(area.left() + (area.width() - width()) / 2,
                 area.top() + (area.height() - height()) / 2);
        }
    }
    FormShow();
}

void TEditor_Form::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        EditorVisible = false;
    }
}

void TEditor_Form::FormShow() {
    filling_ = true;
    FillCombo(Race_ComboBox, FieldLines(FieldRace));
    FillCombo(Class_ComboBox, FieldLines(FieldClass));
    FillCombo(Gender_ComboBox, FieldLines(FieldGender));
    FillCombo(Alignment_ComboBox, FieldLines(FieldAlignment));
    FillCombo(Status_ComboBox, FieldLines(FieldStatus));
    PrepareRuleSet();
    Spells_GroupBox->PrepareForGame();
    PrepareEditEnabling();
    PrepareFlags();
    Icon_GroupBox->PrepareForGame();
    Effects_GroupBox->PrepareForGame();
    Inventory_GroupBox->PrepareForGame();
    FillCharacterList();
    if (EditorSelectRequest > 0 && EditorSelectRequest <= Characters_Listbox->count()) {
        SelectedCharacter = EditorSelectRequest;
    }
    EditorSelectRequest = 0;
    XPTables_Button->setEnabled(FileExists(DataFolder + "XP.txt"));
    ResetShown();
    Characters_Listbox->setCurrentRow(SelectedCharacter - 1);
    filling_ = false;
    Characters_ListboxClick();
}

void TEditor_Form::PrepareRuleSet() {
    const bool krynn = GameData.krynn_rules != 0;
    const bool space = !krynn && GameData.space_rules != 0;
    const std::array<const char*, 8> normal = {"",    "STR", "INT", "WIS",
                                               "DEX", "CON", "CHA", "18 /"};
    const std::array<const char*, 8> spaceLabels = {"",    "STR", "DEX", "CON",
                                                    "INT", "WIS", "CHA", "TCH"};
    for (int k = 1; k <= 7; ++k) {
        Ability_Labels[k]->setText(Latin1Text(space ? spaceLabels[k] : normal[k]));
        for (TStatEdit& e : edits_) {
            if (e.edit == Ability_Edits[k]) {
                e.field = space ? SpaceAbilities[k] : NormalAbilities[k];
            }
        }
    }
    for (TStatEdit& e : edits_) {
        if (e.edit == Coins_Edit) {
            e.field = space ? FieldCoinsCredit : krynn ? FieldCoinsSteel : FieldCoinsPlatinum;
        }
    }
    Coins_Label->setText(space ? "Credits" : krynn ? "Steel" : "Platinum");
    SetEnabled(Alignment_ComboBox, !space);
    for (QComboBox* combo : {God_ComboBox, Knight_ComboBox, Robe_ComboBox}) {
        SetEnabled(combo, krynn);
    }
    if (krynn) {
        FillCombo(God_ComboBox, FieldLines(FieldGod));
        FillCombo(Knight_ComboBox, FieldLines(FieldKnight));
        FillCombo(Robe_ComboBox, FieldLines(FieldRobe));
    }
    SetEnabled(Jewelry_Edit, !space);
    SetEnabled(Gems_Edit, !space);
    for (QCheckBox* box :
         {FighterItems_CheckBox, ClericItems_CheckBox, MageItems_CheckBox, ThiefItems_CheckBox}) {
        box->setEnabled(!space);
        if (space) {
            box->setChecked(false);
        }
    }
    PaladinItems_CheckBox->setEnabled(!space && HasField(FieldLevelPaladin));
    PaladinItems_CheckBox->setChecked(false);
    KnightItems_CheckBox->setEnabled(krynn);
    RangerItems_CheckBox->setEnabled(krynn);
    if (!krynn) {
        KnightItems_CheckBox->setChecked(false);
        RangerItems_CheckBox->setChecked(false);
    }
}

void TEditor_Form::PrepareEditEnabling() {
    for (int k = 1; k <= 8; ++k) {
        const int save = FieldSave1 + k - 1;
        SetEnabled(Save_Edits[k], k <= 5 || HasField(save));
        SetPlainToolTip(Save_Edits[k], GetFieldText(0, save, 0));
        const int thief = FieldThief1 + k - 1;
        SetEnabled(Thief_Edits[k], HasField(thief));
        SetPlainToolTip(Thief_Edits[k], GetFieldText(0, thief, 0));
    }
    SetEnabled(NPC_Edit, HasField(FieldNpc));
    SetEnabled(MagicResistance_Edit, HasField(FieldMagicResistance));
}

void TEditor_Form::PrepareFlags() {
    const std::array<std::pair<QListWidget*, const std::array<std::string, 8>*>, 2> lists = {
        {{Flags1_CheckListBox, &Flags1Names}, {Flags2_CheckListBox, &Flags2Names}}};
    for (int n = 0; n < 2; ++n) {
        QListWidget* list = lists[n].first;
        const int field = n == 0 ? FieldFlags1 : FieldFlags2;
        list->clear();
        if (!HasField(field)) {
            continue;
        }
        QStringList names = FieldLines(field);
        if (names.isEmpty()) {
            for (const std::string& name : *lists[n].second) {
                names.push_back(Latin1Text(name));
            }
        }
        for (const QString& name : names) {
            auto* item = new QListWidgetItem(name, list);
            item->setToolTip(PlainToolTip(name));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
}

void TEditor_Form::FillCharacterList() {
    const QSignalBlocker blocker(Characters_Listbox);
    Characters_Listbox->clear();
    listedAddresses_.clear();
    const int rows = std::min(EditorRowCount(), MaxSlots);
    for (int slot = 1; slot <= rows; ++slot) {
        Characters_Listbox->addItem(Latin1Text(Party[slot].name));
        listedAddresses_.push_back(Party[slot].address);
    }
}

bool TEditor_Form::ListStillParty() const {
    const int rows = std::min(EditorRowCount(), MaxSlots);
    if (static_cast<int>(listedAddresses_.size()) != rows) {
        return false;
    }
    for (int slot = 1; slot <= rows; ++slot) {
        if (listedAddresses_[static_cast<std::size_t>(slot - 1)] != Party[slot].address) {
            return false;
        }
    }
    return true;
}

void TEditor_Form::Characters_ListboxClick() {
    const int row = Characters_Listbox->currentRow();
    if (row < 0) {
        return;
    }
    Effects_GroupBox->ClearEffectEditor();
    Inventory_GroupBox->ClearItemEditor();
    EffectRefreshCountdown = 0;
    RefreshParty();
    if (InCombat) {
        ReadMonsters();
    }
    if (EffectRefreshCountdown == 0) {
        ReadEffects(); // in combat the refresh leaves the effects unread
    }
    SelectedCharacter = row + 1;
    // The row names the character the record holds now, which is not the
    // one the party was loaded with when the game put another one there.
    const std::string name = RecordName(SelectedCharacter);
    if (QListWidgetItem* item = Characters_Listbox->item(row); item != nullptr && !name.empty()) {
        item->setText(Latin1Text(name));
    }
    DecodeSpells(SelectedCharacter);
    ShowCharacterStats();
    Spells_GroupBox->FillSpellList(true);
    Effects_GroupBox->FillEffectsList();
    ReadItems();
    Inventory_GroupBox->FillItemsList();
    Icon_PaintBox->update();
    UpdateApplyButtons();
}

void TEditor_Form::Refresh_ButtonClick() {
    // The game changed its party since the list was filled (a member left,
    // or came to another slot): the list shows the party anew, on the row
    // of the character selected now, which a reload keeps while it is in
    // the party.
    if (!ListStillParty()) {
        FillCharacterList();
        const int rows = Characters_Listbox->count();
        const int slot =
            SelectedCharacter >= 1 && SelectedCharacter <= rows ? SelectedCharacter : 1;
        filling_ = true;
        Characters_Listbox->setCurrentRow(rows > 0 ? slot - 1 : -1);
        filling_ = false;
    }
    Characters_ListboxClick();
}

void TEditor_Form::SelectSlot(int slot) {
    if (slot < 1 || slot > Characters_Listbox->count()) {
        return;
    }
    SelectedCharacter = slot;
    filling_ = true;
    Characters_Listbox->setCurrentRow(slot - 1);
    filling_ = false;
    Characters_ListboxClick();
}

void TEditor_Form::ResetShown() {
    for (TStatEdit& e : edits_) {
        e.shown.reset();
    }
    for (TStatCombo& c : combos_) {
        c.shown = -1;
    }
    for (TItemBox& b : itemBoxes_) {
        b.shown = false;
    }
    shownItemLimits_.reset();
    shownEnabled_.reset();
    shownFlags1_.clear();
    shownFlags2_.clear();
    shownSlot_ = 0;
    shownAddress_ = 0;
    shownName_.clear();
}

void TEditor_Form::ShowCharacterStats() {
    const int s = SelectedCharacter;
    if (s < 1 || s > MaxSlots) {
        return;
    }
    filling_ = true;
    ResetShown();
    shownSlot_ = s;
    shownAddress_ = Party[s].address;
    shownName_ = RecordName(s);
    AC_Panel->setText(QString::number(SixtyMinus - GetFieldValue(s, FieldAcCurrent)));
    THAC0_Panel->setText(QString::number(SixtyMinus - GetFieldValue(s, FieldThac0Current)));
    Damage_Panel->setText(Latin1Text(
        Format("%dd%d%s", GetFieldValue(s, FieldCurrentRolls), GetFieldValue(s, FieldCurrentDice),
               ModifierText(GetFieldValue(s, FieldCurrentModifier), FieldCurrentModifier))));
    ShowClassRows();
    for (TStatCombo& c : combos_) {
        ClearRefused(c.combo); // the row is set with its signals blocked
        if (c.guarded && !c.combo->isEnabled()) {
            continue;
        }
        const std::int32_t value = GetFieldValue(s, c.field);
        const QSignalBlocker blocker(c.combo);
        c.combo->setCurrentIndex(value >= 0 && value < c.combo->count() ? value : -1);
        c.shown = c.combo->currentIndex();
    }
    std::vector<TStatEdit*> all;
    for (TStatEdit& e : edits_) {
        all.push_back(&e);
    }
    ShowEdits(all);
    shownEnabled_ = GetFieldValue(s, FieldEnabled) != 0;
    Enabled_CheckBox->setChecked(*shownEnabled_);
    ShowFlags();
    Spells_GroupBox->ShowSpellsPerDay();
    ShowItemLimits();
    Icon_GroupBox->ShowCharacterIcon();
    filling_ = false;
}

void TEditor_Form::ShowClassRows() {
    const tcharacter& c = Party[SelectedCharacter];
    for (int k = 1; k <= 3; ++k) {
        const std::string& name = c.class_names[static_cast<std::size_t>(k)];
        Class_Panels[k]->setText(ClassPanelText(name));
        if (name.empty()) {
            Level_Panels[k]->clear();
            Level_Panels[k]->setToolTip(QString());
            continue;
        }
        Level_Panels[k]->setText(QString::number(c.levels[static_cast<std::size_t>(k)]));
        SetPlainToolTip(Level_Panels[k],
                        c.max_level_reached[static_cast<std::size_t>(k)] != 0
                            ? std::string("Has reached max level in this game.")
                            : Format("Needs %s for next level.",
                                     FormatThousands(c.xp_needed[static_cast<std::size_t>(k)])));
    }
    if (!c.former_class_name.empty()) {
        Class_Panels[2]->setText(ClassPanelText(c.former_class_name));
        Level_Panels[2]->setText(QString::number(c.former_level));
        SetPlainToolTip(Level_Panels[2], "Former class.");
    }
}

void TEditor_Form::ShowEdits(const std::vector<TStatEdit*>& edits) {
    for (TStatEdit* e : edits) {
        if (e->guarded && !e->edit->isEnabled()) {
            continue;
        }
        const std::int32_t value = GetFieldValue(SelectedCharacter, e->field);
        e->shown = e->sixtyMinus    ? static_cast<std::int32_t>(SixtyMinus - value)
                   : e->signedValue ? SignedModifier(value, e->field)
                                    : value;
        e->edit->setText(QString::number(*e->shown));
    }
}

void TEditor_Form::ShowFlags() {
    const std::array<
        std::tuple<QListWidget*, int, std::vector<bool>*, std::optional<std::int32_t>*>, 2>
        lists = {{{Flags1_CheckListBox, FieldFlags1, &shownFlags1_, &shownFlags1Value_},
                  {Flags2_CheckListBox, FieldFlags2, &shownFlags2_, &shownFlags2Value_}}};
    for (const auto& [list, field, shown, shownValue] : lists) {
        shownValue->reset();
        shown->clear();
        if (!HasField(field)) {
            continue;
        }
        const std::int32_t value = GetFieldValue(SelectedCharacter, field);
        *shownValue = value;
        const int rows = FlagRows(list, field);
        for (int i = 0; i < rows; ++i) {
            const bool set = (static_cast<std::uint32_t>(value) >> i & 1u) != 0;
            list->item(i)->setCheckState(set ? Qt::Checked : Qt::Unchecked);
            shown->push_back(set);
        }
    }
}

void TEditor_Form::ShowItemLimits() {
    if (!HasField(FieldItemLimits)) {
        return;
    }
    const std::int32_t value = GetFieldValue(SelectedCharacter, FieldItemLimits);
    shownItemLimits_ = value;
    for (TItemBox& b : itemBoxes_) {
        const bool onlyWhileEnabled =
            b.box == KnightItems_CheckBox || b.box == RangerItems_CheckBox;
        if (onlyWhileEnabled && !b.box->isEnabled()) {
            b.shown = b.box->isChecked();
            continue;
        }
        b.box->setChecked((value & b.bit) != 0);
        b.shown = b.box->isChecked();
    }
}

// ---- Keys, level panels, XP tables ----------------------------------------------

bool TEditor_Form::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->window() == this && isVisible()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (FormKeyDown(key->key(), key->modifiers())) {
                return true;
            }
        }
    } else if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
               watched == Leveler_Form && Leveler_Form != nullptr) {
        UpdateApplyButtons(); // the level-up dialog shares the queue
    }
    return QWidget::eventFilter(watched, event);
}

bool TEditor_Form::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_Escape) {
        HideEditor();
        ActivateGameWindow();
    } else if (key == Qt::Key_F5) {
        Refresh_ButtonClick();
    } else if (key == Qt::Key_S && (modifiers & Qt::ControlModifier) != 0) {
        Apply_ButtonClick();
    } else if (key == Qt::Key_F12) {
        DebugMode = !DebugMode;
    } else {
        return false;
    }
    return true;
}

void TEditor_Form::Level1_PanelClick(int tag) {
    if (tag < 1 || tag > 3 || SelectedCharacter < 1 || SelectedCharacter > MaxSlots) {
        return;
    }
    const std::int32_t needed = Party[SelectedCharacter].xp_needed[static_cast<std::size_t>(tag)];
    QGuiApplication::clipboard()->setText(QString::number(needed));
}

void TEditor_Form::XPTables_ButtonClick() {
    const std::string path = DataFolder + "XP.txt";
    if (FileExists(path)) {
        ShellOpen(path, "", DataFolder, 1);
    }
}

// ---- Apply -----------------------------------------------------------------------

std::string TEditor_Form::ApplyRefusal() const {
    if (IsLevelerShown()) {
        return ApplyRefusedLevelUp;
    }
    if (shownSlot_ == 0) {
        return {}; // nothing shown: the button has nothing to say
    }
    // A party the game changed comes first: it is what moved the selection.
    if (!EditorSlotValid(shownSlot_) || Party[shownSlot_].address != shownAddress_) {
        return ApplyRefusedRecordGone;
    }
    if (SelectedCharacter != shownSlot_) {
        return ApplyRefusedOtherSelected;
    }
    return {};
}

void TEditor_Form::UpdateApplyButtons() {
    Inventory_GroupBox->UpdateApplyButton();
    Effects_GroupBox->UpdateApplyButton();
    const std::string refusal = ApplyRefusal();
    Apply_Button->setEnabled(refusal.empty() && shownSlot_ != 0);
    const QString hint = Latin1Text(refusal);
    if (Apply_Button->toolTip() != hint) {
        Apply_Button->setToolTip(hint);
    }
}

void TEditor_Form::Apply_ButtonClick() {
    if (applyFailedBox_ != nullptr) {
        applyFailedBox_->hide(); // it told of the apply before this one
    }
    UpdateApplyButtons();
    if (!Apply_Button->isEnabled()) {
        // Reached by Ctrl+S: the player is told why nothing is written.
        if (const std::string refusal = ApplyRefusal(); !refusal.empty()) {
            RefuseApply({refusal});
        }
        return;
    }
    ResetPendingWrites();
    TRefusedEdits refused;
    QueueStats(refused);
    const bool iconChanged = Icon_GroupBox->QueueIconChanges();
    const TRefusedEdits perDay = Spells_GroupBox->QueueSpellsPerDay();
    refused.insert(refused.end(), perDay.begin(), perDay.end());
    if (Spells_GroupBox->SpellsEdited()) {
        Spells_GroupBox->QueueSpellChanges();
    }
    ShowRefusedEdits(refused);
    // Right before writing, the character as the game holds it now: the game
    // may have put another character in its record, changed its party or
    // moved the character's extra block since the editor read them.
    const TCharacterCheck holds = CheckShownCharacter(shownSlot_, shownAddress_, shownName_);
    if (holds.result == TRecordCheck::Unreadable) {
        LogFailedGameWriteOnce();
        ShowApplyFailed(ApplyFailedMessage); // the typed values stay
        return;
    }
    if (holds.result != TRecordCheck::Same) {
        RefuseApply({WhyNotWritten(holds)});
        return;
    }
    const bool fields = WritePendingFields();
    const TListWrite list = Spells_GroupBox->WriteMemorizedList();
    if (list == TListWrite::Failed || !fields) {
        ShowApplyFailed(ApplyFailedMessage); // the typed values stay
        return;
    }
    if (iconChanged && SelectedCharacter <= PartyCount) {
        RefreshParty();
        BuildCombatIcon(SelectedCharacter, false);
    }
    if (const StringList lost = LostChanges(*Spells_GroupBox, list); !lost.empty()) {
        RefuseApply(lost); // the rest was written; the typed values show what was not
        return;
    }
    Refresh_ButtonClick();
    if (SelectedCharacter == shownSlot_ && RecordName(shownSlot_) == shownName_) {
        ShowRefusedEdits(refused); // the refused numbers stay typed, and marked
    }
}

void TEditor_Form::RefuseApply(const StringList& reasons) {
    std::string told;
    for (const std::string& reason : reasons) {
        WriteLog("Editor: " + reason, false);
        told += (told.empty() ? "" : "\n") + reason;
    }
    ShowApplyFailed(told);
}

// The box stays beside the editor without holding it up: the player reads
// it, may apply again, and closes it.
void TEditor_Form::ShowApplyFailed(const std::string& message) {
    if (applyFailedBox_ == nullptr) {
        applyFailedBox_ =
            new QMessageBox(QMessageBox::Warning, "Tarvik", QString(), QMessageBox::Ok, this);
        applyFailedBox_->setTextFormat(Qt::PlainText);
        applyFailedBox_->setWindowModality(Qt::NonModal);
    }
    applyFailedBox_->setText(Latin1Text(message));
    applyFailedBox_->show();
    applyFailedBox_->raise();
    applyFailedBox_->activateWindow();
}

void TEditor_Form::QueueStats(TRefusedEdits& refused) {
    auto stat = [this](QLineEdit* edit) {
        for (TStatEdit& e : edits_) {
            if (e.edit == edit) {
                return &e;
            }
        }
        return static_cast<TStatEdit*>(nullptr);
    };
    QueueCombos({&combos_[0], &combos_[1], &combos_[2]}, refused);
    QueueEdits({stat(Age_Edit)}, refused);
    QueueCombos({&combos_[3], &combos_[4], &combos_[5], &combos_[6]}, refused);
    QueueEdits({stat(NPC_Edit), stat(Hostile_Edit), stat(MagicResistance_Edit), stat(Jewelry_Edit),
                stat(Gems_Edit), stat(Coins_Edit)},
               refused);
    QueueAbilities(refused);
    QueueEdits({stat(Experience_Edit), stat(AC_Edit), stat(THAC0_Edit), stat(Attacks1_Edit),
                stat(Attacks2_Edit), stat(Rolls1_Edit), stat(Rolls2_Edit), stat(Dice1_Edit),
                stat(Dice2_Edit), stat(Modifier1_Edit), stat(Modifier2_Edit), stat(Movement_Edit),
                stat(CurrentHP_Edit), stat(MaximumHP_Edit)},
               refused);
    QueueCombos({&combos_[7]}, refused);
    if (shownEnabled_ && Enabled_CheckBox->isChecked() != *shownEnabled_) {
        QueueFieldWrite(FieldEnabled, Enabled_CheckBox->isChecked() ? 1 : 0);
    }
    std::vector<TStatEdit*> skills;
    for (int k = 1; k <= 8; ++k) {
        skills.push_back(stat(Save_Edits[k]));
    }
    for (int k = 1; k <= 8; ++k) {
        skills.push_back(stat(Thief_Edits[k]));
    }
    QueueEdits(skills, refused);
    QueueItemLimits();
    QueueFlags(Flags1_CheckListBox, FieldFlags1, shownFlags1_, shownFlags1Value_);
    QueueFlags(Flags2_CheckListBox, FieldFlags2, shownFlags2_, shownFlags2Value_);
}

void TEditor_Form::QueueEdits(const std::vector<TStatEdit*>& edits, TRefusedEdits& refused) {
    for (const TStatEdit* e : edits) {
        if (e != nullptr) {
            QueueEdit(*e, refused);
        }
    }
}

// What the field holds; an edit that shows 60 - value takes 60 - that; a
// current ability, which takes its original ability along, what both hold.
std::optional<TEditRange> TEditor_Form::EditRange(const TStatEdit& e) const {
    if (!HasField(e.field) || GameData.field_table[e.field].size > 4) {
        return std::nullopt;
    }
    const int size = GameData.field_table[e.field].size;
    TEditRange range = e.sixtyMinus    ? OffsetMinusRange(SixtyMinus, size)
                       : e.signedValue ? SignedFieldRange(size)
                                       : FieldRange(size);
    const bool ability =
        std::find(Ability_Edits.begin() + 1, Ability_Edits.end(), e.edit) != Ability_Edits.end();
    const int original = FieldStrOriginal + (e.field - FieldStrCurrent);
    if (ability && HasField(original) && GameData.field_table[original].size <= 4) {
        range = Intersect(range, FieldRange(GameData.field_table[original].size));
    }
    return range;
}

// An edit queues its number only when the player changed what it showed and
// the field can hold it; a number it cannot hold is refused, never wrapped.
std::optional<std::int32_t> TEditor_Form::QueueEdit(const TStatEdit& e, TRefusedEdits& refused) {
    const std::optional<TEditRange> range = EditRange(e);
    if (!e.shown || !range) {
        return std::nullopt; // nothing shown, or a field the game lacks
    }
    const TTypedNumber typed = ReadTypedNumber(e.edit->text(), *range);
    if (typed.kind == TTypedNumber::NotANumber || typed.value == *e.shown) {
        return std::nullopt;
    }
    if (typed.kind == TTypedNumber::Refused) {
        refused.push_back(TRefusedEdit{e.edit, e.edit->text(), *range});
        return std::nullopt;
    }
    // Inside the range the field's value is 0 .. 2^31 - 1: no overflow. A
    // signed number goes in as its two's complement in the field's bytes.
    std::int64_t raw = e.sixtyMinus ? SixtyMinus - typed.value : typed.value;
    if (e.signedValue && raw < 0) {
        raw += std::int64_t{1} << (8 * GameData.field_table[e.field].size);
    }
    const auto value = static_cast<std::int32_t>(raw);
    if (!QueueFieldWrite(e.field, value)) {
        return std::nullopt;
    }
    return value;
}

// A current ability that is written takes its original ability along.
void TEditor_Form::QueueAbilities(TRefusedEdits& refused) {
    for (int k = 1; k <= 7; ++k) {
        for (const TStatEdit& e : edits_) {
            if (e.edit != Ability_Edits[k]) {
                continue;
            }
            if (const std::optional<std::int32_t> value = QueueEdit(e, refused)) {
                QueueFieldWrite(FieldStrOriginal + (e.field - FieldStrCurrent), *value);
            }
        }
    }
}

// A combo's row is the value the player chose. A row its field cannot hold
// (the game's list has more names than the field has values) is refused,
// never wrapped: the combo keeps the row, marked, and the log says why.
void TEditor_Form::QueueCombos(const std::vector<TStatCombo*>& combos, TRefusedEdits& refused) {
    for (const TStatCombo* c : combos) {
        const int index = c->combo->currentIndex();
        if (index < 0 || c->shown < -1 || index == c->shown ||
            (c->guarded && !c->combo->isEnabled())) {
            continue;
        }
        const TEditRange range = FieldValueRange(c->field);
        if (!QueueFieldWrite(c->field, index) && range.low <= range.high && index > range.high) {
            WriteLog(Format("Editor: %s was not written: row %d is beyond the field's values "
                            "(%d to %d).",
                            FieldNames[c->field], index, range.low, range.high),
                     false);
            refused.push_back(TRefusedEdit{nullptr, {}, range, c->combo, index});
        }
    }
}

// Only the bits of the boxes the player toggled, which the write changes on
// the item limits as the game holds them then: the bits of boxes the editor
// does not show, and those the game changed meanwhile, stay as they are.
void TEditor_Form::QueueItemLimits() {
    if (!shownItemLimits_) {
        return;
    }
    std::uint32_t set = 0;
    std::uint32_t clear = 0;
    for (const TItemBox& b : itemBoxes_) {
        if (b.box->isChecked() != b.shown) {
            (b.box->isChecked() ? set : clear) |= static_cast<std::uint32_t>(b.bit);
        }
    }
    QueueFieldBits(FieldItemLimits, set, clear);
}

// Only the bits of the rows the player toggled, as for the item limits.
void TEditor_Form::QueueFlags(QListWidget* list, int field, const std::vector<bool>& shown,
                              const std::optional<std::int32_t>& shownValue) {
    if (!shownValue) {
        return;
    }
    std::uint32_t set = 0;
    std::uint32_t clear = 0;
    const int rows = std::min(FlagRows(list, field), static_cast<int>(shown.size()));
    for (int i = 0; i < rows; ++i) {
        const bool checked = list->item(i)->checkState() == Qt::Checked;
        if (checked != shown[static_cast<std::size_t>(i)]) {
            (checked ? set : clear) |= 1u << i;
        }
    }
    QueueFieldBits(field, set, clear);
}

// ---- Showing and hiding from elsewhere ------------------------------------------

bool CombatEditingAllowed() {
    return false;
}

void ShowEditorWindow() {
    if (Editor_Form == nullptr) {
        EditorVisible = true;
        return;
    }
    if (!Editor_Form->isVisible()) {
        Editor_Form->show(); // the show handler prepares and selects
    }
    Editor_Form->raise();
    Editor_Form->activateWindow();
}

void HideEditor() {
    if (Editor_Form != nullptr && Editor_Form->isVisible()) {
        Editor_Form->hide();
    }
    EditorVisible = false;
}

} // namespace tarvik
