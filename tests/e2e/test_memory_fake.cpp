// The emulator link against a fake emulator: a real second process with an
// X11 window and memory laid out the way each case needs (decoy signatures,
// mappings of other permissions, a signature split across two mappings, a
// second process with the same title).
#include "core/Tarvik_Global.h"
#include "platform/ProcessMemory.h"
#include "platform/X11Windows.h"
#include "session/Tarvik_Main_Loop.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DosBox.h"
#include "tests/support/FakeEmulator.h"
#include "tests/support/GameDatBuilder.h"
#include "tests/support/MemoryImage.h"
#include "tests/support/SharedState.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>

namespace tarvik::test {
namespace {

const std::string StartTitle =
    "DOSBox 0.74-3, Cpu speed:     3000 cycles, Frameskip  0, Program:    START";
const std::string PromptTitle =
    "DOSBox 0.74-3, Cpu speed:     3000 cycles, Frameskip  0, Program:  DOSBOX";

// Signatures of this file's game: never the bytes of anything else.
const Bytes Signature1 = {0xA7, 0x13, 0x5C, 0xE2, 0x09, 0x7F, 0xC4, 0x31};
const Bytes Signature2 = {0x6B, 0xD0, 0x22, 0x8E, 0xF5, 0x41};
constexpr std::int32_t Position1 = 0x20030;
constexpr std::int32_t Position2 = 0x20130;

std::string HexWithBlanks(const Bytes& bytes) {
    std::string text;
    for (std::uint8_t b : bytes) {
        if (!text.empty())
            text += ' ';
        text += HexText({b});
    }
    return text;
}

class FakeEmulatorLink : public ::testing::Test {
  protected:
    explicit FakeEmulatorLink(Xvfb::Options display = {}) : xvfb(display) {}

    void SetUp() override {
        ASSERT_TRUE(xvfb.Start());
        ResetSharedState();
        GameData.game_number = 1;
        GameData.identifier_1 = HexWithBlanks(Signature1);
        GameData.identifier_2 = HexWithBlanks(Signature2);
        GameData.identifier_1_pos = Position1;
        GameData.identifier_2_pos = Position2;
        UseEmulatorTitle();
    }
    void TearDown() override { ResetSharedState(); }

    // Puts both signatures into the fake's block at their positions.
    void PlaceSignatures(FakeEmulator& fake) {
        ASSERT_TRUE(fake.Write(Position1, Signature1));
        ASSERT_TRUE(fake.Write(Position2, Signature2));
    }

    // The game search's base search; the first-signature hits seen on the way
    // go to Hits.
    ProcessAddress SearchBase(std::vector<ProcessAddress>& hits) {
        return SearchMemoryBase([&](ProcessAddress hit, BaseSearchEnd) { hits.push_back(hit); });
    }

    // Starts the fake game with both signatures in place and attaches to it
    // at the base the search finds (Base).
    void StartAndAttach(FakeEmulator& fake, ProcessAddress& base) {
        ASSERT_TRUE(fake.Start(StartTitle));
        PlaceSignatures(fake);
        std::vector<ProcessAddress> hits;
        base = SearchBase(hits);
        ASSERT_TRUE(AttachGameMemory(base));
    }

    Xvfb xvfb;
};

TEST_F(FakeEmulatorLink, DecoyFirstSignatureIsRejectedAndTheScanResumesAfterIt) {
    FakeEmulator fake;
    ASSERT_TRUE(fake.Start(StartTitle));
    PlaceSignatures(fake);
    // A decoy below the real one: right first signature, wrong second one.
    ASSERT_TRUE(fake.Write(0x1000, Signature1));
    ASSERT_TRUE(fake.Write(0x1000 - Position1 + Position2, {0, 0, 0, 0, 0, 0}));

    std::vector<ProcessAddress> hits;
    const ProcessAddress base = SearchBase(hits);

    EXPECT_EQ(base, fake.Base());
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], fake.Base() + 0x1000);
    EXPECT_EQ(hits[1], fake.Base() + Position1);
    EXPECT_EQ(ScanProcessId, fake.Pid());
}

