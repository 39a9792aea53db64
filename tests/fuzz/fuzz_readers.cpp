// Feeds random and mutated files to every reader of the files Tarvik does not
// own: the save-game list (with the kit's level titles), "START.DAT",
// "GAME001.DAT", the kit's level files, "GameFont.bin", font pictures, the
// music configuration, "Levels.txt", the world picture (a bitmap and a PNG
// picture with compressed texts) and the journal viewer's picture. The
// mutations start from small valid samples. Run it under the sanitizer build,
// where any memory or undefined-behaviour fault ends it with a report; it
// also checks that the music configuration's area folders equal what the tag
// rules give for the whole text, and that no reader takes longer than a
// second over one input.
//
//   tarvik_fuzz_readers [--iterations N] [--seed S]   (defaults 2000, 1)
//
// Prints the inputs run per reader, the time taken and the findings; the exit
// code is the number of findings (0 = none).
#include "core/Tarvik_Global.h"
#include "core/character/Tarvik_Level.h"
#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_Kit.h"
#include "core/map/Tarvik_Map_World.h"
#include "music/Tarvik_Music.h"
#include "overlays/Tarvik_Viewer.h"
#include "tests/support/Bounded.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempTree.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>

namespace tarvik::test {
namespace {

using Clock = std::chrono::steady_clock;

std::mt19937 Random;
// Inputs of the music configuration that left no lines (a reader that never
// saw its file would show here).
int MusicConfigsMissed = 0;

int Below(int n) {
    return n <= 0 ? 0 : static_cast<int>(Random() % static_cast<unsigned>(n));
}

std::string PictureBytes(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (x + y) % 3 == 0 ? 0xFFFFFFFFu : 0xFF203040u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// Texts that the readers look for, spliced into inputs.
const std::vector<std::string>& Tokens() {
    static const std::vector<std::string> tokens = {"<area_001_folder>",
                                                    "</area_001_folder>",
                                                    "<area_",
                                                    "_folder>",
                                                    "</",
                                                    "<world_folder>",
                                                    "</world_folder>",
                                                    "<subfolder>",
                                                    "..\\",
                                                    "/",
                                                    "\\",
                                                    "C:",
                                                    "@ max levels",
                                                    "@ fighter 02",
                                                    "hp_add=",
                                                    "1d10+2",
                                                    "=",
                                                    ",",
                                                    "\r\n",
                                                    "\r",
                                                    "\n",
                                                    "\0",
                                                    "\xFF\xD8",
                                                    "\xFF\xC0",
                                                    "BM",
                                                    "IDAT",
                                                    "zTXt",
                                                    "IEND",
                                                    "%s%d%x",
                                                    "-2147483648",
                                                    "99999999999"};
    return tokens;
}

// One mutation of Sample, or random bytes.
std::string Mutate(const std::string& sample) {
    if (Below(8) == 0) {
        std::string bytes(static_cast<std::size_t>(Below(4096)), '\0');
        for (char& c : bytes)
            c = static_cast<char>(Random());
        return bytes;
    }
    std::string out = sample;
    const int steps = 1 + Below(8);
    for (int i = 0; i < steps; ++i) {
        const std::size_t at =
            out.empty() ? 0 : static_cast<std::size_t>(Below(static_cast<int>(out.size())));
        switch (Below(7)) {
        case 0: // flip a bit
            if (!out.empty())
                out[at] = static_cast<char>(out[at] ^ (1 << Below(8)));
            break;
        case 1: // an interesting byte
            if (!out.empty()) {
                static const char values[] = {0, 1, 0x7F, '\x80', '\xFF', '<', '>', ' ', '\\'};
                out[at] = values[Below(sizeof values)];
            }
            break;
        case 2: // cut
            out.resize(at);
            break;
        case 3: // delete a run
            out.erase(at, static_cast<std::size_t>(Below(64)));
            break;
        case 4: { // insert a token
            const std::string& token =
                Tokens()[static_cast<std::size_t>(Below(static_cast<int>(Tokens().size())))];
            out.insert(at, token);
            break;
        }
        case 5: // repeat a run
            out.insert(at, out.substr(at, static_cast<std::size_t>(Below(256))));
            break;
        default: // grow with random bytes
            for (int n = Below(128); n > 0; --n)
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(std::min(at, out.size())),
                           static_cast<char>(Random()));
            break;
        }
    }
    return out;
}

struct Target {
    const char* name;
    std::string file;                             // written with each input
    std::string sample;                           // the valid sample
    std::function<void()> read;                   // runs the reader
    std::function<std::string()> check = nullptr; // a finding, or empty
    int runs = 0;
    double seconds = 0;
};

// What the tag rules give for area Geo2 over the whole configuration text,
// made a folder the way the configuration's values are: trimmed, "\" made
// "/", a trailing "/"; a value with a ".." part, an absolute one or a drive
// counts as empty.
std::string ExpectedAreaFolder(const std::string& text, int geo2) {
    std::string value = Trim(GetTagValue("area_%3.3d_folder", geo2, text, "Town\\"));
    for (char& c : value)
        if (c == '\\')
            c = '/';
    if (value.starts_with('/'))
        return {};
    std::size_t start = 0;
    for (int part = 0; start <= value.size(); ++part) {
        const std::size_t slash = std::min(value.find('/', start), value.size());
        const std::string name = value.substr(start, slash - start);
        if (name == ".." || (part == 0 && name.ends_with(':')))
            return {};
        start = slash + 1;
    }
    return value.empty() || value.ends_with('/') ? value : value + "/";
}

std::string CheckAreaFolders() {
    const std::string text = JoinLines(MusicConfigLines);
    for (int geo2 : {0, 1, 2, 5, 7, 12, 99, 100, 255, 1000, -1}) {
        const std::string expected = ExpectedAreaFolder(text, geo2);
        if (AreaMusicFolder(geo2) != expected)
            return Format("area %d: \"%s\" instead of \"%s\"", geo2, AreaMusicFolder(geo2),
                          expected);
    }
    return {};
}

int Run(int iterations, unsigned seed) {
    Random.seed(seed);
    TempTree tree("fuzz");
    const std::string root = tree.path();
    DataFolder = tree.folder("DATA");
    SaveFolder = tree.folder("SAVE");
    GameFolder = root;
    DesignsFolder = root;
    ExeFolder = root;
    tree.folder("MOD.DSN");
    tree.folder("Music");
    SetDefaultSettings();
    Settings.names[0] = "MOD.DSN";
    GameData = TGameData{};
    GameData.game_number = 1;
    GameData.game_name = "Pool of Radiance";
    GameData.save_name_format = "SAVGAM%s.DAT";
    ValueNames = {"<journal 1>", "A text entry.", "</journal>"};
    MusicReady = true; // the configuration is read without an output device

    std::string level(5786, '\0');
    level[26] = 3;
    level[27] = 4;
    level.replace(142, 10, "dark cave", 9);
    for (std::size_t i = 322; i < 322 + 6 * 12; ++i)
        level[i] = static_cast<char>(i * 7);
    std::string save(64, '\0');
    save[10] = 1;
    save[11] = 2;
    save[12] = 3;
    std::string font(1416, '\0');
    for (std::size_t i = 0; i < font.size(); ++i)
        font[i] = static_cast<char>(i * 13);
    TViewer_Form viewer;
    GameWindowRect = {0, 0, 640, 480};
    GameWindowWidth = 640;
    GameWindowHeight = 480;

    std::vector<Target> targets = {
        {"save list", "SAVE/SAVGAMA.DAT", save,
         [] {
             // The save positions come from "Game.dat": outside input as well.
             GameData.frua_module = Below(2);
             const std::int32_t positions[] = {-1, 0, 10, 63, 64, 1 << 20, 0x7FFFFFFF};
             GameData.save_geo1_pos = positions[Below(7)];
             GameData.save_geo2_pos = positions[Below(7)];
             GameData.save_ecl_pos = positions[Below(7)];
             GameData.save_area_pos = positions[Below(7)];
             ListSaveGames();
         }},
        {"kit level title", "MOD.DSN/geo002.dat", level,
         [&tree, save] {
             tree.file("SAVE/SAVGAMA.DAT", save);
             GameData.frua_module = 1;
             GameData.save_geo2_pos = 11;
             ListSaveGames();
         }},
        {"START.DAT", "START.DAT", std::string("HEIRS.DSN\0", 10), [] { ReadModuleName(); }},
        {"GAME001.DAT", "MOD.DSN/GAME001.DAT", std::string("heirs of the crown\0\0\0", 21),
         [] { ReadModuleTitle("MOD.DSN"); }},
        {"kit level file", "MOD.DSN/geo001.dat", level,
         [] {
             Geo2 = 1;
             ModuleMapGeo2 = -1;
             LoadModuleMap();
             std::int32_t width = 0, height = 0;
             if (CheckLevelFile(ModuleMapFile, width, height)) {
                 MapWidth = width;
                 MapHeight = height;
                 ModuleWallData.assign(ModuleMapFile.begin() + LevelCellsOffset,
                                       ModuleMapFile.end());
                 DecodeModuleMapCells();
             }
         }},
        {"GameFont.bin", "DATA/GameFont.bin", font, [] { LoadDefaultFont(); }},
        {"font picture", "DATA/Font_A.bmp", PictureBytes(128, 96, "BMP"),
         [root] {
             Bytes block;
             LoadFontPicture(root + "DATA/Font_A.bmp", block);
         }},
        {"music configuration", "Music/01. Pool of Radiance.txt",
         "// music\r\n<subfolder>Sub\\</subfolder>\r\n<world_folder>World\\</world_folder>\r\n"
         "<area_001_folder>Cave\\</area_001_folder>\r\n<area_002_folder></area_002_folder>\r\n"
         "<area_005_folder>\r\n Deep\\Dungeon \r\n</area_005_folder>\r\n",
         [] {
             GameData.frua_module = 0; // the game's own file, not a module's
             LoadMusicConfig();
             if (MusicConfigLines.empty())
                 ++MusicConfigsMissed;
         },
         CheckAreaFolders},
        {"Levels.txt", "DATA/Levels.txt",
         "@ max levels\r\nfighter=12, mage = 18, thief=x\r\n@ fighter 02\r\n"
         "hp_add=1d10+1, save_1=13, thief_2 = 30, junk\r\n",
         [root] {
             LoadLevelRules(root + "DATA/");
             for (const std::string& line : LevelRuleLines) {
                 const int n = ParseLevelUpChanges(line);
                 for (int i = 1; i <= n; ++i)
                     DiceMaximum(ParseDice(LevelUpChanges[static_cast<std::size_t>(i)].value));
             }
         }},
        {"world picture", "DATA/World.bmp", PictureBytes(64, 48, "BMP"),
         [root] {
             QImage picture;
             LoadWorldPicture(root + "DATA/World.bmp", picture);
         }},
        {"world picture PNG", "DATA/World.bmp",
         // A picture with texts before and after its data, compressed ones
         // among them, and a palette's transparent colour.
         [] {
             QImage picture = Quadrants(24).convertToFormat(QImage::Format_Indexed8);
             picture.setColor(0, qRgba(0, 0, 0, 0));
             QByteArray file = PngWithChunksAfterHeader(
                 Png(picture), PngCompressedTextChunk(40) + PngChunk("tEXt", "Title\0Map"));
             file.insert(file.size() - 12, PngCompressedTextChunk(20));
             return file.toStdString();
         }(),
         [root] {
             QImage picture;
             LoadWorldPicture(root + "DATA/World.bmp", picture);
         }},
        {"journal picture", "DATA/JE_001.jpg", PictureBytes(96, 64, "JPG"),
         [&viewer] {
             viewer.hide();
             JournalNumber = 1;
             GameWindowWidth = 100 + Below(1200);
             viewer.show();
             // The picture is decoded on a worker; the input's time is until
             // the page shows it.
             DeliverPostedEventsWhile([&viewer] { return viewer.PictureDecoding(); });
         }},
    };

    int findings = 0;
    const auto report = [&findings](const Target& target, const std::string& what,
                                    const std::string& input) {
        ++findings;
        std::printf("FINDING in %s: %s (input of %zu bytes)\n", target.name, what.c_str(),
                    input.size());
    };
    for (int i = 0; i < iterations; ++i) {
        for (Target& target : targets) {
            const std::string input = Mutate(target.sample);
            tree.file(target.file, input);
            LogLines.clear();
            const Clock::time_point start = Clock::now();
            target.read();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            target.seconds += seconds;
            ++target.runs;
            if (seconds > 1.0)
                report(target, Format("one input took %.2f s", seconds), input);
            if (target.check) {
                const std::string finding = target.check();
                if (!finding.empty())
                    report(target, finding, input);
            }
        }
    }
    // Files that are no regular files, and a large sparse one: each reader
    // runs in a child with a time limit, and reads only a few bytes.
    for (Target& target : targets) {
        const std::string path = root + target.file;
        for (const bool fifo : {true, false}) {
            ::unlink(path.c_str());
            const bool made = fifo ? MakeFifo(path)
                                   : MakeSparseFile(path, std::int64_t{512} << 20, target.sample);
            if (!made)
                continue;
            const BoundedRun run = RunBounded(
                [&target] {
                    target.read();
                    return std::string();
                },
                std::chrono::seconds(10));
            ++target.runs;
            if (!run.finished)
                report(target, fifo ? "a FIFO stalled the reader" : "a sparse file stalled it", {});
            else if (run.bytesRead > (std::int64_t{16} << 20))
                report(target,
                       Format("read %d MiB of a large file", static_cast<int>(run.bytesRead >> 20)),
                       {});
        }
        ::unlink(path.c_str());
    }
    viewer.hide();
    MusicReady = false;
    int total = 0;
    double seconds = 0;
    for (const Target& target : targets) {
        std::printf("%-20s %7d inputs %9.3f s\n", target.name, target.runs, target.seconds);
        total += target.runs;
        seconds += target.seconds;
    }
    std::printf("%-20s %7d inputs %9.3f s, %d findings (seed %u)\n", "all", total, seconds,
                findings, seed);
    std::printf("music configurations without lines: %d\n", MusicConfigsMissed);
    return findings;
}

} // namespace
} // namespace tarvik::test

int main(int argc, char** argv) {
    int iterations = 2000;
    unsigned seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--iterations") == 0)
            iterations = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seed") == 0)
            seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The decoders' complaints about broken inputs are expected by the
    // thousand; only the findings are printed.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    return std::min(tarvik::test::Run(iterations, seed), 125);
}
