#pragma once
// The combatant statistics window: in combat, a small borderless window
// beside the mouse shows the combatant under it on the combat grid: name and
// position, a hit-point bar, ability scores, saving throws, magic
// resistance, armour class, THAC0, attacks with damage dice, the named bits
// of its two flag fields and its effects. The picture is drawn into
// StatisticsBitmap; the window never takes the focus.
#include <QColor>
#include <QPoint>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvik {

// Names of bits 0..7 of field 30 (flags_1) and 31 (flags_2), used when the
// game definition names a set bit with nothing.
extern const std::array<std::string, 8> Flags1Names;
extern const std::array<std::string, 8> Flags2Names;

// One text line of the statistics picture, at (x, y) of the picture.
struct StatisticsLine {
    int y = 0;
    std::string text;
    QColor color;
    bool operator==(const StatisticsLine&) const = default;
};

// The lines of combatant Slot in order, their places computed with the line
// height L (the font's height of "M" + 1) before anything is drawn; Height
// gets the picture's height and BarTop the top of the hit-point bar.
std::vector<StatisticsLine> LayOutStatistics(int slot, int lineHeight, int& barTop, int& height);

class TStatistics_Form : public QWidget {
  public:
    TStatistics_Form();

    QWidget* Statistics_PaintBox;

    // Draws StatisticsBitmap for combatant Slot and places the window
    // beside Anchor: left of it when the map window lies right of the game
    // window's left edge, else right of it; vertically centred on it.
    void BuildFor(int slot, QPoint anchor, bool mapRightOfGame);
    // Stays above other windows, except while the editor shows (set only
    // when it changes).
    void SetOnTop(bool onTop);
    void Statistics_PaintBoxPaint();

    // Paint events the window system delivered (for tests and benchmarks).
    int PaintEvents = 0;

  private:
    // What StatisticsBitmap was last drawn from; it is drawn again only when
    // that changed (or the bitmap was replaced since).
    struct DrawnFrom {
        int slot = 0;
        std::vector<StatisticsLine> lines;
        std::int32_t hitPoints = 0, maximum = 0;
        int barTop = 0, height = 0;
        bool operator==(const DrawnFrom&) const = default;
    };
    bool onTop_ = true;
    QRect requested_;
    DrawnFrom drawn_;
    qint64 drawnKey_ = -1;
    bool changed_ = false; // drawn anew since the last paint
};

// The single instance, created by the main block (null until then).
extern TStatistics_Form* Statistics_Form;

// Draws the statistics of HoveredCombatant beside the mouse, sizes, places
// and repaints the window; nothing unless the map window is visible and a
// combatant 1..CombatantCount is hovered. The caller shows the window.
void BuildCombatantStatistics();

} // namespace tarvik
