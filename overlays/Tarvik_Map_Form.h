#pragma once
// The automap window "Map": a tool window docked right of the emulator
// window (map_docking 1, the default), left of it (-1) or free (any other
// value; 0 is the free value the program writes). It keeps a square shape,
// follows the emulator window, paints the picture the drawing routines left
// in MapDisplayBitmap (the dungeon map of Tarvik_Map_Drawing.h, the world
// map of the world-map drawing) or, in combat, CombatBitmap (the combat
// grid), with read errors, the map title and the hovered note's text over
// it, and takes the player's mouse and keys: notes by left click, party
// moves by Ctrl+left click (editing builds), the title bar by right click
// (free window), size steps by wheel, T and Ctrl+R.
//
// The main loop calls PlaceMapWindow, Map_PaintBoxPaint and the show and
// hide routines on its ticks; the HUD's map commands call the size steps,
// ExploreCurrentMap, ClearCurrentMapExplored, SaveMapPicture and
// ShowMapWindow/HideMapWindow.
//
// Where the world map and the combat grid plug in:
//   - Map_PaintBoxPaint paints CombatBitmap in combat (drawn by
//     DrawCombatGrid) and the world map from MapDisplayBitmap (drawn by
//     DrawWorldMap); the size steps skip the dungeon drawing on the world map.
//   - Map_PaintBoxMouseMove and Map_PaintBoxMouseDown take combat hovers and
//     clicks from each combatant's screen_box (HoveredCombatant,
//     EditorSelectRequest), and world-map clicks go to TravelOnWorldMap.
//   - Ctrl+right click and the T key redraw the world map (DrawWorldMap);
//     the world-map party move goes through MoveOnWorldMap.
#include "core/Tarvik_Types.h"
#include "core/map/Tarvik_Map_Drawing.h"
#include "overlays/Tarvik_Placement.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace tarvik {

class TMap_Form;

// The paint box: shows the picture the last Map_PaintBoxPaint copied to it
// and hands its mouse events to the form's handlers.
class TMapPaintBox : public QWidget {
  public:
    explicit TMapPaintBox(TMap_Form* form, QWidget* parent);
    // The picture shown until the next paint handler run (MapDisplayBitmap
    // or CombatBitmap, not a copy).
    const QImage& Shown() const;
    // Shows Picture: the parts that changed since it was last shown are
    // painted anew; nothing when nothing changed.
    void Show(const QImage& picture);
    // Paint events the window system delivered (for tests and benchmarks).
    int PaintEvents = 0;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    // What the window shows: the picture, and for MapDisplayBitmap how the
    // display was built (the map picture and what lies over it).
    struct ShownState {
        const QImage* picture = nullptr;
        qint64 key = 0; // CombatBitmap's cache key
        QSize size;
        MapDisplayState display;
    };
    TMap_Form* form_;
    ShownState shown_;
};

class TMap_Form : public QWidget {
  public:
    TMap_Form();
    ~TMap_Form() override;

    QWidget* Map_ScrollBox;
    TMapPaintBox* Map_PaintBox;

    // Places and sizes the window for the docking mode (nothing while the
    // emulator window is minimized).
    void PlaceMapWindow();
    // Paints errors, the title and the hovered note over the picture and
    // copies it to the paint box.
    void Map_PaintBoxPaint();
    void Map_PaintBoxMouseMove(Qt::KeyboardModifiers shift, int x, int y);
    // The pointer left the picture: it hovers no combatant and no cell.
    void Map_PaintBoxMouseLeave();
    void Map_PaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void FormMouseWheelUp();
    void FormMouseWheelDown();

    // Size steps of 16 pixels (not below 400, not above the screen height,
    // never past the screen's edge) and back to the default size; only
    // while the window is visible.
    void DecreaseMapSize();
    void IncreaseMapSize();
    void RestoreMapSize();
    // Marks every cell of the current map explored / unexplored (memory
    // only; the next save writes "Explored.dat").
    void ExploreCurrentMap();
    void ClearCurrentMapExplored();
    // Stores MapRenderBitmap as "Screenshots/<game> - <title>.png".
    void SaveMapPicture();
    // World-map party move of the editing builds.
    void TravelOnWorldMap(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

    // Shows the window where the docking puts it, without taking the focus
    // from the emulator; hides it.
    void ShowMapWindow();
    void HideMapWindow();
    // Puts the free window's outer top-left corner at (Left, Top) on the
    // next placements, until it stands there with its frame (a second at
    // most).
    void PlaceFreeWindowAt(int left, int top);
    // Whether such a placement still waits.
    bool FreePlacementPending() const { return placementTicks_ > 0; }
    // Whether the window has a border (a title bar).
    bool HasBorder() const { return hasBorder_; }
    // Gives the window a border or takes it away (only when it changes).
    void SetBorder(bool border);
    // The free window's title bar on or off (right click), its outer corner
    // kept.
    void ToggleTitleBar();
    // Keeps the window above, with or below the others (only when it
    // changes).
    void SetStacking(platform::WindowStacking stacking);

    // Whether the window stands on the screen as shown: not hidden or
    // minimised, and (asked of the window server, whose notices may still be
    // on their way) mapped and not iconic.
    bool ShownOnScreen() const;
    // Where the window stands (the window server's answer).
    WindowFrame Frame() const { return placement_.Measure(); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ApplyBorder();
    void HiddenByWindowServer();
    // Hidden to come back with the emulator, as with the other overlays.
    void HiddenWithEmulator();
    // Whether the map is meant to be shown but the window server has it
    // off the screen.
    bool TakenOffScreen() const;
    // Hides the map when it is no longer shown on the screen: to come back
    // with the emulator when that went too, else as by the docking cycle.
    void CheckShownOnScreenNow();
    static bool WantsBorder();
    std::optional<QPoint> PendingFreePlace();
    void RequestGeometry(std::optional<QPoint> at, int side);
    void SizeStep(int step);
    QRect PlaceWithSide(int side) const;
    void HoverCell(int cx, int cy);
    // Whether the picture shows the cells of a dungeon map.
    static bool CellsShown();
    static QPoint CellAt(int x, int y);
    void EditNote(int x, int y);
    void MoveParty(int x, int y);
    bool NoteStillApplies(std::int32_t level, std::int32_t mapIndex) const;
    void PaintText(const std::string& text, const char* family, int points, int y, bool centreY);

    bool hasBorder_ = false;
    platform::WindowStacking stacking_ = platform::WindowStacking::Normal;
    bool overEmulator_ = false; // docked where it stands over the emulator
    int wheelAngle_ = 0;
    TWindowPlacement placement_;
    QPoint freePlace_;
    int placementTicks_ = 0;
    bool lookingAgain_ = false; // a second look at a map taken off the screen waits
    TShownCheck shownCheck_{[this] { CheckShownOnScreenNow(); }};
};

extern TMap_Form* Map_Form;

// map_docking values: -1 left, 1 right; every other value is free.
bool MapDockedLeft();
bool MapDockedRight();
bool MapIsFree();
// Whether the mouse lies inside the map window (edges included).
bool MouseInsideMapWindow();

} // namespace tarvik
