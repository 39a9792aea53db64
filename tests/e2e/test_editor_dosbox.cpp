// The character editor as the player meets it: a deliverable as a second
// process on Qt's X11 platform under Xvfb with openbox, beside real DOSBox
// running the test DOS program. The player opens the editor with the HUD's
// EDITOR button or by clicking a combatant on the combat grid, types into
// its edits and clicks "Apply changes" through the X server; the test reads
// the records back from DOSBox's memory and looks at the editor on the
// screen.
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/DemoGame.h"
#include "tests/support/EditorGame.h"
#include "tests/support/IconSheets.h"
#include "tests/support/PartyImage.h"
#include "tests/support/TarvikOnScreen.h"
#include "tests/support/XScreen.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>

namespace tarvik::test {
namespace {

constexpr QRgb FormGrey = 0xFFAAAAAAu;
constexpr QRgb ControlGrey = 0xFFCCCCCCu;
constexpr QRgb Hostile = 0xFFCC0000u; // an enemy's box on the combat grid
constexpr int EditorWidth = 1242, EditorHeight = 713;
constexpr int EditorButton = 13; // main-page slot of "EDITOR"
constexpr std::int64_t CombatPos = GameOffsetOf(0x30100);

// Offsets of the editor's fields in the record (EditorGame.h).
constexpr std::size_t IntOriginal = 0x109, IntCurrent = 0x111, WisOriginal = 0x10A,
                      WisCurrent = 0x112, AcBase = 0x130, HpCurrent = 0x2E;
constexpr std::size_t StrOriginal = 0x108, StrCurrent = 0x110;
constexpr std::size_t Flags1 = 0x104, ItemLimits = 0x140;

// Places of the editor's controls in its client area: the " Stats " group
// stands at (160, 8), its rows 24 pixels apart from 20.
constexpr QPoint StatsAt(160, 8);
QPoint AbilityEdit(int k) {
    return StatsAt + QPoint(256 + 20, 20 + (k - 1) * 24 + 10);
}
const QPoint AcEdit = StatsAt + QPoint(256 + 20, 20 + 7 * 24 + 10);
const QPoint Thac0Edit = StatsAt + QPoint(256 + 20, 20 + 8 * 24 + 10);
const QPoint AgeEdit = StatsAt + QPoint(78 + 30, 20 + 8 * 24 + 10);
const QPoint XpEdit = StatsAt + QPoint(78 + 30, 20 + 9 * 24 + 10);
const QPoint HpCurrentEdit = StatsAt + QPoint(78 + 20, 20 + 10 * 24 + 10);
const QPoint HpMaximumEdit = StatsAt + QPoint(132 + 20, 20 + 10 * 24 + 10);
constexpr QRgb RefusedRed = 0xFFFFA0A0u; // the background of a refused edit
// A refused combo box: its face, which the style shades from top to bottom,
// is drawn from the same red instead of the controls' grey.
bool RedTinted(QRgb p) {
    return qRed(p) >= 0xF0 && qRed(p) - qGreen(p) >= 0x20 && qGreen(p) == qBlue(p);
}
// The tick box of the first row of Flags1_CheckListBox (at 8, 532 of the
// group) and the "Fighter" items box (at 60, 480).
const QPoint FlagsRow0Box = StatsAt + QPoint(8 + 10, 532 + 10);
const QPoint FighterBox = StatsAt + QPoint(60 + 8, 480 + 10);
constexpr QPoint ApplyButton(8 + 68, 465 + 12);
constexpr QPoint RefreshButton(8 + 68, 433 + 12);
constexpr QPoint SpellsAt(536, 8);                    // the " Spells " group
constexpr QPoint IconPreview(8 + 8 + 60, 8 + 8 + 60); // the middle of the 120 x 120 preview

Bytes Character(const TGameData& g, const std::string& name, int hp, bool hostile = false) {
    CharacterRecord r(g);
    r.name(name).set(FieldClass, ClassCleric).set(68, 3).set(FieldEnabled, 1);
    r.set(FieldHitPointsCurrent, hp).set(FieldHitPointsMaximum, 30).set(FieldExperience, 4200);
    const int abilities[8] = {16, 15, 12, 13, 14, 9, 11, 0};
    for (int k = 0; k < 8; ++k) {
        r.set(32 + k, abilities[k]).set(40 + k, abilities[k]);
    }
    r.set(121, 55).set(122, 55).set(124, 45).set(125, 45).set(29, 30);
    r.set(FieldHostile, hostile ? 1 : 0);
    return r.bytes();
}

class EditorOnScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApplication();
        game_ = GameInImage(EditorGameDat(), 1);
        game_.set([](TGameData& g) { g.combat_pos = static_cast<std::int32_t>(CombatPos); });
    }
    // DOSBox with Characters chained from the first-character pointer (the
    // first PartySize of them the party), then Deliverable beside it.
    void Start(const std::vector<Bytes>& characters, int partySize,
               const std::string& deliverable = "Tarvik_Edit") {
        MemoryImage image(game_.data());
        image.signatures().value(game_.data().indoors_flag_pos, 1, 1);
        records_ = image.chain(game_.data().first_ptr, characters, 0);
        image.value(game_.data().party_size_pos, partySize, 1);
        if (static_cast<int>(characters.size()) > partySize)
            image.put(CombatPos, CombatList(static_cast<int>(characters.size())));
        ASSERT_TRUE(screen_.StartEmulator(game_.data(), image.fileBytes()));
        const std::string data = screen_.DataFolder(GameTitles[1]);
        ASSERT_FALSE(game_.write(data).empty());
        ASSERT_TRUE(WritePicture(FigureBodySheet(), data + "Body.bmp"));
        ASSERT_TRUE(WritePicture(FigureHeadSheet(), data + "Head.bmp"));
        ASSERT_TRUE(screen_.StartTarvik({"1", screen_.gameFolder}, deliverable));
        ASSERT_TRUE(screen_.WaitForLog(Format("Opening HUD. Party size is %d.", partySize)))
            << screen_.Report();
    }
    // The battle: combatant i (1-based) on cell (2i, 3), one cell each.
    static Bytes CombatList(int count) {
        Bytes list(80 * 4, 0);
        for (int i = 1; i <= count; ++i) {
            const std::size_t at = static_cast<std::size_t>(i - 1) * 4;
            list[at] = static_cast<std::uint8_t>(2 * i);
            list[at + 1] = 3;
            list[at + 2] = static_cast<std::uint8_t>(i); // slot
            list[at + 3] = 1;                            // one cell
        }
        return list;
    }

