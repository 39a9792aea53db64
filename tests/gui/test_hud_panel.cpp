// The HUD's party panel and save-game page drawn from a known party: bar
// colours by quarters of the maximum, names of members out of action, status
// backgrounds, effect line colours, the icon and death animations, the
// experience meter and the cut of long save-game lines.
#include "tests/gui/hud_fixture.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace tarvik::test {
namespace {

constexpr QRgb BarBackground = 0xFF191919u;
constexpr int W = 800;
constexpr int H = 124;

// Four members on an 800 pixel strip: columns of (800 - 64) div 4 = 184,
// margin 0, member i's column at (i - 1) * 200 + 8.
int ColumnX(int i) {
    return (i - 1) * 200 + 8;
}
constexpr int ColumnWidth = 184;

class PartyPanel : public HUDFixture {
  protected:
    // Draws a panel of N columns (members without a record stay blank).
    void Draw(int n = 4) {
        PartyCount = n;
        HUDBitmap.fill(Qt::black);
        DrawPartyPanel();
    }
    int NameLineHeight() const { return Metrics("Verdana", HUDHelpFontHeight).height(); }
    // The name's top: base line H - 34 (H - 38 with the experience meter).
    int NameY() const { return (Settings.show_xp_meter ? H - 38 : H - 34) - 5 - NameLineHeight(); }
    int IconTop() const { return NameY() - 56; }
    int IconLeft(int i) const { return ColumnX(i) + (ColumnWidth - 48) / 2; }
};

struct BarCase {
    int hp;
    QRgb colour;
    int maximum = 100;
};

void PrintTo(const BarCase& c, std::ostream* os) {
    *os << c.hp << " of " << c.maximum;
}

class HitPointBar : public PartyPanel, public ::testing::WithParamInterface<BarCase> {};

// The colour steps with each quarter of the maximum, exact quarters
// included: 4 x 75 / 100 is 3 exactly.
TEST_P(HitPointBar, ColourByQuarterOfTheMaximum) {
    Settings.show_xp_meter = 0;
    Member(1, "ALIAS", GetParam().hp, GetParam().maximum);
    Draw();
    const int x = ColumnX(1);
    const int filled = ColumnWidth * GetParam().hp / GetParam().maximum;
    EXPECT_EQ(Pixel(x + 1, H - 29), filled > 1 ? GetParam().colour : BarBackground);
    if (filled > 0 && filled < ColumnWidth) {
        EXPECT_EQ(Pixel(x + filled - 1, H - 29), GetParam().colour);
        EXPECT_EQ(Pixel(x + filled, H - 29), BarBackground);
    }
    EXPECT_EQ(Pixel(x + ColumnWidth, H - 29), 0xFF000000u); // the bar's right edge excluded
}

INSTANTIATE_TEST_SUITE_P(Quarters, HitPointBar,
                         ::testing::Values(BarCase{100, 0xFF007700}, BarCase{99, 0xFF226600},
                                           BarCase{75, 0xFF226600}, BarCase{74, 0xFF777700},
                                           BarCase{50, 0xFF777700}, BarCase{49, 0xFF882200},
                                           BarCase{25, 0xFF882200}, BarCase{24, 0xFF880000},
                                           BarCase{1, 0xFF880000}, BarCase{0, BarBackground},
                                           // Where single precision would give 3.9999 and 1.9999.
                                           BarCase{41, 0xFF007700, 41},
                                           BarCase{41, 0xFF777700, 82}));

TEST_F(PartyPanel, ZeroMaximumGivesAnEmptyBarWithItsCaption) {
    Member(1, "ALIAS", 7, 0);
    Draw();
    EXPECT_EQ(Pixel(ColumnX(1) + 1, H - 29), BarBackground);
    EXPECT_GT(Count(0xFFEEEEEE, ColumnX(1), H - 30, ColumnX(1) + ColumnWidth, H - 8), 0);
}

TEST_F(PartyPanel, NameIsRedWhenOutOfAction) {
    Member(1, "ALIAS", 10, 10, 1);
    Member(2, "BORIS", 0, 10, 0, 3);
    Draw();
    const int y = NameY();
    const int l = NameLineHeight();
    EXPECT_GT(Count(0xFFAAAAAA, ColumnX(1), y, ColumnX(1) + ColumnWidth, y + l), 0);
    EXPECT_EQ(Count(0xFFFF2222, ColumnX(1), y, ColumnX(1) + ColumnWidth, y + l), 0);
    EXPECT_GT(Count(0xFFFF2222, ColumnX(2), y, ColumnX(2) + ColumnWidth, y + l), 0);
    EXPECT_EQ(Count(0xFFAAAAAA, ColumnX(2), y, ColumnX(2) + ColumnWidth, y + l), 0);
    // Out of action: no picture, a dark frame.
    EXPECT_EQ(Pixel(IconLeft(2) - 1, IconTop() - 1), 0xFF222222u);
    EXPECT_EQ(Pixel(IconLeft(1) - 1, IconTop() - 1), 0xFF999999u);
}

// A name drawn without antialiasing keeps its letters evenly apart at the
// strip's small sizes: no gap between two letters is more than a pixel wider
// than another ("DO RN" was drawn with a gap of three).
TEST_F(PartyPanel, NameLettersAreEvenlyApart) {
    for (const int width : {630, 700, 770, 840, 910}) { // names 9 to 13 pixels high
        Strip(width, H);
        Member(1, "DORN", 0, 18, 0, 3);
        Draw(1);
        std::vector<int> gaps;
        int run = -1; // blank columns since the last letter; -1 before the first
        for (int x = 0; x < HUDBitmap.width(); ++x) {
            bool ink = false;
            for (int y = 0; y < HUDBitmap.height() && !ink; ++y)
                ink = HUDBitmap.pixel(x, y) == 0xFFFF2222u;
            if (ink && run > 0)
                gaps.push_back(run);
            run = ink ? 0 : run < 0 ? -1 : run + 1;
        }
        ASSERT_EQ(gaps.size(), 3u) << "font " << HUDHelpFontHeight;
        EXPECT_LE(*std::max_element(gaps.begin(), gaps.end()) -
                      *std::min_element(gaps.begin(), gaps.end()),
                  1)
            << "font " << HUDHelpFontHeight << ": gaps " << gaps[0] << ", " << gaps[1] << ", "
            << gaps[2];
    }
}

TEST_F(PartyPanel, BackgroundOnlyForHeldOrCharmedMembersWhoseStatusIsOkay) {
    Member(1, "HELD", 10, 10);
    Party[1].held = 1;
    Member(2, "CHARMED", 10, 10);
    Party[2].charmed = 1;
    Party[2].held = 1;
    Member(3, "ASLEEP", 10, 10, 1, 1); // unconscious
    Party[3].asleep = 1;
    Party[3].charmed = 1;
    Member(4, "FREE", 10, 10);
    Draw();
    EXPECT_EQ(Pixel(ColumnX(1) - 3, 4), 0xFF302700u);
    EXPECT_EQ(Pixel(ColumnX(1) + ColumnWidth + 3, H - 5), 0xFF302700u);
    EXPECT_EQ(Pixel(ColumnX(2) - 3, 4), 0xFF3F0000u);
    EXPECT_EQ(Pixel(ColumnX(3) - 3, 4), 0xFF000000u);
    EXPECT_EQ(Pixel(ColumnX(4) - 3, 4), 0xFF000000u);
}

TEST_F(PartyPanel, EffectLinesByTheirMarks) {
    Settings.show_xp_meter = 0;
    Member(1, "ALIAS", 10, 10);
    EffectLists[1] = {"+ bless", "- poisoned", "shield", "+", ""};
    MostEffectLines = 5;
    Strip(W, H + HUDLineHeight / 2 + 5 * HUDLineHeight);
    Draw();
    const int h = HUDBitmap.height();
    const int nameY = h - 34 - 5 - NameLineHeight();
    const int top = nameY - 56;
    const int lh = HUDLineHeight;
    // The last line lowest, right above the icon; each earlier one higher.
    auto band = [&](int k, QRgb colour) {
        const int y = top - lh - 10 - (4 - k) * lh;
        return Count(colour, ColumnX(1), y, ColumnX(1) + ColumnWidth, y + lh);
    };
    EXPECT_GT(band(0, 0xFF22FF22), 0);
    EXPECT_EQ(band(0, 0xFFFF2222), 0);
    EXPECT_GT(band(1, 0xFFFF2222), 0);
    EXPECT_EQ(band(1, 0xFF22FF22), 0);
    EXPECT_GT(band(2, 0xFFAAAAAA), 0);
    EXPECT_EQ(band(3, 0xFF22FF22), 0); // a bare "+" shows nothing
    // Nothing of the lines reaches below the icon's frame.
    EXPECT_EQ(Count(0xFF22FF22, 0, top - 1, W, h), 0);
}

TEST_F(PartyPanel, WithoutIconsTheEffectsStartAboveTheName) {
    Settings.show_icons = 0;
    Settings.show_xp_meter = 0;
    Member(1, "ALIAS", 10, 10);
    Party[1].death_countdown = 5;
    EffectLists[1] = {"+ bless"};
    MostEffectLines = 1;
    Draw();
    const int y = NameY() - HUDLineHeight - 10;
    EXPECT_GT(Count(0xFF22FF22, ColumnX(1), y, ColumnX(1) + ColumnWidth, y + HUDLineHeight), 0);
    EXPECT_EQ(Party[1].death_countdown, 5); // animations stand still
}

TEST_F(PartyPanel, DeathAnimationAlternatesThePictures) {
    Member(1, "ALIAS", 0, 10, 0);
    DeathBitmaps[1].fill(0xFF101010u);
    DeathBitmaps[2].fill(0xFF202020u);
    Party[1].death_countdown = 40;
    const int cx = IconLeft(1) + 24;
    const int cy = IconTop() + 24;
    Draw();
    EXPECT_EQ(Pixel(cx, cy), 0xFF202020u); // even: the second picture
    EXPECT_EQ(Pixel(IconLeft(1) - 1, IconTop() - 1), 0xFF550000u);
    Draw();
    EXPECT_EQ(Pixel(cx, cy), 0xFF101010u);
    for (int k = 0; k < 38; ++k)
        Draw();
    EXPECT_EQ(Party[1].death_countdown, 0);
    Draw();
    EXPECT_EQ(Pixel(cx, cy), 0xFF000000u); // over: no picture
}

TEST_F(PartyPanel, LevelUpAnimationRunsThroughItsThirtyFourSteps) {
    Member(1, "ALIAS", 10, 10);
    for (int k = 1; k <= 8; ++k)
        IconPictures[1][k].fill(qRgb(0x40, k, 0x40));
    Party[1].icon_animation_step = 1;
    Party[1].icon_animation_delay = 0;
    const int cx = IconLeft(1) + 24;
    const int cy = IconTop() + 24;
    std::vector<int> shown;
    int draws = 0;
    while (Party[1].icon_animation_step > 0 && draws < 1000) {
        Draw();
        ++draws;
        const int k = qGreen(Pixel(cx, cy));
        if (shown.empty() || shown.back() != k)
            shown.push_back(k);
    }
    const std::vector<int> expected = {1, 5, 1, 5, 1, 2, 1, 2, 3, 7, 3, 7, 3, 4, 3, 4, 3,
                                       1, 5, 1, 5, 1, 2, 1, 2, 3, 7, 3, 7, 3, 4, 3, 4, 3};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(draws, 1 + 33 * 4); // a step every 4 paints after the first
}

TEST_F(PartyPanel, ExperienceMeterColours) {
    Settings.show_xp_meter = 1;
    Member(1, "DRAINED", 10, 10);
    Party[1].drained = 1;
    Party[1].experience = 500;
    Party[1].level_start_xp = 100;
    Party[1].next_level_xp = 50; // below the start: a full meter
    Member(2, "READY", 10, 10);
    Party[2].ready_to_level = 1;
    Party[2].experience = 150;
    Party[2].level_start_xp = 100;
    Party[2].next_level_xp = 200;
    Member(3, "PLAIN", 10, 10);
    Party[3].experience = 100;
    Party[3].level_start_xp = 100;
    Party[3].next_level_xp = 200;
    Draw();
    const int b = H - 38;
    EXPECT_EQ(Pixel(ColumnX(1) + ColumnWidth - 1, b + 1), 0xFFCC0000u);
    EXPECT_EQ(Pixel(ColumnX(2) + 1, b + 1), 0xFFCC9900u);
    EXPECT_EQ(Pixel(ColumnX(2) + ColumnWidth / 2, b + 1), BarBackground);
    EXPECT_EQ(Pixel(ColumnX(3) + 1, b + 1), BarBackground);
}

// The games count experience unsigned: totals of 0x80000000 and more are
// far along, and their differences do not fit 32 bits.
TEST_F(PartyPanel, ExperienceFrom0x80000000OnIsALargeTotal) {
    Settings.show_xp_meter = 1;
    struct Case {
        std::uint32_t experience;
        std::int32_t start, next;
        bool full; // else empty
    };
    const Case cases[] = {
        {0x90000000u, 2000000, 3000000, true}, // past the next level: full
        {0x80000000u, 1, 3000000, true},       // the difference is above 2^31 - 1
        {0xFFFFFFFFu, 100, 50, true},          // next below start: full while positive
        {0x00000010u, 100, 200, false},        // below the start: empty
    };
    for (int i = 0; i < 4; ++i) {
        Member(i + 1, Format("M%d", i), 10, 10);
        Party[i + 1].experience = static_cast<std::int32_t>(cases[i].experience);
        Party[i + 1].level_start_xp = cases[i].start;
        Party[i + 1].next_level_xp = cases[i].next;
    }
    Draw();
    const int b = H - 38;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Pixel(ColumnX(i + 1) + ColumnWidth - 2, b + 1),
                  cases[i].full ? 0xFF666666u : BarBackground)
            << "member " << i + 1;
}

