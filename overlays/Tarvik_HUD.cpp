// The HUD window: its size and place beside the emulator window, the paint,
// the button record and table, the layout, drawing and hit test of buttons,
// the page builders and the help area.
#include "overlays/Tarvik_HUD.h"

#include "core/Tarvik_Global.h"
#include "core/Tarvik_Global_Widgets.h"
#include "core/Tarvik_Switches.h"
#include "core/map/Tarvik_Map.h"
#include "overlays/Tarvik_Overlays.h"
#include "platform/X11Windows.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvik {

std::array<thud_button, MaxHUDButtons + 1> HUDButtons;
std::int32_t HUDButtonCount = 0;
std::int32_t HoveredHUDButton = 0;
std::int32_t HUDPanelFontHeight = 0;
std::int32_t HUDLineHeight = 0;
std::int32_t HUDHelpFontHeight = 0;
std::int32_t HUDButtonFontHeight = 0;
std::int32_t HUDLastLeft = 0;
std::int32_t HUDLastTop = 0;
std::int32_t HUDMoveHold = 0;
bool DebugMode = false;
THUD_Form* HUD_Form = nullptr;

const std::array<const char*, LastHUDCommand + 1> HUDHints = [] {
    std::array<const char*, LastHUDCommand + 1> hints;
    hints.fill("");
    const auto hint = [&hints](HUDCommand command, const char* text) {
        hints[static_cast<std::size_t>(command)] = text;
    };
    hint(HUDCommand::Editor, "Character editor.");
    hint(HUDCommand::EncampFix, "Heals the characters. Not usable during combat.");
    hint(HUDCommand::Journals, "Opens the journal-menu where you can read journal entries.");
    hint(HUDCommand::CluebookPdf, "Open the cluebook PDF.");
    hint(HUDCommand::JournalPdf, "Open the journal PDF.");
    hint(HUDCommand::ManualPdf, "Open the manual PDF.");
    hint(HUDCommand::MapDocking,
         "Change the map window docking mode: right, free, left, hidden. In free-mode, "
         "right-click on the map window to toggle title bar.");
    hint(HUDCommand::ExploreMap, "Set current map as fully explored.");
    hint(HUDCommand::RestoreSpells,
         "Restores memorized spells for all characters. Not usable during combat.");
    hint(HUDCommand::StoreSpells,
         "Stores currently memorized spells from all characters. Not usable during combat.");
    hint(HUDCommand::LevelUp, "Opens up a dialog for a level up without visiting a training "
                              "hall. Ignores demihuman level limits. Not usable during combat.");
    hint(HUDCommand::AutoId, "Item auto-identification. Only items in character inventories are "
                             "identified, not items in loot screens!");
    hint(HUDCommand::FixDrain, "Fix level drained characters when encamp-fix is used.");
    hint(HUDCommand::AutoAmmo, "Automatically maintain the amounts of ammunition (arrows, bolts, "
                               "darts) if you have them in your inventory.");
    hint(HUDCommand::SwitchFont,
         "Switch game font. You need to refresh the game screen (change menu, view character "
         "sheet, etc.) to see the change in game.");
    return hints;
}();

