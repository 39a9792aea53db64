// Music tracks through the real audio library on SDL's silent "dummy"
// output: the formats the library reads whole before it plays them (MIDI,
// tracker modules), files cut short, and crafted WAV and AIFF files that the
// library cannot take. A start that could hang or crash runs in a child with
// a time limit, so that a fault fails the test instead of ending or holding
// it.
#include "core/Tarvik_Global.h"
#include "music/Tarvik_Music.h"
#include "tests/support/Bounded.h"
#include "tests/support/SharedState.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"
#include "tests/support/Wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace tarvik::test {
namespace {

using namespace audio;

class MusicTracks : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ResetSharedState();
        ExeFolder = tree_.path();
        GameData.game_number = 1;
        GameData.game_name = "Pool of Radiance";
        InitMusic();
        ASSERT_TRUE(MusicReady);
        tree_.file("Music/01. Pool of Radiance.txt", "<world_folder>World\\</world_folder>");
        LoadMusicConfig();
        WorldMapShown = true;
    }
    void TearDown() override {
        DoneMusic();
        ResetSharedState();
    }

    // Makes Bytes the one track of the world's folder; its full path.
    std::string OnlyTrack(const std::string& name, const std::string& bytes) {
        std::filesystem::remove_all(tree_.path() + "Music/World");
        const std::string path = tree_.file("Music/World/" + name, bytes);
        LogLines.clear();
        return path;
    }
    static bool Active() { return MusicStream != 0 && AudioChannelIsActive(MusicStream); }
    // The log lines that say a track was refused.
    static StringList Refusals() {
        StringList lines;
        for (const std::string& line : LogMessagesOf(LogLines))
            if (line.find("refused") != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    TempTree tree_{"music-tracks"};
};

// The library reads a MIDI file or a tracker module whole and lets go of the
// file while it opens it, yet plays it for a long time after: the track
// plays, stops, starts again, plays to its end and starts once more, and no
// refusal is made up on the way. Under AddressSanitizer any use of the file's
// reader after the library let go of it ends the test.
TEST_F(MusicTracks, MidiAndModuleTracksPlayStopAndPlayAgain) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"tone.mid", MidiBytes(300)},
        {"tone.mod", ModBytes(300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StopMusic();
        const std::string path = OnlyTrack(c.name, c.bytes);
        const auto start = std::chrono::steady_clock::now();
        TickMusic();
        const std::chrono::duration<double> opening = std::chrono::steady_clock::now() - start;
        std::printf("[  figures ] %s: started in %.4f s\n", c.name, opening.count());
        ASSERT_TRUE(Active());
        EXPECT_EQ(AudioStreamPath(MusicStream), path);
        StopMusic(); // what the library asked of the file is looked at here
        EXPECT_EQ(MusicStream, 0u);
        TickMusic();
        ASSERT_TRUE(Active());
        const AudioStream first = MusicStream;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Active() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_FALSE(Active()) << "the track never ends";
        TickMusic(); // the folder's one track again
        EXPECT_TRUE(Active());
        EXPECT_NE(MusicStream, first);
        EXPECT_EQ(Refusals(), StringList());
    }
}

// Starts the world's track (Name) in a child with a time limit: "plays" or
// "silent", and ", refused: " and the reason when the log says why the track
// was refused. Prints the time and memory the start took.
std::string StartInChild(const char* name) {
    const BoundedRun run = RunBounded(
        [] {
            TickMusic();
            std::string result =
                MusicStream != 0 && AudioChannelIsActive(MusicStream) ? "plays" : "silent";
            for (const std::string& line : LogLines)
                if (const std::size_t at = line.find(" refused: "); at != std::string::npos)
                    result.append(",").append(line, at);
            return result;
        },
        std::chrono::seconds(20));
    std::printf("[  figures ] %s: %.4f s, peak memory +%lld KiB\n", name, run.seconds,
                static_cast<long long>(run.memoryGrowth >> 10));
    return run.finished ? run.output : "never returned, or died";
}

