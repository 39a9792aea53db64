// The character editor as the player meets it: Tarvik_Edit as a second
// process on Qt's X11 platform under Xvfb with openbox, real DOSBox running
// the test DOS program with a party of two. The player opens the editor with
// the HUD's EDITOR button, types into its edits and clicks "Apply changes"
// through the X server; the test reads the member's record back from
// DOSBox's memory and looks at the editor on the screen.
#include "platform/ProcessMemory.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/DemoGame.h"
#include "tests/support/DosBox.h"
#include "tests/support/EditorGame.h"
#include "tests/support/XScreen.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cstdlib>
#include <set>

namespace tarvik::test {
namespace {

constexpr QRgb ButtonFrame = 0xFF888888u;
constexpr QRgb FormGrey = 0xFFAAAAAAu;
constexpr QRgb ControlGrey = 0xFFCCCCCCu;
constexpr int EditorWidth = 1242, EditorHeight = 713;
constexpr int EditorButton = 13; // main-page slot of "EDITOR"

// Offsets of the editor's fields in the record (EditorGame.h).
constexpr std::size_t IntOriginal = 0x109, IntCurrent = 0x111, WisOriginal = 0x10A,
                      WisCurrent = 0x112, AcBase = 0x130, HpCurrent = 0x2E;

// Places of the editor's controls in its client area: the " Stats " group
// stands at (160, 8), its rows 24 pixels apart from 20.
constexpr QPoint StatsAt(160, 8);
QPoint AbilityEdit(int k) {
    return StatsAt + QPoint(256 + 20, 20 + (k - 1) * 24 + 10);
}
const QPoint AcEdit = StatsAt + QPoint(256 + 20, 20 + 7 * 24 + 10);
const QPoint AgeEdit = StatsAt + QPoint(78 + 30, 20 + 8 * 24 + 10);
constexpr QPoint ApplyButton(8 + 68, 465 + 12);

Bytes Member(const TGameData& g, const std::string& name, int hp) {
    CharacterRecord r(g);
    r.name(name).set(FieldClass, ClassCleric).set(68, 3).set(FieldEnabled, 1);
    r.set(FieldHitPointsCurrent, hp).set(FieldHitPointsMaximum, 30).set(FieldExperience, 4200);
    const int abilities[8] = {16, 15, 12, 13, 14, 9, 11, 0};
    for (int k = 0; k < 8; ++k) {
        r.set(32 + k, abilities[k]).set(40 + k, abilities[k]);
    }
    r.set(121, 55).set(122, 55).set(124, 45).set(125, 45).set(29, 30);
    return r.bytes();
}

class EditorInDosBox : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApplication();
        ASSERT_TRUE(x_.Start());
        demo_.game = EditorGameDat();
        demo_.game.set([](TGameData& g) { g.game_name = "Editor Test"; });
        const TGameData& g = demo_.game.data();
        demo_.image = std::make_unique<MemoryImage>(g);
        demo_.image->signatures().value(g.indoors_flag_pos, 1, 1);
        demo_.party =
            LayOutParty(*demo_.image, g,
                        {PartyMember{Member(g, "ALIAS", 20)}, PartyMember{Member(g, "BORIS", 25)}});
        demo_.effectNames = {"+ bless"};
        ASSERT_TRUE(WriteDemoFolders(demo_, program_, game_));
        dosbox_ = std::make_unique<DosBox>(
            DosBox::Options{.program = "START", .image = demo_.image->fileBytes()});
        base_ = dosbox_->StartAndWaitForImage(g);
        ASSERT_NE(base_, 0u) << "see " << dosbox_->LogFile();
        const platform::WindowHandle window = dosbox_->Window();
        ASSERT_TRUE(XDoTool({"windowmove", std::to_string(window), "100", "300"}));
        ASSERT_TRUE(WaitUntil([&] { return OuterRect(window).left >= 100; }));
        ChildProcess::Options options;
        options.arguments = {InstallDeliverable("Tarvik_Edit", program_), "1", game_};
        options.environment = {"QT_QPA_PLATFORM=xcb"};
        options.logFile = program_ + "output.txt";
        ASSERT_TRUE(tarvik_.Start(options));
        ASSERT_TRUE(WaitUntil([&] { return Logged("Opening HUD. Party size is 2."); },
                              std::chrono::seconds(40)))
            << JoinLines(LogMessages(program_ + "Log.txt"));
        ASSERT_TRUE(WaitUntil([&] { return (hud_ = FindWindowOf(tarvik_.Pid(), "Tarvik")) != 0; }));
    }
    void TearDown() override {
        tarvik_.Stop();
        dosbox_.reset();
    }

