#include "character/Tarvik_Leveler.h"
#include "core/Tarvik_Global_Widgets.h"

#include "character/Tarvik_Editor.h"
#include "core/Tarvik_Global.h"
#include "core/character/Tarvik_Editor_Selection.h"
#include "core/map/Tarvik_Canvas.h"
#include "overlays/Tarvik_Forms.h"
#include "overlays/Tarvik_Overlays.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyleHints>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace tarvik {

TLeveler_Form* Leveler_Form = nullptr;

namespace {

// The window's layout.
constexpr int ClientHeight = 583;
constexpr int FullClientWidth = 718;
const QColor FormColor(0x69, 0x5A, 0x3D);
const QColor FrameColor(0x49, 0x3A, 0x1D);
const QColor ListColor(0xA2, 0x84, 0x3E);
constexpr QRect NameRect(16, 8, 409, 41);
constexpr QRect IconRect(160, 56, 120, 120);
constexpr QRect LevelRect(16, 184, 409, 41);
constexpr QRect ChangesRect(16, 240, 409, 289);
constexpr QRect SpellsRect(440, 16, 265, 553);
constexpr QRect ExitRect(16, 544, 75, 25);
constexpr QRect LevelUpRect(144, 544, 153, 25);
constexpr QRect SkipRect(352, 544, 75, 25);
constexpr int SpellRowHeight = 16;
constexpr int MemoLinesWithoutScrollBar = 12;

const std::string PartyChanged =
    "Nothing was written: the party changed since this level-up was prepared.\r\n\r\n";

// Lines of a text in CR LF lines (a last line without its end counts too).
int LineCount(const std::string& text) {
    int lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2)) {
        ++lines;
    }
    const bool openTail =
        !text.empty() && (text.size() < 2 || text.substr(text.size() - 2) != "\r\n");
    return lines + (openTail ? 1 : 0);
}

// The picture of the member the dialog is bound to.
class TLevelerIcon : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int slot = Leveler_Form != nullptr ? Leveler_Form->Prepared().slot : 0;
        const QRect box(0, 0, width(), height());
        if (slot >= 1 && slot <= std::min(PartyCount, MaxPartyMembers) &&
            !IconPictures[slot][1].isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(box, IconPictures[slot][1]);
        } else {
            p.fillRect(box, palette().color(QPalette::Button));
        }
        FrameRect(p, 0, 0, width(), height(), Qt::white);
    }
};

// The 2-pixel frame round a control.
QWidget* FrameAround(QWidget* parent, const QRect& control) {
    auto* frame = new QWidget(parent);
    frame->setGeometry(control.adjusted(-2, -2, 2, 2));
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, FrameColor);
    frame->setPalette(palette);
    return frame;
}

QLabel* CaptionPanel(QWidget* parent, const QRect& rect, int pixels) {
    auto* label = new QLabel(parent);
    label->setGeometry(rect);
    label->setFont(PixelFont("Verdana", pixels));
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

void ColorBase(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, ListColor);
    palette.setColor(QPalette::Window, ListColor);
    widget->setPalette(palette);
    widget->setFont(PixelFont("Verdana", 13));
}

// The level-up the shared state holds (as FindNextLevelUp or
// PrepareLevelUpOf left it), with the queue and the record it was computed
// from; none when no member of the party is selected.
TPreparedLevelUp PreparedFromState() {
    const int s = SelectedCharacter;
    if (s < 1 || s > std::min(PartyCount, MaxPartyMembers) || LevelUpClassSlot < 1 ||
        LevelUpClassSlot > 3) {
        return {};
    }
    return TPreparedLevelUp{s,
                            Party[s].address,
                            RecordName(s),
                            LevelUpClassSlot,
                            LevelUpTargetLevel,
                            LevelUpClassName,
                            ChangesText,
                            NewSpellsText,
                            NewSpellCandidates,
                            SavePendingQueue(),
                            CharacterBytes[s]};
}

bool SameWrites(const TPendingQueue& a, const TPendingQueue& b) {
    const auto sameWrite = [](const TPendingWrite& x, const TPendingWrite& y) {
        return x.pending == y.pending && x.address == y.address && x.value == y.value &&
               x.size == y.size;
    };
    const auto sameBit = [](const TPendingSpellBit& x, const TPendingSpellBit& y) {
        return x.bit == y.bit && x.known == y.known;
    };
    return std::equal(a.writes.begin(), a.writes.end(), b.writes.begin(), sameWrite) &&
           std::equal(a.spells.begin(), a.spells.end(), b.spells.begin(), b.spells.end(), sameBit);
}