namespace {

int RoundInt(double value) {
    return static_cast<int>(std::nearbyint(value));
}

int ScreenWidth() {
    return EmulatorScreen().width();
}

bool HasPartyPanelLines() {
    return Settings.show_effects != 0 && !PartyGone && MostEffectLines > 0 && HUDPage != PageNone &&
           HUDPage != PageStartButtons && HUDPage != PageSaveGameText;
}

// The strip's content height above its fixed part: the effect lines.
int EffectLinesHeight() {
    if (!HasPartyPanelLines())
        return 0;
    const int w = HUDBitmap.width();
    const double per = PartyCount >= 7 ? 70.0 : 60.0;
    HUDPanelFontHeight = std::min(17, RoundInt(w / per));
    // Measured once per height: the strip is laid out on every tick.
    static int measuredFor = 0;
    static int measured = 0;
    if (HUDPanelFontHeight != measuredFor) {
        QFont font(QStringLiteral("Arial narrow"));
        font.setPixelSize(std::max(1, HUDPanelFontHeight));
        measured = QFontMetrics(font).height();
        measuredFor = HUDPanelFontHeight;
    }
    HUDLineHeight = HUDPanelFontHeight > 0 ? measured : 0;
    return static_cast<int>(HUDLineHeight * 0.5) + MostEffectLines * HUDLineHeight;
}

// The height the effect lines may take: the strip grows upward from its
// bottom edge (the emulator's top when docked, its kept bottom edge when
// free) and never past the screen's top. Lines that do not fit are left out
// at the strip's top (the panel draws the newest lowest), as they would lie
// above the screen. A docked strip whose lines do not fit above the
// emulator stands over the emulator's own area instead (see PlaceHUD);
// there the lines may take up to half of that area on the screen, so that
// a long list never hides the game.
int EffectLinesRoom(bool free, int fixedHeight) {
    const QRect screen = EmulatorScreen();
    if (screen.isEmpty())
        return std::numeric_limits<int>::max();
    const int bottom = free ? (Settings.hud_bottom != 0 ? Settings.hud_bottom : screen.bottom() + 1)
                            : GameWindowRect.top + HUDTitleOffset;
    const int room = std::clamp(bottom, screen.top(), screen.bottom() + 1) - screen.top();
    const int above = std::max(0, room - fixedHeight - HUD_Form->FrameHeight());
    if (free || above >= EffectLinesHeight())
        return above;
    const DockingArea area = EmulatorDockingArea();
    const QRect own = area.frame.adjusted(0, area.caption, 0, 0).intersected(screen);
    return std::max(above, own.height() / 2 - fixedHeight - HUD_Form->FrameHeight());
}

} // namespace

// ---- The window ------------------------------------------------------------------

class THUD_PaintBox : public QWidget {
  public:
    explicit THUD_PaintBox(THUD_Form* form) : QWidget(form), form_(form) {
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        form_->PaintEvents += 1;
        QPainter painter(this);
        if (!HUDBitmap.isNull())
            painter.drawImage(0, 0, HUDBitmap);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        form_->HUD_PaintBoxMouseMove(at.x(), at.y());
    }
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        form_->HUD_PaintBoxMouseDown(event->button(), event->modifiers(), at.x(), at.y());
    }

  private:
    THUD_Form* form_;
};

THUD_Form::THUD_Form() : placement_(*this) {
    setWindowTitle(QStringLiteral("Tarvik"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    setPalette(QPalette(Qt::black));
    HUD_PaintBox = new THUD_PaintBox(this);
    resize(800, 124);
    HUD_PaintBox->setGeometry(rect());
    // The native window exists before any move, so its place is always
    // that of its own area (never the frame's, by a frame size Qt guessed).
    static_cast<void>(winId());
    windowHandle()->installEventFilter(this);
}

void THUD_Form::ShowWithoutActivating() {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A check asked for before belongs to the window as it was then.
    shownCheck_.Forget();
    // Shown while Qt still counts it minimised, it would be mapped minimised
    // again (and a tool window has no taskbar entry to bring it back).
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // Asked for its place while off the screen (without the frame it will
    // get), the strip is framed around where it was asked to stand: that is
    // no drag of the player's, and the place is asked again by the frame.
    if (!ShownOnScreen())
        placement_.ShownAgain();
    show();
}

bool THUD_Form::ShownOnScreen() const {
    return isVisible() && !isMinimized() &&
           (windowHandle() == nullptr || windowHandle()->isExposed());
}

bool THUD_Form::ShownOnScreenNow() const {
    return ShownOnScreen() && (!OnX11() || platform::IsWindowShown(internalWinId()));
}

// The window server closed the strip (its close button), minimised it or
// unmapped it behind our back: Tarvik counts it hidden, so the main loop's
// next tick shows it again where it was kept, as after the overlays were
// hidden. The strip never stays gone while the game runs.
void THUD_Form::closeEvent(QCloseEvent* event) {
    event->ignore();
    HiddenByWindowServer();
}

void THUD_Form::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    shownCheck_.AfterHide(*event);
}

// An unmapped window is no longer exposed while Qt still counts it shown;
// a window just shown is not exposed yet either, so it is given a second.
bool THUD_Form::eventFilter(QObject* watched, QEvent* event) {
    shownCheck_.AfterExpose(*this, watched, *event, HUDVisible);
    return QWidget::eventFilter(watched, event);
}

void THUD_Form::CheckShownOnScreenNow() {
    if (HUDVisible && !ShownOnScreen())
        HiddenByWindowServer();
}

void THUD_Form::HiddenByWindowServer() {
    HUDVisible = false;
    if (isVisible())
        hide();
}

void THUD_Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A mapped window starts with the flags Qt gave it: the border and the
    // stacking wish are given again.
    if (OnX11())
        platform::SetWindowDecorated(winId(), Border);
    Stacking = platform::WindowStacking::Normal;
}

