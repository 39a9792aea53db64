#include "overlays/Tarvik_Map_Form.h"
#include "core/Tarvik_Global_Widgets.h"
#include "platform/X11Windows.h"

#include "core/Tarvik_Global.h"
#include "core/Tarvik_Switches.h"
#include "core/map/Tarvik_Canvas.h"
#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_Drawing.h"
#include "core/map/Tarvik_Map_World.h"
#include "overlays/Tarvik_Forms.h"
#include "overlays/Tarvik_HUD.h"
#include "overlays/Tarvik_Overlays.h"

#include <QBuffer>
#include <QByteArray>
#include <QEnterEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace tarvik {

TMap_Form* Map_Form = nullptr;

namespace {

// The window's layout: caption "Map", client 323 x 291, colour #A2843E,
// "Tahoma" 13 pixels high.
constexpr int FormClientWidth = 323;
constexpr int FormClientHeight = 291;
constexpr int SizeStepPixels = 16;
constexpr int SmallestStepSize = 400;
constexpr int WheelStepAngle = 120;
constexpr int FreePlacementTicks = 25; // one second of ticks

const char* const NoteCaption = "Map note";
const char* const NoteLabelPrompt = "Enter a map note ID (shown on map, max 3 chars)";
const char* const NoteTextPrompt = "Enter a map note description (shown on mouse over)";

// A side length from the settings or the emulator window; never below one
// pixel, whatever "Tarvik.dat" or the window system says.
int WindowSide(int fallback) {
    return std::max(Settings.map_size > 0 ? Settings.map_size : fallback, 1);
}

int ScreenHeight() {
    return EmulatorScreen().height();
}

// Where the docked strip stands, for the docked map to stand beside it
// (empty while the strip is free or hidden).
QRect DockedStripNow() {
    if (HUD_Form == nullptr || !HUDVisible || Settings.hud_free != 0)
        return QRect();
    return HUD_Form->DockedPlace;
}

// The note question open now (none: null), and whether the map was hidden
// while it was open: the question then went with the map, and the note is
// left as it was.
QInputDialog* OpenNoteQuestion = nullptr;
bool NoteQuestionWithdrawn = false;

// A one-line text question with plain-text labels; false when cancelled.
bool AskText(QWidget* parent, const char* prompt, const std::string& value, std::string& answer) {
    QInputDialog dialog(parent);
    OpenNoteQuestion = &dialog;
    dialog.setWindowTitle(NoteCaption);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(Latin1Text(value));
    for (QLabel* label : dialog.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    const int result = dialog.exec();
    OpenNoteQuestion = nullptr;
    if (result != QDialog::Accepted)
        return false;
    answer = Latin1Bytes(dialog.textValue());
    return true;
}

// The first combatant whose screen box holds the point (edges included).
int CombatantAt(int x, int y, bool enabledOnly) {
    for (int i = 1; i <= std::min(CombatantCount, MaxSlots); ++i) {
        const tcharacter& c = Party[static_cast<std::size_t>(i)];
        const auto& box = c.screen_box;
        if (box[0] <= x && x <= box[2] && box[1] <= y && y <= box[3] &&
            (!enabledOnly || c.enabled == 1))
            return i;
    }
    return 0;
}

bool CellInsideMap(int x, int y) {
    return x >= 0 && x < MapWidth && y >= 0 && y < MapHeight;
}

// Whether the emulator window stands on the screen, as the window server
// has it now.
bool EmulatorShownNow() {
    const GameWindowHandle window = FindGameWindow(EmulatorTitle());
    return window != 0 && platform::IsWindowShown(window);
}

} // namespace

bool MapDockedLeft() {
    return Settings.map_docking == -1;
}
bool MapDockedRight() {
    return Settings.map_docking == 1;
}
bool MapIsFree() {
    return !MapDockedLeft() && !MapDockedRight();
}

bool MouseInsideMapWindow() {
    if (Map_Form == nullptr || !Map_Form->isVisible())
        return false;
    return MouseInsideWindow(Map_Form->internalWinId(), Map_Form->frameGeometry(),
                             Map_Form->geometry());
}

// ---- The paint box ------------------------------------------------------------

TMapPaintBox::TMapPaintBox(TMap_Form* form, QWidget* parent) : QWidget(parent), form_(form) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

const QImage& TMapPaintBox::Shown() const {
    static const QImage none;
    return shown_.picture != nullptr ? *shown_.picture : none;
}

namespace {

// The parts of the display that differ between two states of it with the
// same map picture: every overlay that is not in both.
QRect OverlaysChanged(const MapDisplayState& a, const MapDisplayState& b) {
    QRect changed;
    for (const auto& o : a.overlays)
        if (std::find(b.overlays.begin(), b.overlays.end(), o) == b.overlays.end())
            changed |= o.first;
    for (const auto& o : b.overlays)
        if (std::find(a.overlays.begin(), a.overlays.end(), o) == a.overlays.end())
            changed |= o.first;
    return changed;
}

} // namespace

void TMapPaintBox::Show(const QImage& picture) {
    ShownState now;
    now.picture = &picture;
    now.size = picture.size();
    now.key = picture.cacheKey();
    const bool display = &picture == &MapDisplayBitmap;
    if (display)
        now.display = CurrentMapDisplay();
    const bool samePicture = now.picture == shown_.picture && now.size == shown_.size;
    QRect changed = rect();
    if (samePicture && display && now.display.tracked && shown_.display.tracked &&
        now.display.renderKey == shown_.display.renderKey)
        changed = OverlaysChanged(now.display, shown_.display);
    else if (samePicture && !display && now.key == shown_.key)
        changed = QRect();
    shown_ = std::move(now);
    if (!changed.isEmpty())
        update(changed);
}

void TMapPaintBox::paintEvent(QPaintEvent*) {
    PaintEvents += 1;
    QPainter painter(this);
    painter.fillRect(rect(), MapWindowColor);
    if (shown_.picture != nullptr && !shown_.picture->isNull())
        painter.drawImage(0, 0, *shown_.picture);
}

void TMapPaintBox::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    form_->Map_PaintBoxMouseMove(event->modifiers(), at.x(), at.y());
}

