/*
 * Implements the Icon group: PrepareForGame fills and enables the lists for the icon fields the
 * game has, ShowCharacterIcon reads the selected character's fields into the controls, the shared
 * EditorIconState and the panel's shown* copies, and every handler changes only EditorIconState
 * and calls Rebuild, which composes the preview into EditorIconBitmap and repaints both paint
 * boxes. QueueIconChanges compares EditorIconState with the shown* copies and queues only the
 * differences. PrepareForGame must run before ShowCharacterIcon, and handlers and queuing do
 * nothing until ShowCharacterIcon has shown the character that is still selected.
 */
#include "character/Tarvik_Editor_Icon.h"

#include "character/Tarvik_Editor_Controls.h"
#include "core/Tarvik_Global.h"
#include "core/character/Tarvik_Editor_Pending.h"
#include "core/character/Tarvik_Editor_Selection.h"
#include "core/map/Tarvik_Canvas.h"
#include "overlays/Tarvik_Forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace tarvik {

const std::array<const char*, 12> IconColorPartNames = {
    "color1: weapon", "color1: body",   "color1: hair",   "color1: shield",
    "color1: arm",    "color1: leg",    "color2: weapon", "color2: body",
    "color2: face",   "color2: shield", "color2: arm",    "color2: leg"};

// Same order as IconColorPartNames: entries 0..5 are colour-1 parts, 6..11 colour-2 parts.
const std::array<std::int32_t, 12> ResetIconColors = {7, 1, 4, 6, 2, 3, 15, 9, 12, 14, 10, 11};

namespace {

constexpr int Cell = 20;          // a palette square with its edge
// Sixteen colours in 8 columns give 2 rows, so the box is 160 x 40.
constexpr int PaletteColumns = 8; // squares per row (160 / 20)
const QColor WindowColor(0xAA, 0xAA, 0xAA);
const QColor FrameRed(0xFF, 0x00, 0x00);

// Tile names "head 00", "head 01", ... for Count entries.
QStringList TileNames(const char* pattern, std::size_t count) {
    QStringList names;
    for (std::size_t n = 0; n < count; ++n) {
        // For "head %2.2d" and count 3 this gives "head 00", "head 01", "head 02".
        names << QString::fromStdString(Format(pattern, static_cast<int>(n)));
    }
    return names;
}

// Selects row Value of a list, or none when the list has no such row.
int SelectRow(QComboBox* box, std::int32_t value) {
    // A negative or too large field value selects nothing and returns -1; QueueIconChanges never
    // writes a -1 head or body.
    box->setCurrentIndex(value >= 0 && value < box->count() ? value : -1);
    return box->currentIndex();
}

} // namespace

TEditorIconPreview::TEditorIconPreview(QWidget* parent) : QWidget(parent) {
    resize(120, 120);
}

void TEditorIconPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect box(0, 0, width(), height());
    if (SelectedCharacter >= 1 && SelectedCharacter <= PartyCount && !EditorIconBitmap.isNull()) {
        // Without smoothing the stretched icon keeps hard pixel edges.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(box, EditorIconBitmap);
    } else {
        p.fillRect(box, WindowColor);
    }
}

TEditorColorsBox::TEditorColorsBox(TEditorIconPanel* panel, QWidget* parent)
    : QWidget(parent), panel_(panel) {
    resize(PaletteColumns * Cell, 2 * Cell);
}

void TEditorColorsBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    panel_->PaintColors(p);
}

void TEditorColorsBox::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    panel_->Colors_PaintBoxMouseDown(at.x(), at.y());
}

TEditorIconPanel::TEditorIconPanel(QWidget* parent, TEditorIconPreview* preview)
    : QGroupBox(" Icon ", parent), Icon_PaintBox(preview) {
    resize(321, 113);
    BuildLayout();
}