    // The editor window's client area on the screen, once it is painted.
    bool WaitForEditor() {
        const bool found = WaitUntil([&] {
            const QRect outer = screen_.Window("Editor");
            if (outer.isEmpty())
                return false;
            const int border = (outer.width() - EditorWidth) / 2;
            client_ = QPoint(outer.left() + border, outer.bottom() + 1 - border - EditorHeight);
            return TarvikOnScreen::Pixel(client_ + QPoint(152, 600)) == FormGrey &&
                   TarvikOnScreen::Pixel(client_ + AgeEdit) == ControlGrey;
        });
        if (const char* path = std::getenv("TARVIK_EDITOR_SCREENSHOT"))
            GrabScreen().save(QString::fromLocal8Bit(path));
        return found;
    }
    // The client window the window manager made active (0 when none).
    static platform::WindowHandle ActiveWindow() {
        QProcess xdotool;
        xdotool.start("xdotool", {"getactivewindow"});
        if (!xdotool.waitForFinished(10000))
            return 0;
        return xdotool.readAllStandardOutput().trimmed().toULongLong();
    }
    // What the player types into an edit of the editor: a click into it,
    // and once the editor has the focus, all of its text replaced.
    bool TypeInto(QPoint control, const std::string& text) {
        const QPoint at = client_ + control;
        const platform::WindowHandle editor = FindWindowOf(screen_.tarvik.Pid(), "Editor");
        return ClickAt(at.x(), at.y()) && WaitUntil([&] { return ActiveWindow() == editor; }) &&
               XDoTool({"key", "ctrl+a"}) && XDoTool({"type", "--delay", "20", "--", text});
    }
    bool ClickApply() {
        const QPoint at = client_ + ApplyButton;
        return ClickAt(at.x(), at.y());
    }
    bool ClickRefresh() {
        const QPoint at = client_ + RefreshButton;
        return ClickAt(at.x(), at.y());
    }
    // A box of Tarvik's ("Tarvik", as the strip's title) on the screen
    // beside the strip: what an apply that wrote less than typed shows.
    bool BoxShown() const { return WindowsOf(screen_.tarvik.Pid(), "Tarvik").size() >= 2; }
    // The player reads the box, which has the keyboard, and closes it with
    // Return.
    bool CloseBox() const {
        const auto boxActive = [&] {
            const std::vector<platform::WindowHandle> tarvik =
                WindowsOf(screen_.tarvik.Pid(), "Tarvik");
            return std::find(tarvik.begin(), tarvik.end(), ActiveWindow()) != tarvik.end();
        };
        return WaitUntil(boxActive) && XDoTool({"key", "Return"}) &&
               WaitUntil([&] { return !BoxShown(); });
    }
    // The strength edit's text area on the screen.
    QImage StrengthEdit() const {
        return TarvikOnScreen::Grab(QRect(client_ + AbilityEdit(1) - QPoint(18, 7), QSize(36, 14)));
    }
    // Types HP into the current hit points and applies: a case of a table
    // that lowers them by one on each Apply writes something every time, so
    // its bytes can be waited for. Expected: Written and the hit points, as
    // addresses of the emulated memory.
    bool ApplyWithHitPoints(int hp, std::map<std::size_t, std::uint8_t> written,
                            std::map<std::int64_t, std::uint8_t>& expected) {
        if (!TypeInto(HpCurrentEdit, std::to_string(hp)) || !ClickApply())
            return false;
        written[HpCurrent] = static_cast<std::uint8_t>(hp);
        expected = InRecord(written);
        return true;
    }

