#include "character/Tarvik_Leveler.h"
#include "core/Tarvik_Global_Widgets.h"

#include "character/Tarvik_Editor.h"
#include "core/Tarvik_Global.h"
#include "core/character/Tarvik_Editor_Selection.h"
#include "core/map/Tarvik_Canvas.h"
#include "overlays/Tarvik_Forms.h"
#include "overlays/Tarvik_Overlays.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>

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

} // namespace

TLeveler_Form::TLeveler_Form(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle("Tarvik_Leveler");
    setFont(PixelFont("Tahoma", 13));
    setFixedSize(FullClientWidth, ClientHeight);
    BuildLayout();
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
}

void TLeveler_Form::FormShow() {
    HideEditor(); // the editor and the level-up share the queue
    SkipFlags.fill(0);
    ShowLevelUp();
}

void TLeveler_Form::TakePrepared() {
    prepared_ = TPreparedLevelUp{};
    const int s = SelectedCharacter;
    if (s < 1 || s > std::min(PartyCount, MaxPartyMembers) || LevelUpClassSlot < 1 ||
        LevelUpClassSlot > 3) {
        return;
    }
    prepared_ = TPreparedLevelUp{s,
                                 Party[s].address,
                                 RecordName(s),
                                 LevelUpClassSlot,
                                 LevelUpTargetLevel,
                                 LevelUpClassName,
                                 ChangesText,
                                 NewSpellsText,
                                 NewSpellCandidates,
                                 SavePendingQueue(),
                                 {}};
    // The records are those the computation just read: no tick came between.
    for (int id = 1; id < FieldCount; ++id) {
        if (prepared_.queue.writes[static_cast<std::size_t>(id)].pending) {
            prepared_.readings.push_back({id, GetFieldValue(s, id)});
        }
    }
    const int level = FieldIdOf("level_" + Party[s].class_names[LevelUpClassSlot]);
    if (level > 0) {
        prepared_.readings.push_back({level, GetFieldValue(s, level)});
    }
}

void TLeveler_Form::ShowLevelUp() {
    TakePrepared();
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
    LevelUp_Button->setEnabled(true);
}

bool TLeveler_Form::StillBound() const {
    const int s = prepared_.slot;
    return s >= 1 && s <= std::min(PartyCount, MaxPartyMembers) && Party[s].address != 0 &&
           Party[s].address == prepared_.address && RecordName(s) == prepared_.name;
}

bool TLeveler_Form::ReadingsStillHold() const {
    return std::all_of(prepared_.readings.begin(), prepared_.readings.end(),
                       [this](const TFieldReading& r) {
                           return GetFieldValue(prepared_.slot, r.field_id) == r.value;
                       });
}

// The game changed what the level-up was computed from: the level-up is
// prepared afresh from what the game holds now, or, when there is none, the
// dialog closes and says why.
void TLeveler_Form::PrepareAgain() {
    if (FindNextLevelUp()) {
        ShowLevelUp();
        return;
    }
    const std::string why = LevelUpErrorText;
    CloseForm_TimerTimer();
    ShowLevelerMessage(nullptr, why);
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
        MoveOn(); // the party was reloaded: prepare afresh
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
    // Right before writing, the record as the game holds it now: since the
    // last tick read it, the game may have put another character there.
    if (RefreshParty() == -1) {
        ShowLevelerMessage(this, "The level-up could not be written into the game.");
        return;
    }
    if (!StillBound()) {
        MoveOn();
        return;
    }
    if (!ReadingsStillHold()) {
        PrepareAgain();
        return;
    }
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

} // namespace tarvik