void TMapPaintBox::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    form_->Map_PaintBoxMouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

// The pointer that comes onto the picture hovers what lies under it at once
// (a warp or a window going away brings no motion with it), and one that
// leaves hovers nothing.
void TMapPaintBox::enterEvent(QEnterEvent* event) {
    const QPoint at = event->position().toPoint();
    form_->Map_PaintBoxMouseMove(event->modifiers(), at.x(), at.y());
}

void TMapPaintBox::leaveEvent(QEvent*) {
    form_->Map_PaintBoxMouseLeave();
}

// ---- The form -------------------------------------------------------------------

TMap_Form::TMap_Form() : QWidget(nullptr), placement_(*this) {
    setObjectName("Map_Form");
    setWindowTitle("Map");
    // The border and the stacking are asked of the window manager directly:
    // changing Qt's window flags would recreate the window (and lose its
    // place and frame).
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, MapWindowColor);
    setPalette(colours);
    setAutoFillBackground(true);
    QFont formFont("Tahoma");
    formFont.setPixelSize(13);
    setFont(formFont);
    Map_ScrollBox = new QWidget(this);
    Map_ScrollBox->setObjectName("Map_ScrollBox");
    Map_PaintBox = new TMapPaintBox(this, Map_ScrollBox);
    Map_PaintBox->setObjectName("Map_PaintBox");
    hasBorder_ = true; // the form's own border until the docking decides
    MapFormHasBorder = hasBorder_;
    resize(FormClientWidth, FormClientHeight);
    // The native window exists before any move, so its place is always
    // that of its own area (never the frame's, by a frame size Qt guessed).
    static_cast<void>(winId());
    windowHandle()->installEventFilter(this);
    MapPaintBoxWidth = FormClientWidth;
    MapPaintBoxHeight = FormClientHeight;
}

TMap_Form::~TMap_Form() {
    if (Map_Form == this)
        Map_Form = nullptr;
}

// The free window's frame has a title bar but no buttons: the map is shown,
// hidden and docked by the HUD's commands only.
void TMap_Form::ApplyBorder() {
    if (OnX11() && testAttribute(Qt::WA_WState_Created))
        platform::SetWindowDecorated(winId(), hasBorder_, false);
}

