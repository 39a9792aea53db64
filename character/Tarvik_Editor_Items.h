#pragma once
// The inventory and effects panels of the character editor. Both show what
// the game-state readers last read for SelectedCharacter and write one
// changed record straight into game memory:
//
//   auto* items = new TEditorInventoryPanel(editor, [editor] { editor->Characters_ListboxClick();
//   }); items->move(864, 8); items->PrepareForGame();   // when the editor is shown
//   items->ClearItemEditor();  // on every selection, then, after the re-read,
//   items->FillItemsList();
//
// `reselect` is the editor's re-selection of the shown character: it re-reads
// the party, its effects and items from the game and refills both lists. An
// apply calls it before it writes (to check the record against the game) and
// after (to show what the game now holds).
//
// An apply writes only the controls the player changed from what the panel
// showed, onto the record as just re-read, so every byte the panel does not
// show, and every byte the game changed meanwhile, stays as it is. An item is
// written only while the same item (address, name words, type) still lies
// at its place; an effect only while the same effect (number, link) does, and
// never its link; either only while the record still holds the character
// (its name) the panel showed. A typed number that does not fit its bytes
// (two for weight and value unless another item field follows) is refused,
// not wrapped: that edit writes nothing and stays marked with its text.
// Every handler acts only while EditorSlotValid(SelectedCharacter); the apply
// buttons are disabled otherwise (UpdateApplyButton, also called by every
// fill and clear).
#include "character/Tarvik_Editor_Controls.h"
#include "core/Tarvik_Types.h"

#include <QGroupBox>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tarvik {

// Group " Inventory ", 369 x 377 (the editor places it at 864, 8).
class TEditorInventoryPanel : public QGroupBox {
  public:
    TEditorInventoryPanel(QWidget* parent, std::function<void()> reselect);

    // When the editor is shown: the unidentified and cursed edits by rule set
    // (not under space rules) and the item words of the name combo boxes
    // (kept when "Game.dat" lists none).
    void PrepareForGame();
    // Name combo boxes to entry 0, the eleven edits emptied.
    void ClearItemEditor();
    // One row per item of SelectedCharacter (none when it carries more
    // than 16 or the slot is not valid).
    void FillItemsList();
    // Shows one item's data block (item_data_size bytes) in the item editor.
    void ShowItemDetails(const Bytes& block);
    // Enables the apply button exactly while SelectedCharacter is valid.
    void UpdateApplyButton();
    // The data block an apply writes over Current (the block as re-read):
    // Current with the player's changes against what the editor showed.
    Bytes EditedBlock(const Bytes& current) const;

    // Event handlers (bound to the list's click / current row and the button).
    void Items_ListBoxClick();
    void ApplyItemChange_ButtonClick();

    QListWidget* Items_ListBox = nullptr;
    std::array<QComboBox*, 3> ItemName_ComboBoxes{}; // ItemName1..3_ComboBox
    QComboBox* ItemName1_ComboBox = nullptr;
    QComboBox* ItemName2_ComboBox = nullptr;
    QComboBox* ItemName3_ComboBox = nullptr;
    QLineEdit* ItemUnidentified_Edit = nullptr;
    QLineEdit* ItemType_Edit = nullptr;
    QLineEdit* ItemBonus_Edit = nullptr;
    QLineEdit* ItemSave_Edit = nullptr;
    QLineEdit* ItemCursed_Edit = nullptr;
    QLineEdit* ItemAmount_Edit = nullptr;
    QLineEdit* ItemWeight_Edit = nullptr;
    QLineEdit* ItemValue_Edit = nullptr;
    QLineEdit* ItemProperties1_Edit = nullptr;
    QLineEdit* ItemProperties2_Edit = nullptr;
    QLineEdit* ItemProperties3_Edit = nullptr;
    QPushButton* ApplyItemChange_Button = nullptr;

    // The eleven edits in the order of their labels, with their byte
    // position inside the data block and their width in bytes.
    struct ItemEdit {
        QLineEdit* edit = nullptr;
        std::int32_t position = -1; // -1: not shown in this game
        int width = 1;              // weight and value: 2 where the next byte is free
        QString shown;              // the text the panel showed
    };
    std::array<ItemEdit, 11> ItemEdits{};

  private:
    void BuildControls();
    void UpdateItemPositions();
    // The data block of item Row of SelectedCharacter; empty when none.
    Bytes ItemBlock(int row) const;

    std::function<void()> reselect_;
    bool filling_ = false;
    // What the item editor shows: its row, the item's address and block.
    int shownRow_ = -1;
    ProcessAddress shownAddress_ = 0;
    std::string shownName_; // the name in the character's record then
    Bytes shownBlock_;
    std::array<int, 3> shownWords_{-1, -1, -1};
};

// Group " Effects ", 369 x 313 (the editor places it at 864, 392).
class TEditorEffectsPanel : public QGroupBox {
  public:
    TEditorEffectsPanel(QWidget* parent, std::function<void()> reselect);

    // When the editor is shown: Byte5_Edit only in the construction kit, the
    // byte edits the game's effect records hold, and FillEffectComboBox.
    void PrepareForGame();
    // The combo box to entry 0, the byte edits emptied.
    void ClearEffectEditor();
    // Entry 0 "no effect", then one entry per line of "Effects.txt".
    void FillEffectComboBox();
    // One row per effect of SelectedCharacter: its bytes and its name.
    void FillEffectsList();
    // Enables the apply button exactly while SelectedCharacter is valid and
    // the editor shows no effect it cannot write.
    void UpdateApplyButton();
    // The bytes an apply writes over Current (the record's bytes before its
    // link, as re-read): Current with the player's changes against what the
    // editor showed.
    Bytes EditedRecord(const Bytes& current) const;

    // Event handlers (bound to the list's click / current row and the button).
    void Effects_ListBoxClick();
    void ApplyEffectChange_ButtonClick();

    QListWidget* Effects_ListBox = nullptr;
    QComboBox* Effect_ComboBox = nullptr;
    std::array<QLineEdit*, 5> Byte_Edits{}; // Byte1_Edit .. Byte5_Edit
    QLineEdit* Byte1_Edit = nullptr;
    QLineEdit* Byte2_Edit = nullptr;
    QLineEdit* Byte3_Edit = nullptr;
    QLineEdit* Byte4_Edit = nullptr;
    QLineEdit* Byte5_Edit = nullptr;
    QPushButton* ApplyEffectChange_Button = nullptr;

  private:
    void BuildControls();
    // Whether byte edit K (1..5) stands for a byte this game's records hold
    // before their link (Byte5 only in the construction kit).
    bool ByteEditUsed(int k) const;
    void SetEditorUsable(bool usable);
    // The bytes the player changed (position, value); the edits whose number
    // is no byte go to Refused (when given).
    std::vector<std::pair<std::int32_t, std::uint8_t>> EffectChanges(TRefusedEdits* refused) const;

    std::function<void()> reselect_;
    bool filling_ = false;
    // What the effect editor shows: its row, the record's address and bytes.
    int shownRow_ = -1;
    ProcessAddress shownAddress_ = 0;
    std::string shownName_; // the name in the character's record then
    Bytes shownRecord_;
    int shownEntry_ = -1;
    std::array<QString, 5> shownBytes_{};
    // The shown row's effect number has no entry: nothing can be applied.
    bool unknownShown_ = false;
};

} // namespace tarvik