    // The top of the highlighted row of the editor's character list on the
    // screen (the list stands at 8, 288 of the client area); 0 when none.
    int SelectedListRowTop() const {
        const QRect outer = screen_.Window("Editor");
        if (outer.isEmpty())
            return 0;
        const int border = (outer.width() - EditorWidth) / 2;
        const QPoint list(outer.left() + border + 8,
                          outer.bottom() + 1 - border - EditorHeight + 288);
        const QImage column = TarvikOnScreen::Grab(QRect(list.x() + 120, list.y(), 1, 137));
        for (int y = 0; y < column.height(); ++y) {
            const QRgb p = column.pixel(0, y);
            if (qBlue(p) > 150 && qRed(p) < 120)
                return list.y() + y;
        }
        return 0;
    }
    // A point inside the rightmost enemy box crossing the screen row of At.
    static QPoint RightmostEnemy(const QRect& map, QPoint at) {
        const QImage row = TarvikOnScreen::Grab(QRect(map.left(), at.y(), map.width(), 1));
        for (int x = row.width() - 1; x >= 0; --x)
            if (row.pixel(x, 0) == Hostile)
                return QPoint(map.left() + x - 2, at.y());
        return {};
    }

    // A character's record as DOSBox holds it now (empty when unreadable).
    Bytes Record(int index) {
        return screen_.Peek(records_[static_cast<std::size_t>(index)],
                            static_cast<std::size_t>(game_.data().character_size));
    }
    // The whole emulated memory's changes since Before, at offsets of the
    // first character's record (Offset -> byte): empty once a change lies
    // elsewhere too (which the failure message then shows).
    std::map<std::int64_t, std::uint8_t> MemoryChangesSince(const Bytes& before) {
        return MemoryChanges(before, screen_.EmulatedMemory());
    }
    std::map<std::int64_t, std::uint8_t>
    InRecord(const std::map<std::size_t, std::uint8_t>& bytes) const {
        std::map<std::int64_t, std::uint8_t> at;
        for (const auto& [offset, value] : bytes)
            at[records_[0] + static_cast<std::int64_t>(offset)] = value;
        return at;
    }
    // Places in the editor's client area of the inventory panel (at 864, 8):
    // item row R of its list (at 16, 24, rows 16 pixels), the weight edit
    // (at 224, 240) and "Apply item changes" (at 16, 336).
    static QRect ItemRow(int r) { return QRect(864 + 16 + 4, 8 + 24 + 2 + 16 * r, 120, 14); }
    static QRect ItemWeightEdit() { return QRect(864 + 224, 8 + 240, 41, 21); }
    static constexpr QRect ApplyItemButton{864 + 16, 8 + 336, 153, 25};
    // True when Area of the client area shows dark text.
    bool HasText(const QRect& area) const {
        const QImage shot = TarvikOnScreen::Grab(area.translated(client_));
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) < 80)
                    return true;
        return false;
    }
    // The screen saved as "<$TARVIK_EDITOR_SCREENSHOT><Name>.png" when that is set.
    static void Screenshot(const char* name) {
        if (const char* path = std::getenv("TARVIK_EDITOR_SCREENSHOT"))
            GrabScreen().save(QString::fromLocal8Bit(path) + name + ".png");
    }
    // The first row of the editor's character list on the screen.
    QImage FirstListRow() const {
        return TarvikOnScreen::Grab(QRect(client_ + QPoint(10, 290), QSize(110, 14)));
    }

    // Offsets at which two records differ.
    static std::set<std::size_t> Changed(const Bytes& before, const Bytes& after) {
        std::set<std::size_t> changed;
        for (std::size_t k = 0; k < std::min(before.size(), after.size()); ++k)
            if (before[k] != after[k])
                changed.insert(k);
        return changed;
    }

    GameDatBuilder game_;
    std::vector<std::int64_t> records_;
    TarvikOnScreen screen_;
    QPoint client_;
};

// EDITOR opens the editor on the first member; one ability typed and
// applied writes its current and original value, and nothing else: not the
// hit points the game took after the editor had shown them.
TEST_F(EditorOnScreen, OneAbilityAppliedWritesItsTwoBytesOnly) {
    const TGameData& g = game_.data();
    Start({Character(g, "ALIAS", 20), Character(g, "BORIS", 25)}, 2);
    ASSERT_TRUE(screen_.ClickStripButton(EditorButton, 8));
    ASSERT_TRUE(WaitForEditor()) << "no editor window on the screen" << screen_.Report();
    EXPECT_NE(TarvikOnScreen::Pixel(client_ + IconPreview), FormGrey) << "the member's icon";
    ASSERT_TRUE(screen_.Poke(records_[0] + HpCurrent, {12, 0})); // a hit while the editor is open
    const Bytes before = Record(0);
    ASSERT_FALSE(before.empty());
    const Bytes other = Record(1);

    ASSERT_TRUE(TypeInto(AbilityEdit(2), "17"));
    ASSERT_TRUE(ClickApply());
    ASSERT_TRUE(WaitUntil([&] { return Record(0).at(IntCurrent) == 17; }))
        << "the changed ability was not written";
    const Bytes after = Record(0);
    EXPECT_EQ(Changed(before, after), (std::set<std::size_t>{IntOriginal, IntCurrent}));
    EXPECT_EQ(after[IntOriginal], 17);
    EXPECT_EQ(after[HpCurrent], 12) << "Apply undid the game's hit points";
    EXPECT_EQ(Record(1), other) << "the other member was written";
}