// Docked the window has no frame; free it has a title bar when the player
// wants one.
bool TMap_Form::WantsBorder() {
    return MapIsFree() && Settings.map_title_bar != 0;
}

void TMap_Form::SetBorder(bool border) {
    if (border == hasBorder_)
        return;
    hasBorder_ = border;
    MapFormHasBorder = hasBorder_;
    ApplyBorder();
}

// The title bar comes or goes with the window's outer corner kept where it
// stands (a window manager keeps the window's own area still and moves the
// corner by the frame's size): the free map stays where the player left it,
// and the place kept for it (map_left, map_top) stays that corner, which the
// docking cycle's free step puts the framed window at.
void TMap_Form::ToggleTitleBar() {
    const QPoint corner = placement_.Measure().outer.topLeft();
    SetBorder(!hasBorder_);
    Settings.map_title_bar = hasBorder_ ? 1 : 0;
    PlaceFreeWindowAt(corner.x(), corner.y());
}

void TMap_Form::SetStacking(platform::WindowStacking stacking) {
    KeepStacking(*this, stacking_, stacking);
}

void TMap_Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Before the window is mapped: its frame as the docking wants it. The
    // stacking wish is given again by the next paint.
    ApplyBorder();
    stacking_ = platform::WindowStacking::Normal;
}

// The window server closed the window (a close request), minimised it or
// unmapped it behind our back: the map is hidden as by the docking cycle's
// hidden step, so what Tarvik shows and offers follows.
void TMap_Form::closeEvent(QCloseEvent* event) {
    event->ignore();
    HiddenByWindowServer();
}

void TMap_Form::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    shownCheck_.AfterHide(*event);
}

// An unmapped window is no longer exposed while Qt still counts it shown;
// a window just shown is not exposed yet either, so it is given a second.
bool TMap_Form::eventFilter(QObject* watched, QEvent* event) {
    shownCheck_.AfterExpose(*this, watched, *event, MapVisible);
    return QWidget::eventFilter(watched, event);
}

bool TMap_Form::TakenOffScreen() const {
    const bool unexposed = windowHandle() != nullptr && !windowHandle()->isExposed();
    return MapVisible && (!isVisible() || isMinimized() || unexposed);
}

// Taken off the screen together with the emulator (the desktop shown,
// another desktop switched to, the emulator minimised), the map comes back
// with the emulator, as after the overlays were hidden: the player chose
// nothing. A manager may take the emulator off a moment after the map, so
// with the emulator still shown the map looks once more before it counts as
// closed by the player.
void TMap_Form::CheckShownOnScreenNow() {
    constexpr int EmulatorLagMs = 250;
    if (lookingAgain_ || !TakenOffScreen())
        return;
    if (!EmulatorShownNow()) {
        HiddenWithEmulator();
        return;
    }
    lookingAgain_ = true;
    QTimer::singleShot(EmulatorLagMs, this, [this] {
        lookingAgain_ = false;
        if (!TakenOffScreen())
            return;
        if (EmulatorShownNow())
            HiddenByWindowServer();
        else
            HiddenWithEmulator();
    });
}

void TMap_Form::HiddenWithEmulator() {
    MapComeBack = 1;
    HideMapWindow();
}

bool TMap_Form::ShownOnScreen() const {
    if (!isVisible() || isMinimized())
        return false;
    return !OnX11() || platform::IsWindowShown(internalWinId());
}

void TMap_Form::HiddenByWindowServer() {
    HideMapWindow();
    Settings.map_window_on = 0;
    Settings.map_docking = -1;
    SaveSettings();
}

void TMap_Form::resizeEvent(QResizeEvent*) {
    Map_ScrollBox->setGeometry(rect());
    Map_PaintBox->setGeometry(rect());
    MapPaintBoxWidth = width();
    MapPaintBoxHeight = height();
}

