#include "core/map/Tarvik_Canvas.h"

#include "core/Tarvik_Global_Widgets.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPaintDevice>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tarvik {

int PointsToPixels(double points) {
    return static_cast<int>(std::nearbyint(points * 96.0 / 72.0));
}

QImage FilledImage(int width, int height, const QColor& color) {
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    image.fill(color);
    return image;
}

void BeginCanvas(QPainter& painter, QImage& image) {
    painter.begin(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
}

QFont CanvasFont(const std::string& family, int pixels) {
    QFont font(Latin1Text(family));
    font.setStyleStrategy(QFont::NoAntialias);
    // Glyphs without antialiasing stand on whole pixels; unhinted advances
    // are fractions, so the rounding would open a gap of a pixel or two
    // between some letters ("DO RN"). Hinted advances are whole pixels.
    font.setHintingPreference(QFont::PreferFullHinting);
    // Qt refuses a pixel size below 1.
    font.setPixelSize(std::max(pixels, 1));
    return font;
}

void SetCanvasFont(QPainter& painter, const char* family, int pixels) {
    // A font of 0 or less is kept at 1 pixel and draws no text (TextOut).
    painter.setFont(CanvasFont(family, pixels));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
}

namespace {

bool DrawsText(const QPainter& painter) {
    return painter.font().pixelSize() > 1;
}

} // namespace

int TextWidth(const QPainter& painter, const std::string& text) {
    return QFontMetrics(painter.font()).horizontalAdvance(Latin1Text(text));
}

int TextHeight(const QPainter& painter) {
    return QFontMetrics(painter.font()).height();
}

void TextOut(QPainter& painter, int x, int y, const std::string& text, const QColor& color) {
    if (!DrawsText(painter) || text.empty())
        return;
    TextOnBaseline(painter, x, y + QFontMetrics(painter.font()).ascent(), text, color);
}

namespace {

// A text laid out in a font: its glyphs and where they stand on a line whose
// top is 0.
struct LaidOutText {
    QList<QGlyphRun> runs;
    qreal ascent = 0;
};

// The texts laid out in one font on devices of one resolution.
struct FontLayouts {
    QFont font;
    int dpiX = 0;
    int dpiY = 0;
    QHash<QString, LaidOutText> texts;
};

// The layouts kept for the painter's font: the few fonts of the windows are
// told apart by comparing them, cheaper than naming them.
QHash<QString, LaidOutText>& LayoutsOf(const QPainter& painter) {
    static std::vector<FontLayouts> fonts;
    constexpr std::size_t MostFonts = 64;
    const QFont& font = painter.font();
    const int dpiX = painter.device()->logicalDpiX();
    const int dpiY = painter.device()->logicalDpiY();
    for (FontLayouts& kept : fonts)
        if (kept.dpiX == dpiX && kept.dpiY == dpiY && kept.font == font)
            return kept.texts;
    if (fonts.size() >= MostFonts)
        fonts.clear();
    fonts.push_back({font, dpiX, dpiY, {}});
    return fonts.back().texts;
}

// The windows draw the same captions, names and numbers tick after tick, and
// laying a text out (shaping it) costs more than drawing its glyphs: each
// text is laid out once per font and device resolution. The glyphs drawn are
// those drawText draws.
const LaidOutText& LaidOut(QPainter& painter, const QString& text) {
    QHash<QString, LaidOutText>& kept = LayoutsOf(painter);
    constexpr qsizetype MostKept = 4000;
    const auto found = kept.constFind(text);
    if (found != kept.constEnd())
        return *found;
    if (kept.size() >= MostKept)
        kept.clear();
    QTextLayout layout(text, painter.font(), painter.device());
    QTextOption option;
    option.setTextDirection(painter.layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return *kept.insert(text, {layout.glyphRuns(), line.isValid() ? line.ascent() : 0});
}

// Plain text on one line: no control character (a line or tab break lays out
// otherwise than drawText draws it).
bool OneLine(const std::string& text) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

} // namespace

void TextOnBaseline(QPainter& painter, int x, int baseline, const std::string& text,
                    const QColor& color) {
    painter.setPen(color);
    // Outside text is drawn as it stands: drawText never interprets it.
    const QString shown = Latin1Text(text);
    if (!OneLine(text) || painter.device() == nullptr) {
        painter.drawText(x, baseline, shown);
        return;
    }
    const LaidOutText& laidOut = LaidOut(painter, shown);
    const QPointF top(x, baseline - laidOut.ascent);
    for (const QGlyphRun& run : laidOut.runs)
        painter.drawGlyphRun(top, run);
}

void FillRect(QPainter& painter, int left, int top, int right, int bottom, const QColor& color) {
    if (right > left && bottom > top)
        painter.fillRect(left, top, right - left, bottom - top, color);
}

void FrameRect(QPainter& painter, int left, int top, int right, int bottom, const QColor& color) {
    if (right <= left || bottom <= top)
        return;
    FillRect(painter, left, top, right, top + 1, color);
    FillRect(painter, left, bottom - 1, right, bottom, color);
    FillRect(painter, left, top, left + 1, bottom, color);
    FillRect(painter, right - 1, top, right, bottom, color);
}

void DoubleFrame(QPainter& painter, int left, int top, int right, int bottom, const QColor& color) {
    FrameRect(painter, left, top, right, bottom, color);
    FrameRect(painter, left + 1, top + 1, right - 1, bottom - 1, color);
}

void DrawLine(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& color, int width) {
    if (x1 == x2 && y1 == y2)
        return;
    // The last pixel is left out: the line stops one step before its end
    // along its longer axis.
    const int dx = x2 - x1, dy = y2 - y1;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    const double ex = x1 + dx * (steps - 1.0) / steps;
    const double ey = y1 + dy * (steps - 1.0) / steps;
    QPen pen(color);
    pen.setWidth(width);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    if (steps == 1)
        painter.drawPoint(x1, y1);
    else
        painter.drawLine(QPointF(x1, y1), QPointF(std::round(ex), std::round(ey)));
    painter.setPen(Qt::NoPen);
}

QRect ChangedRect(const QImage& before, const QImage& after) {
    if (before.size() != after.size() || before.format() != after.format() || before.depth() != 32)
        return after.rect();
    const int w = after.width();
    int top = -1, bottom = -1, left = w, right = -1;
    for (int y = 0; y < after.height(); ++y) {
        const auto* a = reinterpret_cast<const quint32*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const quint32*>(after.constScanLine(y));
        if (std::memcmp(a, b, static_cast<std::size_t>(w) * 4) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int x = 0;
        while (x < left && a[x] == b[x])
            ++x;
        left = std::min(left, x);
        int x2 = w - 1;
        while (x2 > right && a[x2] == b[x2])
            --x2;
        right = std::max(right, x2);
    }
    if (top < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace tarvik
