// The HUD's button pages, hit test, help area, layout and commands on Qt's
// offscreen platform: button places by the layout arithmetic, frame colours,
// inclusive bounds, disabled, hidden and blank slots never hit, the clicked
// button looked up again, options saved at once, the map docking cycle, the
// wheel, the keys and the strip's size and place.
#include "tests/gui/hud_fixture.h"
#include "tests/support/MessageBoxes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <map>
#include <string>
#include <vector>

namespace tarvik::test {
namespace {

constexpr int W = 800;
constexpr int H = 124;
// Pages 2, 3 and 5 on 800 pixels: b = (800 - 54) div 8 = 93, m = 1.
int ButtonLeft(int slot) {
    return 1 + 6 + ((slot - 1) % 8) * 99;
}
int ButtonTop(int slot) {
    return H - 32 - 26 * ((slot - 1) / 8);
}

class Buttons : public HUDFixture {
  protected:
    void Page(int page) {
        HUDPage = page;
        HUDBitmap.fill(Qt::white);
        DrawHUDPage();
    }
};

TEST_F(Buttons, MainPageLayoutAndFrames) {
    PartyCount = 1;
    Page(2);
    ASSERT_EQ(HUDButtonCount, 15);
    for (int slot : {1, 8, 9, 15}) {
        const thud_button& b = HUDButtons[slot];
        EXPECT_EQ(b.left, ButtonLeft(slot)) << slot;
        EXPECT_EQ(b.right, ButtonLeft(slot) + 93) << slot;
        EXPECT_EQ(b.top, ButtonTop(slot)) << slot;
        EXPECT_EQ(b.bottom, ButtonTop(slot) + 20) << slot;
    }
    EXPECT_EQ(HUDButtons[9].caption, "AUTO ID = OFF");
    EXPECT_EQ(Pixel(ButtonLeft(9), ButtonTop(9)), 0xFF888888u);
    EXPECT_EQ(Pixel(ButtonLeft(9) + 92, ButtonTop(9) + 19), 0xFF888888u);
    EXPECT_EQ(Pixel(ButtonLeft(9) + 93, ButtonTop(9) + 20), 0xFF000000u);
    // No manual: its button is dark and never hit.
    EXPECT_EQ(HUDButtons[2].disabled, 1);
    EXPECT_EQ(Pixel(ButtonLeft(2), ButtonTop(2)), 0xFF444444u);
    FindHUDButton(ButtonLeft(2) + 5, ButtonTop(2) + 5);
    EXPECT_EQ(HoveredHUDButton, 0);
}

struct HitCase {
    int x;
    int y;
    int slot;
};

void PrintTo(const HitCase& c, std::ostream* os) {
    *os << "at " << c.x << "," << c.y;
}

class HitTest : public Buttons, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HitTest, BoundsAreInclusive) {
    Page(2);
    FindHUDButton(GetParam().x, GetParam().y);
    EXPECT_EQ(HoveredHUDButton, GetParam().slot);
}

INSTANTIATE_TEST_SUITE_P(Edges, HitTest,
                         ::testing::Values(HitCase{7, 92, 1}, HitCase{100, 112, 1},
                                           HitCase{101, 112, 0}, HitCase{7, 113, 0},
                                           HitCase{6, 92, 0}, HitCase{106, 66, 10},
                                           HitCase{650, 66, 15}, HitCase{694, 86, 15},
                                           HitCase{650, 40, 0}));

// Every caption of the main and settings pages lies inside its button at
// the strip widths a player meets (font and buttons scale together): no
// pixel of it on the frame, on the two columns just inside the frame, or in
// the gaps beside the button; and the caption is drawn.
class CaptionFit : public Buttons, public ::testing::WithParamInterface<int> {};

TEST_P(CaptionFit, EveryCaptionFitsInsideItsButton) {
    Strip(GetParam(), H);
    PartyCount = 1;
    Settings.auto_ammo = Settings.fix_drain = Settings.fix_stats = Settings.auto_id = 0;
    Settings.hud_on_top = 0;
    for (int page : {2, 3}) {
        Page(page);
        for (int slot = 1; slot <= HUDButtonCount; ++slot) {
            const thud_button& b = HUDButtons[slot];
            if (b.caption.empty() || b.hidden)
                continue;
            const QRgb ink = b.disabled ? 0xFF444444 : 0xFF888888;
            const std::string name = "\"" + b.caption + "\" on page " + std::to_string(page);
            EXPECT_GT(Count(ink, b.left + 2, b.top + 2, b.right - 2, b.bottom - 2), 0) << name;
            EXPECT_EQ(Count(ink, b.left + 1, b.top + 1, b.left + 3, b.bottom - 1), 0)
                << name << " touches its left side";
            EXPECT_EQ(Count(ink, b.right - 3, b.top + 1, b.right - 1, b.bottom - 1), 0)
                << name << " touches its right side";
            EXPECT_EQ(Count(ink, b.left + 2, b.top + 1, b.right - 2, b.top + 2), 0)
                << name << " touches its top";
            EXPECT_EQ(Count(ink, b.left + 2, b.bottom - 2, b.right - 2, b.bottom - 1), 0)
                << name << " touches its bottom";
            EXPECT_EQ(Count(ink, b.left - 6, b.top, b.left, b.bottom), 0)
                << name << " spills out on the left";
            EXPECT_EQ(Count(ink, b.right, b.top, b.right + 6, b.bottom), 0)
                << name << " spills out on the right";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(StripWidths, CaptionFit, ::testing::Values(642, 804, 1284),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Width" + std::to_string(info.param);
                         });

// Every caption of a page is drawn with letters of one height, at the
// smallest strip (the emulator's 640 pixels and its frame) as at wider ones:
// a long caption ("AUTO-AMMO = OFF", "XP-METER") is not drawn in smaller
// letters than its neighbours ("FIX DRAIN = OFF"), where its hyphen could
// not be read. The captions are capitals, so the ink of each reaches from
// the letters' top to their baseline (but for J and Q, whose tails reach
// below it); and so does each letter of a caption: a narrowed caption whose
// I and X were drawn short would read "Fix DRAIN". A letter is a run of
// columns with ink between blank columns (letters that touch make one run);
// the runs that reach neither the top nor the baseline are "=" and "-".
class CaptionLetters : public Buttons, public ::testing::WithParamInterface<int> {
  protected:
    // The texts of the letter runs of button B's caption in Ink that reach
    // only one of the caption's top row and baseline row: "x1-x2".
    static std::vector<std::string> ShortLetters(const thud_button& b, QRgb ink) {
        int top = -1, bottom = -1;
        for (int y = b.top + 1; y < b.bottom - 1; ++y)
            if (Count(ink, b.left + 1, y, b.right - 1, y + 1) > 0) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        std::vector<std::string> shortRuns;
        int runStart = -1;
        bool reachesTop = false, reachesBottom = false;
        for (int x = b.left + 1; x <= b.right - 1; ++x) {
            const bool inked = x < b.right - 1 && Count(ink, x, top, x + 1, bottom + 1) > 0;
            if (inked) {
                runStart = runStart < 0 ? x : runStart;
                reachesTop = reachesTop || Pixel(x, top) == ink;
                reachesBottom = reachesBottom || Pixel(x, bottom) == ink;
                continue;
            }
            if (runStart >= 0 && reachesTop != reachesBottom)
                shortRuns.push_back(std::to_string(runStart - b.left) + "-" +
                                    std::to_string(x - 1 - b.left));
            runStart = -1;
            reachesTop = reachesBottom = false;
        }
        return shortRuns;
    }
};

TEST_P(CaptionLetters, EveryCaptionOfAPageHasLettersOfOneHeight) {
    Strip(GetParam(), H);
    PartyCount = 1;
    for (const int options : {0, 1}) {
        Settings.auto_ammo = Settings.fix_drain = Settings.fix_stats = Settings.auto_id =
            static_cast<std::uint8_t>(options);
        Settings.hud_on_top = static_cast<std::uint8_t>(options);
        for (int page : {2, 3}) {
            Page(page);
            std::map<std::string, int> heights;
            int tallest = 0;
            for (int slot = 1; slot <= HUDButtonCount; ++slot) {
                const thud_button& b = HUDButtons[slot];
                if (b.caption.empty() || b.hidden ||
                    b.caption.find_first_of("JQ") != std::string::npos)
                    continue;
                const QRgb ink = b.disabled ? 0xFF444444 : 0xFF888888;
                int top = -1, bottom = -1;
                for (int y = b.top + 1; y < b.bottom - 1; ++y)
                    if (Count(ink, b.left + 1, y, b.right - 1, y + 1) > 0) {
                        top = top < 0 ? y : top;
                        bottom = y;
                    }
                const int height = top < 0 ? 0 : bottom - top + 1;
                heights[b.caption] = height;
                tallest = std::max(tallest, height);
                EXPECT_EQ(ShortLetters(b, ink), std::vector<std::string>{})
                    << "letters of \"" << b.caption << "\" on page " << page << " at " << GetParam()
                    << " pixels do not stand at the caption's full height";
            }
            for (const auto& [caption, height] : heights)
                EXPECT_EQ(height, tallest) << "\"" << caption << "\" on page " << page << " at "
                                           << GetParam() << " pixels";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(StripWidths, CaptionLetters, ::testing::Values(642, 644, 722, 804, 1284),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Width" + std::to_string(info.param);
                         });

TEST_F(Buttons, HiddenAndCommandlessSlotsAreNeverHit) {
    HUDButtonCount = 3;
    for (int i = 1; i <= 3; ++i)
        HUDButtons[i] = thud_button{0, 0, 50, 50, 2, 0, 0, "X", 0, 0};
    HUDButtons[1].hidden = 1;
    HUDButtons[2].command = 0;
    FindHUDButton(10, 10);
    EXPECT_EQ(HoveredHUDButton, 3);
    HUDButtons[3].disabled = 1;
    FindHUDButton(10, 10);
    EXPECT_EQ(HoveredHUDButton, 0);
}

TEST_F(Buttons, HoveredButtonIsBrightAndShowsItsHint) {
    PartyCount = 1;
    HoveredHUDButton = 5; // ENCAMP - FIX
    Page(2);
    EXPECT_EQ(Pixel(ButtonLeft(5), ButtonTop(5)), 0xFFBBBBBBu);
    EXPECT_GT(Count(0xFFFFFFFF, ButtonLeft(5), ButtonTop(5), ButtonLeft(5) + 93, ButtonTop(5) + 20),
              0);
    const int hintY = H - 78 - HUDHelpFontHeight + 7;
    EXPECT_GT(Count(0xFFAAAAAA, 12, hintY, W, hintY + HUDHelpFontHeight + 4), 0);
    EXPECT_EQ(Count(0xFF666666, 0, 0, W, H), 0);

    HoveredHUDButton = 0; // no hover: the six tips
    Page(2);
    EXPECT_GT(Count(0xFF666666, 12, 0, W / 2, 60), 0);
    EXPECT_GT(Count(0xFF666666, W / 2 + 6, 0, W, 60), 0);
    EXPECT_EQ(Count(0xFFAAAAAA, 0, 0, W, 60), 0);
}

TEST_F(Buttons, StartPageShowsOnlyItsDocumentAndFontButtons) {
    Page(5);
    ASSERT_EQ(HUDButtonCount, 16);
    for (int slot = 1; slot <= 16; ++slot) {
        const bool shown = slot == 2 || slot == 3 || slot == 4 || slot == 7;
        EXPECT_EQ(HUDButtons[slot].hidden, shown ? 0 : 1) << slot;
    }
    EXPECT_EQ(HUDButtons[7].caption, "SWITCH FONT");
    EXPECT_EQ(Pixel(ButtonLeft(1), ButtonTop(1)), 0xFF000000u);
    EXPECT_EQ(Pixel(ButtonLeft(2), ButtonTop(2)), 0xFF444444u);
    HoveredHUDButton = 2; // disabled: no hint drawn, nothing else either
    Page(5);
    EXPECT_EQ(Count(0xFF666666, 0, 0, W, 60), 0);
}

TEST_F(Buttons, GameWithoutFontSwitchHasABlankSlot) {
    GameData.game_number = 7;
    Page(2);
    EXPECT_EQ(HUDButtons[14].caption, "");
    EXPECT_EQ(HUDButtons[14].command, 0);
    EXPECT_EQ(Pixel(ButtonLeft(14), ButtonTop(14)), 0xFF444444u);
    Page(5);
    EXPECT_EQ(HUDButtons[7].hidden, 1);
}

struct JournalCase {
    int journals;
    int buttons;
    bool menuDisabled;
};

void PrintTo(const JournalCase& c, std::ostream* os) {
    *os << c.journals << " journals";
}

class JournalCount : public Buttons, public ::testing::WithParamInterface<JournalCase> {};

TEST_P(JournalCount, IsClampedToTheTable) {
    GameData.journal_count = GetParam().journals;
    Page(2);
    EXPECT_EQ(HUDButtons[1].disabled, GetParam().menuDisabled ? 1 : 0);
    Page(4);
    EXPECT_EQ(HUDButtonCount, GetParam().buttons);
    if (GetParam().buttons > 0) {
        const thud_button& last = HUDButtons[GetParam().buttons];
        EXPECT_EQ(last.caption, std::to_string(GetParam().buttons));
        EXPECT_EQ(last.param_2, GetParam().buttons);
        EXPECT_EQ(last.command, 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, JournalCount,
                         ::testing::Values(JournalCase{0, 0, true}, JournalCase{-7, 0, true},
                                           JournalCase{30, 30, false},
                                           JournalCase{500, 200, false}));

TEST_F(Buttons, JournalRowsOfTwentyFive) {
    GameData.journal_count = 30;
    Page(4);
    // b = (800 - 156) div 25 = 25, m = (800 - 625 - 156) div 2 = 9.
    EXPECT_EQ(HUDButtons[1].left, 9 + 6);
    EXPECT_EQ(HUDButtons[25].left, 9 + 6 + 24 * 31);
    EXPECT_EQ(HUDButtons[26].top, H - 32 - 26);
}

// ---- Commands through the window's handlers ----------------------------------------

class Commands : public HUDFixture {
  protected:
    void SetUp() override {
        HUDFixture::SetUp();
        form_ = std::make_unique<THUD_Form>();
        HUD_Form = form_.get();
        PartyCount = 1;
    }
    void ClickSlot(int slot, Qt::MouseButton button = Qt::LeftButton) {
        HUDPage = 2;
        DrawHUDPage();
        form_->HUD_PaintBoxMouseDown(button, {}, ButtonLeft(slot) + 10, ButtonTop(slot) + 10);
    }
    // The byte of "Tarvik.dat" at Offset; -1 when the file is not there.
    int SavedByte(std::size_t offset) const {
        Bytes bytes;
        if (!ReadFileBytes(tree_.path() + "Tarvik.dat", bytes) || bytes.size() <= offset)
            return -1;
        return bytes[offset];
    }
    std::unique_ptr<THUD_Form> form_;
};

TEST_F(Commands, OptionButtonsToggleAndSaveAtOnce) {
    struct Option {
        int slot;
        std::uint8_t* flag;
        std::size_t offset;
    };
    for (const Option& o :
         {Option{9, &Settings.auto_id, 0x0FBD}, Option{10, &Settings.auto_ammo, 0x0FC3},
          Option{11, &Settings.fix_drain, 0x0FBF}}) {
        const std::uint8_t before = *o.flag;
        ClickSlot(o.slot);
        EXPECT_NE(*o.flag, before) << o.slot;
        EXPECT_EQ(SavedByte(o.offset), *o.flag) << o.slot;
        EXPECT_EQ(HoveredHUDButton, 0);
    }
}

TEST_F(Commands, ClickRunsOnlyTheEnabledButtonUnderTheMouse) {
    HUDPage = 2;
    DrawHUDPage();
    HoveredHUDButton = 9; // stale: the mouse has gone to a disabled button since
    form_->HUD_PaintBoxMouseDown(Qt::LeftButton, {}, ButtonLeft(2) + 10, ButtonTop(2) + 10);
    EXPECT_EQ(Settings.auto_id, 0);
    HoveredHUDButton = 9;
    form_->HUD_PaintBoxMouseDown(Qt::LeftButton, {}, 3, 3); // no button there
    EXPECT_EQ(Settings.auto_id, 0);
    EXPECT_EQ(SavedByte(0x0FBD), -1);
    // The party panel has no buttons: a click only forgets the hovered one.
    HUDPage = 1;
    HoveredHUDButton = 9;
    form_->HUD_PaintBoxMouseDown(Qt::LeftButton, {}, ButtonLeft(9) + 10, ButtonTop(9) + 10);
    EXPECT_EQ(Settings.auto_id, 0);
    EXPECT_EQ(HoveredHUDButton, 0);
}

TEST_F(Commands, RightClickLeavesItsRequestAndHidesTheViewer) {
    ViewerVisible = true;
    ClickSlot(9, Qt::RightButton);
    EXPECT_TRUE(HUDRightClickRequest);
    EXPECT_FALSE(ViewerVisible);
    EXPECT_EQ(Settings.auto_id, 0);
}

TEST_F(Commands, JournalsOpenTheJournalPage) {
    ClickSlot(1);
    EXPECT_EQ(HUDPage, 4);
    DrawHUDPage();
    form_->HUD_PaintBoxMouseDown(Qt::LeftButton, {}, HUDButtons[2].left + 2, HUDButtons[2].top + 2);
    EXPECT_EQ(JournalNumber, 2);
    EXPECT_TRUE(ViewerVisible);
}

struct DockingCase {
    int docking;
    bool mapVisible;
    int nextDocking;
    bool nextVisible;
    int mapOn;
    bool showRequest;
};

void PrintTo(const DockingCase& c, std::ostream* os) {
    *os << "docking " << c.docking << (c.mapVisible ? ", shown" : ", hidden");
}

class MapDocking : public Commands, public ::testing::WithParamInterface<DockingCase> {};

TEST_P(MapDocking, OneChangePerClick) {
    Settings.map_docking = GetParam().docking;
    MapVisible = GetParam().mapVisible;
    Settings.map_window_on = GetParam().mapVisible ? 1 : 0;
    ClickSlot(15);
    EXPECT_EQ(Settings.map_docking, GetParam().nextDocking);
    EXPECT_EQ(MapVisible, GetParam().nextVisible);
    EXPECT_EQ(Settings.map_window_on, GetParam().mapOn);
    EXPECT_EQ(ShowMapRequest, GetParam().showRequest);
    EXPECT_EQ(FileSize(tree_.path() + "Tarvik.dat"), 4860);
}

INSTANTIATE_TEST_SUITE_P(
    RightFreeLeftHidden, MapDocking,
    ::testing::Values(DockingCase{1, true, 0, true, 1, false},    // right -> free
                      DockingCase{0, true, -1, true, 1, false},   // free -> left
                      DockingCase{-1, true, -1, false, 0, false}, // left -> hidden
                      DockingCase{-1, false, 1, false, 1, true},  // hidden -> right
                      DockingCase{5, true, -1, true, 1, false})); // other values are free

TEST_F(Commands, FreeMapTakesItsPlaceBesideTheEmulator) {
    GameWindowRect = {100, 50, 740, 450};
    Settings.map_docking = 1;
    Settings.map_left = Settings.map_top = 0;
    MapVisible = true;
    Settings.map_window_on = 1;
    ClickSlot(15);
    EXPECT_EQ(Settings.map_left, 740);
    EXPECT_EQ(Settings.map_top, 50);
    EXPECT_EQ(Settings.map_title_bar, 1);
}

TEST_F(Commands, WheelWidensAndNarrowsTheFreeHUD) {
    Settings.hud_free = 1;
    Settings.hud_width = 810;
    form_->FormMouseWheelDown();
    EXPECT_EQ(Settings.hud_width, 802);
    form_->FormMouseWheelDown();
    EXPECT_EQ(Settings.hud_width, 802);
    // Widened up to the screen's right edge where the strip stands, not past.
    const int left = 100;
    form_->move(left, 0);
    const int widest = form_->screen()->geometry().right() + 1 - left;
    Settings.hud_width = widest - 20;
    form_->FormMouseWheelUp();
    EXPECT_EQ(Settings.hud_width, widest - 12);
    form_->FormMouseWheelUp();
    EXPECT_EQ(Settings.hud_width, widest - 4);
    form_->FormMouseWheelUp();
    EXPECT_EQ(Settings.hud_width, widest);
    form_->FormMouseWheelUp();
    EXPECT_EQ(Settings.hud_width, widest);
    // A strip that already reaches past the edge (moved there) is not widened.
    Settings.hud_width = widest + 40;
    form_->FormMouseWheelUp();
    EXPECT_EQ(Settings.hud_width, widest + 40);
    Settings.hud_free = 0;
    Settings.hud_width = 810;
    form_->FormMouseWheelUp();
    EXPECT_EQ(Settings.hud_width, 810);
}

TEST_F(Commands, MusicKeysAreLeftForTheMainLoop) {
    const std::pair<int, int> keys[] = {{Qt::Key_Escape, 0x1B}, {Qt::Key_Up, 0x26},
                                        {Qt::Key_Down, 0x28},   {Qt::Key_F1, 0x70},
                                        {Qt::Key_F2, 0x71},     {Qt::Key_A, 0}};
    for (const auto& [key, code] : keys) {
        PendingHUDKey = 99;
        form_->FormKeyDown(key, Qt::ShiftModifier);
        EXPECT_EQ(PendingHUDKey, code) << key;
    }
}

TEST_F(Commands, CtrlDFreesAndDocksTheHUD) {
    GameWindowRect = {100, 300, 740, 700};
    GameWindowWidth = 640;
    form_->setGeometry(100, 176, 640, 124);
    form_->FormKeyDown(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(Settings.hud_free, 1);
    EXPECT_EQ(Settings.hud_width, 640);
    EXPECT_EQ(Settings.hud_left, 100);
    EXPECT_EQ(Settings.hud_bottom, 300);
    EXPECT_EQ(Settings.hud_title_bar, 1);
    form_->FormKeyDown(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(Settings.hud_free, 0);
    EXPECT_FALSE(form_->Border);
}

// Answers the Ctrl+E question with Answer once it shows.
void Answer(const std::function<void(QMessageBox&)>& answer) {
    WhenBoxShows([answer](QMessageBox& box) {
        EXPECT_EQ(box.text(), "Really clear all explored maps?");
        answer(box);
    });
}

TEST_F(Commands, CtrlEClearsExploredMapsOnlyOnYes) {
    SaveFolder = tree_.folder("SAVE") + "/";
    GameFolder = tree_.path();
    const auto explore = [] {
        ExploredMaps[1].explored[2][3] = 1;
        SaveExplored();
    };
    explore();
    const std::int64_t size = FileSize(SaveFolder + "Explored.dat");
    ASSERT_EQ(size, 131800);
    const auto key = [](QMessageBox& box, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&box, &press);
    };
    Answer([&](QMessageBox& box) { key(box, Qt::Key_Escape); });
    form_->FormKeyDown(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(ExploredMaps[1].explored[2][3], 1);
    Answer([&](QMessageBox& box) { key(box, Qt::Key_Return); }); // the default is No
    form_->FormKeyDown(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(ExploredMaps[1].explored[2][3], 1);
    Answer([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
    form_->FormKeyDown(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(ExploredMaps[1].explored[2][3], 0);
    Bytes bytes;
    ASSERT_TRUE(ReadFileBytes(SaveFolder + "Explored.dat", bytes));
    EXPECT_EQ(bytes[2636 + 32 + 2 * 51 + 3], 0);
}

// ---- Layout ------------------------------------------------------------------

class Layout : public Commands {
  protected:
    void SetUp() override {
        Commands::SetUp();
        GameWindowRect = {100, 300, 740, 700};
        GameWindowWidth = 640;
        form_->show();
        // The strip's place counts as the player's once it is on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }
};

TEST_F(Layout, DockedStripSitsOnTheEmulatorWindow) {
    HUDPage = 1;
    LayoutHUD();
    EXPECT_EQ(form_->OuterRect(), QRect(100, 300 - 124, 640, 124));
    EXPECT_EQ(HUDBitmap.size(), QSize(640, 124));
    EXPECT_EQ(HUDHelpFontHeight, 9);   // Round(640 / 70)
    EXPECT_EQ(HUDButtonFontHeight, 8); // Round(640 / 80)
    Settings.show_icons = 0;
    LayoutHUD();
    EXPECT_EQ(form_->OuterRect(), QRect(100, 300 - 64, 640, 64));
    Settings.show_icons = 1;
    HUDTitleOffset = 23;
    LayoutHUD();
    EXPECT_EQ(form_->OuterRect().top(), 300 - 124 + 23);
}

// An emulator with no room above it or reaching past a side of the screen:
// the docked strip stands at the screen's edge, never off the screen; with
// no room above, over the emulator's own area below its 23-pixel title bar
// (left free for the player to move the emulator), and below the emulator
// where that would cover all of it still on the screen.
TEST_F(Layout, DockedStripNeverStandsOffTheScreen) {
    HUDPage = 1;
    CaptionHeight = 23;
    const QRect screen = form_->screen()->geometry();
    struct Case {
        const char* where;
        platform::ScreenRect emulator;
        QPoint strip;
    } cases[] = {
        {"at the top", {100, screen.top() + 40, 740, screen.top() + 440}, {100, screen.top() + 63}},
        // Only 20 rows of the emulator's own area on the screen: over them
        // the strip would hide all of the emulator there; it stands below.
        {"almost above the screen",
         {100, screen.top() - 380, 740, screen.top() + 20},
         {100, screen.top() + 20}},
        {"past the left side",
         {screen.left() - 200, 300, screen.left() + 440, 700},
         {screen.left(), 300 - 124}},
        {"past the right side",
         {screen.right() - 300, 300, screen.right() + 341, 700},
         {screen.right() + 1 - 640, 300 - 124}},
    };
    for (const Case& c : cases) {
        GameWindowRect = c.emulator;
        LayoutHUD();
        EXPECT_EQ(form_->OuterRect(), QRect(c.strip, QSize(640, 124))) << c.where;
    }
}

TEST_F(Layout, EffectLinesMakeTheStripHigherOnPanelPagesOnly) {
    PartyCount = 4;
    MostEffectLines = 3;
    HUDPage = 1;
    LayoutHUD(); // the bitmap takes the width of the emulator window
    LayoutHUD();
    EXPECT_EQ(HUDPanelFontHeight, 11); // Round(640 / 60)
    const int lh = Metrics("Arial narrow", 11).height();
    EXPECT_EQ(HUDLineHeight, lh);
    EXPECT_EQ(form_->OuterRect().height(), 124 + lh / 2 + 3 * lh);
    EXPECT_EQ(form_->OuterRect().bottom() + 1, 300);
    for (int page : {0, 5, 6}) {
        HUDPage = page;
        LayoutHUD();
        EXPECT_EQ(form_->OuterRect().height(), 124) << page;
    }
}

// With no room above the emulator the docked strip stands over the
// emulator's own area, and its effect lines come with it, whole: over the
// emulator they were left out, the newest cut in half at the strip's top.
// Over the emulator the lines take at most half of its own area on the
// screen, so that a long list never hides the game.
TEST_F(Layout, EffectLinesStayWholeOverAnEmulatorAtTheScreensTop) {
    PartyCount = 4;
    HUDPage = 1;
    CaptionHeight = 23;
    const QRect screen = form_->screen()->geometry();
    GameWindowRect = {100, screen.top(), 740, screen.top() + 423};
    for (const int lines : {3, 90}) {
        MostEffectLines = lines;
        LayoutHUD(); // the bitmap takes the width of the emulator window
        LayoutHUD();
        const int lh = HUDLineHeight;
        ASSERT_GT(lh, 0);
        // Three lines whole; ninety in half of the 400 rows below the title
        // bar.
        const int height = lines == 3 ? 124 + lh / 2 + 3 * lh : 200;
        EXPECT_EQ(form_->OuterRect(), QRect(100, screen.top() + 23, 640, height)) << lines;
    }
}

TEST_F(Layout, FreeStripKeepsItsBottomAndNeverOutgrowsTheScreen) {
    Settings.hud_free = 1;
    Settings.hud_width = 700;
    Settings.hud_bottom = 500;
    form_->move(50, 0);
    LayoutHUD();
    EXPECT_EQ(form_->OuterRect(), QRect(50, 376, 700, 124));
    // Dragged: for ten layouts the bottom follows the window.
    form_->move(60, 100);
    LayoutHUD();
    EXPECT_EQ(form_->OuterRect().topLeft(), QPoint(60, 100));
    EXPECT_EQ(Settings.hud_bottom, 224);
    EXPECT_EQ(Settings.hud_left, 60);
    for (int k = 0; k < 12; ++k)
        LayoutHUD();
    MostEffectLines = 2;
    PartyCount = 1;
    HUDPage = 1;
    LayoutHUD();
    EXPECT_EQ(form_->OuterRect().bottom() + 1, 224); // grows upward
    Settings.hud_width = 100000;
    LayoutHUD();
    EXPECT_EQ(form_->OuterRect().width(), form_->screen()->geometry().width());
}

TEST_F(Layout, NothingWhileTheEmulatorIsMinimised) {
    LayoutHUD();
    const QRect before = form_->OuterRect();
    GameWindowMinimized = true;
    GameWindowRect = {0, 600, 300, 700};
    LayoutHUD();
    HUDPage = 2;
    HUDBitmap.fill(Qt::white);
    DrawHUDPage();
    EXPECT_EQ(form_->OuterRect(), before);
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFFFFu);
    GameWindowMinimized = false;
}

} // namespace
} // namespace tarvik::test