TEST_F(FakeEmulatorLink, SignatureAtRegionStartIsHitAndSkippedWithFromOne) {
    FakeEmulator fake;
    ASSERT_TRUE(fake.Start(StartTitle));
    const ProcessAddress one = fake.Region("rw-", Signature1);
    const ProcessAddress other = fake.Region("rw-", Signature1);
    ASSERT_NE(one, 0u);
    ASSERT_NE(other, 0u);
    const ProcessAddress region = std::min(one, other);
    const ProcessAddress later = std::max(one, other);
    EXPECT_EQ(ScanForSignature("", GameData.identifier_1, region, 0), region);
    EXPECT_EQ(ScanRegionBase, region);
    // From 1 skips it; the next occurrence is the one at the later region's
    // start.
    EXPECT_EQ(ScanForSignature("", GameData.identifier_1, region, 1), later);
    EXPECT_EQ(ScanRegionBase, later);
}

TEST_F(FakeEmulatorLink, OnlyPrivateReadWriteMappingsAreSearched) {
    FakeEmulator fake;
    ASSERT_TRUE(fake.Start(StartTitle));
    const ProcessAddress readOnly = fake.Region("r--", Signature1);
    const ProcessAddress executable = fake.Region("rwx", Signature1);
    ASSERT_NE(readOnly, 0u);
    ASSERT_NE(executable, 0u);

    std::vector<platform::MemoryRegion> regions;
    ASSERT_TRUE(platform::ReadMemoryRegions(fake.Pid(), regions));
    EXPECT_EQ(platform::FindRegion(regions, readOnly)->permissions, "r--p");
    EXPECT_EQ(platform::FindRegion(regions, executable)->permissions, "rwxp");
    EXPECT_EQ(ScanForSignature("", GameData.identifier_1, 0, 0), 0u);

    const ProcessAddress readWrite = fake.Region("rw-", Signature1);
    ASSERT_TRUE(platform::ReadMemoryRegions(fake.Pid(), regions));
    EXPECT_EQ(platform::FindRegion(regions, readWrite)->permissions, "rw-p");
    EXPECT_EQ(ScanForSignature("", GameData.identifier_1, 0, 0), readWrite);
}

TEST_F(FakeEmulatorLink, SignatureSplitAcrossTwoMappingsIsNotFound) {
    FakeEmulator fake;
    ASSERT_TRUE(fake.Start(StartTitle));
    const ProcessAddress split = fake.Split(Signature1, 3);
    ASSERT_NE(split, 0u);

    std::vector<platform::MemoryRegion> regions;
    ASSERT_TRUE(platform::ReadMemoryRegions(fake.Pid(), regions));
    const platform::MemoryRegion* first = platform::FindRegion(regions, split);
    const platform::MemoryRegion* second =
        platform::FindRegion(regions, split + Signature1.size() - 1);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first, second);
    EXPECT_EQ(first->permissions, "rw-p");
    EXPECT_EQ(second->permissions, "rw-p");
    EXPECT_EQ(first->end, split + 3);

    EXPECT_EQ(ScanForSignature("", GameData.identifier_1, 0, 0), 0u);
    // The bytes are there all the same: reading across the border works.
    EXPECT_TRUE(MatchSignatureAt("", GameData.identifier_1, split));
}

class WriteBounds : public FakeEmulatorLink {
  protected:
    void SetUp() override {
        FakeEmulatorLink::SetUp();
        ASSERT_TRUE(fake.Start(StartTitle));
        PlaceSignatures(fake);
        std::vector<ProcessAddress> hits;
        base = SearchBase(hits);
        ASSERT_EQ(base, fake.Base());
    }
    FakeEmulator fake;
    ProcessAddress base = 0;
};

TEST_F(WriteBounds, WritesBeforeAttachmentAreRefused) {
    EXPECT_EQ(WriteGameBytes(DosBoxTitle, base + 0x30000, {1, 2, 3}), 0);
    EXPECT_EQ(WriteGameValue(DosBoxTitle, base + 0x30000, 0x0102, 2), 0);
    EXPECT_EQ(fake.Read(0x30000, 3), Bytes({0, 0, 0}));
}

