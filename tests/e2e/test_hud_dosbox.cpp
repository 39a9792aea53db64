// The HUD as the player meets it: Tarvik_Audio as a second process on Qt's
// X11 platform under Xvfb with openbox, real DOSBox running the test DOS
// program with the demo party (TarvikOnScreen). The tests look at the screen (window
// geometry, pixels at computed places), move the mouse and press keys
// through the X server, and read the bytes in DOSBox memory and in
// "Tarvik.dat".
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/DemoGame.h"
#include "tests/support/DosBox.h"
#include "tests/support/HUDScreen.h"
#include "tests/support/TarvikOnScreen.h"
#include "tests/support/XScreen.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <cmath>

namespace tarvik::test {
namespace {

constexpr QRgb ButtonFrame = HUDButtonFrame;
constexpr QRgb DisabledFrame = HUDDisabledButtonFrame;

class HUDInDosBox : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApplication();
        demo_ = BuildDemoGame(options_);
        ASSERT_TRUE(WriteDemoFolders(*demo_, program_, game_));
        ASSERT_TRUE(screen_.StartEmulator(demo_->game.data(), demo_->image->fileBytes()));
        ASSERT_TRUE(screen_.StartTarvik({"1", game_}, "Tarvik_Audio"));
        ASSERT_TRUE(screen_.WaitForLog("Opening HUD. Party size is 4.")) << screen_.Report();
        ASSERT_TRUE(WaitUntil([&] { return (hud_ = FindWindowOf(tarvik_.Pid(), "Tarvik")) != 0; }));
    }