void THUD_Form::SetBorder(bool border) {
    if (border == Border)
        return;
    Border = border;
    placement_.ExpectFrame(border);
    if (OnX11() && testAttribute(Qt::WA_WState_Created))
        platform::SetWindowDecorated(winId(), border);
}

void THUD_Form::SetStacking(platform::WindowStacking stacking) {
    KeepStacking(*this, Stacking, stacking);
}

void THUD_Form::Place(int left, int top, int clientWidth, int clientHeight) {
    const QSize size(std::max(1, clientWidth), std::max(1, clientHeight));
    placement_.Request(QPoint(left, top), size);
    if (HUD_PaintBox->size() != size)
        HUD_PaintBox->setGeometry(0, 0, size.width(), size.height());
}

void THUD_Form::MoveTo(int left, int top) {
    Place(left, top, HUD_PaintBox->width(), HUD_PaintBox->height());
}

QRect THUD_Form::OuterRect() const {
    return placement_.Measure().outer;
}

QPoint THUD_Form::Where() const {
    return placement_.Where();
}

bool THUD_Form::MovedSincePlaced() const {
    return placement_.MovedSinceAsked();
}

bool THUD_Form::FrameSettled() {
    return placement_.FrameSettled();
}

int THUD_Form::FrameHeight() const {
    const WindowFrame frame = placement_.Measure();
    return Border ? std::max(0, frame.outer.height() - frame.client.height()) : 0;
}

int THUD_Form::FrameWidth() const {
    const WindowFrame frame = placement_.Measure();
    return Border ? std::max(0, frame.outer.width() - frame.client.width()) : 0;
}

void THUD_Form::keyPressEvent(QKeyEvent* event) {
    FormKeyDown(event->key(), event->modifiers());
}

void THUD_Form::wheelEvent(QWheelEvent* event) {
    // One step per 120 units of angle: smooth-scrolling devices send many
    // small deltas.
    wheelDelta_ += event->angleDelta().y();
    while (wheelDelta_ >= 120) {
        wheelDelta_ -= 120;
        FormMouseWheelUp();
    }
    while (wheelDelta_ <= -120) {
        wheelDelta_ += 120;
        FormMouseWheelDown();
    }
}

void THUD_Form::HUD_PaintBoxPaint() {
    if (GameWindowMinimized)
        return;
    if (isVisible()) {
        SetStacking(StackingOf(Settings.hud_on_top != 0, Settings.hud_free == 0, OverEmulator));
        // Only what the pages changed since the last paint is sent to the
        // window server, at once: the tick that changed it paints it, with
        // no event posted to wake the loop for it again.
        const QRegion changed = hud::TakeChangedRegion();
        if (!changed.isEmpty())
            HUD_PaintBox->repaint(changed);
    } else {
        SetStacking(platform::WindowStacking::Normal);
    }
}