TEST_F(WriteBounds, OnlyWritesWhollyInsideTheEmulatedMemoryAreMade) {
    ASSERT_TRUE(AttachGameMemory(base));
    EXPECT_EQ(AttachedProcessId, fake.Pid());
    std::vector<platform::MemoryRegion> regions;
    ASSERT_TRUE(platform::ReadMemoryRegions(fake.Pid(), regions));
    const platform::MemoryRegion* mapping = platform::FindRegion(regions, base);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(GameRegionSize, static_cast<std::int64_t>(mapping->end - base));

    EXPECT_EQ(WriteGameBytes(DosBoxTitle, base + 0x30000, {1, 2, 3}), 3);
    EXPECT_EQ(WriteGameValue(DosBoxTitle, base + 0x30004, 0x11223344, 4), 4);
    EXPECT_EQ(fake.Read(0x30000, 8), Bytes({1, 2, 3, 0, 0x44, 0x33, 0x22, 0x11}));

    const ProcessAddress end = base + static_cast<ProcessAddress>(GameRegionSize);
    const ProcessAddress elsewhere = fake.Region("rw-", {0xEE, 0xEE, 0xEE, 0xEE});
    ASSERT_NE(elsewhere, 0u);
    struct Refused {
        const char* what;
        ProcessAddress address;
    } cases[] = {
        {"below DOS address 0", base + 31},
        {"running over the end", end - 2},
        {"beyond the end", end + 16},
        {"in another mapping of the process", elsewhere},
        // The highest far pointer FFFF:FFFF lies beyond the block's mapping.
        {"from a far pointer beyond the end", FarPointerToAddress(0xFFFFFFFF)},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WriteGameBytes(DosBoxTitle, c.address, {9, 9, 9, 9}), 0);
        EXPECT_EQ(WriteGameValue(DosBoxTitle, c.address, 0x09090909, 4), 0);
    }
    // A value of another size than 1 to 4 bytes is refused inside the memory
    // too, before any window is looked for.
    EXPECT_EQ(WriteGameValue(DosBoxTitle, base + 0x30010, 0x01020304, 5), 0);
    EXPECT_EQ(WriteGameValue(DosBoxTitle, base + 0x30010, 0x01020304, 0), 0);
    EXPECT_EQ(fake.Read(0x30010, 5), Bytes(5, 0));
    platform::ProcessHandle process;
    ASSERT_TRUE(process.Open(fake.Pid()));
    std::uint8_t check[4] = {};
    ASSERT_EQ(process.Read(elsewhere, check, 4), 4u);
    EXPECT_EQ(Bytes(check, check + 4), Bytes(4, 0xEE));
}

TEST_F(FakeEmulatorLink, AnotherProcessWithTheSameTitleIsNotTakenOnceAttached) {
    FakeEmulator game, other;
    ASSERT_TRUE(game.Start(StartTitle));
    PlaceSignatures(game);
    std::vector<ProcessAddress> hits;
    const ProcessAddress base = SearchBase(hits);
    ASSERT_EQ(base, game.Base());
    ASSERT_TRUE(AttachGameMemory(base));
    EXPECT_EQ(AttachedProcessId, game.Pid());

    ASSERT_TRUE(other.Start(StartTitle)); // started later: on top
    EXPECT_EQ(FindGameWindow(DosBoxTitle), game.Window());
    ASSERT_EQ(ReadGameMemory(DosBoxTitle, base + Position1, 8), 8);
    EXPECT_EQ(ReadBuffer, Signature1);

    ASSERT_TRUE(game.Exit());
    ReadBuffer = {7, 7};
    EXPECT_EQ(FindGameWindow(DosBoxTitle), 0u);
    EXPECT_EQ(ReadGameMemory(DosBoxTitle, base + Position1, 8), 0);
    EXPECT_EQ(ReadBuffer, Bytes({7, 7}));
    EXPECT_EQ(WriteGameBytes(DosBoxTitle, base + 0x30000, {1}), 0);
    EXPECT_FALSE(MatchSignatureAt("", GameData.identifier_1, base + Position1));

    // Unattached, the same title is enough: the other window is taken.
    DetachGameMemory();
    EXPECT_EQ(FindGameWindow(DosBoxTitle), other.Window());
}

// Once attached, the game window is followed by the server's events: repeated
// accesses ask the server nothing, and a changed title is still seen at once.
TEST_F(FakeEmulatorLink, AttachedWindowIsFollowedWithoutAskingTheServer) {
    FakeEmulator fake;
    ProcessAddress base = 0;
    ASSERT_NO_FATAL_FAILURE(StartAndAttach(fake, base));
    ASSERT_EQ(FindGameWindow(DosBoxTitle), fake.Window());
    ASSERT_EQ(FindGameWindow(DosBoxTitle), fake.Window()); // now followed by events

    const std::uint64_t before = platform::XRoundTrips();
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(ReadGameMemory(DosBoxTitle, base + Position1, 8), 8);
    EXPECT_EQ(platform::XRoundTrips(), before);

    // The emulator back at its prompt: no longer the game's window.
    ASSERT_TRUE(fake.SetTitle(PromptTitle));
    EXPECT_TRUE(WaitUntil([] { return FindGameWindow(DosBoxTitle) == 0; }));
    ASSERT_TRUE(fake.SetTitle(StartTitle));
    EXPECT_TRUE(WaitUntil([&] { return FindGameWindow(DosBoxTitle) == fake.Window(); }));
}

