#pragma once
// The character editor's group " Spells " (321 x 577): the spells per day of
// the selected character (C1..C7, M1..M9, D1..D3, fields 174..192), the free
// places per spell level of the chosen spell class, and the list of the
// class's spells with whether the character knows each and how many copies
// are memorized. The player learns, forgets, memorizes and un-memorizes
// spells here; the changes stay in the character's edited spell state
// (Party[SelectedCharacter].known_spells / memorized) until the editor's
// apply queues them.
//
// How the editor window uses the panel:
//   FormShow:              PrepareForGame();
//   ShowCharacterStats:    ShowSpellsPerDay();   (after DecodeSpells)
//   Characters_ListboxClick: FillSpellList(true);
//   Apply_ButtonClick:     QueueSpellsPerDay();  QueueSpellChanges();
//                          WritePendingFields(); WriteMemorizedList();
//
// Only what the player changed is queued: the spells-per-day edits are
// compared with the values this panel showed, known spells with the state as
// read (in bit-mask games only the changed spells' bits, which the queue
// changes on the mask as the game holds it), and the memorized list is
// rebuilt only when a memorized count changed, and written only over the
// list the panel showed (never over spells the game memorized since). Changing the spell class
// keeps the edits made before; only showing a character (FillSpellList(true)) forgets them, as the
// character's spell state is then decoded anew. ParseEditNumber, used by every panel and the
// window, lives there.
#include "character/Tarvik_Editor_Controls.h"
#include "core/Tarvik_Types.h"

#include <QGroupBox>

#include <array>
#include <cstdint>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tarvik {

// One row of the spell list: which spell it shows (class 0 = unused row).
struct TSpellRow {
    std::int32_t spell_class = 0;
    std::int32_t spell_level = 0;
    std::int32_t spell_slot = 0;
    std::int32_t field_id = 0;
};

// The code that stands for a spell in the memorized-spell list: the first
// index 1..255 of the game's spell code table that names the spell; 0 when
// none does (such a spell cannot be written into the list).
int MemorizedSpellCode(int spellClass, int spellLevel, int spellSlot);

// What became of the memorized-spell list at an apply.
enum class TListWrite {
    Written,       // written, or nothing to write
    ChangedByGame, // the game changed its list since it was shown: not written
    Failed,        // the game could not be read or written
};

class TEditorSpellsPanel : public QGroupBox {
  public:
    explicit TEditorSpellsPanel(QWidget* parent);

    // Prepares the panel for the current game: the spells-per-day edits'
    // hints and enabling, the free places cleared, and the list and class
    // selector enabled (class "cleric") when the game has memorized spells.
    void PrepareForGame();
    // Shows SelectedCharacter's spells per day in the enabled edits and picks
    // the class the character casts (cleric, else mage); remembers what it
    // showed.
    void ShowSpellsPerDay();
    // Rebuild true: fills the list anew for SelectedCharacter and the chosen
    // class and forgets earlier spell edits (a character has just been
    // shown). Rebuild false: refreshes the counts of the rows.
    void FillSpellList(bool rebuild);
    // Queues the spells per day that the player changed from what was shown;
    // the edits whose number their field cannot hold are refused (returned).
    TRefusedEdits QueueSpellsPerDay();
    // Only when spells were edited: queues each spell whose known state the
    // player changed (its own field, or its bit in bit-mask games), and
    // builds the memorized-spell list when a memorized count changed.
    void QueueSpellChanges();
    // Writes the list QueueSpellChanges built at the place of the memorized-
    // spell field (record or extra block) through the guarded writer, only
    // while the game still holds there the list the panel showed: a list the
    // game changed since is not written (ChangedByGame; the player's spells
    // stay in the panel). Failed when the game could not be read or written
    // (logged); call after the queue was written.
    TListWrite WriteMemorizedList();
    // True when the player changed known or memorized spells since the
    // character was shown.
    bool SpellsEdited() const { return spellsEdited_; }

    // The handlers of the panel's controls (also reachable by tests).
    void Spells_ComboBoxChange();
    void SpellDecrease_ButtonClick(int tag); // -1 = "-", 1 = "+"
    void LearnSpells_ButtonClick();
    void ClearMemorized_ButtonClick();

    // The spells-per-day edit of field 174..192 (nullptr for other ids).
    QLineEdit* SpellsPerDayEdit(int fieldId) const;
    // The controls, by their names: C1..C7 are PerDay_Edits[0..6], M1..M9
    // [7..15], D1..D3 [16..18]; SpellsLeft_Edits[0..8] are levels 1..9.
    std::array<QLineEdit*, 19> PerDay_Edits{};
    std::array<QLineEdit*, 9> SpellsLeft_Edits{};
    QComboBox* Spells_ComboBox = nullptr;
    QPushButton* LearnSpells_Button = nullptr;
    QPushButton* ClearMemorized_Button = nullptr;
    QPushButton* SpellDecrease_Button = nullptr;
    QPushButton* SpellIncrease_Button = nullptr;
    QTreeWidget* Spells_ListView = nullptr;

    // The memorized-spell list the last QueueSpellChanges built (empty when
    // it built none).
    const Bytes& MemorizedList() const { return memorizedList_; }
    // The spells whose memorized copies the list QueueSpellChanges built
    // could not hold (no code for the spell in the game, or no room left),
    // by name.
    const StringList& DroppedCopies() const { return droppedCopies_; }
    // The rows of the list as last rebuilt.
    const std::array<TSpellRow, 540>& SpellRowMap() const { return rows_; }

  private:
    void BuildLayout();
    void Rebuild(bool forgetEdits);
    bool ListCurrent() const;
    int ChosenClass() const;
    void AfterChange();

    std::array<TSpellRow, 540> rows_{};
    int rowCount_ = 0;
    int listSlot_ = 0;  // slot the rows were built for
    int listClass_ = 0; // class the rows were built for
    bool spellsEdited_ = false;
    std::array<std::int32_t, 19> shownPerDay_{}; // values shown, -99 = none
    int shownSlot_ = 0;
    Bytes memorizedList_;
    StringList droppedCopies_;
    Bytes shownList_; // the memorized-spell list as read when the character was shown
    bool memorizedPending_ = false;
    int memorizedSlot_ = 0;
};

} // namespace tarvik