// A command of the strip that goes through the party leaves the editor's
// character to the editor: with the editor open on ALIAS (moved below the
// strip, as a player moves it out of the way), FIX DRAIN switched on and
// ENCAMP - FIX clicked restore the drained BORIS (cleric level 3 of 4), and
// then STR 18 typed and applied on ALIAS is written: in the whole emulated
// memory just ALIAS's two strength bytes change.
TEST_F(EditorOnScreen, AStripCommandLeavesTheEditorsCharacterToApply) {
    constexpr int FixDrainButton = 11, EncampButton = 5; // main-page slots
    constexpr std::size_t ClericLevel = 0x40;
    const TGameData& g = game_.data();
    CharacterRecord boris(g);
    boris.bytes() = Character(g, "BORIS", 30);
    boris.set(89, 4); // highest_level_cleric: drained from 4 to 3
    Start({Character(g, "ALIAS", 30), boris.bytes()}, 2);
    ASSERT_TRUE(screen_.ClickStripButton(EditorButton, 8));
    ASSERT_TRUE(WaitForEditor()) << screen_.Report();
    const platform::WindowHandle editor = FindWindowOf(screen_.tarvik.Pid(), "Editor");
    // Right of the strip's buttons that the player clicks, its right part
    // off the screen.
    const int right = std::max(screen_.StripButton(EncampButton, 8).right(),
                               screen_.StripButton(FixDrainButton, 8).right()) +
                      2;
    const int top = screen_.Window("Editor").top();
    ASSERT_TRUE(XDoTool(
        {"windowmove", std::to_string(editor), std::to_string(right + 4), std::to_string(top)}));
    ASSERT_TRUE(WaitUntil([&] { return screen_.Window("Editor").left() >= right; }))
        << "the editor stands at " << screen_.Window("Editor").left() << ", not right of " << right;
    ASSERT_TRUE(WaitForEditor());

    ASSERT_TRUE(screen_.ClickStripButton(FixDrainButton, 8));
    ASSERT_TRUE(screen_.ClickStripButton(EncampButton, 8));
    ASSERT_TRUE(WaitUntil([&] { return Record(1).at(ClericLevel) == 4; }))
        << "FIX DRAIN did not restore BORIS" << screen_.Report();
    const Bytes before = screen_.EmulatedMemory();
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(TypeInto(AbilityEdit(1), "18"));
    ASSERT_TRUE(ClickApply());
    const auto expected = InRecord({{StrOriginal, 18}, {StrCurrent, 18}});
    EXPECT_TRUE(WaitUntil([&] { return MemoryChangesSince(before) == expected; }))
        << "STR 18 was not written into ALIAS";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(MemoryChangesSince(before), expected);
}

// Letters in the armour class edit write nothing; 3 writes 60 - 3 = 57.
TEST_F(EditorOnScreen, ArmourClassLettersWriteNothingAndThreeWrites57) {
    const TGameData& g = game_.data();
    Start({Character(g, "ALIAS", 20)}, 1);
    ASSERT_TRUE(screen_.ClickStripButton(EditorButton, 8));
    ASSERT_TRUE(WaitForEditor()) << screen_.Report();
    const Bytes before = Record(0);
    ASSERT_EQ(before.at(AcBase), 55);
    // The same apply writes a changed ability, so the test knows it ran.
    ASSERT_TRUE(TypeInto(AcEdit, "abc"));
    ASSERT_TRUE(TypeInto(AbilityEdit(3), "13"));
    ASSERT_TRUE(ClickApply());
    ASSERT_TRUE(WaitUntil([&] { return Record(0).at(WisCurrent) == 13; }));
    EXPECT_EQ(Changed(before, Record(0)), (std::set<std::size_t>{WisOriginal, WisCurrent}));

    const Bytes middle = Record(0);
    ASSERT_TRUE(TypeInto(AcEdit, "3"));
    ASSERT_TRUE(ClickApply());
    ASSERT_TRUE(WaitUntil([&] { return Record(0).at(AcBase) == 57; }));
    EXPECT_EQ(Changed(middle, Record(0)), (std::set<std::size_t>{AcBase}));
}

