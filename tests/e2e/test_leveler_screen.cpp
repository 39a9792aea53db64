// The level-up dialog as the player meets it: Tarvik_Edit as a second
// process on Qt's X11 platform under Xvfb with openbox, real DOSBox running
// the test DOS program with a party that may advance, and "Levels.txt" in
// the game's data folder. The tests hover the HUD, click LEVEL UP and the
// dialog's buttons through the X server, look at the dialog on the screen
// (place, size, colours at computed pixels) and read DOSBox's memory back:
// only the bytes of the fields the level-up changes may differ.
#include "core/Tarvik_Stats.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/IconSheets.h"
#include "tests/support/LevelParty.h"
#include "tests/support/PartyImage.h"
#include "tests/support/SharedState.h"
#include "tests/support/TarvikOnScreen.h"
#include "tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStyleHints>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>
#include <tuple>

namespace tarvik::test {
namespace {

constexpr int FieldRolled = 51, FieldSave1 = 55, FieldAbleToTrain = 67;
constexpr int FieldLevelMage = 73, FieldFormerLevelFighter = 79, FieldItemLimits = 146;
constexpr int FieldFormerLevelPaladin = 80, FieldHighestLevelFighter = 91;
constexpr int FieldHighestExperience = 64, FieldHighestHitPoints = 52;
constexpr int FieldMageSpells1 = 181, FieldMageSpells2 = 182, FieldStinkingCloud = 320;
constexpr std::int64_t Ready = 5000000; // experience enough for any level here

constexpr int DialogHeight = 583;
constexpr int NarrowWidth = 439; // without offered spells
constexpr int WideWidth = 721;   // with them
constexpr QRgb FormColour = 0xFF695A3Du;
constexpr QRgb BorderColour = 0xFF493A1Du;
constexpr QRgb MemoColour = 0xFFA2843Eu;
constexpr QRgb White = 0xFFFFFFFFu;
const QPoint LevelUpButton(144 + 153 / 2, 544 + 25 / 2);

using Fields = std::map<int, std::int64_t>;

// A record with some fields set, each with its own size.
Bytes WithFields(const Bytes& record, const Fields& fields) {
    CharacterRecord r(GameData);
    r.bytes() = record;
    for (const auto& [id, value] : fields)
        r.set(id, value);
    return r.bytes();
}

// The bytes that differ between two memories: index -> new value.
std::map<std::size_t, int> Changed(const Bytes& before, const Bytes& after) {
    std::map<std::size_t, int> changed;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
        if (before[i] != after[i])
            changed[i] = after[i];
    return changed;
}

class LevelerOnScreen : public ::testing::Test {
  protected:
    // Lays the members out in DOSBox's memory, writes the game's
    // "Game.dat", its icon pictures and Rules as "Levels.txt" into its data
    // folder, and starts Tarvik_Edit on the test's X server until its HUD
    // is open.
    void Start(const GameDatBuilder& game, const std::vector<Fields>& members,
               const StringList& rules) {
        EnsureApplication();
        UseLevelUpGame(game);
        std::vector<PartyMember> records;
        for (std::size_t i = 0; i < members.size(); ++i) {
            CharacterRecord r(game.data());
            r.name(i == 0 ? "ALIAS" : "BORIS").set(FieldEnabled, 1).set(FieldExperience, Ready);
            for (const auto& [id, value] : members[i])
                r.set(id, value);
            records.push_back(PartyMember{r.bytes()});
        }
        MemoryImage image(game.data());
        image.signatures();
        records_ = LayOutParty(image, game.data(), records).records;
        ASSERT_TRUE(screen_.StartEmulator(game.data(), image.fileBytes()));
        const std::string data = screen_.DataFolder(GameTitles[1]);
        ASSERT_FALSE(game.write(data).empty());
        ASSERT_TRUE(WritePicture(FigureBodySheet(), data + "Body.bmp"));
        ASSERT_TRUE(WritePicture(FigureHeadSheet(), data + "Head.bmp"));
        ASSERT_TRUE(SaveLines(data + "Levels.txt", rules));
        // Room round the emulator for the strip above it and the wide dialog.
        const platform::WindowHandle emulator = screen_.dosbox->Window();
        ASSERT_TRUE(XDoTool({"windowmove", std::to_string(emulator), "300", "400"}));
        ASSERT_TRUE(WaitUntil([&] { return OuterRect(emulator).left == 300; }));
        ASSERT_TRUE(screen_.StartTarvik({"1", screen_.gameFolder}));
        ASSERT_TRUE(screen_.WaitForLog(
            Format("Opening HUD. Party size is %d.", static_cast<int>(members.size()))))
            << screen_.Report();
        ASSERT_TRUE(WaitUntil([&] {
            const auto huds = WindowsOf(screen_.tarvik.Pid(), "Tarvik");
            hud_ = huds.empty() ? 0 : huds.front();
            return hud_ != 0 && OuterRect(hud_).bottom == OuterRect(emulator).top;
        }));
        before_ = Memory();
        ASSERT_FALSE(before_.empty());
    }
    void TearDown() override { ResetSharedState(); }