    bool Logged(const std::string& message) const {
        const StringList messages = LogMessages(program_ + "Log.txt");
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
    platform::ScreenRect Emulator() { return OuterRect(dosbox_->Window()); }
    platform::ScreenRect Strip() { return OuterRect(hud_); }

    // The strip's height on the party panel: 124 pixels and the effect lines
    // (3 at most in the demo) in "Arial narrow" of min(17, Round(W / 60)).
    static int PanelHeight(int width) {
        QFont font(QStringLiteral("Arial narrow"));
        font.setPixelSize(std::min(17, static_cast<int>(std::nearbyint(width / 60.0))));
        font.setStyleStrategy(QFont::NoAntialias);
        const int line = QFontMetrics(font).height();
        return 124 + line / 2 + 3 * line;
    }
    // One look: the strip sits docked on the emulator at its party panel's
    // full height; S is where it stands. It grows by its effect lines after
    // it first shows, a move and a resize the server takes one after the
    // other, so a strip docked a moment ago may stand elsewhere in between.
    bool Docked(platform::ScreenRect& s) {
        const platform::ScreenRect e = Emulator();
        s = Strip();
        return s.bottom == e.top && s.left == e.left && s.right == e.right &&
               s.bottom - s.top == PanelHeight(e.right - e.left);
    }
    QPoint ButtonCorner(int slot) {
        const platform::ScreenRect s = Strip();
        return StripButtonRect(QRect(s.left, s.top, s.right - s.left, s.bottom - s.top), slot)
            .topLeft();
    }
    bool ClickButton(int slot) { return ClickStripButton(hud_, slot); }
    static QRgb ScreenPixel(QPoint at) { return test::ScreenPixel(at.x(), at.y()); }

    // The emulated DOS memory of the image, as DOSBox holds it now.
    Bytes Memory() const {
        return dosbox_->Read(base_ + static_cast<ProcessAddress>(FirstImageOffset), DosImageSize);
    }
    static std::size_t At(std::int64_t gameOffset) {
        return static_cast<std::size_t>(gameOffset - FirstImageOffset);
    }
    // Waits until the memory holds every Expected byte (image position ->
    // value); then Changed lists every byte in which it differs from Before.
    // False when the bytes never came.
    bool WaitForWrites(const Bytes& before, const std::map<std::size_t, int>& expected,
                       std::map<std::size_t, int>& changed) const {
        Bytes after;
        const bool written = WaitUntil([&] {
            after = Memory();
            if (after.empty())
                return false;
            for (const auto& [at, value] : expected)
                if (after[at] != value)
                    return false;
            return true;
        });
        changed.clear();
        for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
            if (before[i] != after[i])
                changed[i] = after[i];
        return written;
    }
    int SavedByte(std::size_t offset) const {
        Bytes bytes;
        if (!ReadFileBytes(program_ + "Tarvik.dat", bytes) || bytes.size() <= offset)
            return -1;
        return bytes[offset];
    }

    DemoOptions options_; // a derived fixture's constructor may change them
    TarvikOnScreen screen_;
    const std::string& program_ = screen_.program;
    const std::string& game_ = screen_.gameFolder;
    std::unique_ptr<DemoGame> demo_;
    std::unique_ptr<DosBox>& dosbox_ = screen_.dosbox;
    const ProcessAddress& base_ = screen_.base;
    ChildProcess& tarvik_ = screen_.tarvik;
    platform::WindowHandle hud_ = 0;
};

TEST_F(HUDInDosBox, DockedStripSitsOnTheEmulatorAndFollowsIt) {
    platform::ScreenRect s;
    ASSERT_TRUE(WaitUntil([&] { return Docked(s); }))
        << s.left << "," << s.top << " " << s.right << "," << s.bottom << " / " << Emulator().left
        << "," << Emulator().top << " " << Emulator().right;
    ASSERT_TRUE(XDoTool({"windowmove", std::to_string(dosbox_->Window()), "260", "420"}));
    ASSERT_TRUE(WaitUntil([&] { return Emulator().left >= 260 && Docked(s); }))
        << s.left << "," << s.top << " / " << Emulator().left << "," << Emulator().top;
}

TEST_F(HUDInDosBox, MouseInsideShowsTheMainButtonsAndLeavingTheParty) {
    platform::ScreenRect s;
    ASSERT_TRUE(WaitUntil([&] { return Docked(s); }));
    ASSERT_TRUE(MouseTo(s.left + 3, s.top + 3));
    ASSERT_TRUE(WaitUntil([&] { return ScreenPixel(ButtonCorner(9)) == ButtonFrame; }));
    EXPECT_EQ(ScreenPixel(ButtonCorner(1)), ButtonFrame);   // two journal entries
    EXPECT_EQ(ScreenPixel(ButtonCorner(2)), DisabledFrame); // no manual
    EXPECT_EQ(ScreenPixel(ButtonCorner(15)), ButtonFrame);
    const platform::ScreenRect e = Emulator();
    ASSERT_TRUE(MouseTo((e.left + e.right) / 2, (e.top + e.bottom) / 2));
    // The party panel: BORIS (member 2) at full hit points, a green bar.
    const int w = s.right - s.left;
    const int cw = (w - 64) / 4;
    const int m = (w - 4 * cw - 64) / 2;
    const QPoint bar(s.left + (cw + 16) + m + 8 + 1, s.bottom - 29);
    ASSERT_TRUE(WaitUntil([&] { return ScreenPixel(bar) == 0xFF007700u; }));
    EXPECT_NE(ScreenPixel(ButtonCorner(9)), ButtonFrame);
}

// The strip answers the mouse where it stands on the screen, even when its
// program was told a wrong place (a window manager's notice that fell behind
// has been seen to leave Qt's idea of the strip's place at 0,0): its buttons
// show when the mouse comes in where the strip really is.
TEST_F(HUDInDosBox, AStripWithAWrongIdeaOfItsPlaceStillShowsItsButtonsUnderTheMouse) {
    platform::ScreenRect s;
    ASSERT_TRUE(WaitUntil([&] { return Docked(s); }));
    ASSERT_TRUE(TellWindowItStandsAt(hud_, s.right, s.top)); // just right of itself
    ASSERT_TRUE(MouseTo(s.left + 3, s.top + 3));
    EXPECT_TRUE(WaitUntil([&] { return ScreenPixel(ButtonCorner(9)) == ButtonFrame; }))
        << "the strip still shows the party panel under the mouse";
}

TEST_F(HUDInDosBox, AutoIdSavesAtOnceAndEncampFixWritesOnlyItsBytes) {
    platform::ScreenRect s;
    ASSERT_TRUE(WaitUntil([&] { return Docked(s); }));
    const std::vector<std::int64_t>& aliasItems = demo_->items[0];
    const std::vector<std::int64_t>& borisItems = demo_->items[1];
    const TGameData& g = demo_->game.data();
    const int unidentified = g.item_data_start + g.item_unidentified_pos;
    const Bytes start = Memory();
    ASSERT_FALSE(start.empty());
    ASSERT_EQ(start[At(aliasItems[0] + unidentified)], 1);

    ASSERT_TRUE(ClickButton(9));
    ASSERT_TRUE(WaitUntil([&] { return SavedByte(0x0FBD) == 1; }));
    ASSERT_TRUE(WaitUntil([&] {
        const Bytes m = Memory();
        return !m.empty() && m[At(aliasItems[0] + unidentified)] == 0 &&
               m[At(borisItems[0] + unidentified)] == 0;
    }));

    const Bytes before = Memory();
    ASSERT_FALSE(before.empty());
    const auto& records = demo_->party.records;
    ASSERT_TRUE(ClickButton(5));
    // Hit points to the maximum (field 50 at 0x2E, 2 bytes), DORN's status
    // (0x65) and enabled (0x30), and the two ended effects' first duration
    // byte: poisoned and held of ALIAS. Nothing else.
    const std::map<std::size_t, int> expected = {
        {At(records[0] + 0x2E), 30},      {At(records[2] + 0x2E), 22},
        {At(records[3] + 0x2E), 18},      {At(records[3] + 0x65), 0},
        {At(records[3] + 0x30), 1},       {At(demo_->effects[0][0] + 1), 1},
        {At(demo_->effects[0][2] + 1), 1}};
    std::map<std::size_t, int> changed;
    ASSERT_TRUE(WaitForWrites(before, expected, changed));
    EXPECT_EQ(changed, expected);
}

// The same demo, but the game keeps the hit points in each member's extra
// block: the encamp fix reads the maximum from there and writes the current
// hit points into the block, with the field's own two bytes.
class HUDWithHitPointsInTheExtraBlock : public HUDInDosBox {
  protected:
    HUDWithHitPointsInTheExtraBlock() { options_.hitPointsInExtraBlock = true; }
};

TEST_F(HUDWithHitPointsInTheExtraBlock, EncampFixHealsIntoTheBlock) {
    platform::ScreenRect s;
    ASSERT_TRUE(WaitUntil([&] { return Docked(s); }));
    const auto& records = demo_->party.records;
    const auto& extras = demo_->party.extras;
    ASSERT_EQ(extras.size(), 4u);
    const Bytes before = Memory();
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before[At(extras[0] + DemoExtraHp)], 17); // ALIAS 17 of 30
    ASSERT_TRUE(ClickButton(5));                        // ENCAMP - FIX
    // ALIAS 17 -> 30, CIRRA 6 -> 22, DORN 0 -> 18 (BORIS is at his 30),
    // DORN's status and enabled, and the first duration byte of ALIAS's
    // poisoned and held effects. Nothing else, in the records in particular.
    const std::map<std::size_t, int> expected = {
        {At(extras[0] + DemoExtraHp), 30}, {At(extras[2] + DemoExtraHp), 22},
        {At(extras[3] + DemoExtraHp), 18}, {At(records[3] + 0x65), 0},
        {At(records[3] + 0x30), 1},        {At(demo_->effects[0][0] + 1), 1},
        {At(demo_->effects[0][2] + 1), 1}};
    std::map<std::size_t, int> changed;
    EXPECT_TRUE(WaitForWrites(before, expected, changed));
    EXPECT_EQ(changed, expected);
}

