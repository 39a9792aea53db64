#pragma once
// The HUD: the black strip above the emulator window (docked) or where the
// player left it (free). Everything on it is drawn into HUDBitmap and copied
// to the window on paint. It shows a page: the party panel, one of four
// button pages (with a help area on the main page) or the save-game text.
// Its buttons and keys are the program's commands.
//
// The main loop decides the page (HUDPage) and, every tick, calls LayoutHUD,
// DrawHUDPage and HUD_Form->HUD_PaintBoxPaint().
#include "core/Tarvik_Types.h"
#include "overlays/Tarvik_Placement.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <span>
#include <string>

class QPainter;

namespace tarvik {

// ---- Buttons ----------------------------------------------------------------

// The commands a HUD button runs, by their number (the button's `command`;
// the hints, the page builders and the command handler all name them here).
enum class HUDCommand : std::int32_t {
    None = 0,
    Editor = 1,
    EncampFix = 2,
    Icons = 3,
    JournalEntry = 4,
    NoEffect = 5,
    Journals = 6,
    CluebookPdf = 7,
    JournalPdf = 8,
    ManualPdf = 9,
    ToggleMap = 11,
    DecreaseMap = 12,
    MapDocking = 13,
    ExploreMap = 14,
    IncreaseMap = 15,
    RestoreMap = 16,
    ClearCurrentMap = 17,
    Quit = 18,
    PartyHuman = 19,
    RestoreRaces = 20,
    RestoreSpells = 21,
    BackToMainWindow = 22,
    SettingsPage = 23,
    StoreSpells = 24,
    TitleHack = 25,
    XPMeter = 26,
    Effects = 27,
    SaveMapPicture = 28,
    BackupSave = 29,
    DebugDump = 30,
    LevelUp = 31,
    EditXP = 32,
    EditLevels = 33,
    ReloadLevels = 34,
    AutoId = 35,
    FixStats = 36,
    FixDrain = 37,
    HUDOnTop = 38,
    AutoAmmo = 39,
    SwitchFont = 40,
};
constexpr int LastHUDCommand = 40;

// One HUD button: its rectangle as last drawn (all 0 until then), the
// command a click runs (0 = none), its arguments, caption and state.
struct thud_button {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t command = 0; // a HUDCommand
    std::int32_t param_1 = 0;
    std::int32_t param_2 = 0; // the journal number of a journal button
    std::string caption;
    std::uint8_t disabled = 0; // drawn dark, never hit
    std::uint8_t hidden = 0;   // not drawn, never hit
};

constexpr int MaxHUDButtons = 200;
// Slots 1..200; entry 0 is the all-zero template every builder starts from.
extern std::array<thud_button, MaxHUDButtons + 1> HUDButtons;
extern std::int32_t HUDButtonCount;   // slots of the current page
extern std::int32_t HoveredHUDButton; // slot under the mouse, 0 = none

// The hint of a hovered button, by command 1..40 (index 0 unused).
extern const std::array<const char*, LastHUDCommand + 1> HUDHints;

// ---- Layout values (written by LayoutHUD) ------------------------------------
extern std::int32_t HUDPanelFontHeight;  // party panel's "Arial narrow"
extern std::int32_t HUDLineHeight;       // one effect line
extern std::int32_t HUDHelpFontHeight;   // help area, names
extern std::int32_t HUDButtonFontHeight; // button captions
extern std::int32_t HUDLastLeft;         // free HUD position at the previous layout
extern std::int32_t HUDLastTop;
extern std::int32_t HUDMoveHold; // layouts left during which the free HUD's bottom is not kept

// Debug display: the party panel's debug line and the HUD's debug key.
extern bool DebugMode;

// ---- The window ----------------------------------------------------------------

class THUD_PaintBox;

class THUD_Form : public QWidget {
    Q_OBJECT
  public:
    THUD_Form();

    // Copies HUDBitmap to the window; called by the main loop after
    // DrawHUDPage and on the window system's paint request.
    void HUD_PaintBoxPaint();
    void HUD_PaintBoxMouseMove(int x, int y);
    void HUD_PaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void FormMouseWheelUp();
    void FormMouseWheelDown();