    // The whole DOS memory of the image as DOSBox holds it.
    Bytes Memory() { return screen_.Peek(FirstImageOffset, DosImageSize); }

    // Where a dialog Width x 583 pixels belongs: centred on the emulator
    // window (its frame included), halves toward zero.
    QRect Centred(int width) {
        const platform::ScreenRect e = OuterRect(screen_.dosbox->Window());
        return QRect(e.left + (e.right - e.left - width) / 2,
                     e.top + (e.bottom - e.top - DialogHeight) / 2, width, DialogHeight);
    }
    static QRect Rect(const platform::ScreenRect& r) {
        return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    static std::tuple<int, int, int, int> Numbers(const QRect& r) {
        return {r.left(), r.top(), r.width(), r.height()};
    }
    // The dialog once it shows centred and painted; an empty rectangle when
    // it never shows Width x 583 pixels.
    QRect Dialog(int width) {
        QRect shown;
        WaitUntil([&] {
            shown = Rect(OuterRect(LevelerWindow()));
            return shown == Centred(width) &&
                   ScreenPixel(shown.left(), shown.top()) == BorderColour;
        });
        EXPECT_EQ(Numbers(shown), Numbers(Centred(width)));
        return shown.size() == QSize(width, DialogHeight) ? shown : QRect();
    }
    // Waits for a message box (a window "Tarvik" beside the strip), keeps
    // the screen under Name, gives the box the focus, presses Key and waits
    // until the box is gone.
    bool AnswerBox(const std::string& key, const std::string& name) {
        platform::WindowHandle box = 0;
        if (!WaitUntil([&] {
                for (platform::WindowHandle w : WindowsOf(screen_.tarvik.Pid(), "Tarvik"))
                    if (w != hud_)
                        box = w;
                return box != 0 && OuterRect(box).right > OuterRect(box).left;
            }))
            return false;
        KeepScreen(name);
        return XDoTool({"windowactivate", "--sync", std::to_string(box)}) &&
               XDoTool({"key", key}) &&
               WaitUntil([&] { return WindowsOf(screen_.tarvik.Pid(), "Tarvik").size() == 1; });
    }
    platform::WindowHandle LevelerWindow() {
        const auto dialogs = WindowsOf(screen_.tarvik.Pid(), "Tarvik_Leveler");
        return dialogs.empty() ? 0 : dialogs.front();
    }
    bool DialogGone() {
        return WaitUntil([&] { return LevelerWindow() == 0; });
    }
    bool ClickIn(const QRect& dialog, QPoint at) {
        return ClickAt(dialog.left() + at.x(), dialog.top() + at.y());
    }
    // Clicks row Row of the offered spells (16 pixels a row from 16, 440).
    bool ClickSpellRow(const QRect& dialog, int row) {
        return ClickIn(dialog, QPoint(440 + 60, 16 + 16 * row + 8));
    }

    // The whole screen saved into $TARVIK_TEST_SCREENS (when set) for a look.
    static void KeepScreen(const std::string& name) {
        const char* folder = std::getenv("TARVIK_TEST_SCREENS");
        if (folder != nullptr)
            GrabScreen().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
    }

    // The record of Member as laid out, with Fields changed.
    Bytes Expected(int member, const Fields& fields) {
        const std::size_t at = static_cast<std::size_t>(
            records_.at(static_cast<std::size_t>(member - 1)) - FirstImageOffset);
        const std::size_t size = static_cast<std::size_t>(GameData.character_size);
        Bytes memory = before_;
        const Bytes record(before_.begin() + static_cast<std::ptrdiff_t>(at),
                           before_.begin() + static_cast<std::ptrdiff_t>(at + size));
        const Bytes changed = WithFields(record, fields);
        std::copy(changed.begin(), changed.end(), memory.begin() + static_cast<std::ptrdiff_t>(at));
        return memory;
    }
    // Waits until DOSBox's memory holds Expected, then compares every byte
    // that changed since the start.
    void ExpectMemory(const Bytes& expected) {
        Bytes now;
        WaitUntil([&] {
            now = Memory();
            return now == expected;
        });
        EXPECT_EQ(Changed(before_, now), Changed(before_, expected));
    }

    TarvikOnScreen screen_;
    std::vector<std::int64_t> records_; // the members' game offsets
    platform::WindowHandle hud_ = 0;
    Bytes before_;
};

// The worked fighter example.
const Fields ReadyFighter = ReadyFighterFields();

TEST_F(LevelerOnScreen, LevelUpFromTheHUDShowsTheDialogAndWritesTheFighterExample) {
    Start(LevelUpGameDat(), {ReadyFighter}, {"@ fighter 05", "hp_add=1d10, save_1=12"});
    // Esc, and Skip (Alt+S) on the only member, close the dialog, give the
    // emulator the focus back and write nothing; LEVEL UP offers the same
    // level-up again.
    for (const char* key : {"Escape", "alt+s"}) {
        ASSERT_TRUE(screen_.ClickStripButton(8, 8)); // LEVEL UP
        ASSERT_FALSE(Dialog(NarrowWidth).isEmpty());
        ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == LevelerWindow(); }));
        ASSERT_TRUE(XDoTool({"key", key}));
        ASSERT_TRUE(DialogGone()) << key;
        EXPECT_TRUE(WaitUntil([&] { return ActiveWindow() == screen_.dosbox->Window(); }));
    }
    ASSERT_TRUE(screen_.ClickStripButton(8, 8));
    const QRect d = Dialog(NarrowWidth);
    ASSERT_FALSE(d.isEmpty());
    EXPECT_TRUE(WaitUntil([&] { return ActiveWindow() == LevelerWindow(); }));
    EXPECT_EQ(Changed(before_, Memory()), (std::map<std::size_t, int>{}));
    KeepScreen("leveler-fighter");
    const QImage shot = GrabScreen(d.left(), d.top(), d.width(), d.height());
    // The 2-pixel border, the form, the frame round the changes and the
    // changes' own colour below their two lines.
    for (QPoint p : {QPoint(0, 0), QPoint(1, 1), QPoint(438, 582), QPoint(437, 300),
                     QPoint(14, 238), QPoint(15, 400), QPoint(426, 530)})
        EXPECT_EQ(shot.pixel(p), BorderColour) << p.x() << "," << p.y();
    for (QPoint p :
         {QPoint(2, 2), QPoint(3, 300), QPoint(436, 580), QPoint(100, 60), QPoint(100, 236)})
        EXPECT_EQ(shot.pixel(p), FormColour) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(16, 528), QPoint(424, 528), QPoint(300, 400)})
        EXPECT_EQ(shot.pixel(p), MemoColour) << p.x() << "," << p.y();
    // The icon's white frame (160, 56, 120 x 120).
    for (QPoint p : {QPoint(160, 56), QPoint(279, 56), QPoint(160, 175), QPoint(279, 175)})
        EXPECT_EQ(shot.pixel(p), White) << p.x() << "," << p.y();
    // The name and the level line: white text centred in their panels.
    for (const QRect& panel : {QRect(16, 8, 409, 41), QRect(16, 184, 409, 41)}) {
        int left = d.width(), right = -1;
        for (int y = panel.top(); y <= panel.bottom(); ++y)
            for (int x = panel.left(); x <= panel.right(); ++x)
                if (shot.pixel(x, y) == White) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, left) << "no text in panel at " << panel.top();
        EXPECT_NEAR((left + right) / 2.0, panel.left() + panel.width() / 2.0, 2.0);
    }
    // The dialog stays on top when the player activates the emulator.
    ASSERT_TRUE(XDoTool({"windowactivate", "--sync", std::to_string(screen_.dosbox->Window())}));
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == screen_.dosbox->Window(); }));
    EXPECT_EQ(ScreenPixel(d.left() + 300, d.top() + 400), MemoColour);
    EXPECT_EQ(Numbers(Rect(OuterRect(LevelerWindow()))), Numbers(d));
    ASSERT_TRUE(ClickIn(d, LevelUpButton));
    // Hit points 30 + 12, save 1 12, the levels 5, "able to train" 0.
    ExpectMemory(Expected(1, LevelledFighterFields()));
    EXPECT_TRUE(DialogGone()); // nobody else may advance
}