// Typed numbers that their field cannot hold are refused, one Apply each,
// with the whole emulated memory compared before and after: the refused
// control writes nothing and shows red with its text kept, while the hit
// points typed in the same apply are written. Numbers that fit are written
// with the field's size; texts that hold no number write nothing.
TEST_F(EditorOnScreen, TypedNumbersThatDoNotFitWriteNothingAndShowRed) {
    const TGameData& g = game_.data();
    Start({Character(g, "ALIAS", 20)}, 1);
    ASSERT_TRUE(screen_.ClickStripButton(EditorButton, 8));
    ASSERT_TRUE(WaitForEditor()) << screen_.Report();
    struct Case {
        const char* what;
        QPoint edit;
        int rightEdge; // of the edit, from the point typed into
        const char* text;
        std::map<std::size_t, std::uint8_t> written; // besides the hit points; none: refused
        bool refused;
    };
    const Case cases[] = {
        {"STR", AbilityEdit(1), 16, "300", {}, true},
        {"INT", AbilityEdit(2), 16, "-1", {}, true},
        {"Age", AgeEdit, 6, "70000", {}, true},
        {"HP max", HpMaximumEdit, 16, "-1", {}, true},
        {"AC", AcEdit, 16, "100", {}, true},
        {"XP", XpEdit, 68, "-5", {}, true},
        {"THAC0", Thac0Edit, 16, "-2147483648", {}, true},
        {"XP", XpEdit, 68, "99999999999", {}, true},
        {"STR", AbilityEdit(1), 16, "0x10", {}, false},
        {"STR", AbilityEdit(1), 16, " 7 ", {{StrOriginal, 7}, {StrCurrent, 7}}, false},
        {"AC", AcEdit, 16, "-195", {{AcBase, 255}}, false},
        {"Age", AgeEdit, 6, "65535", {{0x102, 0xFF}, {0x103, 0xFF}}, false},
    };
    int hp = 20;
    for (const Case& c : cases) {
        const Bytes before = screen_.EmulatedMemory();
        ASSERT_FALSE(before.empty()) << "DOSBox's memory could not be read";
        ASSERT_TRUE(TypeInto(c.edit, c.text)) << c.what << " " << c.text;
        std::map<std::int64_t, std::uint8_t> expected;
        ASSERT_TRUE(ApplyWithHitPoints(--hp, c.written, expected));
        const QPoint inside = client_ + c.edit + QPoint(c.rightEdge, -6); // above the text
        // The refused edit turns red when the apply has ended.
        EXPECT_TRUE(WaitUntil([&] {
            return MemoryChangesSince(before) == expected &&
                   (TarvikOnScreen::Pixel(inside) == RefusedRed) == c.refused;
        })) << c.what
            << " " << c.text;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(MemoryChangesSince(before), expected) << c.what << " " << c.text;
        EXPECT_EQ(TarvikOnScreen::Pixel(inside) == RefusedRed, c.refused)
            << c.what << " " << c.text;
        if (const char* path = std::getenv("TARVIK_REFUSED_SCREENSHOT");
            path != nullptr && c.refused)
            GrabScreen().save(QString::fromLocal8Bit(path) + c.what + ".png");
    }
}

// The game puts another character into the record the editor shows: an
// Apply writes nothing into it (the whole emulated memory stays as it was)
// and says so in a box, while the editor keeps what the player typed and the
// character it was typed for; Refresh then shows the record as it is now, so
// the next Apply changes the new character as the player sees it.
TEST_F(EditorOnScreen, ApplyIntoAnotherCharacterInTheSameRecordWritesNothingAndSaysSo) {
    const TGameData& g = game_.data();
    Start({Character(g, "ALIAS", 20)}, 1);
    ASSERT_TRUE(screen_.ClickStripButton(EditorButton, 8));
    ASSERT_TRUE(WaitForEditor()) << screen_.Report();
    CharacterRecord zed(g);
    zed.bytes() = Character(g, "ZED", 14);
    zed.set(32, 9).set(40, 9);
    ASSERT_TRUE(screen_.Poke(records_[0], zed.bytes()));
    const Bytes before = screen_.EmulatedMemory();
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(TypeInto(AbilityEdit(1), "18"));
    const QImage aliasRow = FirstListRow(); // as it stands while the player types
    ASSERT_TRUE(ClickApply());
    EXPECT_TRUE(WaitUntil([&] { return BoxShown(); })) << "the player was not told";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(MemoryChangesSince(before), (std::map<std::int64_t, std::uint8_t>{}))
        << "Apply wrote into the other character";
    EXPECT_EQ(FirstListRow(), aliasRow) << "the editor no longer shows what the player typed for";
    const QImage typed = StrengthEdit();
    if (const char* path = std::getenv("TARVIK_EDITOR_SCREENSHOT"))
        GrabScreen().save(QString::fromLocal8Bit(path) + ".refused.png");

    ASSERT_TRUE(CloseBox());
    ASSERT_TRUE(ClickRefresh());
    EXPECT_TRUE(WaitUntil([&] { return FirstListRow() != aliasRow; }))
        << "Refresh did not show the character the record holds now";
    EXPECT_NE(StrengthEdit(), typed) << "the typed strength was not kept until Refresh";
    ASSERT_TRUE(TypeInto(AbilityEdit(1), "18"));
    ASSERT_TRUE(ClickApply());
    const auto expected = InRecord({{StrOriginal, 18}, {StrCurrent, 18}});
    EXPECT_TRUE(WaitUntil([&] { return MemoryChangesSince(before) == expected; }));
    EXPECT_EQ(MemoryChangesSince(before), expected);
}

// A cleric who knows the first cleric spell and may hold two: the spell's
// row chosen, "+" clicked and "Apply changes" write the spell's code into
// the memorized-spell list and nothing else.
TEST_F(EditorOnScreen, AMemorizedSpellAppliedWritesTheList) {
    const TGameData& g = game_.data();
    CharacterRecord cleric(g);
    cleric.bytes() = Character(g, "ALIAS", 20);
    cleric.set(174, 2).set(200, 1); // cleric_spells_1, cleric_1_01 known
    Start({cleric.bytes()}, 1);
    ASSERT_TRUE(screen_.ClickStripButton(EditorButton, 8));
    ASSERT_TRUE(WaitForEditor()) << screen_.Report();
    const Bytes before = Record(0);
    const QPoint firstRow = client_ + SpellsAt + QPoint(8 + 60, 158 + 32);
    ASSERT_TRUE(ClickAt(firstRow.x(), firstRow.y()));
    const QPoint plus = client_ + SpellsAt + QPoint(288 + 12, 128 + 11);
    ASSERT_TRUE(ClickAt(plus.x(), plus.y()));
    ASSERT_TRUE(ClickApply());
    ASSERT_TRUE(WaitUntil([&] { return Record(0).at(MemorizedOffset) != 0; }))
        << "no memorized spell written";
    EXPECT_EQ(Record(0).at(MemorizedOffset), 5) << "code 5 stands for cleric 1/1";
    EXPECT_EQ(Changed(before, Record(0)), (std::set<std::size_t>{MemorizedOffset}));
}

