#pragma once
// Test pictures whose parts are easy to find again on the screen.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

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

// A picture of one colour, #0A141E: a PNG or JPEG file of it is tiny,
// whatever its size.
inline QImage Plain(int width, int height, QImage::Format format = QImage::Format_RGB32) {
    QImage picture(width, height, format);
    if (format == QImage::Format_Indexed8) {
        picture.setColorTable({qRgb(10, 20, 30)});
        picture.fill(0);
    } else {
        picture.fill(qRgb(10, 20, 30));
    }
    return picture;
}

// A JPEG file of Picture as Qt's writer makes it, baseline or progressive,
// at Quality; an empty array when the writer fails.
inline QByteArray Jpeg(const QImage& picture, bool progressive, int quality = 90) {
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(quality);
    if (!writer.write(picture))
        return {};
    return file;
}

// A progressive JPEG file of Picture (written by Qt's JPEG writer, which
// splits it into scans as encoders do) whose last scan is written again and
// again before the end marker until the file holds Scans scans: a small file
// that makes a decoder pass over the whole picture once for each scan. An
// empty array when the writer fails or Scans is fewer than it wrote.
inline QByteArray JpegWithRepeatedLastScan(const QImage& picture, int scans) {
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(picture))
        return {};
    const QByteArray startOfScan("\xFF\xDA", 2), endOfImage("\xFF\xD9", 2);
    const qsizetype last = file.lastIndexOf(startOfScan);
    const int written = static_cast<int>(file.count(startOfScan));
    if (last < 0 || !file.endsWith(endOfImage) || scans < written)
        return {};
    const QByteArray lastScan = file.mid(last, file.size() - 2 - last);
    QByteArray out = file.left(file.size() - 2);
    out.reserve(out.size() + (scans - written) * lastScan.size() + 2);
    for (int i = written; i < scans; ++i)
        out += lastScan;
    return out + endOfImage;
}

} // namespace tarvik::test