// A file cut short in a chunk's header: the library asks for more bytes than
// are left and goes on from where its read left it, as with a file. A 15-byte
// AIFF and a real one with one stray byte at its end are opened in
// milliseconds: the first is not played, the second is.
TEST_F(MusicTracks, AFileCutShortInAChunkHeaderIsOpenedAtOnce) {
    for (const SoundCase& c : CutShortTracks()) {
        SCOPED_TRACE(c.name);
        OnlyTrack(c.name, c.bytes);
        EXPECT_EQ(StartInChild(c.name), c.expected);
    }
}

// Files the audio library crashes on, or reads beyond what it allocated: the
// start returns, nothing plays and the log says why the track was refused.
// The same chunks in shapes the library can take play.
TEST_F(MusicTracks, ChunksTheLibraryCannotTakeAreRefused) {
    for (const SoundCase& c : CraftedTracks()) {
        SCOPED_TRACE(c.name);
        OnlyTrack(c.name, c.bytes);
        const std::string result = StartInChild(c.name);
        if (*c.expected == '\0') {
            EXPECT_EQ(result, "plays");
        } else {
            EXPECT_TRUE(result.starts_with("silent, refused: ")) << result;
            EXPECT_NE(result.find(c.expected), std::string::npos) << result;
        }
    }
}

// A FLAC file of 127 padding blocks of 16 MiB after its stream information,
// about 2 GiB of holes: the decoder reads through every block as it opens.
bool WriteFlacOfPadding(const std::string& path) {
    std::string head = "fLaC";
    head += std::string("\x00\x00\x00\x22", 4); // stream information, 34 bytes
    head += std::string("\x10\x00\x10\x00", 4); // blocks of 4096 samples
    head += std::string(6, '\0');               // frame sizes unknown
    // 44100 Hz (20 bits), 2 channels (3 bits, less one), 16 bits (5 bits,
    // less one), no sample count (36 bits); then no MD5 signature.
    const std::uint64_t format =
        std::uint64_t{44100} << 44 | std::uint64_t{1} << 41 | std::uint64_t{15} << 36;
    for (int shift = 56; shift >= 0; shift -= 8)
        head += static_cast<char>((format >> shift) & 0xFF);
    head += std::string(16, '\0');
    constexpr std::int64_t padding = 0xFFFFFF; // the largest block
    std::vector<std::pair<std::int64_t, std::string>> pieces = {{0, head}};
    std::int64_t at = static_cast<std::int64_t>(head.size());
    for (int block = 0; block < 127; ++block) {
        const char type = block == 126 ? '\x81' : '\x01'; // padding; the last one marked
        pieces.push_back({at, std::string{type, '\xFF', '\xFF', '\xFF'}});
        at += 4 + padding;
    }
    return MakeSparseFile(path, at, pieces);
}

// An MP3 file of 2,000 ID3 tags of 1 MiB one after the other, about 2 GiB of
// holes: the decoder reads each tag as it opens.
bool WriteMp3OfTags(const std::string& path) {
    constexpr std::int64_t tag = 10 + (1 << 20);
    // ID3 version 2.4, no flags, 1 MiB in 7-bit bytes.
    const std::string header("ID3\x04\x00\x00\x00\x40\x00\x00", 10);
    std::vector<std::pair<std::int64_t, std::string>> pieces;
    for (int n = 0; n < 2000; ++n)
        pieces.push_back({n * tag, header});
    return MakeSparseFile(path, 2000 * tag, pieces);
}

// Number as four bytes, lowest first.
std::string Little32(std::uint32_t number) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((number >> shift) & 0xFF);
    return bytes;
}

// The CRC of an Ogg page (polynomial 0x04C11DB7, not reflected, from 0).
std::uint32_t OggCrc(const std::string& page) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (const char c : page)
        crc = (crc << 8) ^ table[((crc >> 24) ^ static_cast<unsigned char>(c)) & 0xFF];
    return crc;
}