    // Shows the window without taking the focus from the emulator; a window
    // the window manager minimised comes back as it was.
    void ShowWithoutActivating();
    // Whether the window is on the screen as far as the window system has
    // told: shown, not minimised and not unmapped behind Tarvik's back.
    bool ShownOnScreen() const;
    // The same, asked of the window server (a round trip).
    bool ShownOnScreenNow() const;
    // Gives the window a border (title bar) or none; only a change is applied.
    void SetBorder(bool border);
    // Keeps the window above, with or below the others; only a change is
    // applied.
    void SetStacking(platform::WindowStacking stacking);
    // Places the window's outer top-left corner (frame included) and sizes
    // its own area; asked again only when the target changes or the window
    // server has the window elsewhere (TWindowPlacement).
    void Place(int left, int top, int clientWidth, int clientHeight);
    // Moves the outer top-left corner, the size kept.
    void MoveTo(int left, int top);
    // The outer rectangle as the window system has it.
    QRect OuterRect() const;
    // The outer top-left corner where the window is meant to stand: where
    // it was last placed while it is on its way there, else where it stands.
    QPoint Where() const;
    // Whether the window stands elsewhere than it was last placed (the
    // player dragged it there).
    bool MovedSincePlaced() const;
    // Whether the window manager has framed (or unframed) the window as its
    // border asks, or has been given a second to do so.
    bool FrameSettled();
    // Height of the frame the window manager adds above and below the
    // client, as the window server has it (0 without a border).
    int FrameHeight() const;
    // The same left and right of the client; both from one measurement, so
    // that a resize on its way (Qt's size already new, the server's not)
    // never makes the frame look narrower than it is.
    int FrameWidth() const;

    bool Border = false;
    platform::WindowStacking Stacking = platform::WindowStacking::Normal;
    // The docked strip stands over the emulator window (the screen has no
    // room for it above the emulator): it is kept above the emulator, or the
    // emulator would cover it.
    bool OverEmulator = false;
    // Where the docked strip was placed (empty while it is free): the docked
    // map stands beside it.
    QRect DockedPlace;
    // Paint events the window system delivered (for tests and benchmarks).
    int PaintEvents = 0;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CheckShownOnScreenNow();
    void HiddenByWindowServer();
    THUD_PaintBox* HUD_PaintBox = nullptr;
    TWindowPlacement placement_;
    int wheelDelta_ = 0;
    TShownCheck shownCheck_{[this] { CheckShownOnScreenNow(); }};
};

extern THUD_Form* HUD_Form;

// ---- Layout, drawing and hit test -----------------------------------------------

// Sizes and places the window and HUDBitmap and sets the layout values.
void LayoutHUD();
// Clears HUDBitmap to black and draws page HUDPage.
void DrawHUDPage();
// Sets HoveredHUDButton to the first enabled, shown slot with a command
// whose rectangle holds (X, Y), bounds inclusive.
void FindHUDButton(int x, int y);
void DrawHUDButton(int index, int left, int top, int right, int bottom);
void DrawHUDButtons();
void BuildMainButtons();
void BuildSettingsButtons();
void BuildJournalButtons();
void BuildStartButtons();
// Whether the mouse lies inside the HUD window (bounds inclusive).
bool MouseInsideHUD();

// ---- Party panel and text page --------------------------------------------------

// The value bar of the party panel and the statistics window, drawn with
// Painter's current font.
void DrawHUDBar(QPainter& painter, int x, int y, int width, int height, std::int32_t value,
                std::int32_t maximum, std::span<const QRgb> colors, bool noCaption,
                const std::string& caption);
// The text a value bar shows: Caption, or "value / maximum" (each at least 0)
// unless NoCaption.
std::string HUDBarCaption(std::int32_t value, std::int32_t maximum, bool noCaption,
                          const std::string& caption);
// A bar's caption as measured in the font it is drawn in.
struct THUDBarCaption {
    std::string text; // nothing drawn when empty
    int width = 0;
    int height = 0;
    int ascent = 0;
};
// DrawHUDBar with its caption measured by the caller: the strip keeps the
// widths of its texts, and measuring anew shapes the text each time.
void DrawMeasuredHUDBar(QPainter& painter, int x, int y, int width, int height, std::int32_t value,
                        std::int32_t maximum, std::span<const QRgb> colors,
                        const THUDBarCaption& caption);
extern const std::array<QRgb, 5> HPBarColors;
extern const std::array<int, 35> IconAnimationFrames; // steps 1..34
void DrawPartyPanel();
void DrawSaveGameText();

// ---- Commands -------------------------------------------------------------------

// Runs the command of a button (the table of commands 1..40).
void RunHUDCommand(const thud_button& button);
// ENCAMP - FIX: heals the party and ends qualifying effects in game memory
// (HealPartyInGame), unless the level-up dialog is shown or a party reload
// is counting down.
void HealParty();
// LEVEL UP: opens the level-up dialog for the next member who may advance.
void OpenLeveler();

// Drawing helpers shared by the HUD's drawing units (Tarvik_HUD_Canvas.cpp).
// Inside a PageRecording the steps are written down and painted into
// HUDBitmap only when the page differs from the one last painted; outside
// one they paint at once.
namespace hud {
// Opens a painter on HUDBitmap for a drawing pass unless one is open or a
// page is being written down; the outermost scope closes it.
class CanvasScope {
  public:
    CanvasScope();
    ~CanvasScope();
    CanvasScope(const CanvasScope&) = delete;
    CanvasScope& operator=(const CanvasScope&) = delete;