TEST_F(FakeEmulatorLink, GameWindowIsChosenByTitleAndProgramName) {
    FakeEmulator fake;
    ASSERT_TRUE(fake.Start(PromptTitle));
    struct Case {
        const char* what;
        int game;
        std::string configured; // emulator title in the settings
        std::string windowTitle;
        bool found;
        bool titleKept; // GameWindowTitle holds the window's title
    } cases[] = {
        {"prompt only", 1, DosBoxTitle, PromptTitle, false, false},
        {"game 1 runs START", 1, DosBoxTitle, StartTitle, true, true},
        {"game 4 wants GAME", 4, DosBoxTitle, StartTitle, false, false},
        {"game 7 runs DQK", 7, DosBoxTitle, "DOSBox 0.74-3, Program:      DQK", true, true},
        {"title is case-sensitive", 1, "dosbox 0.74", StartTitle, false, false},
        {"empty title finds nothing", 1, "", StartTitle, false, false},
        {"game 12 has no program name", 12, DosBoxTitle, StartTitle, false, false},
        {"game 0 takes the title alone", 0, DosBoxTitle, PromptTitle, true, false},
        {"the kit under its own title", 10, "DOSBox SVN", "DOSBox SVN, Program:     CKIT", true,
         true},
        {"the kit under the plain title", 10, "DOSBox SVN", "DOSBox 0.74-3, Program:     CKIT",
         true, true},
        {"the kit needs CKIT", 10, "DOSBox SVN", StartTitle, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameData.game_number = static_cast<std::uint8_t>(c.game);
        ASSERT_TRUE(fake.SetTitle(c.windowTitle));
        ASSERT_TRUE(WaitUntil([&] {
            std::string title;
            return platform::GetWindowTitle(fake.Window(), title) && title == c.windowTitle;
        }));
        GameWindowTitle = "stale";
        EXPECT_EQ(FindGameWindow(c.configured), c.found ? fake.Window() : 0u);
        EXPECT_EQ(GameWindowTitle, c.titleKept ? c.windowTitle : "");
    }
    // The emulator itself is still found by its title alone.
    GameData.game_number = 4;
    ASSERT_TRUE(fake.SetTitle(StartTitle));
    EXPECT_EQ(FindGameWindow(DosBoxTitle), 0u);
    EXPECT_EQ(FindWindowByTitle(DosBoxTitle), fake.Window());
    EXPECT_EQ(DOSBoxWindowTitle, StartTitle);
    EXPECT_EQ(FindWindowByTitle("no such title"), 0u);
    EXPECT_EQ(DOSBoxWindowTitle, "");
}

TEST_F(FakeEmulatorLink, WindowWithoutManagerHasNoCaption) {
    FakeEmulator fake;
    ASSERT_TRUE(fake.Start(StartTitle));
    ASSERT_TRUE(GetGameWindowRect());
    EXPECT_EQ(GameWindowRect.left, 40);
    EXPECT_EQ(GameWindowRect.top, 40);
    EXPECT_EQ(GameWindowWidth, 320);
    EXPECT_EQ(GameWindowHeight, 200);
    EXPECT_EQ(CaptionHeight, 0);
    EXPECT_FALSE(GameWindowMinimized);
}

// The same link on a display with a window manager, which frames the window.
class FakeEmulatorWithManager : public FakeEmulatorLink {
  protected:
    FakeEmulatorWithManager() : FakeEmulatorLink({.windowManager = true}) {}
};

TEST_F(FakeEmulatorWithManager, WindowIsMeasuredMinimisedAndRestored) {
    FakeEmulator fake;
    ASSERT_TRUE(fake.Start(StartTitle));
    // The manager frames the window: the caption is part of the rectangle.
    // Measured once the manager has mapped its frame (the frame's extents
    // come before it): a window not yet on the screen is off it, as a
    // minimised one is.
    ASSERT_TRUE(WaitUntil([&] { return platform::IsWindowShown(fake.Window()); }));
    ASSERT_TRUE(WaitUntil([] { return GetGameWindowRect() && CaptionHeight > 0; }));
    EXPECT_GE(GameWindowWidth, 320);
    EXPECT_GE(GameWindowHeight, 200 + CaptionHeight);
    EXPECT_FALSE(GameWindowMinimized);

    ASSERT_TRUE(fake.Iconify());
    EXPECT_TRUE(WaitUntil([] { return GetGameWindowRect() && GameWindowMinimized; }));
    ActivateGameWindow();
    EXPECT_TRUE(WaitUntil([] { return GetGameWindowRect() && !GameWindowMinimized; }));
}

TEST_F(FakeEmulatorLink, VanishedEmulatorFailsTheNextAccessCleanly) {
    FakeEmulator fake;
    ProcessAddress base = 0;
    ASSERT_NO_FATAL_FAILURE(StartAndAttach(fake, base));
    ASSERT_EQ(ReadGameMemory(DosBoxTitle, base + Position2, 6), 6);

    fake.Kill();
    EXPECT_EQ(ReadGameMemory(DosBoxTitle, base + Position2, 6), 0);
    EXPECT_EQ(ReadBuffer, Signature2);
    EXPECT_EQ(WriteGameBytes(DosBoxTitle, base + 0x30000, {1}), 0);
    EXPECT_FALSE(MatchSignatureAt("", GameData.identifier_2, base + Position2));
    EXPECT_EQ(FindInGameRegion(Signature2), -1);
    EXPECT_EQ(ScanForSignature("", GameData.identifier_1, 0, 0), 0u);
}

TEST_F(FakeEmulatorLink, GameRegionSearchFindsOffsetsFromMemoryBase) {
    FakeEmulator fake;
    ASSERT_TRUE(fake.Start(StartTitle));
    PlaceSignatures(fake);
    EXPECT_EQ(FindInGameRegion(Signature2), -1); // not attached yet
    std::vector<ProcessAddress> hits;
    ASSERT_TRUE(AttachGameMemory(SearchBase(hits)));
    EXPECT_EQ(FindInGameRegion(Signature2), Position2);
    const Bytes marker = {0x5A, 0xA5, 0x3C, 0xC3, 0x77};
    ASSERT_TRUE(fake.Write(0xFFF00, marker));
    EXPECT_EQ(FindInGameRegion(marker), 0xFFF00);
}

// Each tick's first access reads again the bytes the ticks before read, in
// the same transfer that checks the process: a tick sees the bytes the game
// holds at its start, never those of the tick before, bytes no tick read
// before are read as well, and a game that ended between two ticks is told
// gone at the next tick's first access.
TEST_F(FakeEmulatorLink, EachTickReadsTheGameAfreshAndTellsAnEndedOneAtOnce) {
    FakeEmulator fake;
    ProcessAddress base = 0;
    ASSERT_NO_FATAL_FAILURE(StartAndAttach(fake, base));
    const Bytes changed = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int tick = 0; tick < 4; ++tick) {
        SCOPED_TRACE(tick);
        const Bytes held = tick % 2 == 0 ? Signature1 : changed;
        ASSERT_TRUE(fake.Write(Position1, held));
        // A place near the signature that this tick reads for the first time.
        const std::int32_t elsewhere = Position1 + 0x40 * (tick + 1);
        const Bytes marker = {0x5A, static_cast<std::uint8_t>(tick), 0xA5};
        ASSERT_TRUE(fake.Write(elsewhere, marker));
        const GameTickAccess access;
        ASSERT_EQ(FindGameWindow(DosBoxTitle), fake.Window());
        ASSERT_EQ(ReadGameMemory(DosBoxTitle, base + Position1, 8), 8);
        EXPECT_EQ(ReadBuffer, held);
        ASSERT_EQ(ReadGameMemory(DosBoxTitle, base + elsewhere, 3), 3);
        EXPECT_EQ(ReadBuffer, marker);
    }
    fake.Kill();
    const GameTickAccess access;
    EXPECT_EQ(FindGameWindow(DosBoxTitle), 0u);
    EXPECT_FALSE(OpenGameProcess(DosBoxTitle));
}

