// What decoding the data folder's pictures costs: the pictures of the games'
// kinds at the largest the limits allow, in each format, and pictures of
// today's hostile sizes (refused), each through the real reader of its kind.
//
//   tarvik_bench_pictures [--ticks N]   (runs per picture, default 5)
//
// With TARVIK_BENCH_ONLY set, only the pictures whose description holds its
// text are measured (a hostile file can hold an unmended reader for minutes).
//
// Reports per picture the CPU time of this thread (median), the wall time
// (median) and how far the resident memory rose above what it was before
// (the peak is reset before each run; the largest rise of the runs).
#include "core/Tarvik_Global.h"
#include "core/Tarvik_Global_Font.h"
#include "core/map/Tarvik_Map_World.h"
#include "tests/bench/bench_stats.h"
#include "tests/support/Pictures.h"
#include "tests/support/SharedState.h"
#include "tests/support/TempTree.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

namespace tarvik::test {
namespace {

// A picture of coloured bands and blocks, so that no format packs it to
// nothing.
QImage Busy(int width, int height, QImage::Format format) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 7) & 255, (y * 5) & 255, ((x / 16 + y / 16) * 40) & 255);
    }
    return format == QImage::Format_Indexed8
               ? picture.convertToFormat(format, Qt::ThresholdDither | Qt::AvoidDither)
               : picture.convertToFormat(format);
}

long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return 0;
}

void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Figures {
    double cpu = 0, wall = 0;
    long riseKiB = 0;
};

Figures Measure(std::uint64_t runs, const std::function<void()>& read) {
    std::vector<double> cpu, wall;
    long rise = 0;
    for (std::uint64_t i = 0; i < runs; ++i) {
        const long before = StatusKiB("VmRSS:");
        ResetPeakMemory();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuMs();
        read();
        cpu.push_back(ThreadCpuMs() - cpuStart);
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        rise = std::max(rise, StatusKiB("VmHWM:") - before);
    }
    return {Percentile(cpu, 0.5), Percentile(wall, 0.5), rise};
}

struct Case {
    const char* what;
    const char* file;
    QImage picture;
    const char* format;
    std::function<bool(const std::string&)> read; // true: shown
    QByteArray bytes = {};                        // the file, when it is no saved picture
};

// A picture of noise: as large a file as its format makes of its size.
QImage Noise(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = 0xFF000000u | (state >> 8);
        }
    }
    return picture;
}

// A progressive JPEG of a plain 4096 x 512 picture, its last scan repeated
// until it has Scans scans.
QByteArray RepeatedScans(int scans) {
    return JpegWithRepeatedLastScan(Plain(4096, 512, QImage::Format_RGB32), scans);
}