void THUD_Form::HUD_PaintBoxMouseMove(int x, int y) {
    if (HUDPage != PagePartyPanel)
        FindHUDButton(x, y);
}

bool MouseInsideHUD() {
    if (HUD_Form == nullptr)
        return false;
    return MouseInsideWindow(HUD_Form->internalWinId(), HUD_Form->frameGeometry(),
                             HUD_Form->geometry());
}

// ---- Layout ----------------------------------------------------------------------

namespace {

// The free strip's place is kept only where it is shown: a strip on its way
// to being minimised (a window manager may move it on the way) or taken off
// the screen stands where the player did not put it. The window server is
// asked only when the place changed.
void KeepFreePlace(int left, int top, int height) {
    const bool moved = left != HUDLastLeft || top != HUDLastTop;
    const bool newPlace = left != Settings.hud_left || top + height != Settings.hud_bottom;
    if ((moved || newPlace) && !HUD_Form->ShownOnScreenNow())
        return;
    Settings.hud_left = left;
    Settings.hud_bottom = top + height;
    if (moved) {
        HUDLastLeft = left;
        HUDLastTop = top;
        HUDMoveHold = 10;
    }
}

// The strip's top (docked on the emulator, or free with its bottom edge
// kept) and the free strip's place remembered. A strip that is not on the
// screen (hidden, minimised, unmapped) goes back to its kept place.
void PlaceHUD(bool free, bool shown, int left, int top, int width, int clientHeight) {
    const int height = clientHeight + HUD_Form->FrameHeight();
    // The player dragged the free strip (a window manager may move it in
    // one jump, after the hold of the last move ended): it stays where it
    // was dropped, and that bottom edge is kept from now on.
    const bool dragged = free && shown && HUD_Form->MovedSincePlaced();
    if (HUDMoveHold > 0)
        --HUDMoveHold;
    if (!free) {
        // On the screen, and where it has to stand over the emulator, below
        // the emulator's title bar.
        const QRect place = DockedStripPlace(
            EmulatorDockingArea(),
            QRect(left, GameWindowRect.top - height + HUDTitleOffset, width, height));
        left = place.left();
        top = place.top();
    } else if ((HUDMoveHold == 0 || !shown) && !dragged) {
        if (Settings.hud_bottom == 0)
            Settings.hud_bottom = top + height;
        top = Settings.hud_bottom - height;
    }
    HUD_Form->OverEmulator = !free && QRect(left, top, width, height).intersects(EmulatorRect());
    HUD_Form->DockedPlace = free ? QRect() : QRect(left, top, width, height);
    HUD_Form->Place(left, top, width, clientHeight);
    if (free && shown)
        KeepFreePlace(left, top, height);
}

} // namespace