void TEditorIconPanel::BuildLayout() {
    Head_ComboBox = new QComboBox(this);
    Head_ComboBox->setGeometry(8, 20, 137, 22);
    Body_ComboBox = new QComboBox(this);
    Body_ComboBox->setGeometry(8, 48, 137, 22);
    Large_CheckBox = new QCheckBox("Large", this);
    Large_CheckBox->setGeometry(8, 80, 60, 20);
    ResetColors_Button = Button(this, "Reset colors", {68, 77, 82, 26});
    Color_ComboBox = new QComboBox(this);
    Color_ComboBox->setGeometry(153, 20, 160, 22);
    Colors_PaintBox = new TEditorColorsBox(this, this);
    Colors_PaintBox->move(153, 56);
    // The check box and button are not passed here; PrepareForGame enables them with plain
    // setEnabled.
    for (QComboBox* box : {Head_ComboBox, Body_ComboBox, Color_ComboBox}) {
        SetControlEnabled(box, true);
    }
    connect(Head_ComboBox, &QComboBox::currentIndexChanged, this,
            [this] { Head_ComboBoxChange(); });
    // Both lists share one handler, which takes head and body from the two lists together.
    connect(Body_ComboBox, &QComboBox::currentIndexChanged, this,
            [this] { Head_ComboBoxChange(); });
    connect(Large_CheckBox, &QCheckBox::clicked, this, [this] { Large_CheckBoxClick(); });
    connect(Color_ComboBox, &QComboBox::currentIndexChanged, this,
            [this] { Color_ComboBoxChange(); });
    connect(ResetColors_Button, &QPushButton::clicked, this, [this] { ResetColors_ButtonClick(); });
}

void TEditorIconPanel::PrepareForGame() {
    // Signals are blocked so that clearing and refilling the lists runs no handler.
    const QSignalBlocker quietHead(Head_ComboBox), quietBody(Body_ComboBox),
        quietColor(Color_ComboBox);
    Head_ComboBox->clear();
    Body_ComboBox->clear();
    Color_ComboBox->clear();
    // With shownSlot_ 0 Editable is false until ShowCharacterIcon runs.
    shownSlot_ = 0;
    const bool tiles = HasField(FieldIconHead);
    // A game with head tiles never uses the single-icon list, even when it also has FieldIcon.
    const bool icons = !tiles && HasField(FieldIcon);
    if (tiles) {
        // The number of names is the image list's size halved (a quarter for bodies): 40 head
        // images give "head 00".."head 19".
        Head_ComboBox->addItems(TileNames("head %2.2d", IconImageLists[1].size() / 2));
        Body_ComboBox->addItems(TileNames("body %2.2d", IconImageLists[0].size() / 4));
        for (const char* name : IconColorPartNames) {
            Color_ComboBox->addItem(name);
        }
    } else if (icons) {
        Body_ComboBox->addItems(TileNames("icon %2.2d", IconImageLists[2].size() / 2));
    }
    SetControlEnabled(Head_ComboBox, tiles);
    SetControlEnabled(Body_ComboBox, tiles || icons);
    SetControlEnabled(Color_ComboBox, tiles);
    Large_CheckBox->setEnabled(tiles);
    ResetColors_Button->setEnabled(tiles);
    Colors_PaintBox->setVisible(tiles);
}

