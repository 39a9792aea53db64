#pragma once
// Test pictures whose parts are easy to find again on the screen.
#include <QImage>

namespace tarvik::test {

// A square picture of four coloured quadrants: red, green on top, blue,
// yellow below.
inline QImage Quadrants(int size) {
    QImage picture(size, size, QImage::Format_RGB32);
    const int h = size / 2;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            picture.setPixel(x, y,
                             y < h ? (x < h ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                   : (x < h ? qRgb(0, 0, 255) : qRgb(255, 255, 0)));
    return picture;
}

} // namespace tarvik::test
