// The windows draw and paint only what changed: over 50 main-loop ticks in
// which nothing they show changes, the strip, the map (dungeon and combat
// grid), the statistics window and the journal viewer get no paint event; a
// change of what they show paints them again. The ticks call the windows' routines in the order
// the main loop does, on Qt's offscreen platform.
#include "core/Tarvik_Global.h"
#include "core/map/Tarvik_Canvas.h"
#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_Combat.h"
#include "core/map/Tarvik_Map_Drawing.h"
#include "overlays/Tarvik_HUD.h"
#include "overlays/Tarvik_Map_Form.h"
#include "overlays/Tarvik_Statistics.h"
#include "overlays/Tarvik_Viewer.h"
#include "session/Tarvik_Main_Loop.h"
#include "tests/gui/hud_fixture.h"
#include "tests/gui/paint_counter.h"

#include <QApplication>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvik::test {
namespace {

constexpr int Ticks = 50;

void Settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

class PaintOnChange : public HUDFixture {
  protected:
    void SetUp() override {
        HUDFixture::SetUp();
        GameWindowRect = {100, 300, 900, 900};
        GameWindowWidth = 800;
        GameWindowHeight = 600;
        Member(1, "ALIAS", 17, 30);
        Member(2, "BORIS", 30, 30);
        hud = std::make_unique<THUD_Form>();
        HUD_Form = hud.get();
        map = std::make_unique<TMap_Form>();
        Map_Form = map.get();
        statistics = std::make_unique<TStatistics_Form>();
        Statistics_Form = statistics.get();
        GameData.indoor_pos = 0x1000;
        CurrentMapIndex = 1;
        MapWidth = MapHeight = 12;
        Geo2 = 2;
        for (int x = 0; x < 12; ++x)
            for (int y = 0; y < 12; ++y) {
                ExploredMaps[1].explored[x][y] = 1;
                ChangeMapCells()[x][y].sides[SideN].wall_class = y == 0 ? WallSolid : WallEmpty;
            }
        IndoorX = 3;
        IndoorY = 4;
        IndoorFacing = 2;
        HUDPage = PagePartyPanel;
    }

    // The strip's and the map's part of a tick in the dungeon.
    void DungeonTick() {
        LayoutHUD();
        DrawHUDPage();
        hud->HUD_PaintBoxPaint();
        map->PlaceMapWindow();
        DrawDungeonMap(0, 0);
        DrawPartyMarker(HoveredCellX, HoveredCellY);
        map->Map_PaintBoxPaint();
        Settle();
    }
    // The map's and the statistics window's part of a tick in combat.
    void CombatTick() {
        map->PlaceMapWindow();
        DrawCombatGrid();
        map->Map_PaintBoxPaint();
        statistics->BuildFor(HoveredCombatant, QPoint(500, 400), true);
        Settle();
    }
    int HUDPaints() const { return hud->PaintEvents; }
    int MapPaints() const { return map->Map_PaintBox->PaintEvents; }

