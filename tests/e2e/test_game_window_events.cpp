// The attached emulator window under a window manager (openbox), followed by
// the X server's events: measured once, then moved, resized, minimised and
// restored by others, and still seen as the window system has it, while calls
// between the changes ask the server nothing.
#include "core/Tarvik_Global.h"
#include "platform/X11Windows.h"
#include "tests/support/DosBox.h"
#include "tests/support/FakeEmulator.h"
#include "tests/support/SharedState.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tarvik::test {
namespace {

const std::string StartTitle = "DOSBox 0.74-3, Cpu speed:     3000 cycles, Program:    START";
const Bytes Signature1 = {0x5E, 0xA1, 0x3C, 0x97, 0x0D, 0xB2};
const Bytes Signature2 = {0xC8, 0x24, 0x6F, 0x1B, 0xE3};
constexpr std::int32_t Position1 = 0x20030;
constexpr std::int32_t Position2 = 0x20130;

// The window as a fresh measurement gives it (several requests to the server).
struct Measured {
    platform::ScreenRect rect;
    int caption = 0;
    bool minimized = false;
};

Measured Measure(platform::WindowHandle window) {
    Measured m;
    platform::GetWindowRect(window, m.rect);
    m.caption = platform::GetCaptionHeight(window);
    m.minimized = platform::IsWindowMinimized(window);
    return m;
}

// The five values GetGameWindowRect keeps equal the fresh measurement.
bool KeptAsMeasured(const Measured& m) {
    const platform::ScreenRect& r = GameWindowRect;
    return r.left == m.rect.left && r.top == m.rect.top && r.right == m.rect.right &&
           r.bottom == m.rect.bottom && GameWindowWidth == m.rect.right - m.rect.left &&
           GameWindowHeight == m.rect.bottom - m.rect.top && CaptionHeight == m.caption &&
           GameWindowMinimized == m.minimized;
}

std::string Describe(const Measured& m) {
    return Format("expected %d,%d-%d,%d caption %d minimised %d; kept %d,%d-%d,%d caption %d "
                  "minimised %d",
                  m.rect.left, m.rect.top, m.rect.right, m.rect.bottom, m.caption,
                  m.minimized ? 1 : 0, GameWindowRect.left, GameWindowRect.top,
                  GameWindowRect.right, GameWindowRect.bottom, CaptionHeight,
                  GameWindowMinimized ? 1 : 0);
}

class FollowedGameWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x_.Start());
        ASSERT_TRUE(fake_.Start(StartTitle));
        ResetSharedState();
        GameData.game_number = 1;
        GameData.identifier_1 = HexText(Signature1);
        GameData.identifier_2 = HexText(Signature2);
        UseEmulatorTitle();
        ASSERT_TRUE(fake_.Write(Position1, Signature1));
        ASSERT_TRUE(fake_.Write(Position2, Signature2));
        const ProcessAddress hit = ScanForSignature("", GameData.identifier_1, 0, 0);
        ASSERT_EQ(hit, fake_.Base() + Position1);
        ASSERT_TRUE(AttachGameMemory(fake_.Base()));
        // The manager has framed the window once it reports its extents.
        ASSERT_TRUE(WaitUntil([&] { return platform::GetCaptionHeight(fake_.Window()) > 0; }));
    }
    void TearDown() override { ResetSharedState(); }

    void Xdotool(const StringList& arguments) {
        const ProcessResult result = RunProgram("/usr/bin/xdotool", arguments, x_.Environment());
        ASSERT_EQ(result.exitCode, 0) << result.output;
    }

    // Calls GetGameWindowRect until it keeps what the window system has now;
    // the X round trips those calls made go to Trips.
    bool FollowsTo(const Measured& now, std::uint64_t& trips) {
        const std::uint64_t before = platform::XRoundTrips();
        const bool seen = WaitUntil([&] { return GetGameWindowRect() && KeptAsMeasured(now); });
        trips = platform::XRoundTrips() - before;
        return seen;
    }

    // Once the events of a change are taken, calls ask the server nothing.
    // A manager may spread one change over several notices (openbox animates
    // a minimise and a restore, and the window's unmap comes at the end), so
    // the calls must stay quiet for a stretch, not once.
    void ExpectSteady() {
        using Clock = std::chrono::steady_clock;
        auto quietSince = Clock::now();
        std::uint64_t last = platform::XRoundTrips();
        EXPECT_TRUE(WaitUntil([&] {
            if (!GetGameWindowRect())
                return false;
            if (platform::XRoundTrips() != last) {
                last = platform::XRoundTrips();
                quietSince = Clock::now();
            }
            return Clock::now() - quietSince >= std::chrono::seconds(1);
        })) << "calls kept asking the server";
    }

    std::string Window() const { return std::to_string(fake_.Window()); }

    Xvfb x_{{.windowManager = true}};
    FakeEmulator fake_;
};