void LayoutHUD() {
    if (GameWindowMinimized || HUD_Form == nullptr)
        return;
    if (Settings.hud_width == 0)
        Settings.hud_width = GameWindowWidth;
    const bool free = Settings.hud_free != 0;
    const bool shown = HUD_Form->ShownOnScreen();
    QPoint at; // where the free strip stands, or is on its way to
    int left = GameWindowRect.left;
    int width = GameWindowWidth;
    if (!free) {
        HUD_Form->SetBorder(false);
    } else {
        HUD_Form->SetBorder(Settings.hud_title_bar != 0);
        at = shown ? HUD_Form->Where() : QPoint(Settings.hud_left, 0);
        left = at.x();
        // The free strip never grows past the screen's width.
        const int screen = ScreenWidth();
        width = screen > 0 ? std::min(Settings.hud_width, screen) : Settings.hud_width;
    }
    HUDHasBorder = HUD_Form->Border;
    const int fixedHeight = Settings.show_icons ? 124 : 64;
    const int clientHeight =
        fixedHeight + std::min(EffectLinesHeight(), EffectLinesRoom(free, fixedHeight));
    // The free strip keeps its bottom edge by its height, frame included:
    // until the window manager has framed (or unframed) it, that height is
    // not known, and the strip stays as it is.
    if (!free || HUD_Form->FrameSettled())
        PlaceHUD(free, shown, left, at.y(), width, clientHeight);
    if (HUDBitmap.width() != width || HUDBitmap.height() != clientHeight) {
        HUDBitmap = QImage(std::max(1, width), std::max(1, clientHeight), QImage::Format_RGB32);
        HUDBitmap.fill(Qt::black);
    }
    HUDHelpFontHeight = std::min(18, RoundInt(HUDBitmap.width() / 70.0));
    HUDButtonFontHeight = std::min(18, RoundInt(HUDBitmap.width() / 80.0));
}

// ---- Pages -----------------------------------------------------------------------

void DrawHUDPage() {
    if (GameWindowMinimized || HUDBitmap.isNull())
        return;
    hud::PageRecording page;
    hud::FillRect(0, 0, HUDBitmap.width(), HUDBitmap.height(), 0xFF000000);
    switch (HUDPage) {
    case 1:
        DrawPartyPanel();
        break;
    case 2:
        BuildMainButtons();
        break;
    case 3:
        BuildSettingsButtons();
        break;
    case 4:
        BuildJournalButtons();
        break;
    case 5:
        BuildStartButtons();
        break;
    case 6:
        DrawSaveGameText();
        break;
    default:
        break;
    }
}

void FindHUDButton(int x, int y) {
    HoveredHUDButton = 0;
    const int count = std::clamp(HUDButtonCount, 0, MaxHUDButtons);
    for (int i = 1; i <= count; ++i) {
        const thud_button& b = HUDButtons[i];
        if (b.disabled || b.hidden || b.command == 0)
            continue;
        if (b.left <= x && x <= b.right && b.top <= y && y <= b.bottom) {
            HoveredHUDButton = i;
            return;
        }
    }
}

namespace {

// Pixels between a caption and its button's edge, each side: the frame and
// two pixels of room.
constexpr int CaptionRoom = 3;

struct CaptionFont {
    int height = 0;
    int stretch = 100; // percent of the letters' own width
    int squeeze = 0;   // quarter pixels less after each letter
};

// How a caption that does not fit is narrowed, a step at a time: the
// family's condensed face (nine tenths of the width), then up to a pixel
// less room after each letter. Further on the letters run together. Where
// the condensed face would draw a letter of the caption otherwise than the
// family's own face, the own face's letters are taken with the same room.
constexpr CaptionFont Narrowings[] = {{0, 100, 0}, {0, 90, 0}, {0, 90, 1},
                                      {0, 90, 2},  {0, 90, 3}, {0, 90, 4}};

// The strip's button font for a caption in a button Width wide: at the
// page's height, where the caption would not fit, narrowed as little as it
// takes, so that every caption of a page has letters of one height; only a
// caption that does not fit even so gets smaller letters.
CaptionFont CaptionFontFor(const std::string& caption, int width) {
    const int room = width - 2 * CaptionRoom;
    CaptionFont font;
    const auto fits = [&] {
        return hud::TextWidthOf("Verdana", font.height, caption, font.stretch, font.squeeze) <=
               room;
    };
    for (const CaptionFont& narrowing : Narrowings) {
        font = narrowing;
        font.height = HUDButtonFontHeight;
        if (!hud::NarrowedLettersKeepTheirRows("Verdana", font.height, font.stretch, caption))
            font.stretch = 100;
        if (fits())
            return font;
    }
    while (font.height > 1 && !fits())
        --font.height;
    return font;
}

} // namespace