// Asks for the place and size; the picture takes the size at once (the
// drawing of this tick must not wait for the window server).
void TMap_Form::RequestGeometry(std::optional<QPoint> at, int side) {
    placement_.Request(at, QSize(side, side));
    if (MapPaintBoxWidth == side && MapPaintBoxHeight == side)
        return;
    Map_ScrollBox->setGeometry(0, 0, side, side);
    Map_PaintBox->setGeometry(0, 0, side, side);
    MapPaintBoxWidth = side;
    MapPaintBoxHeight = side;
}

void TMap_Form::PlaceFreeWindowAt(int left, int top) {
    freePlace_ = QPoint(left, top);
    placementTicks_ = FreePlacementTicks;
}

// The free window is put at its place until it stands there with its frame
// (a window manager frames it only once it is shown), for a second at most:
// afterwards the player may move it. A window whose title bar was just taken
// away still stands in its old frame until the manager unframes it: only
// the frame it is to have counts.
std::optional<QPoint> TMap_Form::PendingFreePlace() {
    if (placementTicks_ <= 0)
        return std::nullopt;
    const WindowFrame frame = placement_.Measure();
    const bool framed = hasBorder_ == (frame.outer != frame.client);
    if ((isVisible() && framed && frame.outer.topLeft() == freePlace_) || --placementTicks_ == 0) {
        placementTicks_ = 0;
        return std::nullopt;
    }
    return freePlace_;
}

void TMap_Form::PlaceMapWindow() {
    if (GameWindowMinimized)
        return;
    SetBorder(WantsBorder());
    if (MapIsFree()) {
        overEmulator_ = false;
        RequestGeometry(PendingFreePlace(), WindowSide(GameWindowHeight));
        return;
    }
    placementTicks_ = 0;
    const int side = WindowSide(GameWindowHeight - CaptionHeight);
    // Docked left, the window's right edge touches the emulator window: its
    // width before this call (where the window server has it) decides where
    // it starts. Where the screen has no room beside the emulator, the
    // window stands on the screen over the emulator, below its title bar
    // and beside the docked strip.
    const int left = MapDockedLeft() ? GameWindowRect.left - placement_.Measure().outer.width()
                                     : GameWindowRect.right;
    const QRect docked(left, GameWindowRect.top + CaptionHeight, side, side);
    const QRect at = DockedMapPlace(EmulatorDockingArea(), docked, DockedStripNow());
    // Standing over the emulator, the window is kept above it, or the
    // emulator would cover it.
    overEmulator_ = at.intersects(EmulatorRect());
    RequestGeometry(at.topLeft(), side);
}

// The window's outer rectangle with its own area Side x Side where it
// stands, or docked where its docking puts it (beside the emulator, before
// it is kept on the screen).
QRect TMap_Form::PlaceWithSide(int side) const {
    const WindowFrame frame = placement_.Measure();
    if (MapIsFree()) {
        const QSize extra = frame.outer.size() - frame.client.size();
        return QRect(frame.outer.topLeft(), QSize(side, side) + extra);
    }
    const int left = MapDockedLeft() ? GameWindowRect.left - side : GameWindowRect.right;
    return QRect(left, GameWindowRect.top + CaptionHeight, side, side);
}

void TMap_Form::ShowMapWindow() {
    MapVisible = true;
    // A check asked for before belongs to the window as it was then (it may
    // fire before the window shown now is exposed).
    shownCheck_.Forget();
    // Mapped with the frame its docking wants: a manager that framed it
    // otherwise would put it by that frame's size.
    SetBorder(WantsBorder());
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!isVisible())
        show(); // without taking the focus (WA_ShowWithoutActivating)
}

void TMap_Form::HideMapWindow() {
    MapVisible = false;
    // A note question open over the map goes with it.
    if (OpenNoteQuestion != nullptr) {
        NoteQuestionWithdrawn = true;
        OpenNoteQuestion->reject();
    }
    if (isVisible())
        hide();
}

// ---- Painting -------------------------------------------------------------------