void TEditorIconPanel::ShowCharacterIcon() {
    const int slot = SelectedCharacter;
    const QSignalBlocker quietHead(Head_ComboBox), quietBody(Body_ComboBox),
        quietColor(Color_ComboBox), quietLarge(Large_CheckBox);
    // Starting from an empty state leaves no head, body or colour of the previous character.
    EditorIconState = TEditorIconState{};
    // An invalid slot stores 0, which keeps Editable false for this showing.
    shownSlot_ = EditorSlotValid(slot) ? slot : 0;
    // Enabled only in games with head tiles, as set by PrepareForGame.
    if (Head_ComboBox->isEnabled()) {
        EditorIconState.head = SelectRow(Head_ComboBox, GetFieldValue(slot, FieldIconHead));
        for (int i = 0; i < 6; ++i) {
            const std::int32_t low = GetFieldValue(slot, FieldIconColor1Weapon + i);
            // The colour-2 halves are named by fields of their own; a game
            // without them keeps them in the high half of the same byte.
            const int highField = HasField(FieldIconColor2Weapon + i) ? FieldIconColor2Weapon + i
                                                                      : FieldIconColor1Weapon + i;
            const std::int32_t high = GetFieldValue(slot, highField);
            // The raw byte is kept so that QueueColourByte can refuse a byte that read as
            // negative.
            shownColourBytes_[static_cast<std::size_t>(i)] = low;
            // A byte 0x9A gives colour 10 here and, when both halves share the byte, colour 9
            // below; a negative read gives 0.
            EditorIconState.colours[static_cast<std::size_t>(i)] = low < 0 ? 0 : low & 15;
            EditorIconState.colours[static_cast<std::size_t>(i + 6)] =
                high < 0 ? 0 : (high >> 4) & 15;
        }
    }
    if (HasField(FieldIconBody)) {
        EditorIconState.body = SelectRow(Body_ComboBox, GetFieldValue(slot, FieldIconBody));
    } else if (HasField(FieldIcon)) {
        EditorIconState.body = SelectRow(Body_ComboBox, GetFieldValue(slot, FieldIcon));
    } else {
        EditorIconState.body = SelectRow(Body_ComboBox, -1);
    }
    // Any stored size other than 2 shows "Large" unchecked.
    const bool large = GetFieldValue(slot, FieldIconSize) == 2;
    Large_CheckBox->setChecked(large);
    EditorIconState.large = large ? 2 : 1;
    // Preselecting the first part lets the palette frame a colour at once.
    if (Color_ComboBox->currentIndex() < 0 && Color_ComboBox->count() > 0) {
        Color_ComboBox->setCurrentIndex(0);
    }
    // These are the rows the lists actually hold, so a value that had no row is remembered as -1.
    shownHead_ = EditorIconState.head;
    shownBody_ = EditorIconState.body;
    shownLarge_ = large;
    shownColours_ = EditorIconState.colours;
    // No picture of the character shown before stays when this one cannot
    // be composed.
    if (!EditorIconBitmap.isNull()) {
        EditorIconBitmap.fill(IconTransparentColor);
    }
    Rebuild();
}

bool TEditorIconPanel::Editable() const {
    // The slot shown must still be the selected one: after the selection changes, edits are
    // ignored until ShowCharacterIcon runs again.
    return shownSlot_ != 0 && shownSlot_ == SelectedCharacter && EditorSlotValid(shownSlot_);
}

void TEditorIconPanel::Rebuild() {
    if (Editable()) {
        BuildCombatIcon(shownSlot_, true);
    }
    if (Icon_PaintBox != nullptr) {
        Icon_PaintBox->update();
    }
    Colors_PaintBox->update();
}

void TEditorIconPanel::Head_ComboBoxChange() {
    if (!Editable()) {
        return;
    }
    EditorIconState.head = Head_ComboBox->currentIndex();
    EditorIconState.body = Body_ComboBox->currentIndex();
    Rebuild();
}

void TEditorIconPanel::Large_CheckBoxClick() {
    if (!Editable()) {
        return;
    }
    EditorIconState.large = Large_CheckBox->isChecked() ? 2 : 1;
    Rebuild();
}

void TEditorIconPanel::Color_ComboBoxChange() {
    Colors_PaintBox->update();
}

void TEditorIconPanel::Colors_PaintBoxMouseDown(int x, int y) {
    const int part = Color_ComboBox->currentIndex();
    // Negative coordinates are refused before dividing, because x = -5 would divide to column 0.
    if (!Editable() || part < 0 || part >= 12 || x < 0 || y < 0) {
        return;
    }
    // A click at (45, 25) gives column 2, row 1, colour 2 + 8 = 10.
    const int n = x / Cell + (y / Cell) * PaletteColumns;
    // Clicks past the 160 x 40 squares, such as y = 45 (row 2), give n above 15 and are ignored.
    if (n < 0 || n > 15) {
        return;
    }
    EditorIconState.colours[static_cast<std::size_t>(part)] = n;
    Rebuild();
}

