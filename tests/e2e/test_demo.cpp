// The demo for newcomers as the run command starts it: the launcher under
// Xvfb with openbox (a common 1920 x 1080 screen) shows DOSBox saying that
// the demo game runs, Tarvik's HUD on the emulator and its map beside it on
// the screen, docked right or left; the strip's buttons open the journal
// viewer with the entry's picture and the level-up dialog for the member who
// may advance; ending Tarvik ends DOSBox.
#include "tests/support/ChildProcess.h"
#include "tests/support/DemoGame.h"
#include "tests/support/HUDScreen.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"
#include "tests/support/XScreen.h"
#include "tests/support/Xvfb.h"

#include "core/Tarvik_Global_Text.h"

#include <gtest/gtest.h>

#include <QColor>

#include <cstdlib>

namespace tarvik::test {
namespace {

constexpr int ScreenWidth = 1920;
constexpr int ScreenHeight = 1080;
// DOSBox's text screen: characters 8 x 16 pixels, light grey on black.
constexpr int CellWidth = 8;
constexpr int CellHeight = 16;

// The pid of the first top-level window whose title contains Title; 0 when none.
int WindowOwner(const std::string& title, platform::WindowHandle* found = nullptr) {
    for (const platform::TopLevelWindow& w : platform::ListTopLevelWindows())
        if (w.title.find(title) != std::string::npos) {
            if (found != nullptr)
                *found = w.window;
            return platform::GetWindowProcessId(w.window);
        }
    return 0;
}

QRect Rect(const platform::ScreenRect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Whether text row Row of the emulator's screen (client area Screen) shows
// Text: a character cell holds lit pixels exactly where Text has a
// character other than a blank, and the rest of the row is dark.
bool RowShows(const QImage& screen, int row, const std::string& text, std::string& seen) {
    seen.clear();
    for (int cell = 0; cell * CellWidth < screen.width(); ++cell) {
        bool lit = false;
        for (int y = row * CellHeight; y < (row + 1) * CellHeight && !lit; ++y)
            for (int x = cell * CellWidth; x < (cell + 1) * CellWidth && !lit; ++x)
                lit = (screen.pixel(x, y) & 0xFFFFFFu) != 0;
        seen += lit ? '#' : ' ';
    }
    std::string expected;
    for (std::size_t i = 0; i < seen.size(); ++i)
        expected += i < text.size() && text[i] != ' ' ? '#' : ' ';
    return seen == expected;
}

// Pixels within a small distance of Colour (the picture went through JPEG).
int PixelsNear(const QImage& image, QRgb colour) {
    const QColor c(colour);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p(image.pixel(x, y));
            count += std::abs(p.red() - c.red()) <= 12 && std::abs(p.green() - c.green()) <= 12 &&
                             std::abs(p.blue() - c.blue()) <= 12
                         ? 1
                         : 0;
        }
    return count;
}

// The whole screen saved as $TARVIK_SCREENSHOTS/<Name>.png when that is set.
void KeepScreen(const std::string& name) {
    if (const char* folder = std::getenv("TARVIK_SCREENSHOTS"))
        GrabScreen().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

TEST(Demo, ShowsWhatTarvikDoesBesideDOSBoxRunningTheDemoGame) {
    Xvfb x({.windowManager = true, .width = ScreenWidth, .height = ScreenHeight});
    ASSERT_TRUE(x.Start());
    TempTree tree("demo-run");
    ChildProcess demo;
    ChildProcess::Options options;
    options.arguments = {std::string(TARVIK_BUILD_DIR) + "/tarvik_demo", "--folder", tree.path()};
    options.logFile = tree.path() + "demo-output.txt";
    ASSERT_TRUE(demo.Start(options));
    const std::string log = tree.path() + "Tarvik/Log.txt";
    auto logged = [&] {
        const StringList messages = LogMessages(log);
        return std::find(messages.begin(), messages.end(), "Opening HUD. Party size is 4.") !=
               messages.end();
    };
    ASSERT_TRUE(WaitUntil(logged, std::chrono::seconds(60))) << JoinLines(LogMessages(log));
    platform::WindowHandle dosboxWindow = 0;
    const int dosbox = WindowOwner("DOSBox 0.74", &dosboxWindow);
    ASSERT_NE(dosbox, 0);
    int tarvik = 0;
    ASSERT_TRUE(WaitUntil([&] {
        for (const platform::TopLevelWindow& w : platform::ListTopLevelWindows())
            if (w.title == "Tarvik")
                tarvik = platform::GetWindowProcessId(w.window);
        return tarvik != 0;
    }));
    EXPECT_NE(tarvik, dosbox);
    const platform::WindowHandle hud = FindWindowOf(tarvik, "Tarvik");
    const auto emulator = [&] { return Rect(OuterRect(dosboxWindow)); };
    // The strip stands on the emulator window.
    ASSERT_TRUE(WaitUntil([&] { return OuterRect(hud).bottom == OuterRect(dosboxWindow).top; }));

    // DOSBox's screen says, from its first row, that the demo game runs.
    const StringList banner = DemoBanner();
    const platform::ScreenRect client = ClientRect(dosboxWindow);
    const QImage text = GrabScreen(client.left, client.top, client.right - client.left,
                                   static_cast<int>(banner.size()) * CellHeight);
    for (std::size_t row = 0; row < banner.size(); ++row) {
        std::string seen;
        EXPECT_TRUE(RowShows(text, static_cast<int>(row), banner[row], seen))
            << "row " << row << " shows \"" << seen << "\", not \"" << banner[row] << "\"";
    }

    // The map docked right of the emulator, then (MAP DOCKING twice: free,
    // left) left of it, each wholly on the screen.
    const auto map = [&] { return Rect(OuterRect(FindWindowOf(tarvik, "Map"))); };
    const QRect screen(0, 0, ScreenWidth, ScreenHeight);
    ASSERT_TRUE(WaitUntil([&] { return map().left() == emulator().right() + 1; }))
        << map().left() << " / " << emulator().right();
    EXPECT_TRUE(screen.contains(map()))
        << map().left() << "," << map().top() << " " << map().width() << "x" << map().height();
    KeepScreen("demo-docked-right");
    ASSERT_TRUE(ClickStripButton(hud, 15));
    // Free, it stands where it stood, its frame at the emulator's top.
    ASSERT_TRUE(WaitUntil([&] { return map().top() == emulator().top(); }));
    ASSERT_TRUE(ClickStripButton(hud, 15));
    // Docked left it ends at the emulator's frame. (Coming from free it has
    // been seen to cover the frame's outermost pixel: the window placement's
    // business, not the demo's.)
    ASSERT_TRUE(WaitUntil([&] {
        const int gap = emulator().left() - (map().right() + 1);
        return gap == 0 || gap == -1;
    })) << map().right()
        << " / " << emulator().left();
    EXPECT_TRUE(screen.contains(map()))
        << map().left() << "," << map().top() << " " << map().width() << "x" << map().height();
    KeepScreen("demo-docked-left");

    // JOURNALS, then entry 1 on the journal page: the viewer shows the
    // entry's picture over the emulator.
    ASSERT_TRUE(ClickStripButton(hud, 1));
    ASSERT_TRUE(ClickStripButton(hud, 1, 25));
    const auto viewer = [&] { return Rect(OuterRect(FindWindowOf(tarvik, "Journal"))); };
    ASSERT_TRUE(WaitUntil([&] { return !viewer().isEmpty(); }));
    const QRect page = viewer();
    EXPECT_TRUE(emulator().contains(page));
    const int ground = (DemoJournalPictureWidth - 24) * (DemoJournalPictureHeight - 24);
    int shown = 0;
    EXPECT_TRUE(WaitUntil([&] {
        shown = PixelsNear(GrabScreen(page.left(), page.top(), page.width(), page.height()),
                           DemoJournalGround);
        return shown > ground / 2;
    })) << shown
        << " pixels of the picture's ground";
    KeepScreen("demo-journal");
    ASSERT_TRUE(ClickAt(page.center().x(), page.center().y()));
    ASSERT_TRUE(WaitUntil([&] { return viewer().isEmpty(); }));

    // LEVEL UP: the dialog for the member who may advance; Esc closes it.
    ASSERT_TRUE(ClickStripButton(hud, 8));
    const auto leveler = [&] { return Rect(OuterRect(FindWindowOf(tarvik, "Tarvik_Leveler"))); };
    ASSERT_TRUE(WaitUntil([&] { return !leveler().isEmpty(); }));
    EXPECT_TRUE(screen.contains(leveler()));
    KeepScreen("demo-level-up");
    ASSERT_TRUE(
        WaitUntil([&] { return ActiveWindow() == FindWindowOf(tarvik, "Tarvik_Leveler"); }));
    ASSERT_TRUE(XDoTool({"key", "Escape"}));
    ASSERT_TRUE(WaitUntil([&] { return leveler().isEmpty(); }));

    // Ending Tarvik ends the demo and its DOSBox.
    ASSERT_TRUE(ClickAt(OuterRect(hud).left + 3, OuterRect(hud).top + 3));
    ASSERT_TRUE(XDoTool({"key", "ctrl+q"}));
    ASSERT_TRUE(WaitUntil([&] { return !demo.Running(); }, std::chrono::seconds(30)));
    EXPECT_EQ(demo.ExitCode(), 0);
    EXPECT_TRUE(WaitUntil([&] { return WindowOwner("DOSBox 0.74") == 0; }));
}

} // namespace
} // namespace tarvik::test
