#pragma once
// The character editor's group " Icon " (321 x 113): head and body tiles (or
// the single icon), "Large" and the twelve recolourable parts of the selected
// character's combat icon, with the palette of 16 colours (Colors_PaintBox,
// 160 x 40, 20-pixel squares, the chosen colour framed twice in red), and
// the 120 x 120 preview (Icon_PaintBox) that the window places in its left
// column. Every change goes into EditorIconState and the preview at once;
// the game changes only at apply.
//
// How the editor window uses the panel:
//   construction:          preview = new TEditorIconPreview(leftColumn);
//                          icon = new TEditorIconPanel(window, preview);
//   FormShow:              PrepareForGame();
//   ShowCharacterStats:    ShowCharacterIcon();
//   Characters_ListboxClick: preview->update();
//   Apply_ButtonClick:     iconChanged = QueueIconChanges(); ... after the
//                          write, when iconChanged and the slot is a party
//                          member: RefreshParty(); BuildCombatIcon(slot, false).
//
// Only what the player changed is queued: head, body, "Large" and each
// colour part are compared with what ShowCharacterIcon showed. An icon size
// other than 1 or 2 stays as the game holds it unless "Large" was toggled,
// and a colour byte keeps the half the player did not change.
#include <QGroupBox>
#include <QWidget>

#include <array>
#include <cstdint>

class QCheckBox;
class QPainter;
class QComboBox;
class QPushButton;

namespace tarvik {

// The colour parts of Color_ComboBox, index 0..11.
extern const std::array<const char*, 12> IconColorPartNames;
// The colours "Reset colors" gives the parts 0..11.
extern const std::array<std::int32_t, 12> ResetIconColors;

// Icon_PaintBox: EditorIconBitmap stretched over 120 x 120 while a party
// member is selected, else the window's background colour.
class TEditorIconPreview : public QWidget {
  public:
    explicit TEditorIconPreview(QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class TEditorIconPanel;

// Colors_PaintBox: the 16 palette squares; a click picks a colour.
class TEditorColorsBox : public QWidget {
  public:
    TEditorColorsBox(TEditorIconPanel* panel, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    TEditorIconPanel* panel_;
};

class TEditorIconPanel : public QGroupBox {
  public:
    TEditorIconPanel(QWidget* parent, TEditorIconPreview* preview);

    // Fills and enables the controls for the icon fields the game has (head
    // and body tiles with colours, single icons, or nothing).
    void PrepareForGame();
    // Shows SelectedCharacter's icon fields in the controls and
    // EditorIconState, remembers them and builds the preview.
    void ShowCharacterIcon();
    // Queues the icon fields the player changed; true when one was queued.
    bool QueueIconChanges();

    // The handlers of the panel's controls (also reachable by tests).
    void Head_ComboBoxChange();
    void Large_CheckBoxClick();
    void Color_ComboBoxChange();
    void Colors_PaintBoxMouseDown(int x, int y);
    void ResetColors_ButtonClick();
    // Draws the palette as Colors_PaintBox shows it (160 x 40).
    void PaintColors(QPainter& painter) const;

    QComboBox* Head_ComboBox = nullptr;
    QComboBox* Body_ComboBox = nullptr;
    QComboBox* Color_ComboBox = nullptr;
    QCheckBox* Large_CheckBox = nullptr;
    QPushButton* ResetColors_Button = nullptr;
    TEditorColorsBox* Colors_PaintBox = nullptr;
    TEditorIconPreview* Icon_PaintBox = nullptr;

  private:
    void BuildLayout();
    bool Editable() const;
    void Rebuild();
    bool QueueColourByte(int part);

    // What ShowCharacterIcon showed.
    int shownSlot_ = 0;
    std::int32_t shownHead_ = -1;
    std::int32_t shownBody_ = -1;
    bool shownLarge_ = false;
    std::array<std::int32_t, 12> shownColours_{};
    std::array<std::int32_t, 6> shownColourBytes_{}; // fields 158..163 as read
};

} // namespace tarvik