void TEditorIconPanel::ResetColors_ButtonClick() {
    // Only games with head tiles have colour parts to reset.
    if (!Editable() || !HasField(FieldIconHead)) {
        return;
    }
    EditorIconState.colours = ResetIconColors;
    Rebuild();
}

void TEditorIconPanel::PaintColors(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, 0, Colors_PaintBox->width(), Colors_PaintBox->height()), WindowColor);
    if (!HasField(FieldIconColor1Weapon)) {
        return;
    }
    const auto& palette =
        IconPalettes[static_cast<std::size_t>(std::clamp(GameData.icon_palette, 0, 2))];
    const int part = Color_ComboBox->currentIndex();
    const int chosen =
        part >= 0 && part < 12 ? EditorIconState.colours[static_cast<std::size_t>(part)] : -1;
    for (int n = 0; n < 16; ++n) {
        const int x = Cell * (n % PaletteColumns);
        const int y = Cell * (n / PaletteColumns);
        // Each square is inset by one pixel, leaving a grey line between squares.
        p.fillRect(QRect(x + 1, y + 1, Cell - 2, Cell - 2),
                   QColor::fromRgb(palette[static_cast<std::size_t>(n)]));
        if (n == chosen) {
            DoubleFrame(p, x, y, x + Cell, y + Cell, FrameRed);
        }
    }
}

// The colour-1 part in the low four bits, the colour-2 part of the same
// body part in the high four: only the half the player changed is queued, as
// bits that the write sets and clears on the byte as the game holds it then,
// so a half the game changed meanwhile stays as the game has it.
bool TEditorIconPanel::QueueColourByte(int part) {
    // Shown byte 0x9A, low half changed to 3: set is 0x03, clear is 0x0F with the bits of set
    // removed, 0x0C; the high bits are left as the game holds them when written.
    const auto i = static_cast<std::size_t>(part);
    const bool low = EditorIconState.colours[i] != shownColours_[i];
    const bool high = EditorIconState.colours[i + 6] != shownColours_[i + 6];
    // Nothing is queued when neither half changed or when the byte read as negative.
    if ((!low && !high) || shownColourBytes_[i] < 0) {
        return false;
    }
    std::uint32_t set = 0;
    std::uint32_t clear = 0;
    if (low) {
        set |= static_cast<std::uint32_t>(EditorIconState.colours[i] & 15);
        clear |= 0x0Fu;
    }
    if (high) {
        set |= static_cast<std::uint32_t>(EditorIconState.colours[i + 6] & 15) << 4;
        clear |= 0xF0u;
    }
    return QueueFieldBits(FieldIconColor1Weapon + part, set, clear & ~set);
}

bool TEditorIconPanel::QueueIconChanges() {
    if (!Editable()) {
        return false;
    }
    const TEditorIconState& s = EditorIconState;
    bool changed = false;
    if (HasField(FieldIconHead)) {
        if (s.head >= 0 && s.head != shownHead_) {
            // The queue call comes before "|| changed" so that it still runs when changed is
            // already true.
            changed = QueueFieldWrite(FieldIconHead, s.head) || changed;
        }
        if (s.body >= 0 && s.body != shownBody_) {
            changed = QueueFieldWrite(FieldIconBody, s.body) || changed;
        }
        // The stored size stays unless the player toggled "Large": values
        // other than 1 and 2 are the game's own.
        if (Large_CheckBox->isChecked() != shownLarge_) {
            changed =
                QueueFieldWrite(FieldIconSize, Large_CheckBox->isChecked() ? 2 : 1) || changed;
        }
        // Each of the six colour bytes is checked on its own, and only a changed one is queued.
        for (int part = 0; part < 6; ++part) {
            changed = QueueColourByte(part) || changed;
        }
    } else if (HasField(FieldIcon) && s.body >= 0 && s.body != shownBody_) {
        // In a game with single icons the body list's row is the icon number.
        changed = QueueFieldWrite(FieldIcon, s.body);
    }
    return changed;
}

} // namespace tarvik