TEST_F(PartyPanel, SeparatorsBetweenColumnsOnly) {
    Member(1, "A", 1, 1);
    Member(2, "B", 1, 1);
    Draw(2);
    // s = i * (cw + 16) + m: 200 between the columns of a party of two.
    const int cw = (W - 32) / 2;
    EXPECT_EQ(Pixel(cw + 16, 4), 0xFF666666u);
    EXPECT_EQ(Pixel(cw + 16, H - 5), 0xFF666666u);
    EXPECT_EQ(Pixel(cw + 16, H - 4), 0xFF000000u); // the end point is left out
    EXPECT_EQ(Count(0xFF666666, 2 * (cw + 16) - 2, 0, W, H), 0);
}

TEST(HUDBar, NegativeValuesCountAsZero) {
    QImage image(100, 10, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    const std::array<QRgb, 2> colours = {0xFF0000FFu, 0xFF00FF00u};
    DrawHUDBar(painter, 0, 0, 100, 10, -5, 10, colours, true, "");
    painter.end();
    EXPECT_EQ(image.pixel(0, 0), BarBackground);
    EXPECT_EQ(image.pixel(99, 9), BarBackground);
}

class SaveGamePage : public HUDFixture {};

TEST_F(SaveGamePage, LongLinesAreCutInsideTheirHalf) {
    HUDButtonCount = 5;
    SaveGameListText = "A " + std::string(30, 'X') + " " + std::string(30, 'Y') + " END\r\n" +
                       "B short\r\nC short\r\nD short\r\nE short\r\nF second column\r\n";
    HUDPage = 6;
    DrawHUDPage();
    EXPECT_EQ(HUDButtonCount, 0);
    EXPECT_GT(Count(0xFFAAAAAA, 16, 0, W / 2 - 16, H), 0);
    EXPECT_EQ(Count(0xFFAAAAAA, W / 2 - 16, 0, W / 2 + 16, H), 0);
    EXPECT_GT(Count(0xFFAAAAAA, W / 2 + 16, 0, W, H), 0);
    EXPECT_EQ(Pixel(W / 2, 6), 0xFF666666u);
    EXPECT_EQ(Pixel(W / 2, H - 7), 0xFF666666u);
}

TEST_F(SaveGamePage, FiveLinesOrFewerStayInOneColumn) {
    SaveGameListText = "A\r\nB\r\nC\r\nD\r\n";
    HUDPage = 6;
    DrawHUDPage();
    EXPECT_EQ(Count(0xFF666666, 0, 0, W, H), 0);
    EXPECT_EQ(Count(0xFFAAAAAA, W / 2, 0, W, H), 0);
    EXPECT_GT(Count(0xFFAAAAAA, 0, 0, W / 2, H), 0);
}

} // namespace
} // namespace tarvik::test