// A write inside a tick is seen by the tick's later reads of the same
// bytes: the write forgets the windows the tick had read, so they are read
// again rather than answered with the bytes from before the write.
TEST_F(FakeEmulatorLink, AWriteIsSeenByTheSameTicksLaterReads) {
    FakeEmulator fake;
    ProcessAddress base = 0;
    ASSERT_NO_FATAL_FAILURE(StartAndAttach(fake, base));
    const std::int32_t place = Position1 + 0x200;
    ASSERT_TRUE(fake.Write(place, {1, 2, 3, 4}));
    const struct {
        const char* how;
        std::function<bool()> write;
        Bytes after;
    } cases[] = {
        {"bytes",
         [&] {
             return WriteGameBytes(DosBoxTitle, base + place, {9, 8, 7, 6}) == 4;
         },
         {9, 8, 7, 6}},
        {"a value",
         [&] { return WriteGameValue(DosBoxTitle, base + place + 1, 0x5A5A, 2) == 2; },
         {9, 0x5A, 0x5A, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const GameTickAccess access;
        ASSERT_EQ(ReadGameMemory(DosBoxTitle, base + place, 4), 4);
        ASSERT_TRUE(c.write());
        ASSERT_EQ(ReadGameMemory(DosBoxTitle, base + place, 4), 4);
        EXPECT_EQ(ReadBuffer, c.after);
        EXPECT_EQ(fake.Read(place, 4), c.after);
    }
}

// The rules that choose the game window follow a change of the emulator
// title in the settings at once, also while the game stays the same.
TEST_F(FakeEmulatorLink, AChangedEmulatorTitleChoosesTheWindowAtOnce) {
    FakeEmulator fake;
    ASSERT_TRUE(fake.Start(StartTitle));
    const struct {
        const char* configured;
        bool found;
    } steps[] = {
        {"DOSBox 0.74", true}, {"DOSBox SVN", false}, {"DOSBox 0.74-3", true}, {"0.75", false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.configured);
        EXPECT_EQ(FindGameWindow(step.configured), step.found ? fake.Window() : 0u);
        const GameTickAccess access;
        EXPECT_EQ(FindGameWindow(step.configured), step.found ? fake.Window() : 0u);
    }
}

// The state letter of /proc/PID/stat ('Z' for a zombie); 0 when unreadable.
char ProcessState(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '\0';
}

// Opening with a read tells what Open's own probe tells: a running process
// opens (and the read brings its bytes, or none where nothing is mapped); a
// process that ended, reaped or still a zombie, and an id that never was are
// not found.
TEST_F(FakeEmulatorLink, OpeningWithAReadTellsWhatOpenTells) {
    FakeEmulator fake;
    ASSERT_TRUE(fake.Start(StartTitle));
    PlaceSignatures(fake);
    ChildProcess::Options sleeper;
    sleeper.arguments = {"sleep", "60"};
    ChildProcess zombie;
    ASSERT_TRUE(zombie.Start(sleeper));
    ASSERT_TRUE(zombie.Signal(SIGKILL));
    ASSERT_TRUE(WaitUntil([&] { return ProcessState(zombie.Pid()) == 'Z'; }));
    ChildProcess::Options quick;
    quick.arguments = {"true"};
    ChildProcess reaped;
    ASSERT_TRUE(reaped.Start(quick));
    ASSERT_TRUE(WaitUntil([&] { return !reaped.Running(); }));
    struct Case {
        const char* what;
        int pid;
        ProcessAddress at; // the piece read
        bool opens;
        std::size_t whole;
    };
    const Case cases[] = {
        {"running, piece mapped", fake.Pid(), fake.Base() + Position1, true, 1},
        {"running, nothing mapped at the piece", fake.Pid(), 0, true, 0},
        {"zombie", zombie.Pid(), fake.Base() + Position1, false, 0},
        {"ended and reaped", reaped.Pid(), fake.Base() + Position1, false, 0},
        {"no process id", 0, fake.Base() + Position1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ProcessHandle probed;
        const bool opens = probed.Open(c.pid);
        EXPECT_EQ(opens, c.opens);
        std::uint8_t bytes[8] = {};
        const platform::ReadPiece piece{c.at, bytes, sizeof bytes};
        platform::ProcessHandle read;
        std::size_t whole = 99;
        EXPECT_EQ(read.OpenReading(c.pid, &piece, 1, whole), opens);
        EXPECT_EQ(read.Error(), probed.Error());
        EXPECT_EQ(read.IsOpen(), opens);
        EXPECT_EQ(whole, c.whole);
        if (c.whole == 1) {
            EXPECT_EQ(Bytes(bytes, bytes + 8), Signature1);
        }
    }
}

} // namespace
} // namespace tarvik::test