TEST_F(LevelerOnScreen, AMissingEntryIsToldInABoxAndNothingChanges) {
    Start(LevelUpGameDat(), {ReadyFighter}, {"@ fighter 06", "hp_add=1d10"});
    ASSERT_TRUE(screen_.ClickStripButton(8, 8));
    ASSERT_TRUE(AnswerBox("Return", "leveler-missing-entry"));
    EXPECT_TRUE(WindowsOf(screen_.tarvik.Pid(), "Tarvik_Leveler").empty());
    EXPECT_EQ(Changed(before_, Memory()), (std::map<std::size_t, int>{}));
}

// A double-click on Level up: a fighter of level 3 with 20,000 experience
// and entries for levels 4 and 5. The first click writes the level-4
// level-up and shows the level-5 one; the second, 80 ms later, comes before
// the player could have seen it and writes nothing. A click once the
// double-click interval has passed is taken.
TEST_F(LevelerOnScreen, ADoubleClickOnLevelUpWritesOneLevelUp) {
    Fields fighter = ReadyFighter;
    fighter[FieldLevelFighter] = 3;
    fighter[FieldLevelHighest1] = 3;
    fighter[FieldExperience] = 20000;
    Start(LevelUpGameDat(), {fighter},
          {"@ fighter 04", "hp_add=1d10, save_1=13", "@ fighter 05", "hp_add=1d10, save_1=12"});
    ASSERT_TRUE(screen_.ClickStripButton(8, 8));
    const QRect d = Dialog(NarrowWidth);
    ASSERT_FALSE(d.isEmpty());
    const QRect levelPanel(d.left() + 16, d.top() + 184, 409, 41);
    const QImage level4 =
        GrabScreen(levelPanel.left(), levelPanel.top(), levelPanel.width(), levelPanel.height());
    const Bytes whole = screen_.EmulatedMemory();
    ASSERT_FALSE(whole.empty());
    ASSERT_TRUE(MouseTo(d.left() + LevelUpButton.x(), d.top() + LevelUpButton.y()));
    ASSERT_TRUE(XDoTool({"click", "--repeat", "2", "--delay", "80", "1"}));
    // Hit points 30 + 12 (the maximum roll of 1d10 and 2 for constitution
    // 16), save 1 13, the levels 4, "able to train" 0.
    const Bytes level4Written = Expected(1, {{FieldHitPointsMaximum, 42},
                                             {FieldHitPointsCurrent, 42},
                                             {FieldRolled, 42},
                                             {FieldSave1, 13},
                                             {FieldLevelFighter, 4},
                                             {FieldLevelHighest1, 4},
                                             {FieldAbleToTrain, 0}});
    ASSERT_TRUE(WaitUntil([&] { return Memory() != before_; })) << "the click wrote nothing";
    // The dialog shows the next level-up; the player reads it.
    ASSERT_TRUE(WaitUntil([&] {
        return GrabScreen(levelPanel.left(), levelPanel.top(), levelPanel.width(),
                          levelPanel.height()) != level4;
    }));
    KeepScreen("leveler-after-double-click");
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    std::this_thread::sleep_for(std::chrono::milliseconds(interval + 200));
    std::map<std::int64_t, std::uint8_t> level4Only;
    for (const auto& [at, value] : Changed(before_, level4Written))
        level4Only[FirstImageOffset + static_cast<std::int64_t>(at)] =
            static_cast<std::uint8_t>(value);
    EXPECT_EQ(MemoryChanges(whole, screen_.EmulatedMemory()), level4Only);
    ASSERT_FALSE(LevelerWindow() == 0) << "the dialog went";
    // A click the player means: 42 + 12 hit points, save 1 12, level 5.
    ASSERT_TRUE(ClickIn(d, LevelUpButton));
    before_ = level4Written;
    ExpectMemory(Expected(1, {{FieldHitPointsMaximum, 54},
                              {FieldHitPointsCurrent, 54},
                              {FieldRolled, 54},
                              {FieldSave1, 12},
                              {FieldLevelFighter, 5},
                              {FieldLevelHighest1, 5},
                              {FieldAbleToTrain, 0}}));
    EXPECT_TRUE(DialogGone());
}