bool SameSpells(const std::vector<TNewSpellCandidate>& a,
                const std::vector<TNewSpellCandidate>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TNewSpellCandidate& x, const TNewSpellCandidate& y) {
                          return x.field_id == y.field_id && x.spell_class == y.spell_class &&
                                 x.spell_level == y.spell_level && x.spell_slot == y.spell_slot;
                      });
}

// What the game changed in a member's record since Before was read: one
// line a field ("Con current 16 -> 18"), at most a few.
std::string ChangedFieldsText(const Bytes& before, int slot) {
    constexpr int MostLines = 6;
    std::string lines;
    int count = 0;
    for (int id = 1; id < FieldCount && count < MostLines; ++id) {
        const std::int32_t size = GameData.field_table[id].size;
        const std::int32_t was = GetFieldValueOf(before, id);
        const std::int32_t now = GetFieldValue(slot, id);
        if (size >= 1 && size <= 4 && was != now) {
            lines += Format("%s %d -> %d", CapitalizeFirst(ReplaceAll(FieldNames[id], "_", " ")),
                            was, now) +
                     "\r\n";
            ++count;
        }
    }
    return lines;
}

} // namespace

TLeveler_Form::TLeveler_Form(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle("Tarvik_Leveler");
    setFont(PixelFont("Tahoma", 13));
    setFixedSize(FullClientWidth, ClientHeight);
    BuildLayout();
    // Every key of the dialog passes its native window first, before a
    // shortcut or a control sees it.
    static_cast<void>(winId());
    windowHandle()->installEventFilter(this);
}

void TLeveler_Form::BuildLayout() {
    Panel1 = FrameAround(this, ChangesRect);
    Panel2 = FrameAround(this, SpellsRect);
    Name_Panel = CaptionPanel(this, NameRect, 21);
    Level_Panel = CaptionPanel(this, LevelRect, 15);
    Icon_PaintBox = new TLevelerIcon(this);
    Icon_PaintBox->setGeometry(IconRect);
    Changes_Memo = new QPlainTextEdit(this);
    Changes_Memo->setGeometry(ChangesRect);
    Changes_Memo->setReadOnly(true);
    Changes_Memo->setFrameShape(QFrame::NoFrame);
    Changes_Memo->setFocusPolicy(Qt::NoFocus);
    Changes_Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // vertical only
    ColorBase(Changes_Memo);
    Spells_ListBox = new QListWidget(this);
    Spells_ListBox->setGeometry(SpellsRect);
    Spells_ListBox->setFrameShape(QFrame::NoFrame);
    Spells_ListBox->setUniformItemSizes(true);
    ColorBase(Spells_ListBox);
    Exit_Button = Button(this, "E&xit", ExitRect);
    LevelUp_Button = Button(this, "&Level up", LevelUpRect);
    Skip_Button = Button(this, "&Skip", SkipRect);
    for (QPushButton* button : {Exit_Button, LevelUp_Button, Skip_Button})
        button->setFont(PixelFont("Verdana", 13));
    setTabOrder(Exit_Button, LevelUp_Button);
    setTabOrder(LevelUp_Button, Skip_Button);
    // A click on Level up or Skip must be meant for the level-up it acts on.
    LevelUp_Button->installEventFilter(this);
    Skip_Button->installEventFilter(this);
    connect(Exit_Button, &QPushButton::clicked, this, [this] { Exit_ButtonClick(); });
    connect(LevelUp_Button, &QPushButton::clicked, this, [this] { LevelUp_ButtonClick(); });
    connect(Skip_Button, &QPushButton::clicked, this, [this] { Skip_ButtonClick(); });
    // A row counts as chosen once it is selected (a click or the arrow keys);
    // the list taking the focus only moves its cursor, which chooses nothing.
    connect(Spells_ListBox, &QListWidget::itemSelectionChanged, this, [this] {
        if (ChosenSpellRow() >= 0) {
            Spells_ListBoxClick();
        }
    });
    // Esc closes whichever control has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { Exit_ButtonClick(); });
}

