// Feeds random and mutated files to every reader of the files Tarvik does not
// own: the save-game list (with the kit's level titles), "START.DAT",
// "GAME001.DAT", the kit's level files, "GameFont.bin", font pictures, the
// music configuration, WAV and AIFF music tracks through the audio library,
// "Levels.txt", the world picture (a bitmap and a PNG picture with compressed
// texts) and the journal viewer's picture. The mutations start from small
// valid samples and from a target's corpus of crafted files, which also run
// as they stand. A track is opened and played for a moment in a child with a
// time limit, so that the library's crash or hang over an input is a finding;
// the input of each finding is written to "finding_<n>" in the working
// folder. Run it under the sanitizer build, where any memory or
// undefined-behaviour fault ends it with a report; it also checks that the
// music configuration's area folders equal what the tag rules give for the
// whole text, and that no reader takes longer than a second over one input.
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
#include "tests/support/Wav.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <thread>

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
                                                    "99999999999",
                                                    "fmt ",
                                                    "data",
                                                    "smpl",
                                                    "LIST",
                                                    "COMM",
                                                    "SSND",
                                                    std::string("\0\0\0\0", 4),
                                                    "\xFF\xFF\xFF\x7F"};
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
    std::vector<std::string> corpus = {};         // crafted inputs
    // The time one input may take: a reader's own work; a track's start runs
    // in a child (a fork, the device, a moment of play) with a bound of its
    // own, over which it is a finding.
    double slow = 1.0;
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

// What the last music track's start came to: a finding, or empty.
std::string TrackFinding;
// The time a track's start and moment of play may take in its child: far
// beyond a start's, so that a loaded machine does not make one a finding.
constexpr int TrackBound = 10;
// How long a track that opens is played: long enough for the output device
// (4096 frames at 44100 Hz) to ask the library for sound twice.
constexpr auto TrackPlayTime = std::chrono::milliseconds(200);

// Opens the track at Path through the audio layer in a child with a time
// limit, plays it for a moment when it opens, and frees it.
void StartTrack(const std::string& path) {
    const BoundedRun run = RunBounded(
        [&path] {
            audio::AudioStream stream = 0;
            if (audio::AudioStreamOpenBegin(path)) {
                audio::TrackRefusal refusal;
                std::string opened;
                while (!audio::AudioStreamOpenTake(stream, refusal, opened))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (stream != 0 && audio::AudioChannelPlay(stream))
                std::this_thread::sleep_for(TrackPlayTime);
            audio::AudioStreamFree(stream);
            return std::string("returned");
        },
        std::chrono::seconds(TrackBound));
    TrackFinding = run.finished ? "" : "the track's start or play did not return (crash or hang)";
}

// Small WAV and AIFF tracks with the chunks the library reads: a tag list, a
// sampler chunk with a loop point, a name.
std::string WavSample() {
    std::string sound(2000, '\0');
    for (std::size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<char>(i * 37);
    return WavHead() + RiffChunk("LIST", 4 + 8 + 8) + "INFO" + RiffChunk("INAM", 8) +
           std::string("a track\0", 8) + SamplerChunk(36 + 24, 1) + RiffChunk("data", 2000) + sound;
}
std::string AiffSample() {
    return AiffHead(1000) + FormChunk("NAME", 8) + std::string("a track\0", 8) +
           FormChunk("SSND", 8 + 2000) + std::string(8 + 2000, '\x21');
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
    // Tracks open the output device in their children only.
    const bool audio = audio::AudioInit(44100);
    std::vector<std::string> tracks;
    for (const auto& cases : {CutShortTracks(), CraftedTracks()})
        for (const SoundCase& c : cases)
            tracks.push_back(c.bytes);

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
        {"WAV track", "Music/track.wav", WavSample(),
         [root, audio] {
             if (audio)
                 StartTrack(root + "Music/track.wav");
         },
         [] { return TrackFinding; }, tracks, TrackBound + 5},
        {"AIFF track", "Music/track.aif", AiffSample(),
         [root, audio] {
             if (audio)
                 StartTrack(root + "Music/track.aif");
         },
         [] { return TrackFinding; }, tracks, TrackBound + 5},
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
        const std::string kept = Format("finding_%d", findings);
        if (!input.empty())
            WriteFileAtomic(kept, input);
        std::printf("FINDING in %s: %s (input of %zu bytes%s)\n", target.name, what.c_str(),
                    input.size(), input.empty() ? "" : (", kept in " + kept).c_str());
    };
    const auto runInput = [&](Target& target, const std::string& input) {
        tree.file(target.file, input);
        LogLines.clear();
        const Clock::time_point start = Clock::now();
        target.read();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        target.seconds += seconds;
        ++target.runs;
        if (seconds > target.slow)
            report(target, Format("one input took %.2f s", seconds), input);
        if (target.check) {
            const std::string finding = target.check();
            if (!finding.empty())
                report(target, finding, input);
        }
    };
    for (Target& target : targets)
        for (const std::string& input : target.corpus)
            runInput(target, input);
    for (int i = 0; i < iterations; ++i) {
        for (Target& target : targets) {
            // The sample, or now and then an input of the corpus.
            const int pick =
                target.corpus.empty() ? 0 : Below(2 * static_cast<int>(target.corpus.size()));
            const std::size_t index = static_cast<std::size_t>(pick);
            runInput(target,
                     Mutate(index < target.corpus.size() ? target.corpus[index] : target.sample));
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
    audio::AudioFree();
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
    // Tracks play on SDL's silent output unless another is asked for.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The decoders' complaints about broken inputs are expected by the
    // thousand; only the findings are printed.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    return std::min(tarvik::test::Run(iterations, seed), 125);
}