// One level-up for each key press the player meant. A fighter of level 3
// with the experience for any level and rules for levels 4 to 16 (save 1
// 17 - level): each gesture below writes exactly the next level-up and the
// dialog shows the one after it. A second press 80 ms after the first comes
// before the player could have seen the level-up it would commit; a held
// Return repeats at the server's key repeat (500 ms, then every 33 ms), and
// no repeat commits.
TEST_F(LevelerOnScreen, OneKeyGestureWritesOneLevelUp) {
    Fields fighter = ReadyFighter;
    fighter[FieldLevelFighter] = 3;
    fighter[FieldLevelHighest1] = 3;
    StringList rules;
    for (int level = 4; level <= 16; ++level) {
        rules.push_back(Format("@ fighter %2.2d", level));
        rules.push_back(Format("save_1=%d", 17 - level));
    }
    Start(LevelUpGameDat(), {fighter}, rules);
    ASSERT_TRUE(SetKeyRepeat(500, 33));
    const auto twice = [](const char* key) {
        return [key] { return XDoTool({"key", "--delay", "80", key, key}); };
    };
    struct Gesture {
        const char* name;
        std::function<bool()> make;
    };
    const std::vector<Gesture> gestures = {
        {"Return twice", twice("Return")},
        {"Space twice", twice("space")},
        {"Alt+L twice", twice("alt+l")},
        {"Return held 1.5 s",
         [] {
             const bool down = XDoTool({"keydown", "Return"});
             std::this_thread::sleep_for(std::chrono::milliseconds(1500));
             return XDoTool({"keyup", "Return"}) && down;
         }},
    };
    ASSERT_TRUE(screen_.ClickStripButton(8, 8)); // LEVEL UP
    const QRect d = Dialog(NarrowWidth);
    ASSERT_FALSE(d.isEmpty());
    const QRect levelPanel(d.left() + 16, d.top() + 184, 409, 41);
    const auto levelShown = [&] {
        return GrabScreen(levelPanel.left(), levelPanel.top(), levelPanel.width(),
                          levelPanel.height());
    };
    const Bytes whole = screen_.EmulatedMemory();
    ASSERT_FALSE(whole.empty());
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    int level = 3;
    for (const Gesture& g : gestures) {
        ++level;
        // The level-up the dialog shows has been read: the player's
        // gesture comes well after its showing.
        std::this_thread::sleep_for(std::chrono::milliseconds(interval + 200));
        ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == LevelerWindow(); })) << g.name;
        const QImage shown = levelShown();
        const Bytes written = Expected(1, {{FieldSave1, 17 - level},
                                           {FieldLevelFighter, level},
                                           {FieldLevelHighest1, level},
                                           {FieldAbleToTrain, 0}});
        std::map<std::int64_t, std::uint8_t> changes;
        for (const auto& [at, value] : Changed(before_, written))
            changes[FirstImageOffset + static_cast<std::int64_t>(at)] =
                static_cast<std::uint8_t>(value);
        ASSERT_TRUE(g.make()) << g.name;
        // The next level-up shows, and the keys' time is over.
        ASSERT_TRUE(WaitUntil([&] { return levelShown() != shown; })) << g.name;
        std::this_thread::sleep_for(std::chrono::milliseconds(interval + 200));
        ASSERT_EQ(MemoryChanges(whole, screen_.EmulatedMemory()), changes)
            << g.name << " did not write the level-up to " << level << " alone";
        ASSERT_FALSE(LevelerWindow() == 0) << g.name << ": the dialog went";
    }
    KeepScreen("leveler-after-keys");
    // The log tells of the keys not taken: the second press of each pair,
    // and the held key once.
    ASSERT_TRUE(screen_.tarvik.Signal(SIGTERM));
    ASSERT_TRUE(WaitUntil([&] { return !screen_.tarvik.Running(); }));
    const StringList messages = LogMessages(screen_.program + "Log.txt");
    const auto count = [&](const std::string& message) {
        return std::count(messages.begin(), messages.end(), message);
    };
    for (const char* key : {"Return", "Space", "Alt+L"})
        EXPECT_EQ(count(Format("A key (%s) within the double-click interval of the next "
                               "level-up's showing was not taken.",
                               key)),
                  1)
            << key;
    EXPECT_EQ(
        count("The held key Return repeats on the level-up dialog: its repeats are not taken."), 1);
}