// An Ogg page of Body (at most 255 * 255 bytes) with its CRC; Type 2 begins
// the stream, 1 continues the packet of the page before, 0 neither; Ends:
// a packet ends on this page.
std::string OggPage(const std::string& body, char type, int sequence, bool ends) {
    const std::size_t full = body.size() / 255;
    std::string page = "OggS";
    page += '\0';
    page += type;
    page += std::string(8, ends ? '\0' : '\xFF'); // granule position (none: -1)
    page += Little32(1);                          // stream serial number
    page += Little32(static_cast<std::uint32_t>(sequence));
    page += Little32(0); // the CRC, counted as zeros
    page += static_cast<char>(full + (ends ? 1 : 0));
    page += std::string(full, '\xFF');
    if (ends)
        page += static_cast<char>(body.size() % 255);
    page += body;
    page.replace(22, 4, Little32(OggCrc(page)));
    return page;
}

// An Ogg Vorbis file whose comment header (a vendor text of Length bytes,
// zeros) spans pages of 64 KiB, as sparse as its pages let it be: the
// decoder gathers the whole header as it opens.
bool WriteOggOfComment(const std::string& path, std::uint32_t length) {
    const std::string identification = std::string("\x01vorbis", 7) + Little32(0) + '\x02' +
                                       Little32(44100) + Little32(0) + Little32(0) + Little32(0) +
                                       '\xB8' + '\x01';
    std::vector<std::pair<std::int64_t, std::string>> pieces = {
        {0, OggPage(identification, '\x02', 0, true)}};
    std::int64_t at = static_cast<std::int64_t>(pieces[0].second.size());
    std::string packet = std::string("\x03vorbis", 7) + Little32(length);
    const std::size_t total = packet.size() + length;
    constexpr std::size_t pageBody = 255 * 255;
    for (std::size_t done = 0, page = 1; done < total; done += pageBody, ++page) {
        std::string body = packet.substr(std::min(done, packet.size()), pageBody);
        body.resize(std::min(pageBody, total - done), '\0');
        const bool ends = done + pageBody >= total;
        const std::string bytes =
            OggPage(body, done == 0 ? '\0' : '\x01', static_cast<int>(page), ends);
        pieces.push_back({at, bytes.substr(0, bytes.size() - body.size() + packet.size())});
        at += static_cast<std::int64_t>(bytes.size());
    }
    return MakeSparseFile(path, at, pieces);
}

// A track whose opening makes the library read far more in all than a
// track's headers and tags can hold, in pieces each within the bound of one
// read, is refused once it has read that much: the start returns in a
// moment, the log says why.
TEST_F(MusicTracks, ATrackWhoseOpeningReadsTooMuchInAllIsRefused) {
    const struct {
        const char* name;
        std::function<bool(const std::string&)> write;
    } cases[] = {
        {"padding.flac", WriteFlacOfPadding},
        {"tags.mp3", WriteMp3OfTags},
        {"comment.ogg", [](const std::string& path) { return WriteOggOfComment(path, 64 << 20); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = OnlyTrack(c.name, "");
        ASSERT_TRUE(c.write(path));
        const BoundedRun run = RunBounded(
            [] {
                TickMusic();
                std::string result = MusicStream != 0 ? "plays" : "silent";
                for (const std::string& line : LogLines)
                    if (const std::size_t at = line.find(" refused: "); at != std::string::npos)
                        result.append(",").append(line, at);
                return result;
            },
            std::chrono::seconds(120));
        std::printf("[  figures ] %s: %.3f s, %lld MiB read, peak memory +%lld MiB\n", c.name,
                    run.seconds, static_cast<long long>(run.bytesRead >> 20),
                    static_cast<long long>(run.memoryGrowth >> 20));
        ASSERT_TRUE(run.finished);
        EXPECT_TRUE(run.output.starts_with("silent, refused: ")) << run.output;
        EXPECT_NE(run.output.find("in all"), std::string::npos) << run.output;
        EXPECT_LE(run.bytesRead, TrackOpenReadLimit + (std::int64_t{1} << 20));
    }
}

// A file the audio library cannot open as a track is passed over with a log
// line that names it and gives the library's reason; an entry that is no
// file at all (a subfolder) is passed over without one.
TEST_F(MusicTracks, AFileTheLibraryCannotOpenIsLoggedWithItsReason) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"text.wav", "not a sound"},
        {"broken.wav", "RIFF but no sound"},
        {"cut.aif", "FORMj@urAIFFnmX"},
        {"empty.mid", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StopMusic();
        const std::string path = OnlyTrack(c.name, c.bytes);
        TickMusic();
        EXPECT_EQ(MusicStream, 0u);
        const StringList messages = LogMessagesOf(LogLines);
        ASSERT_EQ(messages.size(), 1u);
        const std::string start =
            "Music track \"" + path + "\" not played: the audio library says \"";
        EXPECT_TRUE(messages[0].starts_with(start)) << messages[0];
        EXPECT_GT(messages[0].size(), start.size() + 3) << "no reason given";
    }
    StopMusic();
    OnlyTrack("folder.wav", "");
    std::filesystem::remove(tree_.path() + "Music/World/folder.wav");
    tree_.folder("Music/World/folder.wav");
    TickMusic();
    EXPECT_EQ(MusicStream, 0u);
    EXPECT_EQ(LogMessagesOf(LogLines), StringList());
}