TEST_F(HUDInDosBox, CtrlQEndsTheSessionWithTheQuitLine) {
    platform::ScreenRect s;
    ASSERT_TRUE(WaitUntil([&] { return Docked(s); }));
    ASSERT_TRUE(ClickAt(s.left + 3, s.top + 3)); // the HUD takes the focus by a click
    ASSERT_TRUE(XDoTool({"key", "ctrl+q"}));
    ASSERT_TRUE(WaitUntil([&] { return !tarvik_.Running(); }, std::chrono::seconds(20)));
    const StringList messages = LogMessages(program_ + "Log.txt");
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], "Tarvik quit from the HUD by the user.");
    EXPECT_EQ(messages.back(), "Tarvik session ended.");
}

// EXPLORE MAP changes only the table in memory; the end of the session
// writes it. The demo's "Explored.dat" holds the western room: afterwards it
// holds every cell of the 12 x 12 map and nothing beyond it.
TEST_F(HUDInDosBox, ExploreMapThenCtrlQLeavesTheWholeMapInExploredDat) {
    platform::ScreenRect s;
    ASSERT_TRUE(WaitUntil([&] { return Docked(s); }));
    const std::string path = game_ + "SAVE/Explored.dat";
    ASSERT_TRUE(ClickButton(12)); // EXPLORE MAP; the click gives the HUD the focus
    ASSERT_TRUE(XDoTool({"key", "ctrl+q"}));
    ASSERT_TRUE(WaitUntil([&] { return !tarvik_.Running(); }, std::chrono::seconds(20)));
    Bytes explored;
    ASSERT_TRUE(ReadFileBytes(path, explored));
    ASSERT_EQ(explored.size(), 131800u);
    int inside = 0, outside = 0;
    for (int x = 0; x <= 50; ++x)
        for (int y = 0; y <= 50; ++y) {
            const bool set = explored[static_cast<std::size_t>(32 + x * 51 + y)] != 0;
            (x < DemoMapSide && y < DemoMapSide ? inside : outside) += set ? 1 : 0;
        }
    EXPECT_EQ(inside, DemoMapSide * DemoMapSide);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(LogMessages(program_ + "Log.txt").back(), "Tarvik session ended.");
}

} // namespace
} // namespace tarvik::test