// A cleric who was a paladin of level 7 reaches level 8: the dialog warns
// that the paladin's effect cannot be given back. Esc answers No and leaves
// everything as it was; Yes (Alt+Y) makes the level-up with the former
// class's values.
TEST_F(LevelerOnScreen, AFormerPaladinIsWarnedAndOnlyYesLevelsUp) {
    Start(
        LevelUpGameDat(),
        {{{FieldClass, ClassCleric},
          {FieldLevelCleric, 7},
          {FieldLevelHighest1, 7},
          {FieldFormerLevelPaladin, 7},
          {FieldLevelHighest2, 7},
          {FieldSave1, 14},
          {FieldItemLimits, 1},
          {FieldAbleToTrain, 1}}},
        {"@ cleric 08", "save_1=10", "@ paladin 01", "item_limits=2", "@ paladin 07", "save_1=9"});
    ASSERT_TRUE(screen_.ClickStripButton(8, 8));
    QRect d = Dialog(NarrowWidth);
    ASSERT_FALSE(d.isEmpty());
    // Level up by Enter: the warning takes the keyboard while Enter is
    // down, and the dialog takes the next Enter again once it has the
    // keyboard back.
    const auto enterOnDialog = [&] {
        return XDoTool({"windowactivate", "--sync", std::to_string(LevelerWindow())}) &&
               WaitUntil([&] { return ActiveWindow() == LevelerWindow(); }) &&
               XDoTool({"key", "Return"});
    };
    ASSERT_TRUE(enterOnDialog());
    ASSERT_TRUE(AnswerBox("Escape", "leveler-paladin-warning"));
    EXPECT_EQ(Numbers(Rect(OuterRect(LevelerWindow()))), Numbers(d)); // still there
    EXPECT_EQ(Changed(before_, Memory()), (std::map<std::size_t, int>{}));
    ASSERT_TRUE(enterOnDialog());
    ASSERT_TRUE(AnswerBox("alt+y", "leveler-paladin-yes"));
    // Save 1: 10 from the cleric rule, then 9 from the paladin's level 7;
    // the paladin's item limits or-ed in (1 | 2).
    ExpectMemory(Expected(1, {{FieldSave1, 9},
                              {FieldItemLimits, 3},
                              {FieldLevelCleric, 8},
                              {FieldLevelHighest1, 8},
                              {FieldAbleToTrain, 0}}));
    EXPECT_TRUE(DialogGone());
}