  private:
    bool owner_ = false;
};
// Writes a whole page down; at its end the page is painted into HUDBitmap
// when it differs from the page last painted there (or HUDBitmap changed
// since), and the changed pixels are added to the changed rectangle.
class PageRecording {
  public:
    PageRecording();
    ~PageRecording();
    PageRecording(const PageRecording&) = delete;
    PageRecording& operator=(const PageRecording&) = delete;
};
// The parts of HUDBitmap changed by pages since the last call; empty when
// nothing changed.
QRegion TakeChangedRegion();
// Sets the canvas font by family and pixel height; false (no text to draw)
// when the height is 0 or less.
bool SetFont(const char* family, int height);
// The same with letters narrowed to Stretch percent of their width (the
// family's condensed face where it has one) and Squeeze quarter pixels taken
// from the room after each letter: a text that would not fit keeps the
// height of its neighbours' letters.
bool SetNarrowedFont(const char* family, int height, int stretch, int squeeze);
// True when each letter and digit of Text drawn in Family at Height pixels
// narrowed to Stretch percent has its ink on the rows the family's own face
// gives it. A condensed face's hinting may draw some letters short at small
// heights (the stand-in for Verdana draws I, L and X lower at 8 pixels), and
// "FIX" would read "Fix".
bool NarrowedLettersKeepTheirRows(const char* family, int height, int stretch,
                                  const std::string& text);
// The current font's family at another height (false as SetFont).
bool SetFontHeight(int height);
// Text placed by the top of its box.
void TextOut(int x, int y, const std::string& text, QRgb color);
int TextWidth(const std::string& text);
// The width of Text in Family at Height pixels, narrowed as by
// SetNarrowedFont, the canvas font unchanged (0 for a height of 0 or less).
int TextWidthOf(const char* family, int height, const std::string& text, int stretch = 100,
                int squeeze = 0);
int TextHeight();
// The height of "M" in Family at Height pixels (0 for a height of 0 or less).
int LineHeightOf(const char* family, int height);
// Fills (x1, y1)-(x2, y2), right and bottom excluded.
void FillRect(int x1, int y1, int x2, int y2, QRgb color);
// A one-pixel frame just inside (x1, y1)-(x2, y2).
void FrameRect(int x1, int y1, int x2, int y2, QRgb color);
// A line from (x1, y1) to (x2, y2), the end point excluded.
void Line(int x1, int y1, int x2, int y2, QRgb color);
// A picture with its top-left corner at (x, y).
void DrawImage(int x, int y, const QImage& image);
// DrawHUDBar in the current font.
void Bar(int x, int y, int width, int height, std::int32_t value, std::int32_t maximum,
         std::span<const QRgb> colors, bool noCaption, const std::string& caption);
} // namespace hud

} // namespace tarvik
