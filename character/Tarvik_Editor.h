#pragma once
// The character editor: one window in which the player inspects and changes
// every field of a party member, or in combat of any combatant, in the
// running game. The left column shows the icon preview, armour class, THAC0,
// damage, the classes with their levels and the list of characters; the
// group " Stats " holds the character's fields; the spells, icon, inventory
// and effects panels have their own units. Nothing is written while the
// player types: "Apply changes" (or Ctrl+S) writes the controls that differ
// from what the editor showed when it filled them, so the game's own changes
// since then (hit points lost in a fight) are never undone.
#include "character/Tarvik_Editor_Controls.h"

#include <QLabel>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QPushButton;

namespace tarvik {

class TEditorEffectsPanel;
class TEditorIconPanel;
class TEditorInventoryPanel;
class TEditorIconPreview;
class TEditorSpellsPanel;

// A read-only display panel of the left column; a click runs OnClick with
// the panel's Tag.
class TEditorPanel : public QLabel {
  public:
    TEditorPanel(QWidget* parent, int tag);
    int Tag = 0;
    std::function<void(int)> OnClick;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class TEditor_Form : public QWidget {
    Q_OBJECT
  public:
    explicit TEditor_Form(QWidget* parent = nullptr);
    ~TEditor_Form() override;

    // Prepares every control for the current game, fills the character list
    // and selects SelectedCharacter (or a pending EditorSelectRequest). Runs
    // on every real show, not when the window comes back from minimised.
    void FormShow();
    // Loads and shows the character of the list's selected row.
    void Characters_ListboxClick();
    // Shows the selected row's character as the game holds it now; a list
    // whose rows no longer stand for the party is filled anew first.
    void Refresh_ButtonClick();
    // Writes the controls the player changed into the game (Ctrl+S too).
    void Apply_ButtonClick();
    // The clicked level panel's row (1..3) copies its experience needed.
    void Level1_PanelClick(int tag);
    void XPTables_ButtonClick();
    // Fills the display panels and the stats controls from SelectedCharacter.
    void ShowCharacterStats();
    // Esc, F5, Ctrl+S and F12; true when the key was the editor's.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // Selects Slot in the list and shows it, when the list has that row
    // (the main loop's selection of a clicked combatant).
    void SelectSlot(int slot);
    // Enables the apply button only while SelectedCharacter may be written
    // and the level-up dialog (which shares the queue) is not shown; while
    // it is disabled, its hint says why.
    void UpdateApplyButtons();
    // Why an apply cannot be done now (empty when it can).
    std::string ApplyRefusal() const;

    // ---- Left column ------------------------------------------------------
    QFrame* Icon_Bevel = nullptr;
    TEditorIconPreview* Icon_PaintBox = nullptr;
    TEditorPanel* AC_Panel = nullptr;
    TEditorPanel* THAC0_Panel = nullptr;
    TEditorPanel* Damage_Panel = nullptr;
    std::array<TEditorPanel*, 4> Class_Panels{}; // [1..3]
    std::array<TEditorPanel*, 4> Level_Panels{}; // [1..3], Tag 1..3
    QListWidget* Characters_Listbox = nullptr;
    QPushButton* Refresh_Button = nullptr;
    QPushButton* Apply_Button = nullptr;
    QPushButton* XPTables_Button = nullptr;

    // ---- Group " Stats " --------------------------------------------------
    QGroupBox* Stats_GroupBox = nullptr;
    QComboBox* Race_ComboBox = nullptr;
    QComboBox* Class_ComboBox = nullptr;
    QComboBox* Gender_ComboBox = nullptr;
    QComboBox* Alignment_ComboBox = nullptr;
    QComboBox* God_ComboBox = nullptr;
    QComboBox* Knight_ComboBox = nullptr;
    QComboBox* Robe_ComboBox = nullptr;
    QComboBox* Status_ComboBox = nullptr;
    QLineEdit* Age_Edit = nullptr;
    std::array<QLineEdit*, 8> Ability_Edits{}; // Ability1_Edit .. Ability7_Edit
    std::array<QLabel*, 8> Ability_Labels{};   // Ability1_Label .. Ability7_Label
    QLineEdit* Experience_Edit = nullptr;
    QLineEdit* CurrentHP_Edit = nullptr;
    QLineEdit* MaximumHP_Edit = nullptr;
    QCheckBox* Enabled_CheckBox = nullptr;
    QLineEdit* AC_Edit = nullptr;
    QLineEdit* THAC0_Edit = nullptr;
    QLineEdit* Attacks1_Edit = nullptr;
    QLineEdit* Attacks2_Edit = nullptr;
    QLineEdit* Rolls1_Edit = nullptr;
    QLineEdit* Dice1_Edit = nullptr;
    QLineEdit* Modifier1_Edit = nullptr;
    QLineEdit* Rolls2_Edit = nullptr;
    QLineEdit* Dice2_Edit = nullptr;
    QLineEdit* Modifier2_Edit = nullptr;
    QLineEdit* Movement_Edit = nullptr;
    QLineEdit* Jewelry_Edit = nullptr;
    QLineEdit* Gems_Edit = nullptr;
    QLineEdit* Coins_Edit = nullptr;
    QLabel* Coins_Label = nullptr;
    QLineEdit* NPC_Edit = nullptr;
    QLineEdit* Hostile_Edit = nullptr;
    QLineEdit* MagicResistance_Edit = nullptr;
    std::array<QLineEdit*, 9> Save_Edits{};  // Save1_Edit .. Save8_Edit
    std::array<QLineEdit*, 9> Thief_Edits{}; // Thief1_Edit .. Thief8_Edit
    QCheckBox* FighterItems_CheckBox = nullptr;
    QCheckBox* ClericItems_CheckBox = nullptr;
    QCheckBox* MageItems_CheckBox = nullptr;
    QCheckBox* ThiefItems_CheckBox = nullptr;
    QCheckBox* KnightItems_CheckBox = nullptr;
    QCheckBox* PaladinItems_CheckBox = nullptr;
    QCheckBox* RangerItems_CheckBox = nullptr;
    QListWidget* Flags1_CheckListBox = nullptr;
    QListWidget* Flags2_CheckListBox = nullptr;

    // ---- The panels -----------------------------------------------------------
    TEditorSpellsPanel* Spells_GroupBox = nullptr;       // at 536, 8
    TEditorIconPanel* Icon_GroupBox = nullptr;           // below the spells
    TEditorInventoryPanel* Inventory_GroupBox = nullptr; // at 864, 8
    TEditorEffectsPanel* Effects_GroupBox = nullptr;     // at 864, 392

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A stats edit and the field it shows; Shown is the number it showed.
    struct TStatEdit {
        QLineEdit* edit = nullptr;
        int field = 0;
        bool sixtyMinus = false;  // shows 60 - value (armour class, THAC0)
        bool guarded = false;     // filled only while enabled
        bool signedValue = false; // shows the field's bytes as a signed number
        std::optional<std::int32_t> shown;
    };
    struct TStatCombo {
        QComboBox* combo = nullptr;
        int field = 0;
        bool guarded = false; // filled only while enabled
        int shown = -1;
    };
    struct TItemBox {
        QCheckBox* box = nullptr;
        std::int32_t bit = 0;
        bool shown = false;
    };

    void BuildLeftColumn();
    void BuildStats();
    void BuildStatsLeft(QWidget* group);
    void BuildStatsRight(QWidget* group);
    void BuildStatsBottom(QWidget* group);
    void PrepareRuleSet();
    void PrepareEditEnabling();
    void PrepareFlags();
    void FillCharacterList();
    // Whether the list's rows still stand for the records of the party (and
    // combatants) as Tarvik holds them.
    bool ListStillParty() const;
    void ShowClassRows();
    void ShowEdits(const std::vector<TStatEdit*>& edits);
    void ShowFlags();
    void ShowItemLimits();
    void QueueStats(TRefusedEdits& refused);
    void QueueEdits(const std::vector<TStatEdit*>& edits, TRefusedEdits& refused);
    // Queues an edit the player changed; the value queued, or none (no
    // number, unchanged, refused, or dropped by the queue).
    std::optional<std::int32_t> QueueEdit(const TStatEdit& edit, TRefusedEdits& refused);
    // The numbers an edit may be given; none when the game lacks its field.
    std::optional<TEditRange> EditRange(const TStatEdit& edit) const;
    void QueueAbilities(TRefusedEdits& refused);
    void QueueCombos(const std::vector<TStatCombo*>& combos, TRefusedEdits& refused);
    void QueueItemLimits();
    void QueueFlags(QListWidget* list, int field, const std::vector<bool>& shown,
                    const std::optional<std::int32_t>& shownValue);
    void ResetShown();
    // Tells the player that an apply could not write into the game, and why.
    void ShowApplyFailed(const std::string& message);
    // Tells the player that an apply wrote less than was typed, and why: a
    // box, and a log line a reason; the typed values stay.
    void RefuseApply(const StringList& reasons);

    std::vector<TStatEdit> edits_;   // every stats edit, by its field
    std::vector<TStatCombo> combos_; // every stats combo box
    std::array<TItemBox, 7> itemBoxes_{};
    std::optional<std::int32_t> shownItemLimits_;
    std::optional<bool> shownEnabled_;
    std::vector<bool> shownFlags1_;
    std::vector<bool> shownFlags2_;
    std::optional<std::int32_t> shownFlags1Value_;
    std::optional<std::int32_t> shownFlags2Value_;
    std::vector<std::uint64_t> listedAddresses_; // record address of each list row
    int shownSlot_ = 0;                          // the slot the controls show
    std::uint64_t shownAddress_ = 0;             // and its record's address then
    std::string shownName_;                      // and the name in that record
    QMessageBox* applyFailedBox_ = nullptr;      // "The changes could not be written ..."
    bool filling_ = false;                       // controls are being filled by the code
    bool centred_ = false;                       // placed in the centre of the screen once
};

// The editor, created at start-up (nullptr before and after the session).
extern TEditor_Form* Editor_Form;

// Whether the HUD may open the editor in combat: never.
bool CombatEditingAllowed();
// Shows the editor (its show handler selects the character) and gives it
// the focus; without the window only EditorVisible is set.
void ShowEditorWindow();
// Hides the editor.
void HideEditor();

} // namespace tarvik