// Text over the picture, centred across, at y or centred down: black two
// pixels down and right, then white.
void TMap_Form::PaintText(const std::string& text, const char* family, int points, int y,
                          bool centreY) {
    const bool tracked = MapDisplayTracked();
    QPainter p;
    BeginCanvas(p, MapDisplayBitmap);
    const int pixels = PointsToPixels(static_cast<double>(points));
    SetCanvasFont(p, family, pixels);
    const int width = TextWidth(p, text);
    const int height = TextHeight(p);
    const int x = (MapDisplayBitmap.width() - width) / 2;
    if (centreY)
        y = (MapDisplayBitmap.height() - height) / 2;
    TextOut(p, x + 2, y + 2, text, Qt::black);
    TextOut(p, x, y, text, Qt::white);
    p.end();
    // Glyphs may reach a little beyond their advance and line height.
    NoteMapOverlay(tracked, QRect(x - height, y - 2, width + 2 * height + 4, height + 6),
                   Format("text %s %d %d %d ", family, pixels, x, y) + text);
}

void TMap_Form::Map_PaintBoxPaint() {
    if (GameWindowMinimized || MapDisplayBitmap.width() == 0)
        return;
    const int width = MapPaintBoxWidth;
    const int height = MapPaintBoxHeight;
    if (!LastReadError.empty()) {
        ClearMapPicture();
        MapDisplayBitmap = FilledImage(width, height, MapBackgroundColor);
        PaintText(LastReadError, "Consolas", width / 35, 0, true);
        Map_PaintBox->Show(MapDisplayBitmap);
    } else {
        if (!WorldMapShown && !InCombat) {
            if (MapTitleCountdown > 0) {
                PaintText(MapTitle, "Verdana", width / 35, 0, true);
                MapTitleCountdown -= 1;
            }
            const int x = HoveredCellX;
            const int y = HoveredCellY;
            if (x >= 0 && x <= 50 && y >= 0 && y <= 50 && !GetNoteLabel(x, y).empty())
                PaintText(GetNoteText(x, y), "Verdana", width / 50,
                          static_cast<int>(std::trunc(height * 0.05)), false);
        } else if (WorldMapShown && GameData.frua_module && MapTitleCountdown > 0) {
            PaintText(MapTitle, "Verdana", width / 35, 0, true);
        }
        Map_PaintBox->Show(InCombat ? CombatBitmap : MapDisplayBitmap);
    }
    SetStacking(StackingOf(Settings.map_on_top != 0, !MapIsFree(), overEmulator_));
}

// ---- Mouse and keys -------------------------------------------------------------

void TMap_Form::Map_PaintBoxMouseMove(Qt::KeyboardModifiers, int x, int y) {
    if (InCombat) {
        HoveredCombatant = CombatantAt(x, y, true);
        return;
    }
    if (WorldMapShown || !CellsShown())
        return;
    const QPoint cell = CellAt(x, y);
    HoverCell(cell.x(), cell.y());
}

bool TMap_Form::CellsShown() {
    return Settings.map_cell_size > 0 && MapWidth != 0 && MapHeight != 0 && CurrentMapIndex != 0;
}

// The map cell under a point of the picture; (-1, -1) when none.
QPoint TMap_Form::CellAt(int x, int y) {
    const int s = Settings.map_cell_size;
    if (s <= 0 || x < MapOffsetX || y < MapOffsetY)
        return {-1, -1};
    // Toward zero: the margin before the first column and row counts as
    // column and row 0.
    const int cx = (x - MapOffsetX - MapMargin) / s;
    const int cy = (y - MapOffsetY - MapMargin) / s;
    return CellInsideMap(cx, cy) ? QPoint(cx, cy) : QPoint(-1, -1);
}

// A pointer off the picture hovers no cell: coming back onto the cell it
// left, it hovers that cell anew, and the cell's note shows for the whole
// hold again (not for what was left of the hold before it went).
void TMap_Form::Map_PaintBoxMouseLeave() {
    if (InCombat) {
        HoveredCombatant = 0;
        return;
    }
    if (WorldMapShown || !CellsShown())
        return;
    HoverCell(-1, -1);
}

void TMap_Form::HoverCell(int cx, int cy) {
    HoveredCellX = cx;
    HoveredCellY = cy;
    if (cx == PreviousHoveredCellX && cy == PreviousHoveredCellY)
        return;
    DrawPartyMarker(HoveredCellX, HoveredCellY);
    Map_PaintBoxPaint();
    HoverIdleTicks = 0;
    PreviousHoveredCellX = cx;
    PreviousHoveredCellY = cy;
}