void TLeveler_Form::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), FormColor);
    DoubleFrame(p, 0, 0, width(), height(), FrameColor);
}

// The second click of a double-click on Level up (or Skip) reaches the
// dialog when the first has already moved it on to the next level-up, which
// the player has not seen yet: a mouse click that comes within the desktop's
// double-click interval of that level-up's showing is not taken. Choosing
// one of its spells shows the player has seen it.
bool TLeveler_Form::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A key held while the dialog loses the keyboard (to a message box,
    // another window) is released where the keyboard went.
    if (watched == windowHandle() && type == QEvent::FocusOut)
        keyDown_ = false;
    if (watched == windowHandle() && (type == QEvent::KeyPress || type == QEvent::KeyRelease ||
                                      type == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (KeyTaken(*key))
            return QWidget::eventFilter(watched, event);
        key->accept(); // an overridden shortcut: the key press comes and is dropped
        return true;
    }
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                       type == QEvent::MouseButtonDblClick;
    if (mouse && (watched == LevelUp_Button || watched == Skip_Button) && nextShown_.isValid() &&
        nextShown_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
        if (type == QEvent::MouseButtonRelease) { // once a click
            WriteLog(Format("A click on %s within the double-click interval of the next "
                            "level-up's showing was not taken.",
                            watched == LevelUp_Button ? "Level up" : "Skip"),
                     false);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Whether a key would press Level up or Skip: Enter and Space press the
// focused button, Alt and a button's underlined letter press that button.
bool TLeveler_Form::MovesOn(const QKeyEvent& key) const {
    const int code = key.key();
    if (code == Qt::Key_Return || code == Qt::Key_Enter || code == Qt::Key_Space)
        return true;
    const QKeySequence pressed(key.keyCombination());
    return pressed == QKeySequence::mnemonic(LevelUp_Button->text()) ||
           pressed == QKeySequence::mnemonic(Skip_Button->text());
}

// Whether a press is the key's own repeat while it is held: Qt's mark, a
// press of a key not released yet, or a press at the very server time of
// the key's release (the server repeats a held key as a release and a
// press of one moment).
bool TLeveler_Form::HeldKeyRepeats(const QKeyEvent& key) {
    if (key.type() == QEvent::KeyRelease) {
        if (!key.isAutoRepeat() && key.key() == heldKey_) {
            keyDown_ = false;
            releasedAt_ = key.timestamp();
        }
        return false;
    }
    const bool repeat = key.isAutoRepeat() ||
                        (key.key() == heldKey_ && (keyDown_ || key.timestamp() == releasedAt_));
    if (key.type() == QEvent::KeyPress) {
        if (!repeat)
            repeatLogged_ = false;
        heldKey_ = key.key();
        keyDown_ = true;
    }
    return repeat;
}

// One level-up for each press the player meant: a held key's repeats never
// press Level up or Skip, and a key that comes within the desktop's
// double-click interval of the showing of the level-up the dialog moved on
// to (the second press of a quick double press) is not taken, as for
// clicks. Each dropped key is logged once.
bool TLeveler_Form::KeyTaken(const QKeyEvent& key) {
    const bool repeat = HeldKeyRepeats(key);
    if (key.type() == QEvent::KeyRelease || !MovesOn(key))
        return true;
    const bool early =
        nextShown_.isValid() &&
        nextShown_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval();
    if (!repeat && !early)
        return true;
    // The shortcut's check comes before the press itself: only the press logs.
    if (key.type() == QEvent::KeyPress && !(repeat && repeatLogged_)) {
        const std::string name =
            QKeySequence(key.keyCombination()).toString(QKeySequence::PortableText).toStdString();
        WriteLog(repeat ? Format("The held key %s repeats on the level-up dialog: its repeats "
                                 "are not taken.",
                                 name)
                        : Format("A key (%s) within the double-click interval of the next "
                                 "level-up's showing was not taken.",
                                 name),
                 false);
        repeatLogged_ = repeatLogged_ || repeat;
    }
    return false;
}

void TLeveler_Form::keyPressEvent(QKeyEvent* event) {
    // Enter presses the focused button, as Space does.
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && button != nullptr &&
        button->isEnabled()) {
        button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TLeveler_Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    LevelerVisible = true;
}

void TLeveler_Form::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    LevelerVisible = false;
    keyDown_ = false; // a key held while the dialog goes is released elsewhere
}

void TLeveler_Form::FormShow() {
    nextShown_.invalidate();
    HideEditor(); // the editor and the level-up share the queue
    SkipFlags.fill(0);
    ShowLevelUp();
}

bool SameLevelUp(const TPreparedLevelUp& a, const TPreparedLevelUp& b) {
    return a.slot == b.slot && a.address == b.address && a.name == b.name &&
           a.class_slot == b.class_slot && a.target_level == b.target_level &&
           a.class_name == b.class_name && a.changes_text == b.changes_text &&
           a.new_spells_text == b.new_spells_text && SameSpells(a.new_spells, b.new_spells) &&
           SameWrites(a.queue, b.queue);
}

void TLeveler_Form::ShowLevelUp() {
    prepared_ = PreparedFromState();
    if (prepared_.slot != 0) {
        Icon_PaintBox->update();
        Name_Panel->setText(Latin1Text(UpperCase(prepared_.name)));
        Level_Panel->setText(
            Latin1Text(UpperCase(Format("is ready to advance as %s to level %d",
                                        prepared_.class_name, prepared_.target_level))));
        std::string changes = ReplaceAll(prepared_.changes_text, "\r\n", "\n");
        if (!changes.empty() && changes.back() == '\n') {
            changes.pop_back(); // the last line's end opens no further line
        }
        Changes_Memo->setPlainText(Latin1Text(changes));
        Changes_Memo->setVerticalScrollBarPolicy(
            LineCount(prepared_.changes_text) > MemoLinesWithoutScrollBar ? Qt::ScrollBarAlwaysOn
                                                                          : Qt::ScrollBarAlwaysOff);
        Spells_ListBox->clear();
        for (const std::string& line : SplitLines(prepared_.new_spells_text)) {
            if (!line.empty()) {
                auto* item = new QListWidgetItem(Latin1Text(TitleCase(line)), Spells_ListBox);
                item->setSizeHint(QSize(SpellsRect.width(), SpellRowHeight));
            }
        }
        Spells_ListBox->setCurrentRow(-1);
        const bool spells = !prepared_.new_spells_text.empty();
        const int width =
            spells ? SpellsRect.right() + 1 + ChangesRect.left() : SpellsRect.left() - 1;
        setFixedSize(width, ClientHeight);
        LevelUp_Button->setEnabled(!spells);
        (spells ? static_cast<QWidget*>(Spells_ListBox) : LevelUp_Button)->setFocus();
    }
    move(GameWindowRect.left + (GameWindowWidth - width()) / 2,
         GameWindowRect.top + (GameWindowHeight - height()) / 2);
}

void TLeveler_Form::CloseForm_TimerTimer() {
    hide();
    ActivateGameWindow();
}

void TLeveler_Form::Exit_ButtonClick() {
    CloseForm_TimerTimer();
}

void TLeveler_Form::MoveOn() {
    if (FindNextLevelUp()) {
        ShowLevelUp();
        nextShown_.start();
    } else {
        CloseForm_TimerTimer();
    }
}

void TLeveler_Form::Skip_ButtonClick() {
    if (prepared_.slot == 0) {
        CloseForm_TimerTimer();
        return;
    }
    if (prepared_.slot >= 1 && prepared_.slot <= MaxPartyMembers) {
        SkipFlags[static_cast<std::size_t>(prepared_.slot)] = 1;
    }
    MoveOn();
}

int TLeveler_Form::ChosenSpellRow() const {
    const QList<QListWidgetItem*> chosen = Spells_ListBox->selectedItems();
    return chosen.isEmpty() ? -1 : Spells_ListBox->row(chosen.front());
}

void TLeveler_Form::Spells_ListBoxClick() {
    nextShown_.invalidate();
    LevelUp_Button->setEnabled(true);
}

bool TLeveler_Form::StillBound() const {
    const int s = prepared_.slot;
    return s >= 1 && s <= std::min(PartyCount, MaxPartyMembers) && Party[s].address != 0 &&
           Party[s].address == prepared_.address && RecordName(s) == prepared_.name;
}

bool TLeveler_Form::CharacterInParty() const {
    if (prepared_.slot == 0) {
        return true;
    }
    for (int i = 1; i <= std::min(PartyCount, MaxPartyMembers); ++i) {
        if (Party[i].address == prepared_.address && RecordName(i) == prepared_.name) {
            return true;
        }
    }
    return false;
}

// The game's party right now (its size byte and its chain of records from
// the first) still holds the member's record at the member's place, pointing
// at its extra block where it was: a party the game changed since the last
// tick is not the one the dialog was prepared in.
bool TLeveler_Form::StillInGameParty() const {
    // Members after the first are reached through the records' 4-byte pointers.
    if (prepared_.slot > 1 && GameData.field_table[FieldNextCharacterAddress].size != 4) {
        return false;
    }
    const GameProcess process = OpenGameProcess(EmulatorTitle());
    if (!process || MemoryBase == 0 || prepared_.address != Party[prepared_.slot].address ||
        PartyHoldsUpTo(process, prepared_.slot) != TChainCheck::Holds) {
        return false;
    }
    // The member's extra block where the party was loaded with it: the
    // addresses of the queued writes into the block were taken from there.
    return !ExtraBlockMoved(prepared_.slot, ReadBuffer);
}

// Computes the level-up of the same member and class afresh from the
// records just read and compares it with the one the dialog shows; the
// shared state then holds the fresh one (or none).
TLeveler_Form::TFreshLevelUp TLeveler_Form::FreshLevelUp() {
    if (!PrepareLevelUpOf(prepared_.slot, prepared_.class_slot)) {
        return TFreshLevelUp::None;
    }
    return SameLevelUp(PreparedFromState(), prepared_) ? TFreshLevelUp::Same : TFreshLevelUp::Other;
}

// Why a level-up computed afresh is not the one shown: what the game changed
// in the member's record since it was prepared.
std::string TLeveler_Form::WhyNotWritten() const {
    const std::string changed = ChangedFieldsText(prepared_.record, prepared_.slot);
    if (changed.empty()) {
        return "Nothing was written: the level-up computed now differs from the one "
               "shown.\r\n\r\n";
    }
    return Format("Nothing was written: the game changed %s since this level-up was prepared:",
                  prepared_.name) +
           "\r\n" + changed + "\r\n";
}

// Nothing was written: the dialog shows the level-up prepared from what the
// game holds now (Prepared: the shared state holds it already), or closes
// when there is none, and says why.
void TLeveler_Form::PrepareAgain(const std::string& why, bool prepared) {
    if (prepared || FindNextLevelUp()) {
        ShowLevelUp();
        ShowLevelerMessage(this, why + "The level-up shown now is computed from what the game "
                                       "holds now.");
        return;
    }
    const std::string none = LevelUpErrorText;
    CloseForm_TimerTimer();
    ShowLevelerMessage(nullptr, why + none);
}

// A dual-class former paladin or ranger whose class comes back: the game's
// effect of that class cannot be created here. False when the level-up is
// not to be made now.
bool TLeveler_Form::ConfirmFormerClass() {
    const tcharacter& c = Party[prepared_.slot];
    const bool paladin = c.former_class_name == "paladin";
    if ((!paladin && c.former_class_name != "ranger") ||
        c.former_level + 1 != prepared_.target_level) {
        return true;
    }
    std::string text = "This is a dual-class character and this level up will make\r\nthe "
                       "character regain former class abilities.\r\n\r\n";
    if (paladin) {
        text += "Tarvik can not add effects on the fly.\r\nIn this case, the paladin effect "
                "\"protection from evil\" ($08).\r\n\r\n";
    } else {
        const bool code86 = GameData.game_number == GameCurseOfTheAzureBonds ||
                            GameData.game_number == GameGatewayToTheSavageFrontier;
        text += Format("Tarvik can not add effects on the fly.\r\nIn this case, the ranger effect "
                       "\"ranger bonus damage\" (%s).\r\n\r\n",
                       code86 ? "$86" : "$69");
    }
    if (GameData.frua_module != 0) {
        text += "In the case of FRUA, Tarvik can change existing effects but not add new "
                "ones.\r\n\r\nThis level up can be only made in a training hall.";
        const std::int32_t slot = prepared_.slot;
        ShowLevelerMessage(this, text);
        if (isVisible() && prepared_.slot == slot) {
            Skip_ButtonClick();
        }
        return false;
    }
    text += "You can either make this level-up in a training hall or level up here\r\nand then "
            "add the effect afterwards with the editor.\r\n\r\nSee the manual for more info.";
    return AskYesNo(this, text);
}

void TLeveler_Form::LevelUp_ButtonClick() {
    if (prepared_.slot == 0 || prepared_.class_slot == 0) {
        return;
    }
    if (!StillBound()) {
        PrepareAgain(PartyChanged, false);
        return;
    }
    const TPreparedLevelUp asked = prepared_;
    if (!ConfirmFormerClass()) {
        return;
    }
    // The 40 ms loop kept running while a box was open.
    if (!isVisible() || prepared_.slot != asked.slot || prepared_.address != asked.address ||
        !StillBound()) {
        return;
    }
    // Right before writing, the records as the game holds them now.
    if (RefreshParty() == -1) {
        WriteLog(Format("The level-up of %s could not be written: the game could not be read.",
                        prepared_.name),
                 false);
        ShowLevelerMessage(this, "The level-up could not be written into the game.");
        return;
    }
    if (InCombat) {
        CloseForm_TimerTimer(); // no level-up in combat
        return;
    }
    if (!StillBound()) { // another character in the record, read just now
        PrepareAgain(PartyChanged, false);
        return;
    }
    if (!StillInGameParty()) { // the party is not the one loaded: nothing to prepare from
        CloseForm_TimerTimer();
        ShowLevelerMessage(nullptr, PartyChanged + "The party is read again.");
        return;
    }
    const TFreshLevelUp fresh = FreshLevelUp();
    if (fresh != TFreshLevelUp::Same) {
        PrepareAgain(WhyNotWritten(), fresh == TFreshLevelUp::Other);
        return;
    }
    Commit();
}

// Writes the level-up the dialog shows, with the chosen spell, and moves on.
void TLeveler_Form::Commit() {
    RestorePendingQueue(prepared_.queue);
    SelectedCharacter = prepared_.slot;
    LevelUpClassSlot = prepared_.class_slot;
    LevelUpTargetLevel = prepared_.target_level;
    const int row = ChosenSpellRow();
    if (!prepared_.new_spells_text.empty() && row >= 0 &&
        row < static_cast<int>(prepared_.new_spells.size())) {
        const TNewSpellCandidate& spell = prepared_.new_spells[static_cast<std::size_t>(row)];
        if (IsBitMaskGame()) {
            if (QueueKnownSpell(MageSpellClass, spell.spell_level, spell.spell_slot, true)) {
                Party[SelectedCharacter]
                    .known_spells[MageSpellClass][spell.spell_level][spell.spell_slot] = 1;
            }
        } else {
            QueueFieldWrite(spell.field_id, 1);
        }
    }
    if (!CommitLevelUp()) {
        WriteLog(Format("The level-up of %s to %s level %d could not be written into the game.",
                        prepared_.name, prepared_.class_name, prepared_.target_level),
                 false);
        ShowLevelerMessage(this, "The level-up could not be written into the game.");
        return; // the same level-up stays on screen
    }
    MoveOn();
}

bool ShowLeveler() {
    if (Leveler_Form == nullptr) {
        return false;
    }
    if (Leveler_Form->isVisible()) {
        Leveler_Form->ShowLevelUp();
    } else {
        Leveler_Form->FormShow();
        Leveler_Form->show();
    }
    // Frameless and on top, the dialog takes the focus when it is shown.
    Leveler_Form->raise();
    Leveler_Form->activateWindow();
    return true;
}

void ShowLevelerMessage(QWidget* parent, const std::string& text) {
    ShowMessage(parent, text);
}

bool IsLevelerShown() {
    return Leveler_Form != nullptr && Leveler_Form->isVisible();
}

void HideLeveler() {
    if (IsLevelerShown()) {
        Leveler_Form->hide();
    }
}

void KeepLevelerWithParty() {
    if (IsLevelerShown() && (InCombat || !Leveler_Form->CharacterInParty())) {
        Leveler_Form->CloseForm_TimerTimer();
    }
}

} // namespace tarvik