// The game changes a bit of a bit field while the editor is open: the
// player's Apply changes only the bits the player toggled, on the byte as the
// game holds it then, so the game's bit stays (flags_1: row 0 ticked while
// the game set bit 3; item limits: "Fighter" ticked while the game set the
// thief bit). The whole emulated memory is compared before and after.
TEST_F(EditorOnScreen, ToggledBitsGoOntoTheBitFieldAsTheGameHoldsIt) {
    const TGameData& g = game_.data();
    CharacterRecord alias(g);
    alias.bytes() = Character(g, "ALIAS", 20);
    alias.set(FieldFlags1, 0x00).set(FieldItemLimits, 0x02); // cleric items
    Start({alias.bytes()}, 1);
    ASSERT_TRUE(screen_.ClickStripButton(EditorButton, 8));
    ASSERT_TRUE(WaitForEditor()) << screen_.Report();
    ASSERT_TRUE(screen_.Poke(records_[0] + Flags1, {0x08}));     // the game sets bit 3
    ASSERT_TRUE(screen_.Poke(records_[0] + ItemLimits, {0x06})); // and the thief bit
    const Bytes before = screen_.EmulatedMemory();
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(ClickAt((client_ + FlagsRow0Box).x(), (client_ + FlagsRow0Box).y()));
    ASSERT_TRUE(ClickAt((client_ + FighterBox).x(), (client_ + FighterBox).y()));
    ASSERT_TRUE(ClickApply());
    const auto expected = InRecord({{Flags1, 0x09}, {ItemLimits, 0x0E}});
    EXPECT_TRUE(WaitUntil([&] { return !MemoryChangesSince(before).empty(); }))
        << "Apply wrote nothing";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(MemoryChangesSince(before), expected);
}

// The game memorizes a spell while the editor is open: the player's "+" on
// another spell and Apply leave the game's list as it is (the hit points
// typed in the same apply are written) and say so in a box; Refresh then
// shows the list as the game holds it, so a second "+" and Apply add the
// spell to the game's one.
TEST_F(EditorOnScreen, AMemorizedListTheGameChangedIsNotWrittenAndSaysSo) {
    const TGameData& g = game_.data();
    CharacterRecord cleric(g);
    cleric.bytes() = Character(g, "ALIAS", 20);
    cleric.set(174, 2).set(200, 1).set(201, 1); // two a day; cleric 1/1 and 1/2 known
    Start({cleric.bytes()}, 1);
    ASSERT_TRUE(screen_.ClickStripButton(EditorButton, 8));
    ASSERT_TRUE(WaitForEditor()) << screen_.Report();
    ASSERT_TRUE(screen_.Poke(records_[0] + MemorizedOffset, {6})); // the game memorizes 1/2
    const QPoint firstRow = client_ + SpellsAt + QPoint(8 + 60, 158 + 32);
    const QPoint plus = client_ + SpellsAt + QPoint(288 + 12, 128 + 11);
    const Bytes before = screen_.EmulatedMemory();
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(ClickAt(firstRow.x(), firstRow.y()));
    ASSERT_TRUE(ClickAt(plus.x(), plus.y()));
    ASSERT_TRUE(TypeInto(HpCurrentEdit, "19"));
    ASSERT_TRUE(ClickApply());
    const auto hitPoints = InRecord({{HpCurrent, 19}});
    EXPECT_TRUE(WaitUntil([&] { return !MemoryChangesSince(before).empty() && BoxShown(); }))
        << "nothing written, or the player was not told";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(MemoryChangesSince(before), hitPoints) << "the game's memorized spell was lost";

    if (const char* path = std::getenv("TARVIK_EDITOR_SCREENSHOT"))
        GrabScreen().save(QString::fromLocal8Bit(path) + ".spells.png");
    const Bytes middle = screen_.EmulatedMemory();
    ASSERT_TRUE(CloseBox());
    ASSERT_TRUE(ClickRefresh());
    ASSERT_TRUE(ClickAt(firstRow.x(), firstRow.y()));
    ASSERT_TRUE(ClickAt(plus.x(), plus.y()));
    ASSERT_TRUE(ClickApply());
    // Cleric 1/1 (code 5) before the game's cleric 1/2 (code 6), in list order.
    const auto both = InRecord({{MemorizedOffset, 5}, {MemorizedOffset + 1, 6}});
    EXPECT_TRUE(WaitUntil([&] { return MemoryChangesSince(middle) == both; }))
        << "the list the editor showed again was not the game's";
    EXPECT_EQ(MemoryChangesSince(middle), both);
}