void TMap_Form::Map_PaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                      int y) {
    const bool ctrl = shift.testFlag(Qt::ControlModifier);
    if (InCombat) {
        if (button == Qt::LeftButton) {
            const int slot = CombatantAt(x, y, false);
            if (slot > 0 && Party[static_cast<std::size_t>(slot)].enabled == 1)
                EditorSelectRequest = slot;
        }
        return;
    }
    if (button == Qt::RightButton) {
        if (ctrl) {
            if (WorldMapShown || IsWorldMap(Geo1, Geo2)) {
                Settings.world_map_titles = Settings.world_map_titles ? 0 : 1;
                DrawWorldMap(true);
            }
        } else if (MapIsFree()) {
            ToggleTitleBar();
        }
        return;
    }
    if (button != Qt::LeftButton && button != Qt::MiddleButton)
        return;
    if (WorldMapShown) {
        if (WithEditing)
            TravelOnWorldMap(button, shift, x, y);
        return;
    }
    // The cell under the pointer, however long it rested there: the main
    // loop forgets an idle hover (its note stops showing), not the cell.
    const QPoint cell = CellsShown() ? CellAt(x, y) : QPoint(-1, -1);
    if (cell.x() == -1 || cell.y() == -1)
        return;
    MapDialogBusy = true;
    if (ctrl && button == Qt::LeftButton) {
        if (WithEditing)
            MoveParty(cell.x(), cell.y());
    } else if (!ctrl && button == Qt::LeftButton && MapDisplayMode == 0) {
        EditNote(cell.x(), cell.y());
    }
    MapDialogBusy = false;
}

void TMap_Form::MoveParty(int x, int y) {
    if (CellInsideMap(x, y))
        static_cast<void>(WriteIndoorPosition(x, y)); // it logs a write that failed
}

// The note edit belongs to the level and cell of the click: while a dialog
// is open the main loop goes on, and the party may have left the level.
bool TMap_Form::NoteStillApplies(std::int32_t level, std::int32_t mapIndex) const {
    const bool sessionRuns = MainLoopRunning && MainLoopRunning();
    return sessionRuns && Geo2 == level && CurrentMapIndex == mapIndex;
}

void TMap_Form::EditNote(int x, int y) {
    const std::int32_t level = Geo2;
    const std::int32_t mapIndex = CurrentMapIndex;
    std::string label = GetNoteLabel(x, y);
    if (label.empty())
        label = NextNoteLabel();
    std::string answer;
    NoteQuestionWithdrawn = false;
    if (!AskText(this, NoteLabelPrompt, label, answer)) {
        // Cancelled, or gone with the map: the note stays as it is. Keys go
        // back to the game after a cancel as after an answer; a question
        // gone with the map leaves the emulator as it is (perhaps
        // minimised).
        if (!NoteQuestionWithdrawn)
            ActivateGameWindow();
        return;
    }
    label = Trim(answer);
    if (label.empty()) {
        if (NoteStillApplies(level, mapIndex))
            DeleteNote(x, y);
    } else {
        // A cancelled description keeps the note's text, as the dialog's
        // default answer.
        std::string text = GetNoteText(x, y);
        if (!AskText(this, NoteTextPrompt, text, answer)) {
            if (NoteQuestionWithdrawn)
                return;
            answer = text;
        }
        if (!Trim(answer).empty() && NoteStillApplies(level, mapIndex))
            SetNote(x, y, label, answer);
    }
    ActivateGameWindow();
}

void TMap_Form::TravelOnWorldMap(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                 int y) {
    if (button != Qt::LeftButton || !shift.testFlag(Qt::ControlModifier))
        return;
    MapDialogBusy = true;
    MoveOnWorldMap(x, y);
    MapDialogBusy = false;
}

void TMap_Form::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    if (key == Qt::Key_T) {
        Settings.world_map_titles = Settings.world_map_titles ? 0 : 1;
        SaveSettings();
        DrawWorldMap(true);
    } else if (key == Qt::Key_R && shift.testFlag(Qt::ControlModifier)) {
        ResetWindowSettings();
    }
}

