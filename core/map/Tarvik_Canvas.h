#pragma once
// Canvas operations the overlay windows draw with, the way their pictures are
// laid out: rectangles exclude their right and bottom edges, a frame is the
// one-pixel outline just inside its rectangle, a line excludes its end point,
// text is placed by the top of its box, antialiasing is off. Text is 8-bit
// (one byte a character) and is always drawn as plain text.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <string>

namespace tarvik {

// Pixels of a font size given in points, at 96 pixels an inch (halves to even).
int PointsToPixels(double points);

// A picture of Width x Height pixels (at least 1 x 1) filled with Color.
QImage FilledImage(int width, int height, const QColor& color);

// A painter on an image with antialiasing off.
void BeginCanvas(QPainter& painter, QImage& image);
// The font Family at a height of Pixels pixels (at least 1), drawn without
// antialiasing.
QFont CanvasFont(const std::string& family, int pixels);
// Sets a font of Family with a height of Pixels pixels; a height of 0 or
// less draws no text.
void SetCanvasFont(QPainter& painter, const char* family, int pixels);
// Width and height ("height of M") of a text in the painter's font.
int TextWidth(const QPainter& painter, const std::string& text);
int TextHeight(const QPainter& painter);
// Draws Text with the top-left corner of its box at (X, Y) on a transparent
// background.
void TextOut(QPainter& painter, int x, int y, const std::string& text, const QColor& color);
// Draws Text in the painter's font, whatever its height, with the left end
// of its baseline at (X, Baseline) on a transparent background.
void TextOnBaseline(QPainter& painter, int x, int baseline, const std::string& text,
                    const QColor& color);
// Fills (Left, Top)-(Right, Bottom), right and bottom edges excluded.
void FillRect(QPainter& painter, int left, int top, int right, int bottom, const QColor& color);
// The one-pixel outline just inside (Left, Top)-(Right, Bottom).
void FrameRect(QPainter& painter, int left, int top, int right, int bottom, const QColor& color);
// The two-pixel outline just inside (Left, Top)-(Right, Bottom): its frame
// and the frame just inside that.
void DoubleFrame(QPainter& painter, int left, int top, int right, int bottom, const QColor& color);
// A line from (X1, Y1) towards (X2, Y2), the end point excluded, Width pixels wide.
void DrawLine(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& color,
              int width = 1);

// The smallest rectangle holding every pixel in which Before and After
// differ; the whole of After when their sizes or formats differ, empty when
// they are equal.
QRect ChangedRect(const QImage& before, const QImage& after);

} // namespace tarvik