// A track is opened away from the tick: the tick that starts it returns at
// once and the music of before plays on; a later tick plays the new track.
// A start given up while its file is opened (the situation changed again)
// frees what was opened unheard and starts the new situation's track.
TEST_F(MusicTracks, ATrackIsOpenedAwayFromTheTickWhileTheMusicOfBeforePlaysOn) {
    tree_.file("Music/01. Pool of Radiance.txt",
               "<world_folder>World\\</world_folder><combat_folder>Combat\\</combat_folder>"
               "<victory_folder>Victory\\</victory_folder>");
    LoadMusicConfig();
    ASSERT_TRUE(WriteWav(tree_.path() + "Music/World/w.wav", 5000));
    ASSERT_TRUE(WriteMidi(tree_.path() + "Music/Combat/c.mid", 3000));
    ASSERT_TRUE(WriteWav(tree_.path() + "Music/Victory/v.wav", 3000));
    const auto playing = [] {
        const std::string path = AudioStreamPath(MusicStream);
        return Active() ? path.substr(path.rfind('/') + 1) : std::string();
    };
    TickMusic();
    ASSERT_EQ(playing(), "w.wav");

    InCombat = true;
    int ticks = 0;
    double longest = 0;
    const auto start = std::chrono::steady_clock::now();
    do {
        const auto before = std::chrono::steady_clock::now();
        UpdateMusic();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - before;
        longest = std::max(longest, took.count());
        if (++ticks == 1) {
            EXPECT_TRUE(MusicTrackStarting());
        }
        if (MusicTrackStarting()) {
            ASSERT_EQ(playing(), "w.wav") << "the music of before stopped on tick " << ticks;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (MusicTrackStarting() &&
             std::chrono::steady_clock::now() - start < std::chrono::seconds(20));
    const std::chrono::duration<double> untilPlayed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(playing(), "c.mid");
    EXPECT_GE(ticks, 2);
    std::printf("[  figures ] c.mid: played after %.4f s and %d ticks, the longest %.4f s\n",
                untilPlayed.count(), ticks, longest);

    // The combat ends while its second track is opened: the victory track
    // plays, and the combat track opened meanwhile is freed unheard.
    ASSERT_TRUE(WriteMidi(tree_.path() + "Music/Combat/d.mid", 3000));
    StopMusic();
    InCombat = true;
    UpdateMusic();
    ASSERT_TRUE(MusicTrackStarting());
    InCombat = false;
    TickMusic();
    EXPECT_EQ(playing(), "v.wav");
    EXPECT_EQ(MusicState, MusicVictory);
    EXPECT_FALSE(AudioStreamOpening());

    // A pause while a track is opened: nothing plays, what was opened is
    // freed, and the output device is let go.
    StopMusic();
    InCombat = true;
    UpdateMusic();
    ASSERT_TRUE(MusicTrackStarting());
    TakeMusicKey(MusicKeyEscape);
    TickMusic();
    EXPECT_EQ(MusicStream, 0u);
    EXPECT_FALSE(AudioStreamOpening());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (AudioDeviceHeld() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(AudioDeviceHeld()) << "the device is kept for good";
}

} // namespace
} // namespace tarvik::test