void TMap_Form::keyPressEvent(QKeyEvent* event) {
    FormKeyDown(event->key(), event->modifiers());
}

void TMap_Form::FormMouseWheelUp() {
    IncreaseMapSize();
}

void TMap_Form::FormMouseWheelDown() {
    DecreaseMapSize();
}

// One size step per 120 units of wheel angle (smooth wheels send less).
void TMap_Form::wheelEvent(QWheelEvent* event) {
    wheelAngle_ += event->angleDelta().y();
    while (wheelAngle_ >= WheelStepAngle) {
        wheelAngle_ -= WheelStepAngle;
        FormMouseWheelUp();
    }
    while (wheelAngle_ <= -WheelStepAngle) {
        wheelAngle_ += WheelStepAngle;
        FormMouseWheelDown();
    }
    event->ignore();
}

// ---- HUD commands ---------------------------------------------------------------

void TMap_Form::SizeStep(int step) {
    if (!isVisible())
        return;
    if (Settings.map_size == 0)
        Settings.map_size = height();
    // A larger window must still lie wholly on the screen where it stands
    // (docked: beside the emulator).
    const bool allowed =
        step < 0 ? Settings.map_size > SmallestStepSize
                 : ScreenHeight() > Settings.map_size &&
                       EmulatorScreen().contains(PlaceWithSide(Settings.map_size + step));
    if (!allowed)
        return;
    Map_PaintBox->hide();
    Settings.map_size += step;
    PlaceMapWindow();
    if (!WorldMapShown) {
        DrawDungeonMap(0, 0);
        DrawPartyMarker(HoveredCellX, HoveredCellY);
    }
    Map_PaintBox->show();
    Map_PaintBoxPaint();
}

void TMap_Form::DecreaseMapSize() {
    SizeStep(-SizeStepPixels);
}

void TMap_Form::IncreaseMapSize() {
    SizeStep(SizeStepPixels);
}

void TMap_Form::RestoreMapSize() {
    if (!isVisible())
        return;
    Settings.map_size = 0;
    PlaceMapWindow();
    Map_PaintBoxPaint();
}

namespace {

// Every cell that changes counts as a change of the explored maps, so that
// the next save (at the latest the one at the session's end) writes it.
void MarkCurrentMap(std::uint8_t value) {
    if (CurrentMapIndex < 1 || CurrentMapIndex > ExploredMapCount)
        return;
    auto& explored = ExploredMaps[static_cast<std::size_t>(CurrentMapIndex)].explored;
    for (int x = 0; x < std::min(MapWidth, MaxMapSide); ++x)
        for (int y = 0; y < std::min(MapHeight, MaxMapSide); ++y) {
            std::uint8_t& cell = explored[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
            if (cell != value)
                ++ExploredChanges;
            cell = value;
        }
}

} // namespace

void TMap_Form::ExploreCurrentMap() {
    MarkCurrentMap(1);
}

void TMap_Form::ClearCurrentMapExplored() {
    MarkCurrentMap(0);
}

void TMap_Form::SaveMapPicture() {
    const std::string folder = ExeFolder + "Screenshots/";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) {
        ShowMessage(this, Format("Can not create folder \"%s\"!", folder));
        return;
    }
    std::string name = CleanFileName(Format("%s - %s.png", GameData.game_name, MapTitle));
    // Never an empty or hidden name, whatever the game and map are called.
    if (name.size() <= 4 || name.front() == '.')
        name = "Map.png";
    const std::string path = folder + name;
    // Encoded in memory, then written to a temporary file renamed into
    // place: a kill or a full disk never leaves a cut picture under the name.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (MapRenderBitmap.save(&buffer, "PNG") &&
        WriteFileAtomic(path,
                        std::string_view(png.constData(), static_cast<std::size_t>(png.size())))) {
        ShowMessage(this, "Map saved to:\r\n" + path);
        return;
    }
    // A full disk or a refused name: the player asked for the picture and
    // learns it is not there.
    const std::string failed = Format("Could not write \"%s\".", path);
    WriteLog(failed, false);
    ShowMessage(this, failed, QMessageBox::Warning);
}

} // namespace tarvik