TEST_F(FollowedGameWindow, MovedResizedMinimisedAndRestoredWindowIsSeenAsTheServerHasIt) {
    std::uint64_t trips = 0;
    Measured now = Measure(fake_.Window());
    ASSERT_GT(now.caption, 0) << "framed by the manager";
    ASSERT_TRUE(FollowsTo(now, trips)) << Describe(now);
    ExpectSteady();

    // Moved: the manager's synthetic ConfigureNotify carries the new place, so
    // nothing is measured again.
    Xdotool({"windowmove", "--sync", Window(), "310", "220"});
    now = Measure(fake_.Window());
    ASSERT_TRUE(FollowsTo(now, trips)) << Describe(now);
    EXPECT_EQ(trips, 0u) << "a move is taken from the event alone";
    ExpectSteady();

    // Resized: seen, and quiet again afterwards.
    Xdotool({"windowsize", "--sync", Window(), "500", "330"});
    now = Measure(fake_.Window());
    ASSERT_TRUE(FollowsTo(now, trips)) << Describe(now);
    EXPECT_GE(GameWindowWidth, 500) << "the new width, frame included";
    ExpectSteady();

    // Minimised by the emulator itself, then restored by Tarvik. While the
    // manager animates the restore the window stands elsewhere for a moment:
    // it is back once it stands where it stood before.
    const Measured beforeMinimised = now;
    ASSERT_TRUE(fake_.Iconify());
    ASSERT_TRUE(WaitUntil([] { return GetGameWindowRect() && GameWindowMinimized; }));
    ExpectSteady();
    ActivateGameWindow();
    ASSERT_TRUE(WaitUntil([] { return GetGameWindowRect() && !GameWindowMinimized; }));
    ASSERT_TRUE(WaitUntil([&] {
        now = Measure(fake_.Window());
        return !now.minimized && now.rect == beforeMinimised.rect;
    })) << "the manager puts the window back where it stood";
    ASSERT_TRUE(FollowsTo(now, trips)) << Describe(now);
    ExpectSteady();
}

} // namespace
} // namespace tarvik::test

namespace tarvik::test {
namespace {

// Inside one tick the window and the process are checked once; a process that
// ends during the tick is told from the read's own error, and for the rest of
// the tick it counts as not opened and without a window.
TEST_F(FollowedGameWindow, ProcessEndingDuringATickCountsAsNotOpenedForTheRestOfIt) {
    const std::string title = EmulatorTitle();
    const ProcessAddress at = fake_.Base() + Position1;
    const GameTickAccess tick;
    ASSERT_EQ(ReadGameMemory(title, at, 6), 6);
    EXPECT_EQ(ReadBuffer, Signature1);
    ASSERT_TRUE(OpenGameProcess(title));

    fake_.Kill();
    ReadBuffer = {7, 7};
    // What the tick already read stays answered from its read window; a read
    // that has to reach the process finds it gone.
    const ProcessAddress unread = fake_.Base() + 0x30000;
    EXPECT_EQ(ReadGameMemory(title, unread, 6), 0);
    EXPECT_EQ(ReadBuffer, Bytes({7, 7})) << "the buffer stays as it was";
    EXPECT_FALSE(OpenGameProcess(title));
    EXPECT_EQ(FindGameWindow(title), 0u);
    EXPECT_EQ(WriteGameBytes(title, fake_.Base() + 0x30000, {1}), 0);
}

} // namespace
} // namespace tarvik::test