void DrawHUDButton(int index, int left, int top, int right, int bottom) {
    if (index < 1 || index > MaxHUDButtons)
        return;
    hud::CanvasScope canvas;
    thud_button& b = HUDButtons[index];
    const bool hovered = index == HoveredHUDButton;
    const QRgb frame = b.disabled ? 0xFF444444 : hovered ? 0xFFBBBBBB : 0xFF888888;
    const QRgb text = b.disabled ? 0xFF444444 : hovered ? 0xFFFFFFFF : 0xFF888888;
    hud::FrameRect(left, top, right, bottom, frame);
    const CaptionFont font = CaptionFontFor(b.caption, right - left);
    if (hud::SetNarrowedFont("Verdana", font.height, font.stretch, font.squeeze)) {
        const int x = left + (right - left - hud::TextWidth(b.caption)) / 2;
        const int y = top + (bottom - top - hud::TextHeight()) / 2;
        hud::TextOut(x, y, b.caption, text);
    }
    b.left = left;
    b.top = top;
    b.right = right;
    b.bottom = bottom;
}

namespace {

// The strip of font pictures, the chosen font of the game slot framed.
void DrawFontPreview() {
    if (FontPreviewBitmap.isNull())
        return;
    const int x = (HUDBitmap.width() - FontPreviewBitmap.width()) / 2;
    hud::DrawImage(x, 10, FontPreviewBitmap);
    int index = 0;
    const std::string& chosen = Settings.names[static_cast<std::size_t>(
        std::clamp(Settings.game_slot, 0, static_cast<int>(Settings.names.size()) - 1))];
    for (std::size_t k = 0; k < FontFiles.size(); ++k)
        if (SameText(FontFiles[k], chosen)) {
            index = static_cast<int>(k);
            break;
        }
    const int x0 = x + index * 144;
    hud::FrameRect(x0 - 2, 6, x0 + 126, 36, 0xFFEEEEEE);
}

// The hint of the hovered button on pages 2 and 5; false when it has none.
bool DrawHoveredHint(int x, int y) {
    if (HoveredHUDButton < 1 || HoveredHUDButton > MaxHUDButtons)
        return false;
    const int command = HUDButtons[HoveredHUDButton].command;
    if (command < 1 || command > LastHUDCommand || HUDHints[command][0] == '\0')
        return false;
    hud::TextOut(x, y, HUDHints[command], 0xFFAAAAAA);
    if (command == static_cast<int>(HUDCommand::SwitchFont))
        DrawFontPreview();
    return true;
}

std::string SixthTip() {
    if (WithMusic)
        return Format("Arrows up / down to adjust music volume (%d/100). Esc to pause music.",
                      Settings.music_volume);
    return "Left-click HUD or map and press Ctrl+R to reset window settings.";
}

void DrawTips(int w, int h) {
    if (!hud::SetFont("Verdana", HUDHelpFontHeight - 1))
        return;
    const int s = RoundInt(1.2 * (HUDHelpFontHeight - 1));
    const int y0 = h - 72 - 3 * s;
    const QRgb colour = 0xFF666666;
    hud::TextOut(12, y0, "Mouse wheel on map window to adjust its size.", colour);
    hud::TextOut(12, y0 + s, "Ctrl + right-click on map window to toggle world map titles.",
                 colour);
    hud::TextOut(12, y0 + 2 * s, "Left-click HUD and press Ctrl+E to clear all explored maps.",
                 colour);
    const int x = w / 2 + 6;
    hud::TextOut(x, y0, "Left-click HUD and press Ctrl+Q to quit Tarvik.", colour);
    hud::TextOut(x, y0 + s,
                 Settings.hud_free == 0
                     ? "Right-click HUD to hide DOSBox window title bar. Ctrl+D to unlock docking."
                     : "Right-click HUD to hide window title bar. Ctrl+D to reset docking.",
                 colour);
    hud::TextOut(x, y0 + 2 * s, SixthTip(), colour);
}

void DrawHelpArea() {
    const int w = HUDBitmap.width();
    const int h = HUDBitmap.height();
    const bool fonts = hud::SetFont("Verdana", HUDHelpFontHeight);
    if (HUDPage == PageMainButtons) {
        const int base = h - 78 - HUDHelpFontHeight;
        if (!fonts || !DrawHoveredHint(12, base + 7))
            DrawTips(w, h);
    } else if (HUDPage == PageStartButtons && fonts) {
        DrawHoveredHint(12, h - 58 - HUDHelpFontHeight);
    }
}

// Fills a slot from the template.
thud_button& Slot(int i, const char* caption, HUDCommand command, bool disabled) {
    thud_button& b = HUDButtons[i];
    b = HUDButtons[0];
    b.caption = caption;
    b.command = static_cast<std::int32_t>(command);
    b.disabled = disabled ? 1 : 0;
    return b;
}

const char* OnOff(std::uint8_t flag, const char* on, const char* off) {
    return flag != 0 ? on : off;
}

bool GameHasFontSwitch() {
    const int game = GameData.game_number;
    return (game >= 1 && game <= 6) || game == 8;
}

// Whether the game's font can be switched: the game font was found in memory
// and the data folder has fonts.
bool GameFontSwitchable() {
    return GameFontAddress > 0 && !FontFiles.empty();
}

bool LevelsFileMissing() {
    return !FileExists(DataFolder + "Levels.txt");
}

// The journal buttons the table can hold.
int JournalButtonCount() {
    return std::clamp(GameData.journal_count, 0, MaxHUDButtons);
}

} // namespace

