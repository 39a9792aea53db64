#include "core/map/Tarvik_Canvas.h"

#include <QFontMetrics>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tarvik {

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
    painter.drawText(x, y + QFontMetrics(painter.font()).ascent(), QString::fromLatin1(text));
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