// Minimised and restored, the editor keeps what the player typed: only a
// real show prepares the window anew.
TEST_F(EditorOnScreen, TypedValuesSurviveMinimisingTheEditor) {
    const TGameData& g = game_.data();
    Start({Character(g, "ALIAS", 20)}, 1);
    ASSERT_TRUE(screen_.ClickStripButton(EditorButton, 8));
    ASSERT_TRUE(WaitForEditor()) << screen_.Report();
    ASSERT_TRUE(TypeInto(AbilityEdit(2), "18"));
    const platform::WindowHandle editor = FindWindowOf(screen_.tarvik.Pid(), "Editor");
    ASSERT_TRUE(XDoTool({"windowminimize", std::to_string(editor)}));
    ASSERT_TRUE(WaitUntil([&] { return platform::IsWindowMinimized(editor); }));
    ASSERT_TRUE(XDoTool({"windowactivate", std::to_string(editor)}));
    ASSERT_TRUE(WaitUntil([&] { return !platform::IsWindowMinimized(editor); }));
    ASSERT_TRUE(WaitForEditor());
    ASSERT_TRUE(ClickApply());
    EXPECT_TRUE(WaitUntil([&] { return Record(0).at(IntCurrent) == 18; }))
        << "the typed value was lost when the window came back";
}

// In the plain program, which has no EDITOR button, a left click on an enemy
// of the combat grid opens the editor on that enemy: an ability applied
// there changes the enemy's record and no other.
TEST_F(EditorOnScreen, AClickOnAnEnemyOfTheCombatGridEditsThatEnemy) {
    const TGameData& g = game_.data();
    std::vector<Bytes> characters = {Character(g, "ALIAS", 20), Character(g, "BORIS", 25),
                                     Character(g, "ORC", 9, true), Character(g, "OGRE", 7, true)};
    for (Bytes& c : characters) {
        CharacterRecord r(g);
        r.bytes() = c;
        r.set(5, 0x1234); // a combat pointer: the party fights
        c = r.bytes();
    }
    Start(characters, 2, "Tarvik");
    // The leftmost enemy box of the grid (enemies stand on cells 6 and 8).
    QPoint enemy;
    ASSERT_TRUE(WaitUntil([&] {
        const QRect map = screen_.Window("Map");
        if (map.isEmpty())
            return false;
        const QImage picture = TarvikOnScreen::Grab(map);
        for (int x = 0; x < picture.width(); ++x)
            for (int y = 0; y < picture.height(); ++y)
                if (picture.pixel(x, y) == Hostile) {
                    enemy = map.topLeft() + QPoint(x + 3, y + 3);
                    return true;
                }
        return false;
    })) << "no enemy on the combat grid"
        << screen_.Report();
    ASSERT_TRUE(ClickAt(enemy.x(), enemy.y()));
    ASSERT_TRUE(WaitForEditor()) << "the click opened no editor" << screen_.Report();
    EXPECT_EQ(TarvikOnScreen::Pixel(client_ + IconPreview), FormGrey) << "a monster shows no icon";
    std::vector<Bytes> before;
    for (int i = 0; i < 4; ++i)
        before.push_back(Record(i));

    ASSERT_TRUE(TypeInto(AbilityEdit(1), "18"));
    ASSERT_TRUE(ClickApply());
    ASSERT_TRUE(WaitUntil([&] { return Record(2).at(0x110) == 18; }))
        << "the enemy's strength was not written";
    EXPECT_EQ(Changed(before[2], Record(2)), (std::set<std::size_t>{0x108, 0x110}));
    for (int i : {0, 1, 3})
        EXPECT_EQ(Record(i), before[static_cast<std::size_t>(i)]) << "character " << i;

    // The editor moved right of the map, its list still on the screen: a
    // click on the other enemy selects that one in the open editor.
    const platform::WindowHandle editor = FindWindowOf(screen_.tarvik.Pid(), "Editor");
    ASSERT_TRUE(XDoTool({"windowmove", std::to_string(editor), "1100", "100"}));
    ASSERT_TRUE(WaitUntil([&] { return screen_.Window("Editor").left() >= 1090; }));
    // The move uncovers the map, which shows its grid again only once Tarvik
    // has repainted it: until then the screen there shows what covered it.
    // So the list's row and the second enemy are read once they show.
    int orcRow = 0;
    ASSERT_TRUE(WaitUntil([&] { return (orcRow = SelectedListRowTop()) > 0; }))
        << "no selected row in the editor's list";
    QPoint ogre;
    ASSERT_TRUE(WaitUntil([&] {
        ogre = RightmostEnemy(screen_.Window("Map"), enemy);
        return ogre.x() > enemy.x() + 8;
    })) << "the second enemy is not on the screen";
    ASSERT_TRUE(ClickAt(ogre.x(), ogre.y()));
    EXPECT_TRUE(WaitUntil([&] { return SelectedListRowTop() > orcRow + 8; }))
        << "the open editor did not select the clicked enemy";
}