void DrawHUDButtons() {
    hud::CanvasScope canvas;
    const int w = HUDBitmap.width();
    const int h = HUDBitmap.height();
    const bool journals = HUDPage == PageJournalButtons;
    const int n = journals ? 25 : 8;
    const int gaps = journals ? 156 : 54;
    const int b = (w - gaps) / n;
    const int m = (w - n * b - gaps) / 2;
    const int count = std::clamp(HUDButtonCount, 0, MaxHUDButtons);
    for (int i = 1; i <= count; ++i) {
        if (HUDButtons[i].hidden)
            continue;
        const int k = (i - 1) % n;
        const int r = (i - 1) / n;
        const int left = m + 6 + k * (b + 6);
        const int top = h - 32 - 26 * r;
        DrawHUDButton(i, left, top, left + b, top + 20);
    }
    if (HUDPage == PageMainButtons || HUDPage == PageStartButtons)
        DrawHelpArea();
}

void BuildMainButtons() {
    HUDButtonCount = 15;
    const bool noSpells = InCombat || GameData.space_rules != 0;
    Slot(1, "JOURNALS", HUDCommand::Journals, JournalButtonCount() == 0);
    Slot(2, "MANUAL PDF", HUDCommand::ManualPdf, ManualPath.empty());
    Slot(3, "JOURNAL PDF", HUDCommand::JournalPdf, JournalPdfPath.empty());
    Slot(4, "CLUEBOOK PDF", HUDCommand::CluebookPdf, CluebookPath.empty());
    Slot(5, "ENCAMP - FIX", HUDCommand::EncampFix, InCombat);
    Slot(6, "STORE SPELLS", HUDCommand::StoreSpells, noSpells);
    Slot(7, "RESTORE SPELLS", HUDCommand::RestoreSpells, noSpells);
    Slot(8, "LEVEL UP", HUDCommand::LevelUp, !LevelUpReady || noSpells);
    Slot(9, OnOff(Settings.auto_id, "AUTO ID = ON", "AUTO ID = OFF"), HUDCommand::AutoId, false);
    Slot(10, OnOff(Settings.auto_ammo, "AUTO-AMMO = ON", "AUTO-AMMO = OFF"), HUDCommand::AutoAmmo,
         false);
    Slot(11, OnOff(Settings.fix_drain, "FIX DRAIN = ON", "FIX DRAIN = OFF"), HUDCommand::FixDrain,
         false);
    if (WithEditing) {
        Slot(12, "EXPLORE MAP", HUDCommand::ExploreMap, CurrentMapIndex == 0 || !MapVisible);
        Slot(13, "EDITOR", HUDCommand::Editor, InCombat);
    } else {
        Slot(12, "", HUDCommand::None, true);
        Slot(13, "", HUDCommand::None, true);
    }
    if (GameHasFontSwitch())
        Slot(14, "SWITCH FONT", HUDCommand::SwitchFont, !GameFontSwitchable());
    else
        Slot(14, "", HUDCommand::None, true);
    Slot(15, "MAP DOCKING", HUDCommand::MapDocking, false);
    DrawHUDButtons();
}

