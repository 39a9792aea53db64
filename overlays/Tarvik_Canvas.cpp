/*
 * Draws unantialiased text, filled and framed rectangles and lines onto a QImage through a
 * QPainter, so each pixel comes out exactly. BeginCanvas must run first: it attaches the painter
 * and turns antialiasing off. SetCanvasFont then sets a non-antialiased pixel font and clears pen
 * and brush. Rectangles take an exclusive right and bottom edge.
 */
#include "overlays/Tarvik_Canvas.h"

#include <QFontMetrics>
#include <QString>

#include <cmath>
#include <cstdlib>

namespace tarvik {

// 96 pixels per inch over 72 points per inch, rounded: 9 points gives 12 pixels.
int PointsToPixels(double points) {
    return static_cast<int>(std::nearbyint(points * 96.0 / 72.0));
}

void BeginCanvas(QPainter& painter, QImage& image) {
    painter.begin(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
}

void SetCanvasFont(QPainter& painter, const char* family, int pixels) {
    QFont font(QString::fromLatin1(family));
    font.setStyleStrategy(QFont::NoAntialias);
    // Qt refuses a pixel size below 1; a font of 0 or less is kept at 1 pixel
    // and draws no text (TextOut).
    font.setPixelSize(pixels > 0 ? pixels : 1);
    painter.setFont(font);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
}

namespace {

// A pixel size of 1 marks a font asked for at 0 or less, which SetCanvasFont kept at 1.
bool DrawsText(const QPainter& painter) {
    return painter.font().pixelSize() > 1;
}

} // namespace

int TextWidth(const QPainter& painter, const std::string& text) {
    return QFontMetrics(painter.font()).horizontalAdvance(QString::fromLatin1(text));
}

int TextHeight(const QPainter& painter) {
    return QFontMetrics(painter.font()).height();
}

void TextOut(QPainter& painter, int x, int y, const std::string& text, const QColor& color) {
    if (!DrawsText(painter) || text.empty())
        return;
    painter.setPen(color);
    // drawText places its baseline at y, so the ascent is added to make y the text's top.
    painter.drawText(x, y + QFontMetrics(painter.font()).ascent(), QString::fromLatin1(text));
}

// Right and bottom are exclusive: (0, 0, 4, 2) fills 4 by 2 pixels; an empty or inverted rectangle
// draws nothing.
void FillRect(QPainter& painter, int left, int top, int right, int bottom, const QColor& color) {
    if (right > left && bottom > top)
        painter.fillRect(left, top, right - left, bottom - top, color);
}

void FrameRect(QPainter& painter, int left, int top, int right, int bottom, const QColor& color) {
    if (right <= left || bottom <= top)
        return;
    // Four one-pixel strips along the inner edges; they overlap at the corners.
    FillRect(painter, left, top, right, top + 1, color);
    FillRect(painter, left, bottom - 1, right, bottom, color);
    FillRect(painter, left, top, left + 1, bottom, color);
    FillRect(painter, right - 1, top, right, bottom, color);
}

void DrawLine(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& color, int width) {
    if (x1 == x2 && y1 == y2)
        return;
    // The last pixel is left out: the line stops one step before its end
    // along its longer axis.
    const int dx = x2 - x1, dy = y2 - y1;
    // Example (0,0) to (4,2): steps is 4, the end becomes (3, 1.5), rounded to (3, 2).
    const int steps = std::max(std::abs(dx), std::abs(dy));
    const double ex = x1 + dx * (steps - 1.0) / steps;
    const double ey = y1 + dy * (steps - 1.0) / steps;
    QPen pen(color);
    pen.setWidth(width);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    // With one step, only the start pixel is drawn.
    if (steps == 1)
        painter.drawPoint(x1, y1);
    else
        painter.drawLine(QPointF(x1, y1), QPointF(std::round(ex), std::round(ey)));
    // The painter is left without a pen, as SetCanvasFont leaves it.
    painter.setPen(Qt::NoPen);
}

} // namespace tarvik