// Two mages who were fighters of level 5: the first reaches mage level 3
// (no hit points yet), the second level 6, where its former class comes
// back. Each is offered Stinking Cloud and learns it by its own field.
TEST_F(LevelerOnScreen, DualClassMembersLevelUpOneAfterTheOtherInTheDialog) {
    const Fields former = {{FieldClass, ClassMage},
                           {FieldFormerLevelFighter, 5},
                           {FieldLevelHighest2, 5},
                           {FieldHitPointsMaximum, 40},
                           {FieldHitPointsCurrent, 30},
                           {FieldRolled, 40},
                           {FieldSave1, 14},
                           {FieldItemLimits, 1},
                           {FieldMageSpells2, 1},
                           {FieldAbleToTrain, 1}};
    Fields first = former, second = former;
    first.insert({{FieldLevelMage, 2}, {FieldLevelHighest1, 2}});
    first[FieldMageSpells2] = 0;
    second.insert({{FieldLevelMage, 5}, {FieldLevelHighest1, 5}});
    Start(LevelUpGameDat(), {first, second},
          {"@ mage 03", "hp_add=1d4, mage_spells_2=1", "@ mage 06", "hp_add=1d4, mage_spells_2=2",
           "@ fighter 01", "item_limits=8, save_1=16", "@ fighter 05",
           "save_1=11, mage_spells_2=1, item_limits=255"});
    ASSERT_TRUE(screen_.ClickStripButton(8, 8));
    QRect d = Dialog(WideWidth);
    ASSERT_FALSE(d.isEmpty());
    KeepScreen("leveler-dual-class-1");
    const QImage shot = GrabScreen(d.left(), d.top(), d.width(), d.height());
    EXPECT_EQ(shot.pixel(720, 300), BorderColour);
    EXPECT_EQ(shot.pixel(438, 300), BorderColour); // the frame round the spells
    EXPECT_EQ(shot.pixel(600, 560), MemoColour);   // the spells' colour below the row
    const QImage name = shot.copy(16, 8, 409, 41);
    ASSERT_TRUE(ClickSpellRow(d, 0)); // "2: Stinking Cloud"
    ASSERT_TRUE(ClickIn(d, LevelUpButton));
    // Level 3 of 6 of the former class: no hit points; mage spells per day
    // of level 2 from the rule, the chosen spell, the level and the marks.
    const Bytes afterFirst = Expected(1, {{FieldMageSpells2, 1},
                                          {FieldStinkingCloud, 1},
                                          {FieldLevelMage, 3},
                                          {FieldLevelHighest1, 3},
                                          {FieldAbleToTrain, 0}});
    ExpectMemory(afterFirst);
    // The dialog goes on with the second member in place: its name shows.
    before_ = afterFirst;
    ASSERT_TRUE(WaitUntil([&] { return GrabScreen(d.left() + 16, d.top() + 8, 409, 41) != name; }));
    d = Dialog(WideWidth);
    ASSERT_FALSE(d.isEmpty());
    KeepScreen("leveler-dual-class-2");
    ASSERT_TRUE(ClickSpellRow(d, 0));
    ASSERT_TRUE(ClickIn(d, LevelUpButton));
    // Level 6 passes the former class: 1d4 hit points (4, no constitution
    // bonus below 15) on maximum, current and rolled; the former class's
    // item limits or-ed in (1 | 8) and its save; spells per day of level 2:
    // 2 from the mage rule plus 1 of the former class.
    ExpectMemory(Expected(2, {{FieldHitPointsMaximum, 44},
                              {FieldHitPointsCurrent, 44},
                              {FieldRolled, 44},
                              {FieldItemLimits, 9},
                              {FieldSave1, 11},
                              {FieldMageSpells2, 3},
                              {FieldStinkingCloud, 1},
                              {FieldLevelMage, 6},
                              {FieldLevelHighest1, 6},
                              {FieldAbleToTrain, 0}}));
    EXPECT_TRUE(DialogGone());
}