void BuildSettingsButtons() {
    HUDButtonCount = 16;
    const bool noMap = !MapVisible;
    Slot(1, "DOCK MAP", HUDCommand::MapDocking, noMap);
    Slot(2, "DECREASE MAP", HUDCommand::DecreaseMap, noMap);
    Slot(3, "INCREASE MAP", HUDCommand::IncreaseMap, noMap);
    Slot(4, "RESTORE MAP", HUDCommand::RestoreMap, noMap);
    Slot(5, OnOff(Settings.hud_on_top, "HUD TOP = ON", "HUD TOP = OFF"), HUDCommand::HUDOnTop,
         false);
    Slot(6, OnOff(Settings.fix_drain, "FIX DRAIN = ON", "FIX DRAIN = OFF"), HUDCommand::FixDrain,
         false);
    Slot(7, OnOff(Settings.auto_ammo, "AUTO-AMMO = ON", "AUTO-AMMO = OFF"), HUDCommand::AutoAmmo,
         false);
    Slot(8, "RELOAD LEVELS", HUDCommand::ReloadLevels, LevelsFileMissing());
    Slot(9, "ICONS", HUDCommand::Icons, false);
    Slot(10, "XP-METER", HUDCommand::XPMeter, false);
    Slot(11, "EFFECTS", HUDCommand::Effects, false);
    Slot(12, "TITLE HACK", HUDCommand::TitleHack, false);
    Slot(13, "DEBUG DUMP", HUDCommand::DebugDump, false);
    Slot(14, OnOff(Settings.auto_id, "AUTO ID = ON", "AUTO ID = OFF"), HUDCommand::AutoId, false);
    Slot(15, OnOff(Settings.fix_stats, "FIX STATS = ON", "FIX STATS = OFF"), HUDCommand::FixStats,
         false);
    Slot(16, "EDIT LEVELS", HUDCommand::EditLevels, LevelsFileMissing());
    DrawHUDButtons();
}

void BuildJournalButtons() {
    HUDButtonCount = JournalButtonCount();
    for (int i = 1; i <= HUDButtonCount; ++i) {
        const std::string caption = Format("%d", i);
        Slot(i, caption.c_str(), HUDCommand::JournalEntry, false).param_2 = i;
    }
    DrawHUDButtons();
}

void BuildStartButtons() {
    HUDButtonCount = 16;
    for (int i = 1; i <= HUDButtonCount; ++i)
        Slot(i, "", HUDCommand::None, false).hidden = 1;
    Slot(2, "MANUAL PDF", HUDCommand::ManualPdf, ManualPath.empty());
    Slot(3, "JOURNAL PDF", HUDCommand::JournalPdf, JournalPdfPath.empty());
    Slot(4, "CLUEBOOK PDF", HUDCommand::CluebookPdf, CluebookPath.empty());
    if (GameHasFontSwitch())
        Slot(7, "SWITCH FONT", HUDCommand::SwitchFont, !GameFontSwitchable());
    DrawHUDButtons();
}

} // namespace tarvik