    std::unique_ptr<THUD_Form> hud;
    std::unique_ptr<TMap_Form> map;
    std::unique_ptr<TStatistics_Form> statistics;
};

TEST_F(PaintOnChange, TheStripAndTheMapAreNotPaintedWhileNothingChanges) {
    hud->ShowWithoutActivating();
    map->ShowMapWindow();
    for (int i = 0; i < 5; ++i)
        DungeonTick();
    ASSERT_GT(HUDPaints(), 0) << "the strip shows";
    ASSERT_GT(MapPaints(), 0) << "the map shows";
    const int hudBefore = HUDPaints();
    const int mapBefore = MapPaints();
    for (int i = 0; i < Ticks; ++i)
        DungeonTick();
    EXPECT_EQ(HUDPaints(), hudBefore) << "the strip was painted with nothing new to show";
    EXPECT_EQ(MapPaints(), mapBefore) << "the map was painted with nothing new to show";

    // A member loses hit points: the strip is painted, the map is not.
    Party[1].hit_points_current = 5;
    DungeonTick();
    EXPECT_GT(HUDPaints(), hudBefore);
    EXPECT_EQ(MapPaints(), mapBefore);
    // The party steps east: the map is painted again.
    IndoorX = 4;
    DungeonTick();
    EXPECT_GT(MapPaints(), mapBefore);
    // The picture shows the marker at its new cell and not at the old one.
    const int s = Settings.map_cell_size;
    const QPoint centre(MapOffsetX + 10 + s * 4 + s / 2, MapOffsetY + 10 + s * 4 + s / 2);
    EXPECT_EQ(map->Map_PaintBox->Shown().pixelColor(centre), QColor(0x00, 0xAA, 0x00));
    EXPECT_NE(map->Map_PaintBox->Shown().pixelColor(centre - QPoint(s, 0)),
              QColor(0x00, 0xAA, 0x00));
}

TEST_F(PaintOnChange, TheCombatGridAndTheStatisticsAreNotPaintedWhileNothingChanges) {
    // The fight starts on a map that was shown and laid out in the dungeon.
    map->ShowMapWindow();
    DungeonTick();
    InCombat = true;
    CombatantCount = 2;
    for (int i = 1; i <= 2; ++i) {
        Party[i].combat_x = 2 * i;
        Party[i].combat_y = 3;
        Party[i].combat_width = Party[i].combat_height = 1;
        Party[i].hostile = i == 2 ? 1 : 0;
        Party[i].enabled = 1; // in action: only those are drawn
        HitFlashCountdown[static_cast<std::size_t>(i)] = 0;
    }
    CombatMinX = 2;
    CombatMaxX = 4;
    CombatMinY = CombatMaxY = 3;
    BattleWidth = 3;
    BattleHeight = 1;
    HoveredCombatant = 2;
    map->ShowMapWindow();
    statistics->show();
    for (int i = 0; i < 5; ++i)
        CombatTick();
    ASSERT_GT(MapPaints(), 0);
    ASSERT_GT(statistics->PaintEvents, 0);
    const int mapBefore = MapPaints();
    const int statisticsBefore = statistics->PaintEvents;
    for (int i = 0; i < Ticks; ++i)
        CombatTick();
    EXPECT_EQ(MapPaints(), mapBefore) << "the grid was painted with nothing new to show";
    EXPECT_EQ(statistics->PaintEvents, statisticsBefore)
        << "the statistics were painted with nothing new to show";

    // The hovered monster is hit: its box flashes and its statistics change.
    Party[2].hit_points_current -= 3;
    HitFlashCountdown[2] = 4;
    CombatTick();
    EXPECT_GT(MapPaints(), mapBefore);
    EXPECT_GT(statistics->PaintEvents, statisticsBefore);
}

TEST_F(PaintOnChange, TheJournalViewerIsNotPaintedWhileNothingChanges) {
    hud->ShowWithoutActivating();
    map->ShowMapWindow();
    TViewer_Form viewer;
    Viewer_Form = &viewer;
    JournalNumber = 2;
    viewer.show(); // builds the page over the game window
    Settle();
    PaintCounter paints(&viewer);
    DungeonTick();
    const int before = paints.paints;
    // The strip and the map go on under the page; the page itself is the same.
    for (int i = 0; i < Ticks; ++i)
        DungeonTick();
    EXPECT_EQ(paints.paints, before) << "the viewer was painted with nothing new to show";

    // Another entry: the page is painted again.
    JournalNumber = 3;
    viewer.FormShow();
    Settle();
    EXPECT_GT(paints.paints, before);
    Viewer_Form = nullptr;
}

// The pixels in which Before and After differ outside Area.
int PixelsOutside(const QImage& before, const QImage& after, const QRegion& area) {
    int outside = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y) && !area.contains(QPoint(x, y)))
                ++outside;
    return outside;
}