// A mage of level 1 in a game whose known spells are bits of one mask: of
// the two spells offered the player picks the second (Sleep, bit 10); the
// game learns bit 17 on its own while the dialog is open.
TEST_F(LevelerOnScreen, ABitMaskMageLearnsExactlyTheChosenSpellBit) {
    constexpr int MaskOffset = 0x70;
    Start(LevelUpGameDat(true),
          {{{FieldClass, ClassMage},
            {FieldLevelMage, 1},
            {FieldLevelHighest1, 1},
            {FieldMageSpells1, 1},
            {FieldKnownSpells, 0x01}, // bit 1: a cleric spell
            {FieldAbleToTrain, 1}}},
          {"@ mage 02", "mage_spells_1=2"});
    ASSERT_TRUE(screen_.ClickStripButton(8, 8));
    const QRect d = Dialog(WideWidth);
    ASSERT_FALSE(d.isEmpty());
    ASSERT_TRUE(screen_.Poke(records_[0] + MaskOffset + 2, {0x01}));
    const Bytes gameLearnt = Memory();
    KeepScreen("leveler-bit-mask");
    // Level up does nothing before a spell is chosen, though the list has
    // the focus.
    ASSERT_TRUE(ClickIn(d, LevelUpButton));
    ASSERT_TRUE(ClickSpellRow(d, 1)); // "1: Sleep"
    ASSERT_TRUE(ClickIn(d, LevelUpButton));
    before_ = gameLearnt;
    ExpectMemory(Expected(1, {{FieldKnownSpells, 0x00010201}, // bits 1, 10 and 17
                              {FieldMageSpells1, 2},
                              {FieldLevelMage, 2},
                              {FieldLevelHighest1, 2},
                              {FieldAbleToTrain, 0}}));
    EXPECT_TRUE(DialogGone());
}

