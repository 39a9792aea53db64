// The combat grid drawn on Qt's offscreen platform: grid size steps, where
// each combatant's box lies, its colours (friend, enemy, the active one, the
// flash after a hit), the cross and the stored screen boxes.
#include "core/Tarvik_Global.h"
#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_Combat.h"
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

namespace tarvik::test {
namespace {

// The colours the drawing is checked against: the ground between boxes, the lines between cells,
// and the dark frame (the bitmap's own edge when the window is borderless, and the grid's
// two-pixel frame).
const QRgb Ground = qRgb(0xA2, 0x84, 0x3E);
const QRgb GridLine = qRgb(0x8A, 0x72, 0x2A);
const QRgb Outer = qRgb(0x59, 0x4A, 0x2D);

TEST(CombatGridCells, StepsByFiveUpToFifty) {
    // Each pair is a battle extent and the cells the grid gets: the next multiple of five strictly
    // above the extent, at least 20 and at most 50, so 20 gives 25 and 80 gives 50.
    const std::pair<int, int> cases[] = {{0, 20},  {19, 20}, {20, 25}, {24, 25}, {29, 30},
                                         {34, 35}, {39, 40}, {44, 45}, {45, 50}, {80, 50}};
    for (const auto& [extent, cells] : cases)
        EXPECT_EQ(CombatGridCells(extent), cells) << extent;
}

TEST(ScaleRed, ScalesOnlyTheRedPartAndRoundsHalvesToEven) {
    // 0xCC is 204; times 1.25 is exactly 255.
    EXPECT_EQ(ScaleRed(QColor(0xCC, 0, 0), 1.25f), QColor(0xFF, 0, 0));
    // 204 times 2 is 408, clamped to 255.
    EXPECT_EQ(ScaleRed(QColor(0xCC, 0, 0), 2.0f), QColor(0xFF, 0, 0));
    EXPECT_EQ(ScaleRed(QColor(0xCC, 0x11, 0x22), 0.5f), QColor(0x66, 0x11, 0x22));
    EXPECT_EQ(ScaleRed(QColor(5, 0, 0), 0.5f), QColor(2, 0, 0)) << "2.5 rounds to 2";
    EXPECT_EQ(ScaleRed(QColor(7, 0, 0), 0.5f), QColor(4, 0, 0)) << "3.5 rounds to 4";
}

class CombatGrid : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSharedState();
        MapPaintBoxWidth = MapPaintBoxHeight = 540;
        // A battle of 10 x 6 cells from (0, 0): a 20-cell grid of 26 pixels
        // from pixel 10, its first column showing battle cell -5 (and row -7).
        CombatMinX = 0, CombatMaxX = 9, CombatMinY = 0, CombatMaxY = 5;
        BattleWidth = 10, BattleHeight = 6;
    }
    void TearDown() override { ResetSharedState(); }
    // Combatant Slot at battle cell (X, Y), W x H cells.
    tcharacter& Add(int slot, int x, int y, int hostile, int w = 1, int h = 1) {
        // Returns the slot by reference so a test can set held or enabled afterwards;
        // CombatantCount rises to the highest slot added.
        tcharacter& c = Party[static_cast<std::size_t>(slot)];
        c.enabled = 1;
        c.combat_x = x, c.combat_y = y, c.combat_width = w, c.combat_height = h;
        c.hostile = hostile;
        c.hit_points_current = 7;
        CombatantCount = std::max(CombatantCount, slot);
        return c;
    }
    // A battle column x is grid column x + 5, and the +1 steps past the grid line: Left(0) is 10 +
    // 5 * 26 + 1 = 141 and Top(0) is 10 + 7 * 26 + 1 = 193.
    static int Left(int x) { return 10 + (x + 5) * 26 + 1; }
    static int Top(int y) { return 10 + (y + 7) * 26 + 1; }
    QRgb At(int x, int y) const { return CombatBitmap.pixel(x, y); }
};