int Run(std::uint64_t runs) {
    ResetSharedState();
    TempTree tree("bench-pictures");
    DataFolder = tree.path();
    GameWindowWidth = 1280, GameWindowHeight = 1024;
    const auto world = [](const std::string& path) {
        QImage picture;
        return LoadWorldPicture(path, picture);
    };
    const auto journal = [](const std::string& path) {
        return !ReadOutsidePicture(path, ShownPictureLimit, QSize(1152, ShownPictureLimit.side))
                    .isNull();
    };
    const auto font = [](const std::string& path) {
        Bytes block;
        return LoadFontPicture(path, block);
    };
    const auto icons = [](const std::string& path) {
        return !ReadOutsidePicture(path, IconPictureLimit).isNull();
    };
    const Case cases[] = {
        {"world PNG 2048 x 1024 (limit)", "World.bmp", Busy(2048, 1024, QImage::Format_RGB32),
         "PNG", world},
        {"world BMP 8-bit 2048 x 1024", "World.bmp", Busy(2048, 1024, QImage::Format_Indexed8),
         "BMP", world},
        {"world BMP 32-bit 2048 x 1024", "World.bmp", Busy(2048, 1024, QImage::Format_RGB32), "BMP",
         world},
        {"world PNG 4096 x 512 (decoded 2048 x 256)", "World.bmp",
         Busy(4096, 512, QImage::Format_RGB32), "PNG", world},
        {"journal JPEG 1448 x 1448 (fit 1152)", "JE_001.jpg",
         Busy(1448, 1448, QImage::Format_RGB32), "JPG", journal},
        {"journal BMP 8-bit 2048 x 1024 (fit 1152)", "JE_001.jpg",
         Busy(2048, 1024, QImage::Format_Indexed8), "BMP", journal},
        {"icon sheet BMP 24-bit 1024 x 1024", "Body.bmp", Busy(1024, 1024, QImage::Format_RGB888),
         "BMP", icons},
        {"font BMP 8-bit 512 x 512", "Font_A.bmp", Busy(512, 512, QImage::Format_Indexed8), "BMP",
         font},
        {"world PNG 8-bit 4096 x 512 (decoded 2048 x 256)", "World.bmp",
         Busy(4096, 512, QImage::Format_Indexed8), "PNG", world},
        {"journal PNG 512 x 4096", "JE_001.jpg", Busy(512, 4096, QImage::Format_RGB32), "PNG",
         journal},
        {"journal JPEG progressive 1152 x 1820",
         "JE_001.jpg",
         {},
         "",
         journal,
         Jpeg(Busy(1152, 1820, QImage::Format_RGB32), true, 90)},
        {"journal JPEG progressive noise 2048 x 1024 q100",
         "JE_001.jpg",
         {},
         "",
         journal,
         Jpeg(Noise(2048, 1024), true, 100)},
        {"world JPEG noise 2048 x 1024 q100", "World.bmp", Noise(2048, 1024), "JPG", world},
        {"hostile: journal JPEG 4096 x 512, 5,271 scans",
         "JE_001.jpg",
         {},
         "",
         journal,
         RepeatedScans(5271)},
        {"hostile: world JPEG 4096 x 512, 5,271 scans",
         "World.bmp",
         {},
         "",
         world,
         RepeatedScans(5271)},
        {"hostile: journal JPEG 4096 x 512, 103,575 scans",
         "JE_001.jpg",
         {},
         "",
         journal,
         RepeatedScans(103575)},
        {"hostile: world JPEG 4096 x 512, 103,575 scans",
         "World.bmp",
         {},
         "",
         world,
         RepeatedScans(103575)},
        {"hostile: world JPEG 4096 x 512, 9 MiB of scans",
         "World.bmp",
         {},
         "",
         world,
         RepeatedScans(668000)},
        {"hostile: font JPEG 2048 x 128, 5,271 scans",
         "Font_A.bmp",
         {},
         "",
         font,
         JpegWithRepeatedLastScan(Plain(2048, 128, QImage::Format_RGB32), 5271)},
        {"hostile: icons JPEG 2048 x 512, 5,271 scans",
         "Body.bmp",
         {},
         "",
         icons,
         JpegWithRepeatedLastScan(Plain(2048, 512, QImage::Format_RGB32), 5271)},
        {"journal JPEG 4096 x 512, 64 scans (the most taken)",
         "JE_001.jpg",
         {},
         "",
         journal,
         RepeatedScans(64)},
        {"world JPEG 4096 x 512, 64 scans (the most taken)",
         "World.bmp",
         {},
         "",
         world,
         RepeatedScans(64)},
        {"world JPEG noise 2048 x 1024, 64 scans (the most taken)",
         "World.bmp",
         {},
         "",
         world,
         JpegWithRepeatedLastScan(Noise(2048, 1024), 64)},
        {"hostile: world PNG 16 x 16, 16 compressed texts",
         "World.bmp",
         {},
         "",
         world,
         PngWithChunksAfterHeader(Png(Quadrants(16)), PngCompressedTextChunk(7680).repeated(16))},
        {"hostile: world PNG 16 x 16, 1,000 compressed texts",
         "World.bmp",
         {},
         "",
         world,
         PngWithChunksAfterHeader(Png(Quadrants(16)), PngCompressedTextChunk(7680).repeated(1000))},
        {"hostile: world PNG 16 x 16, 10 MiB of empty chunks",
         "World.bmp",
         {},
         "",
         world,
         PngWithChunksAfterHeader(Png(Quadrants(16)), PngChunk("prVt", {}).repeated(870000))},
        {"world PNG noise 2048 x 1024, 4,096 chunks (the most taken)",
         "World.bmp",
         {},
         "",
         world,
         PngWithDataSplit(Png(Noise(2048, 1024)), 4096)},
        {"hostile: world PNG 16384 x 2048", "World.bmp", Plain(16384, 2048, QImage::Format_RGB32),
         "PNG", world},
        {"hostile: journal BMP 8-bit 8192 x 4096", "JE_001.jpg",
         Plain(8192, 4096, QImage::Format_Indexed8), "BMP", journal},
        {"hostile: font PNG 8192 x 4096", "Font_A.bmp", Plain(8192, 4096, QImage::Format_RGB32),
         "PNG", font},
    };
    const char* only = std::getenv("TARVIK_BENCH_ONLY");
    for (const Case& c : cases) {
        if (only && !std::strstr(c.what, only))
            continue;
        const std::string path = DataFolder + c.file;
        if (!c.bytes.isEmpty()) {
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(c.bytes.constData(), c.bytes.size());
        } else if (!c.picture.save(QString::fromStdString(path), c.format)) {
            return std::printf("could not write %s\n", c.what), 1;
        }
        bool shown = false;
        const Figures f = Measure(runs, [&] { shown = c.read(path); });
        std::printf("%-52s %9lld bytes  %-7s cpu %7.1f ms  wall %7.1f ms  memory +%ld KiB\n",
                    c.what, static_cast<long long>(FileSize(path)), shown ? "shown" : "refused",
                    f.cpu, f.wall, f.riseKiB);
    }
    ResetSharedState();
    return 0;
}

} // namespace
} // namespace tarvik::test

int main(int argc, char** argv) {
    // Every large block is mapped and given back when freed, so each run's
    // rise in resident memory is its own.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Pictures are decoded and drawn off screen: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    std::uint64_t runs = 5;
    int exitCode = 0;
    if (!tarvik::test::ReadTicksOption(argc, argv, runs, exitCode))
        return exitCode;
    return tarvik::test::Run(runs);
}