    bool Logged(const std::string& message) const {
        const StringList messages = LogMessages(program_ + "Log.txt");
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
    static QRgb ScreenPixel(QPoint at) {
        const QImage pixel = GrabScreen(at.x(), at.y(), 1, 1);
        return pixel.isNull() ? 0 : pixel.pixel(0, 0);
    }
    // The main page's button Slot, clicked once the page shows under the
    // mouse (the layout of the HUD's main page: 8 buttons a row).
    bool ClickHUDButton(int slot) {
        const platform::ScreenRect r = OuterRect(hud_);
        const int w = r.right - r.left;
        const int b = (w - 54) / 8;
        const int m = (w - 8 * b - 54) / 2;
        const QPoint corner(r.left + m + 6 + ((slot - 1) % 8) * (b + 6),
                            r.bottom - 32 - 26 * ((slot - 1) / 8));
        if (!MouseTo(corner.x() + 20, corner.y() + 10))
            return false;
        if (!WaitUntil([&] {
                const QRgb frame = ScreenPixel(corner);
                return frame == ButtonFrame || frame == 0xFFBBBBBBu;
            }))
            return false;
        return XDoTool({"click", "1"});
    }
    // The editor window's client area on the screen, once it is painted.
    bool WaitForEditor() {
        const bool found = WaitUntil([&] {
            editor_ = FindWindowOf(tarvik_.Pid(), "Editor");
            if (editor_ == 0)
                return false;
            const platform::ScreenRect r = OuterRect(editor_);
            const int border = (r.right - r.left - EditorWidth) / 2;
            client_ = QPoint(r.left + border, r.bottom - border - EditorHeight);
            return ScreenPixel(client_ + QPoint(152, 600)) == FormGrey &&
                   ScreenPixel(client_ + AgeEdit) == ControlGrey;
        });
        if (std::getenv("TARVIK_EDITOR_SCREENSHOT") != nullptr)
            GrabScreen().save(QString::fromLocal8Bit(std::getenv("TARVIK_EDITOR_SCREENSHOT")));
        return found;
    }
    // The window the window manager made active (0 when none).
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
        return ClickAt(at.x(), at.y()) && WaitUntil([&] { return ActiveWindow() == editor_; }) &&
               XDoTool({"key", "ctrl+a"}) && XDoTool({"type", "--delay", "20", text});
    }
    bool ClickApply() {
        const QPoint at = client_ + ApplyButton;
        return ClickAt(at.x(), at.y());
    }

    // A member's record as DOSBox holds it now (empty when unreadable).
    Bytes Record(int member) const {
        platform::ProcessHandle process;
        const std::size_t size = static_cast<std::size_t>(demo_.game.data().character_size);
        Bytes bytes(size);
        if (!process.Open(dosbox_->Pid()))
            return {};
        const ProcessAddress at =
            base_ +
            static_cast<ProcessAddress>(demo_.party.records[static_cast<std::size_t>(member)]);
        return process.Read(at, bytes.data(), size) == size ? bytes : Bytes{};
    }
    void Poke(int member, std::size_t offset, std::uint8_t value) const {
        platform::ProcessHandle process;
        ASSERT_TRUE(process.Open(dosbox_->Pid()));
        const ProcessAddress at =
            base_ +
            static_cast<ProcessAddress>(demo_.party.records[static_cast<std::size_t>(member)]) +
            offset;
        ASSERT_EQ(process.Write(at, &value, 1), 1u);
    }
    // Offsets at which two records differ.
    static std::set<std::size_t> Changed(const Bytes& before, const Bytes& after) {
        std::set<std::size_t> changed;
        for (std::size_t k = 0; k < std::min(before.size(), after.size()); ++k)
            if (before[k] != after[k])
                changed.insert(k);
        return changed;
    }

    Xvfb x_{Xvfb::Options{.windowManager = true}};
    TempTree tree_{"editor-dosbox"};
    std::string program_ = IncludeTrailingSlash(tree_.folder("Tarvik"));
    std::string game_ = IncludeTrailingSlash(tree_.folder("Game"));
    DemoGame demo_;
    std::unique_ptr<DosBox> dosbox_;
    ProcessAddress base_ = 0;
    ChildProcess tarvik_;
    platform::WindowHandle hud_ = 0;
    platform::WindowHandle editor_ = 0;
    QPoint client_;
};

// EDITOR opens the editor on the first member; one ability typed and
// applied writes its current and original value, and nothing else: not the
// hit points the game took after the editor had shown them.
TEST_F(EditorInDosBox, OneAbilityAppliedWritesItsTwoBytesOnly) {
    ASSERT_TRUE(ClickHUDButton(EditorButton));
    ASSERT_TRUE(WaitForEditor()) << "no editor window on the screen";
    Poke(0, HpCurrent, 12); // the game: a hit taken while the editor is open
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

// Letters in the armour class edit write nothing; 3 writes 60 - 3 = 57.
TEST_F(EditorInDosBox, ArmourClassLettersWriteNothingAndThreeWrites57) {
    ASSERT_TRUE(ClickHUDButton(EditorButton));
    ASSERT_TRUE(WaitForEditor());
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

} // namespace
} // namespace tarvik::test
