#pragma once
// Test pictures whose parts are easy to find again on the screen.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <array>
#include <cstdint>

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

// The CRC-32 of a PNG chunk (over its type and data), as the format sums it.
inline std::uint32_t PngCrc(const QByteArray& typeAndData) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : typeAndData)
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// One PNG chunk: length, type, data and the sum of type and data.
inline QByteArray PngChunk(const char* type, const QByteArray& data) {
    const auto bigEndian = [](std::uint32_t value) {
        const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                               static_cast<char>(value >> 8), static_cast<char>(value)};
        return QByteArray(bytes, 4);
    };
    const QByteArray typeAndData = QByteArray(type, 4) + data;
    return bigEndian(static_cast<std::uint32_t>(data.size())) + typeAndData +
           bigEndian(PngCrc(typeAndData));
}

// A PNG file of Picture as Qt's writer makes it; empty when the writer fails.
inline QByteArray Png(const QImage& picture) {
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "png").write(picture))
        return {};
    return file;
}

// File, a PNG file, with Chunks inserted right after its header chunk
// (where encoders put the chunks that describe the picture); empty when File
// is no PNG file.
inline QByteArray PngWithChunksAfterHeader(const QByteArray& file, const QByteArray& chunks) {
    const qsizetype afterHeader = 8 + 4 + 4 + 13 + 4; // signature, IHDR
    if (!file.startsWith("\x89PNG\r\n\x1A\n") || file.mid(12, 4) != "IHDR")
        return {};
    return file.left(afterHeader) + chunks + file.mid(afterHeader);
}

// A compressed text chunk (zTXt) of about Size bytes in the file that holds
// a text of one letter a thousand times its size: the decoder inflates it while it
// reads the picture's header.
inline QByteArray PngCompressedTextChunk(int size) {
    const QByteArray text(size * 1000, 'a');
    // qCompress puts the length before a zlib stream, which is what zTXt holds.
    const QByteArray stream = qCompress(text, 9).mid(4);
    return PngChunk("zTXt", QByteArray("Comment\0\0", 9) + stream);
}

// File, a PNG file as Qt's writer makes it (a header, data chunks, an end),
// with its picture data split anew into one-byte chunks but the last, so
// that it holds Chunks chunks in all; empty when File is no such file.
inline QByteArray PngWithDataSplit(const QByteArray& file, int chunks) {
    const qsizetype afterHeader = 8 + 4 + 4 + 13 + 4;
    if (chunks < 3 || file.mid(12, 4) != "IHDR")
        return {};
    QByteArray data;
    for (qsizetype at = 8; at + 12 <= file.size();) {
        const auto length = qFromBigEndian<quint32>(file.constData() + at);
        if (file.mid(at + 4, 4) == "IDAT")
            data += file.mid(at + 8, length);
        at += 12 + static_cast<qsizetype>(length);
    }
    const int dataChunks = chunks - 2;
    if (data.size() < dataChunks)
        return {};
    QByteArray out = file.left(afterHeader);
    for (int i = 0; i < dataChunks; ++i)
        out += PngChunk("IDAT", data.mid(i, i + 1 == dataChunks ? -1 : 1));
    return out + PngChunk("IEND", {});
}

} // namespace tarvik::test
