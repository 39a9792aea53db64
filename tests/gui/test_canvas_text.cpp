// Text drawn by the canvas (laid out once per font and kept) has the pixels
// QPainter::drawText gives the same text at the same place: the strip, the
// map and the statistics window draw their texts this way.
#include "core/map/Tarvik_Canvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <ostream>
#include <string>

namespace tarvik {
namespace {

struct TextCase {
    const char* name;
    const char* family;
    int pixels;
    QColor background;
    QColor ink;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

const TextCase TextCases[] = {
    {"VerdanaOnStrip", "Verdana", 11, Qt::black, QColor(0xEE, 0xEE, 0xEE)},
    {"VerdanaLarge", "Verdana", 18, QColor(0x19, 0x19, 0x19), Qt::white},
    {"ArialNarrowOnMap", "Arial Narrow", 9, Qt::black, Qt::yellow},
    {"ConsolasHelp", "Consolas", 14, Qt::darkBlue, Qt::white},
    {"SmallestReadable", "Verdana", 2, Qt::black, Qt::white},
};

// Texts of the windows: hit points, names, captions with kerning pairs,
// Latin-1 letters, a lone blank.
const char* const Texts[] = {"27 / 31", "0 / 0", "ALIAS", "AUTO-AMMO = OFF", "AVATAR Wo To",
                             // One text in two literals: the "e" after the hex escape
                             // would belong to it.
                             ("Stra\xDF"
                              "e \xC9l\xE8ve"),
                             " ", "1234567890 / 999"};

QImage Drawn(const TextCase& c, bool kept, bool twice) {
    QImage image(320, 48, QImage::Format_RGB32);
    image.fill(c.background);
    QPainter painter;
    BeginCanvas(painter, image);
    SetCanvasFont(painter, c.family, c.pixels);
    int y = 0;
    for (const char* text : Texts) {
        const int baseline = 4 + (y++ % 3) * 14 + c.pixels / 2;
        const int x = 3 + y * 7;
        if (!kept) {
            painter.setPen(c.ink);
            painter.drawText(x, baseline, QString::fromLatin1(text));
            continue;
        }
        TextOnBaseline(painter, x, baseline, text, c.ink);
        if (twice) // the second time from the kept layout
            TextOnBaseline(painter, x, baseline, text, c.ink);
    }
    painter.end();
    return image;
}

class CanvasTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(CanvasTextTest, KeptLayoutDrawsWhatDrawTextDraws) {
    const TextCase& c = GetParam();
    const QImage expected = Drawn(c, false, false);
    const QImage first = Drawn(c, true, false);
    const QImage again = Drawn(c, true, true);
    QImage blank(expected.size(), expected.format());
    blank.fill(c.background);
    ASSERT_NE(expected, blank) << "no text drawn at all";
    EXPECT_EQ(first, expected);
    EXPECT_EQ(again, expected);
}

INSTANTIATE_TEST_SUITE_P(Fonts, CanvasTextTest, ::testing::ValuesIn(TextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A text holding a line break is drawn as drawText draws it: on one line.
TEST(CanvasTextLineBreak, DrawnAsDrawTextDrawsIt) {
    const QString text = QStringLiteral("NORTH\nGATE");
    QImage expected(200, 30, QImage::Format_RGB32);
    expected.fill(Qt::black);
    QImage drawn = expected;
    QPainter painter;
    BeginCanvas(painter, expected);
    SetCanvasFont(painter, "Verdana", 12);
    painter.setPen(Qt::white);
    painter.drawText(4, 20, text);
    painter.end();
    BeginCanvas(painter, drawn);
    SetCanvasFont(painter, "Verdana", 12);
    TextOnBaseline(painter, 4, 20, text.toStdString(), Qt::white);
    painter.end();
    EXPECT_EQ(drawn, expected);
}

} // namespace
} // namespace tarvik