TEST_F(CombatGrid, BoxesInTheSidesColoursOnTheGrid) {
    Add(1, 0, 0, 0);
    Add(2, 3, 2, 1);
    Add(3, 6, 4, 1).held = 1;
    Add(4, 8, 0, 0, 2, 2);
    // Slot 5 is added and then disabled, so its cell must stay ground.
    Add(5, 1, 5, 1).enabled = 0;
    ActiveCombatant = 2;
    DrawCombatGrid();
    ASSERT_EQ(CombatBitmap.size(), QSize(540, 540));
    EXPECT_EQ(At(5, 5), Ground);
    EXPECT_EQ(At(0, 0), Outer) << "borderless window: the picture's frame";
    EXPECT_EQ(At(10, 100), Outer) << "the grid's two-pixel frame";
    EXPECT_EQ(At(11, 100), Outer);
    // 10 + 26 * 3 = 88 is the line after the third column; row 100 lies inside the grid.
    EXPECT_EQ(At(10 + 26 * 3, 100), GridLine);
    EXPECT_EQ(At(100, 10 + 26 * 4), GridLine);

    const struct {
        int slot;
        QRgb fill, frame;
    } boxes[] = {
        {1, qRgb(0x00, 0xAA, 0x00), qRgb(0x00, 0x55, 0x00)},
        {2, qRgb(0x99, 0x99, 0x99), qRgb(0x00, 0x44, 0x00)}, // the active enemy is grey
        {3, qRgb(0xCC, 0x00, 0x00), qRgb(0x55, 0x00, 0x00)},
        {4, qRgb(0x00, 0xAA, 0x00), qRgb(0x00, 0x55, 0x00)},
    };
    for (const auto& b : boxes) {
        const tcharacter& c = Party[static_cast<std::size_t>(b.slot)];
        const int left = Left(c.combat_x), top = Top(c.combat_y);
        // For one cell right is left + 25, which is the next grid line's own pixel, so the drawn
        // box stops one pixel before the stored right and bottom.
        const int right = left + c.combat_width * 26 - 1, bottom = top + c.combat_height * 26 - 1;
        EXPECT_EQ(c.screen_box, (std::array<std::int32_t, 4>{left, top, right, bottom})) << b.slot;
        EXPECT_EQ(At(left, top), b.frame) << b.slot;
        EXPECT_EQ(At(right - 1, bottom - 1), b.frame) << b.slot;
        EXPECT_EQ(At(left + 12, bottom - 2), b.fill) << b.slot; // off the cross and the label
        EXPECT_EQ(At(right, top + 5), GridLine) << b.slot << ": the box ends before the next line";
    }
    // Two cells of 26 pixels less one: 52 - 1.
    EXPECT_EQ(Party[4].screen_box[2] - Party[4].screen_box[0], 51) << "2 x 2 cells less a pixel";
    const int crossX = Left(6) + 3, crossY = Top(4) + 3; // on the diagonal, off the label
    bool red = false;
    // A pixel either way along the diagonal is accepted, so the cross's exact thickness does not
    // matter.
    for (int d = -1; d <= 1; ++d)
        red |= At(crossX + d, crossY + d) == qRgb(0xFF, 0, 0);
    EXPECT_TRUE(red) << "a held enemy shows a red cross";
    EXPECT_EQ(At(Left(1) + 3, Top(5) + 3), Ground) << "a disabled combatant is not drawn";
    int white = 0;
    // The 25 x 25 inside of slot 1's cell, where its 7 hit points are written.
    for (int y = Top(0); y < Top(0) + 25; ++y)
        for (int x = Left(0); x < Left(0) + 25; ++x)
            white += At(x, y) == qRgb(255, 255, 255) ? 1 : 0;
    EXPECT_GT(white, 5) << "the hit points in white";
}

TEST_F(CombatGrid, HitFlashShowsBrightRedForFourDrawings) {
    Add(1, 0, 0, 0);
    Add(2, 2, 0, 1);
    ActiveCombatant = 1;
    HitFlashCountdown[1] = 4;
    HitFlashCountdown[2] = 4;
    // Each drawing uses up one count, so drawings 1 to 4 flash and the fifth shows the plain
    // colours again.
    for (int drawing = 1; drawing <= 5; ++drawing) {
        DrawCombatGrid();
        const bool flashing = drawing <= 4;
        EXPECT_EQ(At(Left(0) + 3, Top(0) + 22),
                  flashing ? qRgb(0xFF, 0, 0) : qRgb(0x99, 0x99, 0x99))
            << "drawing " << drawing << ": the flash shows over the active one";
        // The enemy's frame, 0x55 red when plain, shows as 0x88 while flashing.
        EXPECT_EQ(At(Left(2), Top(0)), flashing ? qRgb(0x88, 0, 0) : qRgb(0x55, 0, 0)) << drawing;
    }
    // The count stops at 0 after the fifth drawing.
    EXPECT_EQ(HitFlashCountdown[1], 0);
}

TEST_F(CombatGrid, WideBattleTakesFiftyCellsAndWindowWithBorderHasNoOuterFrame) {
    MapFormHasBorder = true;
    BattleWidth = 45;
    CombatMinX = 0, CombatMaxX = 44;
    Add(1, 0, 0, 0);
    DrawCombatGrid();
    // 50 cells of (540 - 20) div 50 = 10 pixels; margin (540 - 500 - 20) div 2 = 10.
    EXPECT_EQ(CombatGridMargin, 10);
    EXPECT_EQ(At(0, 0), Ground);
    // The grid starts at margin 10 plus the 10-pixel frame; its first column shows battle cell 22
    // - 25 + 1 = -2, so column 0 lies two cells in: 20 + 2 * 10 + 1 = 41.
    EXPECT_EQ(Party[1].screen_box[0], 20 + (0 - (22 - 25 + 1)) * 10 + 1);
    // One 10-pixel cell less a pixel.
    EXPECT_EQ(Party[1].screen_box[2] - Party[1].screen_box[0], 9);
}

} // namespace
} // namespace tarvik::test