// The game's list of races (300 names) is longer than its one-byte field
// holds. Chosen with the keys on the race combo and applied together with
// the hit points: row 255, the last the field holds, is written; row 299 is
// refused, never wrapped to 43: only the hit points change in the whole
// emulated memory, and the combo keeps row 299, red as a refused typed
// number is.
TEST_F(EditorOnScreen, AComboRowItsFieldCannotHoldWritesNothing) {
    constexpr std::size_t Race = 0x2A;
    const int first = static_cast<int>(game_.lines().size());
    for (int i = 0; i < 300; ++i)
        game_.lines().push_back("Race " + std::to_string(i));
    game_.field(FieldRace, static_cast<int>(Race), 1, first, 300);
    Start({Character(game_.data(), "ALIAS", 20)}, 1);
    ASSERT_TRUE(screen_.ClickStripButton(EditorButton, 8));
    ASSERT_TRUE(WaitForEditor()) << screen_.Report();
    const QPoint raceCombo = StatsAt + QPoint(78 + 50, 20 + 10);
    // Inside the combo's face, right of its text and left of its arrow.
    const QPoint raceFace = StatsAt + QPoint(78 + 72, 20 + 4);
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> keys; // xdotool commands, the list closed
        std::map<std::size_t, std::uint8_t> written;
        bool refused;
    };
    const Case cases[] = {
        {"row 255",
         {{"key", "End"}, {"key", "--delay", "20", "--repeat", "44", "Up"}},
         {{Race, 255}},
         false},
        {"row 299", {{"key", "End"}}, {}, true},
    };
    int hp = 20;
    for (const Case& c : cases) {
        const Bytes before = screen_.EmulatedMemory();
        ASSERT_FALSE(before.empty());
        const QPoint at = client_ + raceCombo;
        ASSERT_TRUE(ClickAt(at.x(), at.y())); // opens the list
        ASSERT_TRUE(XDoTool({"key", "Escape"}));
        for (const std::vector<std::string>& command : c.keys)
            ASSERT_TRUE(XDoTool(command)) << c.what;
        std::map<std::int64_t, std::uint8_t> expected;
        ASSERT_TRUE(ApplyWithHitPoints(--hp, c.written, expected));
        EXPECT_TRUE(WaitUntil([&] {
            return MemoryChangesSince(before) == expected &&
                   RedTinted(TarvikOnScreen::Pixel(client_ + raceFace)) == c.refused;
        })) << c.what;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(MemoryChangesSince(before), expected) << c.what;
        const QRgb face = TarvikOnScreen::Pixel(client_ + raceFace);
        EXPECT_EQ(RedTinted(face), c.refused)
            << c.what << ": the combo's face is " << std::hex << face;
        if (const char* path = std::getenv("TARVIK_REFUSED_SCREENSHOT"); path != nullptr)
            GrabScreen().save(QString::fromLocal8Bit(path) + "race " + c.what + ".png");
    }
}

// The demo as a new player meets it, with Tarvik_Edit: the editor on ALIAS
// lists her items by name, and her first item's weight, one byte in the
// demo's game definition (the amount follows it), typed as 7 and applied
// changes that byte alone in the whole emulated memory: the amount stays 1.
TEST_F(EditorOnScreen, TheDemosItemsHaveNamesAndAWeightChangesItsByteAlone) {
    const auto demo = BuildDemoGame();
    ASSERT_TRUE(screen_.StartEmulator(demo->game.data(), demo->image->fileBytes()));
    ASSERT_TRUE(WriteDemoFolders(*demo, screen_.program, screen_.gameFolder));
    ASSERT_TRUE(screen_.StartTarvik({"1", screen_.gameFolder}, "Tarvik_Edit"));
    ASSERT_TRUE(screen_.WaitForLog("Opening HUD. Party size is 4.")) << screen_.Report();
    ASSERT_TRUE(screen_.ClickStripButton(EditorButton, 8));
    ASSERT_TRUE(WaitForEditor()) << "no editor window on the screen" << screen_.Report();
    EXPECT_TRUE(WaitUntil([&] { return HasText(ItemRow(0)) && HasText(ItemRow(1)); }))
        << "ALIAS's two items show no names";

    const TGameData& g = demo->game.data();
    const std::int64_t weight = demo->items[0][0] + g.item_data_start + g.item_weight_pos;
    const std::int64_t amount = demo->items[0][0] + g.item_data_start + g.item_amount_pos;
    ASSERT_EQ(amount, weight + 1) << "the demo's amount follows its weight";
    const QPoint row = client_ + ItemRow(0).center();
    ASSERT_TRUE(ClickAt(row.x(), row.y()));
    ASSERT_TRUE(WaitUntil([&] { return HasText(ItemWeightEdit()); })) << "the item is not shown";
    ASSERT_TRUE(TypeInto(ItemWeightEdit().center(), "7"));
    const Bytes before = screen_.EmulatedMemory();
    ASSERT_FALSE(before.empty());
    const QPoint apply = client_ + ApplyItemButton.center();
    ASSERT_TRUE(ClickAt(apply.x(), apply.y()));
    ASSERT_TRUE(WaitUntil([&] { return screen_.Peek(weight, 1) == Bytes{7}; }))
        << "the weight was not written";
    EXPECT_EQ(MemoryChangesSince(before), (std::map<std::int64_t, std::uint8_t>{{weight, 7}}));
    EXPECT_EQ(screen_.Peek(amount, 1), Bytes{1});
    Screenshot("demo items");

    // BORIS, lawful neutral, for the look of the alignment box and the flags.
    const QPoint boris = client_ + QPoint(8 + 40, 288 + 2 + 16 + 8);
    ASSERT_TRUE(ClickAt(boris.x(), boris.y()));
    EXPECT_TRUE(WaitUntil([&] { return HasText(ItemRow(0)) && !HasText(ItemRow(1)); }))
        << "BORIS's one item";
    Screenshot("demo BORIS");
}

} // namespace
} // namespace tarvik::test
