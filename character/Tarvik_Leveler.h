#pragma once
// The level-up dialog: shows one prepared level-up at a time (the member's
// name and icon, the class and level it reaches, the changes, the mage
// spells it may learn) and commits it into the game, skips the member for
// this round or closes. It is bound to the level-up it prepared: it keeps
// its own copy of the member's slot, record address and name, the level-up
// state and the queued writes, so that other users of the queue or of
// SelectedCharacter while it is open change nothing of what it commits.
// At the commit it reads the record again and computes the level-up afresh
// for the same member and class; only when that equals what the dialog
// shows is it written. Otherwise (the game changed the character: its
// abilities, experience, level, saves ...) nothing is written, the dialog
// shows the new preparation (or closes when there is none) and says why.
// It hides when a combat starts or its character leaves the party, and a
// commit in combat writes nothing. A mouse click on Level up or Skip that
// comes within the desktop's double-click interval of the showing of the
// next level-up (the second click of a double-click) is not taken, nor is
// a key that would press them then, nor a held key's repeats.
#include "core/character/Tarvik_Editor_Pending.h"
#include "core/character/Tarvik_Level.h"

#include <QElapsedTimer>
#include <QWidget>

#include <string>
#include <vector>

class QKeyEvent;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace tarvik {

// The level-up the dialog shows and commits.
struct TPreparedLevelUp {
    std::int32_t slot = 0; // party slot 1..8; 0 = none
    ProcessAddress address = 0;
    std::string name;
    std::int32_t class_slot = 0;
    std::int32_t target_level = 0;
    std::string class_name;
    std::string changes_text;
    std::string new_spells_text;
    std::vector<TNewSpellCandidate> new_spells;
    TPendingQueue queue;
    // The member's record (and extra block) the level-up was computed from,
    // to say what the game changed since.
    Bytes record;
};
// Whether two preparations are the same level-up: the same member and
// class, the same texts, offered spells and queued writes.
bool SameLevelUp(const TPreparedLevelUp& a, const TPreparedLevelUp& b);

class TLeveler_Form : public QWidget {
    Q_OBJECT
  public:
    explicit TLeveler_Form(QWidget* parent = nullptr);

    // Fills the window from the prepared level-up and centres it on the
    // game window.
    void ShowLevelUp();
    // The level-up the dialog holds.
    const TPreparedLevelUp& Prepared() const { return prepared_; }
    // Whether the member the dialog is bound to is still one of the party
    // (at any place); true while it is bound to none.
    bool CharacterInParty() const;

    void FormShow();
    void Exit_ButtonClick();
    void Skip_ButtonClick();
    void LevelUp_ButtonClick();
    void Spells_ListBoxClick();
    // Hides the dialog and gives the focus back to the game window.
    void CloseForm_TimerTimer();

    QLabel* Name_Panel = nullptr;
    QLabel* Level_Panel = nullptr;
    QPlainTextEdit* Changes_Memo = nullptr;
    QListWidget* Spells_ListBox = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* Icon_PaintBox = nullptr;
    QPushButton* Exit_Button = nullptr;
    QPushButton* LevelUp_Button = nullptr;
    QPushButton* Skip_Button = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void BuildLayout();
    bool StillBound() const;
    bool StillInGameParty() const;
    enum class TFreshLevelUp { Same, Other, None };
    TFreshLevelUp FreshLevelUp();
    std::string WhyNotWritten() const;
    void PrepareAgain(const std::string& why, bool prepared);
    void Commit();
    // The selected row of the offered spells; -1 when none is chosen.
    int ChosenSpellRow() const;
    void MoveOn();
    bool ConfirmFormerClass();
    bool MovesOn(const QKeyEvent& key) const;
    bool HeldKeyRepeats(const QKeyEvent& key);
    bool KeyTaken(const QKeyEvent& key);

    TPreparedLevelUp prepared_;
    // Runs from the showing of a level-up the dialog moved on to by itself
    // (after a commit or a skip); invalid when the player has acted on it.
    QElapsedTimer nextShown_;
    // The key pressed last, whether it is still down, the server time of
    // its last release, and whether its repeats were logged.
    int heldKey_ = 0;
    bool keyDown_ = false;
    quint64 releasedAt_ = 0;
    bool repeatLogged_ = false;
};

// The dialog, created at start-up (nullptr before and after the session).
extern TLeveler_Form* Leveler_Form;

// Shows the dialog with the level-up FindNextLevelUp prepared (or shows it
// anew when it is open) and gives it the focus; false when there is none.
bool ShowLeveler();
// A message box with plain text (parent nullptr: without a window).
void ShowLevelerMessage(QWidget* parent, const std::string& text);
// Whether the dialog is shown (the HUD and the editor refuse what would
// overwrite its queue while it is).
bool IsLevelerShown();
// Hides the dialog (the main loop hides it with the other overlays).
void HideLeveler();
// Hides the dialog when a combat started or its character left the party;
// the main loop calls it after each refresh of the party.
void KeepLevelerWithParty();

} // namespace tarvik