// FIX DRAIN = ON and ENCAMP - FIX clicked on the strip: a fighter drained
// from level 7 to 5 before Tarvik first read it (so without a copy of its
// undrained record) gets its levels, experience and maximum hit points back
// from the game's highest-level fields, which are cleared; the rules of the
// level it holds again give save 1; the encamp fix then sets the current
// hit points to the new maximum.
TEST_F(LevelerOnScreen, FixDrainAtTheEncampFixFromTheStripRestoresTheHighestLevels) {
    Start(LevelUpGameDat(),
          {{{FieldClass, ClassFighter},
            {FieldLevelFighter, 5},
            {FieldLevelHighest1, 5},
            {FieldHighestLevelFighter, 7},
            {FieldExperience, 30000},
            {FieldHighestExperience, 70000},
            {FieldHitPointsMaximum, 45},
            {FieldHitPointsCurrent, 20},
            {FieldHighestHitPoints, 60},
            {FieldSave1, 14}}},
          {"@ fighter 07", "save_1=10"});
    ASSERT_TRUE(screen_.ClickStripButton(11, 8)); // FIX DRAIN = OFF -> ON
    ASSERT_TRUE(screen_.ClickStripButton(5, 8));  // ENCAMP - FIX
    ExpectMemory(Expected(1, {{FieldLevelFighter, 7},
                              {FieldLevelHighest1, 7},
                              {FieldHighestLevelFighter, 0},
                              {FieldExperience, 70000},
                              {FieldHighestExperience, 0},
                              {FieldHitPointsMaximum, 60},
                              {FieldHitPointsCurrent, 60},
                              {FieldHighestHitPoints, 0},
                              {FieldSave1, 10}}));
}

// The dialog follows the game: BORIS's level-up is open when a combat
// starts (ALIAS's combat pointer set): the dialog goes by itself and writes
// nothing. After the combat the game raises BORIS's constitution while the
// dialog is open: the click on Level up writes nothing, the dialog shows the
// level-up computed afresh and a box says why. Then the game takes BORIS
// out of the party: the dialog goes, nothing written. Whole emulated memory
// compared at each step.
TEST_F(LevelerOnScreen, TheDialogLeavesWithTheCombatAndThePartyAndSaysWhyItWroteNothing) {
    constexpr int CombatPointer = 0x14, ConstitutionAt = 0xB3, PartySize = PartySizePos;
    Fields alias = {{FieldClass, ClassFighter}, {FieldExperience, 0}};
    Start(LevelUpGameDat(), {alias, ReadyFighter}, {"@ fighter 05", "hp_add=1d10, save_1=12"});
    const auto nothingSince = [&](const Bytes& before) {
        const auto unchanged = std::map<std::int64_t, std::uint8_t>{};
        std::this_thread::sleep_for(std::chrono::milliseconds(400)); // ten ticks
        return MemoryChanges(before, screen_.EmulatedMemory()) == unchanged;
    };
    ASSERT_TRUE(screen_.ClickStripButton(8, 8)); // LEVEL UP: BORIS
    ASSERT_FALSE(Dialog(NarrowWidth).isEmpty());
    ASSERT_TRUE(screen_.Poke(records_[0] + CombatPointer, {0x10, 0, 0, 0x30}));
    Bytes before = screen_.EmulatedMemory();
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(DialogGone()) << "the dialog stayed in combat";
    KeepScreen("leveler-combat-started");
    EXPECT_TRUE(nothingSince(before));

    ASSERT_TRUE(screen_.Poke(records_[0] + CombatPointer, {0, 0, 0, 0}));
    ASSERT_TRUE(screen_.ClickStripButton(8, 8));
    const QRect d = Dialog(NarrowWidth);
    ASSERT_FALSE(d.isEmpty());
    ASSERT_TRUE(screen_.Poke(records_[1] + ConstitutionAt, {18}));
    before = screen_.EmulatedMemory();
    ASSERT_TRUE(ClickIn(d, LevelUpButton));
    ASSERT_TRUE(AnswerBox("Return", "leveler-why-nothing-was-written"));
    EXPECT_TRUE(nothingSince(before));
    KeepScreen("leveler-prepared-afresh");
    EXPECT_EQ(Numbers(Rect(OuterRect(LevelerWindow()))), Numbers(d)) << "the dialog went";

    ASSERT_TRUE(screen_.Poke(records_[0], {0, 0, 0, 0})); // the chain ends after ALIAS
    ASSERT_TRUE(screen_.Poke(PartySize, {1}));
    before = screen_.EmulatedMemory();
    EXPECT_TRUE(DialogGone()) << "the dialog stayed for a member who left";
    KeepScreen("leveler-member-left");
    EXPECT_TRUE(nothingSince(before));
}

} // namespace
} // namespace tarvik::test