// The changed rectangle holds every pixel that differs, up to the last
// column and row of the picture, and no more than the smallest rectangle
// around them.
TEST(ChangedRectangle, IsTheSmallestRectangleAroundEveryChangedPixel) {
    struct Case {
        const char* what;
        std::vector<QPoint> changed;
        QRect expected;
    };
    const Case cases[] = {
        {"nothing", {}, QRect()},
        {"the first pixel", {{0, 0}}, QRect(0, 0, 1, 1)},
        {"the last pixel", {{39, 19}}, QRect(39, 19, 1, 1)},
        {"one pixel inside", {{7, 5}}, QRect(7, 5, 1, 1)},
        {"a wider row below a narrow one", {{10, 2}, {8, 6}, {30, 6}}, QRect(8, 2, 23, 5)},
        {"the right end of a row above", {{12, 3}, {39, 3}, {20, 9}}, QRect(12, 3, 28, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage before(40, 20, QImage::Format_RGB32);
        before.fill(Qt::black);
        QImage after = before.copy();
        for (const QPoint& at : c.changed)
            after.setPixel(at, 0xFFFFFFFFu);
        EXPECT_EQ(ChangedRect(before, after), c.expected);
    }
    QImage other(40, 21, QImage::Format_RGB32);
    other.fill(Qt::black);
    EXPECT_EQ(ChangedRect(QImage(40, 20, QImage::Format_RGB32), other), other.rect())
        << "another size: all of it";
}

// One step of every kind, as a page draws them; Change alters one part of one
// step.
struct PageSteps {
    std::string text = "ALIAS";
    QRgb textColor = 0xFFAAAAAA;
    int textX = 20;
    const char* family = "Verdana";
    int fontHeight = 11;
    QRgb fill = 0xFF3F0000;
    int fillRight = 200;
    QRgb frame = 0xFF999999;
    int lineEnd = 110;
    QRgb imageColor = 0xFF555555;
    int imageX = 250;
    std::int32_t value = 17;
    std::int32_t maximum = 30;
    std::array<QRgb, 5> colors = {0xFF880000, 0xFF882200, 0xFF777700, 0xFF226600, 0xFF007700};
    bool noCaption = false;
    std::string caption;
    bool lastLine = true;
    bool extraStep = false;

    void Draw(const QImage& image) const {
        hud::FillRect(0, 0, HUDBitmap.width(), HUDBitmap.height(), 0xFF000000);
        hud::SetFont(family, fontHeight);
        hud::FillRect(10, 10, fillRight, 40, fill);
        hud::FrameRect(10, 50, 200, 80, frame);
        hud::TextOut(textX, 12, text, textColor);
        hud::DrawImage(imageX, 10, image);
        hud::Bar(320, 40, 200, 22, value, maximum, colors, noCaption, caption);
        if (lastLine)
            hud::Line(10, 100, lineEnd, 100, 0xFF666666);
        if (extraStep)
            hud::FillRect(600, 10, 700, 60, 0xFF226600);
    }
};

// A page is painted again whenever any part of any of its steps differs from
// the page last painted, or a step is added or left out, or the strip's
// bitmap was replaced: the strip then shows the new page exactly as it is
// drawn at once; a page drawn again unchanged paints nothing.
TEST_F(HUDFixture, APageDifferingInAnyPartOfAnyStepIsPaintedAgain) {
    struct Case {
        const char* what;
        void (*change)(PageSteps&);
    };
    const Case cases[] = {
        {"text", [](PageSteps& p) { p.text = "BORIS"; }},
        {"text colour", [](PageSteps& p) { p.textColor = 0xFFFF2222; }},
        {"text place", [](PageSteps& p) { p.textX = 24; }},
        {"font height", [](PageSteps& p) { p.fontHeight = 14; }},
        {"font family", [](PageSteps& p) { p.family = "Consolas"; }},
        {"fill colour", [](PageSteps& p) { p.fill = 0xFF302700; }},
        {"fill size", [](PageSteps& p) { p.fillRight = 150; }},
        {"frame colour", [](PageSteps& p) { p.frame = 0xFF550000; }},
        {"line end", [](PageSteps& p) { p.lineEnd = 160; }},
        {"picture", [](PageSteps& p) { p.imageColor = 0xFF999999; }},
        {"picture place", [](PageSteps& p) { p.imageX = 260; }},
        {"bar value", [](PageSteps& p) { p.value = 5; }},
        {"bar maximum", [](PageSteps& p) { p.maximum = 60; }},
        {"bar colours", [](PageSteps& p) { p.colors[2] = 0xFF0000FF; }},
        {"bar without caption", [](PageSteps& p) { p.noCaption = true; }},
        {"bar caption", [](PageSteps& p) { p.caption = "dying"; }},
        {"a step left out", [](PageSteps& p) { p.lastLine = false; }},
        {"a step more", [](PageSteps& p) { p.extraStep = true; }},
    };
    // The pictures are made once, as the members' icons are.
    std::map<QRgb, QImage> pictures;
    const auto picture = [&](QRgb color) -> const QImage& {
        QImage& image = pictures[color];
        if (image.isNull()) {
            image = QImage(48, 48, QImage::Format_RGB32);
            image.fill(color);
        }
        return image;
    };
    const auto record = [&](const PageSteps& page) {
        hud::PageRecording recording;
        page.Draw(picture(page.imageColor));
    };
    // What the strip must show for Page: the page painted at once on a
    // fresh strip.
    const auto drawnAtOnce = [&](const PageSteps& page) {
        const QImage kept = HUDBitmap;
        HUDBitmap = QImage(kept.size(), QImage::Format_RGB32);
        HUDBitmap.fill(Qt::black);
        {
            hud::CanvasScope canvas;
            page.Draw(picture(page.imageColor));
        }
        const QImage expected = HUDBitmap;
        HUDBitmap = kept;
        return expected;
    };
    const PageSteps plain;
    record(plain);
    (void)hud::TakeChangedRegion();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageSteps changed;
        c.change(changed);
        const QImage expected = drawnAtOnce(changed);
        ASSERT_NE(expected, drawnAtOnce(plain)) << "the change shows";
        const QImage shown = HUDBitmap.copy();
        record(changed);
        EXPECT_EQ(HUDBitmap, expected);
        const QRegion repaint = hud::TakeChangedRegion();
        EXPECT_FALSE(repaint.isEmpty());
        EXPECT_EQ(PixelsOutside(shown, HUDBitmap, repaint), 0) << "changed pixels left unpainted";
        const qint64 painted = HUDBitmap.cacheKey();
        record(changed);
        EXPECT_EQ(HUDBitmap.cacheKey(), painted) << "drawn again unchanged, painted again";
        record(plain);
        EXPECT_EQ(HUDBitmap, drawnAtOnce(plain));
        (void)hud::TakeChangedRegion();
    }
    // The bitmap replaced (the strip resized and back): the same page is
    // painted into the new one.
    HUDBitmap = QImage(HUDBitmap.size(), QImage::Format_RGB32);
    HUDBitmap.fill(Qt::black);
    record(plain);
    EXPECT_EQ(HUDBitmap, drawnAtOnce(plain));
}

} // namespace
} // namespace tarvik::test
