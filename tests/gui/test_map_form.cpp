// The map window on Qt's offscreen platform: placement by docking mode,
// the title-bar switch, size steps, the hovered cell, the painted texts and
// the note dialogs (answered by the test through the real dialogs).
#include "core/Tarvik_Global.h"
#include "core/map/Tarvik_Map.h"
#include "core/map/Tarvik_Map_Drawing.h"
#include "overlays/Tarvik_Map_Form.h"
#include "session/Tarvik_Main.h"
#include "session/Tarvik_Main_Loop.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MessageBoxes.h"
#include "tests/support/SharedState.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QInputDialog>
#include <QScreen>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

namespace tarvik {
namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MapForm : public ::testing::Test {
  protected:
    void SetUp() override {
        test::ResetSharedState();
        // A map window of its own, not docked, without the world map's titles.
        Settings.map_window_on = 0;
        Settings.map_docking = 0;
        Settings.world_map_titles = 0;
        GameData.game_number = 1;
        GameData.indoor_pos = 0x1000;
        GameWindowRect = {600, 50, 1240, 650};
        GameWindowWidth = 640;
        GameWindowHeight = 600;
        CaptionHeight = 23;
        form = std::make_unique<TMap_Form>();
        Map_Form = form.get();
    }
    void TearDown() override {
        Map_Form = nullptr;
        form.reset();
        test::ResetSharedState();
    }
    void Settle() { QApplication::processEvents(); }
    // A 16 x 16 map drawn into the window's paint box.
    void ShowMap() {
        CurrentMapIndex = 1;
        MapWidth = MapHeight = 16;
        Geo2 = 5;
        form->PlaceMapWindow();
        form->ShowMapWindow();
        Settle();
        DrawDungeonMap(0, 0);
    }
    std::unique_ptr<TMap_Form> form;
};

TEST_F(MapForm, DockedRightAndLeftBesideTheEmulatorWindow) {
    Settings.map_docking = 1;
    form->PlaceMapWindow();
    EXPECT_FALSE(form->HasBorder());
    EXPECT_EQ(form->geometry(), QRect(1240, 73, 577, 577));
    EXPECT_EQ(MapPaintBoxWidth, 577);
    Settings.map_size = 450;
    form->PlaceMapWindow();
    EXPECT_EQ(form->geometry(), QRect(1240, 73, 450, 450));

    Settings.map_docking = -1;
    Settings.map_size = 0;
    form->PlaceMapWindow(); // placed by the width it had before
    form->PlaceMapWindow();
    EXPECT_EQ(form->geometry(), QRect(600 - 577, 73, 577, 577));
    EXPECT_EQ(form->geometry().right() + 1, GameWindowRect.left);

    // A minimized emulator window moves nothing.
    GameWindowMinimized = true;
    GameWindowRect = {300, 50, 940, 650};
    form->PlaceMapWindow();
    EXPECT_EQ(form->geometry().left(), 600 - 577);
}

// Where the screen has no room beside the emulator (or below its caption)
// for the docked map, the map stands at the screen's edge over the
// emulator, never off the screen.
TEST_F(MapForm, DockedMapNeverStandsOffTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_GE(screen.width(), 1280) << "a desktop-sized screen for the widget tests";
    struct Case {
        const char* where;
        int docking;
        platform::ScreenRect emulator;
        QPoint map;
    } cases[] = {
        {"left of an emulator at x = 20", -1, {20, 50, 660, 650}, {0, 73}},
        {"right of an emulator at the right edge",
         1,
         {screen.right() + 1 - 700, 50, screen.right() + 1 - 60, 650},
         {screen.right() + 1 - 577, 73}},
        {"below a caption near the bottom",
         1,
         {100, screen.bottom() + 1 - 400, 740, screen.bottom() + 201},
         {740, screen.bottom() + 1 - 577}},
    };
    for (const Case& c : cases) {
        Settings.map_docking = c.docking;
        GameWindowRect = c.emulator;
        form->PlaceMapWindow(); // docked left: placed by the width it had before
        form->PlaceMapWindow();
        EXPECT_EQ(form->geometry(), QRect(c.map, QSize(577, 577))) << c.where;
        EXPECT_TRUE(screen.contains(form->geometry())) << c.where;
    }
}

TEST_F(MapForm, FreeWindowKeepsItsPlaceAndTakesTheClientSize) {
    for (const int docking : {0, 5, -7}) {
        Settings.map_docking = docking;
        Settings.map_title_bar = 1;
        form->move(30, 40);
        form->PlaceMapWindow();
        EXPECT_TRUE(form->HasBorder()) << docking;
        EXPECT_EQ(form->size(), QSize(600, 600)) << docking; // client, not outer
        EXPECT_EQ(form->pos(), QPoint(30, 40)) << docking;
        Settings.map_title_bar = 0;
        form->PlaceMapWindow();
        EXPECT_FALSE(form->HasBorder()) << docking;
        EXPECT_TRUE(MapIsFree());
    }
}

TEST_F(MapForm, WindowSidesNeverGoBelowOnePixel) {
    Settings.map_docking = 1;
    GameWindowHeight = 10;
    CaptionHeight = 23;
    form->PlaceMapWindow();
    EXPECT_EQ(form->size(), QSize(1, 1));
    Settings.map_size = -50;
    form->PlaceMapWindow();
    EXPECT_EQ(form->size(), QSize(1, 1));
    DrawDungeonMap(0, 0); // too small for a cell: nothing drawn
    EXPECT_EQ(Settings.map_cell_size, 0);
}

TEST_F(MapForm, RightClickSwitchesTheTitleBarOfTheFreeWindowOnly) {
    ShowMap();
    Settings.map_docking = 1;
    form->PlaceMapWindow();
    form->Map_PaintBoxMouseDown(Qt::RightButton, Qt::NoModifier, 50, 50);
    EXPECT_FALSE(form->HasBorder());
    EXPECT_EQ(Settings.map_title_bar, 0);
    for (const int docking : {0, 3}) {
        Settings.map_docking = docking;
        form->Map_PaintBoxMouseDown(Qt::RightButton, Qt::NoModifier, 50, 50);
        EXPECT_TRUE(form->HasBorder()) << docking;
        EXPECT_EQ(Settings.map_title_bar, 1) << docking;
        form->Map_PaintBoxMouseDown(Qt::RightButton, Qt::NoModifier, 50, 50);
        EXPECT_FALSE(form->HasBorder()) << docking;
        EXPECT_EQ(Settings.map_title_bar, 0) << docking;
    }
    EXPECT_TRUE(form->isVisible()) << "a new border keeps the window shown";
}

TEST_F(MapForm, WheelStepsOfSixteenBetweenFourHundredAndTheScreenHeight) {
    Settings.map_docking = 1;
    ShowMap();
    Settings.map_size = 416;
    form->FormMouseWheelDown();
    EXPECT_EQ(Settings.map_size, 400);
    EXPECT_EQ(form->height(), 400);
    EXPECT_EQ(Settings.map_cell_size, (400 - 20) / 16) << "redrawn at the new size";
    form->FormMouseWheelDown();
    EXPECT_EQ(Settings.map_size, 400);
    // Up while the grown window still lies wholly on the screen beside the
    // emulator: bounded by the screen's bottom, then by its right edge.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const platform::ScreenRect emulator = GameWindowRect;
    GameWindowRect = {screen.left(), screen.top(), screen.left() + 100, screen.top() + 200};
    const int below = screen.height() - CaptionHeight; // below the emulator's caption
    Settings.map_size = below - 40;
    for (int k = 0; k < 3; ++k)
        form->FormMouseWheelUp();
    EXPECT_EQ(Settings.map_size, below - 8) << "the screen's bottom";
    const int room = 440;
    GameWindowRect = {screen.right() + 1 - room - 200, screen.top(), screen.right() + 1 - room,
                      screen.top() + 200};
    Settings.map_size = room - 40;
    for (int k = 0; k < 3; ++k)
        form->FormMouseWheelUp();
    EXPECT_EQ(Settings.map_size, room - 8) << "the screen's right edge";
    EXPECT_TRUE(screen.contains(form->geometry()));
    GameWindowRect = emulator;
    form->RestoreMapSize();
    EXPECT_EQ(Settings.map_size, 0);
    EXPECT_EQ(form->height(), 577);
    // From the default size the first step starts at the window's height.
    form->DecreaseMapSize();
    EXPECT_EQ(Settings.map_size, 561);
    // Hidden, nothing changes.
    form->HideMapWindow();
    form->DecreaseMapSize();
    EXPECT_EQ(Settings.map_size, 561);
}

TEST_F(MapForm, HoveredCellCountsTheMarginAsTheFirstColumnAndRow) {
    Settings.map_docking = 1;
    Settings.map_size = 400;
    ShowMap(); // S = 23, offsets (400 - 388) div 2 = 6
    ASSERT_EQ(Settings.map_cell_size, 23);
    ASSERT_EQ(MapOffsetX, 6);
    struct Case {
        int x, y, cx, cy;
    };
    const Case cases[] = {
        {MapOffsetX + 5, MapOffsetY + 10, 0, 0},   // in the margin: column 0
        {MapOffsetX - 1, MapOffsetY + 40, -1, -1}, // left of the offset
        {MapOffsetX + 10 + 23 * 3, MapOffsetY + 10 + 23 * 2 + 22, 3, 2},
        {MapOffsetX + 10 + 23 * 16, MapOffsetY + 40, -1, -1}, // right of the grid
        {MapOffsetX + 40, MapOffsetY + 10 + 23 * 15 + 1, 1, 15},
    };
    for (const Case& c : cases) {
        form->Map_PaintBoxMouseMove(Qt::NoModifier, c.x, c.y);
        EXPECT_EQ(HoveredCellX, c.cx) << c.x << "," << c.y;
        EXPECT_EQ(HoveredCellY, c.cy) << c.x << "," << c.y;
    }
    // A new cell draws its frame and restarts the idle count.
    HoverIdleTicks = 40;
    form->Map_PaintBoxMouseMove(Qt::NoModifier, MapOffsetX + 10 + 23 * 4 + 3, MapOffsetY + 20);
    EXPECT_EQ(HoverIdleTicks, 0);
    EXPECT_EQ(PreviousHoveredCellX, 4);
    const int hx = MapOffsetX + 10 + 23 * 4;
    EXPECT_EQ(MapDisplayBitmap.pixelColor(hx, MapOffsetY + 20), QColor(Qt::white));
    EXPECT_EQ(form->Map_PaintBox->Shown().pixelColor(hx, MapOffsetY + 20), QColor(Qt::white));
    // The same cell again changes nothing.
    HoverIdleTicks = 7;
    form->Map_PaintBoxMouseMove(Qt::NoModifier, hx + 1, MapOffsetY + 21);
    EXPECT_EQ(HoverIdleTicks, 7);
}

// Black and white pixels of a picture inside a rectangle.
std::pair<int, int> BlackAndWhite(const QImage& image, const QRect& area) {
    int black = 0, white = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            black += image.pixelColor(x, y) == QColor(Qt::black) ? 1 : 0;
            white += image.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
        }
    return {black, white};
}

TEST_F(MapForm, ReadErrorsReplaceThePictureAndTitlesCountDown) {
    Settings.map_docking = 1;
    ShowMap();
    LastReadError = "GEO1 READ ERROR!";
    form->Map_PaintBoxPaint();
    const QImage& shown = form->Map_PaintBox->Shown();
    ASSERT_EQ(shown.size(), QSize(577, 577));
    const auto [black, white] = BlackAndWhite(shown, QRect(0, 250, 577, 80));
    EXPECT_GT(black, 20);
    EXPECT_GT(white, 20);
    EXPECT_EQ(BlackAndWhite(shown, QRect(0, 0, 577, 200)), std::make_pair(0, 0));
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(0xB2, 0x94, 0x4E));           // no frame over the text
    EXPECT_EQ(MapRenderBitmap.pixelColor(0, 0), QColor(0x59, 0x4A, 0x2D)); // borderless
    LastReadError.clear();

    DrawDungeonMap(0, 0);
    MapTitle = "Cellar";
    MapTitleCountdown = 2;
    form->Map_PaintBoxPaint();
    EXPECT_EQ(MapTitleCountdown, 1);
    EXPECT_GT(BlackAndWhite(form->Map_PaintBox->Shown(), QRect(0, 250, 577, 80)).second, 10);
    form->Map_PaintBoxPaint();
    form->Map_PaintBoxPaint();
    EXPECT_EQ(MapTitleCountdown, 0);
    // In combat the combat grid's picture is shown and no title counts.
    InCombat = true;
    CombatBitmap = QImage(20, 20, QImage::Format_RGB32);
    CombatBitmap.fill(Qt::blue);
    MapTitleCountdown = 3;
    form->Map_PaintBoxPaint();
    EXPECT_EQ(form->Map_PaintBox->Shown(), CombatBitmap);
    EXPECT_EQ(MapTitleCountdown, 3);
    InCombat = false;
}

TEST_F(MapForm, HoveredNoteTextIsPaintedNearTheTop) {
    Settings.map_docking = 1;
    ShowMap();
    ChangeNoteLines() = {"#5,2,3", "A", "Stairs down"};
    ParseNotes();
    HoveredCellX = 2;
    HoveredCellY = 3;
    DrawDungeonMap(0, 0);
    form->Map_PaintBoxPaint();
    const int top = static_cast<int>(577 * 0.05);
    EXPECT_GT(BlackAndWhite(form->Map_PaintBox->Shown(), QRect(0, top, 577, 20)).second, 10);
    // Without a text nothing is painted there.
    ChangeNoteLines() = {"#5,2,3", "A", ""};
    ParseNotes();
    DrawDungeonMap(0, 0);
    form->Map_PaintBoxPaint();
    EXPECT_EQ(BlackAndWhite(form->Map_PaintBox->Shown(), QRect(0, top, 577, 20)).second, 0);
    ChangeNoteLines().clear();
    ParseNotes();
}

// Answers the note dialogs as they open: each answer is a text to accept,
// or nullptr to cancel; Before runs just before the answer is given.
class DialogAnswers {
  public:
    DialogAnswers(std::vector<const char*> answers, std::function<void()> before = {})
        : answers_(std::move(answers)), before_(std::move(before)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start(10);
    }
    std::vector<std::string> labels; // the texts the dialogs proposed
    std::vector<std::string> prompts;

  private:
    void Answer() {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || next_ >= answers_.size())
            return;
        labels.push_back(dialog->textValue().toStdString());
        prompts.push_back(dialog->labelText().toStdString());
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Map note");
        if (before_)
            before_();
        const char* answer = answers_[next_++];
        if (answer == nullptr) {
            dialog->reject();
            return;
        }
        dialog->setTextValue(answer);
        dialog->accept();
    }
    std::vector<const char*> answers_;
    std::function<void()> before_;
    std::size_t next_ = 0;
    QTimer timer_;
};

class MapNotes : public MapForm {
  protected:
    void SetUp() override {
        MapForm::SetUp();
        SaveFolder = GameFolder = notes_.path();
        main_ = std::make_unique<TMain_Form>();
        Main_Form = main_.get();
        main_->Verify_Timer.start(1000000); // the session runs
        Settings.map_docking = 1;
        ShowMap();
        ParseNotes();
    }
    void TearDown() override {
        main_->Verify_Timer.stop();
        Main_Form = nullptr;
        main_.reset();
        MapForm::TearDown();
    }
    // The centre of a cell in the paint box: the cells start 10 pixels into
    // the map's offset, S pixels a cell.
    static QPoint CellCentre(int cx, int cy) {
        const int s = Settings.map_cell_size;
        return {MapOffsetX + 10 + cx * s + s / 2, MapOffsetY + 10 + cy * s + s / 2};
    }
    // A left click on cell (3, 4), with no hovered cell: a press acts on the
    // cell under the pointer, whether the main loop still counts it hovered.
    void Click(Qt::KeyboardModifiers shift = Qt::NoModifier, QPoint at = CellCentre(3, 4)) {
        form->Map_PaintBoxMouseDown(Qt::LeftButton, shift, at.x(), at.y());
    }
    std::string Notes() const {
        FinishNotesWrites(false);
        return ReadWhole(SaveFolder + "Notes.txt");
    }
    test::TempTree notes_{"map-notes"};
    std::unique_ptr<TMain_Form> main_;
};

TEST_F(MapNotes, LabelAndTextWriteTheNoteCancelKeepsItAnEmptyLabelDeletesIt) {
    {
        DialogAnswers answers({"A", "Door here"}, [] { EXPECT_TRUE(MapDialogBusy); });
        Click();
        ASSERT_EQ(answers.labels.size(), 2u);
        EXPECT_EQ(answers.labels[0], "1"); // the next free number of the level
        EXPECT_EQ(answers.prompts[0], "Enter a map note ID (shown on map, max 3 chars)");
        EXPECT_EQ(answers.prompts[1], "Enter a map note description (shown on mouse over)");
    }
    EXPECT_FALSE(MapDialogBusy);
    EXPECT_EQ(Notes(), "#5,3,4\r\nA\r\nDoor here\r\n");
    EXPECT_EQ(NoteLabels[3][4], "A");
    {
        DialogAnswers answers({nullptr});
        Click();
        ASSERT_EQ(answers.labels.size(), 1u);
        EXPECT_EQ(answers.labels[0], "A");
    }
    EXPECT_EQ(Notes(), "#5,3,4\r\nA\r\nDoor here\r\n");
    {
        DialogAnswers answers({"<b>B</b>", "  "}); // an empty text changes nothing
        Click();
    }
    EXPECT_EQ(Notes(), "#5,3,4\r\nA\r\nDoor here\r\n");
    {
        // A cancelled description answers with its default, the note's
        // text: the new label is kept with the old text.
        DialogAnswers answers({"C", nullptr});
        Click();
        ASSERT_EQ(answers.labels.size(), 2u);
        EXPECT_EQ(answers.labels[1], "Door here");
    }
    EXPECT_EQ(Notes(), "#5,3,4\r\nC\r\nDoor here\r\n");
    EXPECT_EQ(NoteLabels[3][4], "C");
    {
        DialogAnswers answers({"   "});
        Click();
    }
    EXPECT_EQ(Notes(), "");
    EXPECT_EQ(NoteLabels[3][4], "");
}

TEST_F(MapNotes, AnEditForALevelThePartyLeftIsDropped) {
    {
        DialogAnswers answers({"A", "Here"}, [] { Geo2 = 6; });
        Click();
    }
    FinishNotesWrites(false);
    EXPECT_FALSE(std::filesystem::exists(SaveFolder + "Notes.txt") && !Notes().empty());
    Geo2 = 5;
    {
        DialogAnswers answers({"A", "Here"});
        Click();
    }
    ASSERT_EQ(Notes(), "#5,3,4\r\nA\r\nHere\r\n");
    {
        DialogAnswers answers({""}, [this] { main_->Verify_Timer.stop(); });
        Click();
    }
    EXPECT_EQ(Notes(), "#5,3,4\r\nA\r\nHere\r\n") << "the session ended meanwhile";
}

TEST_F(MapNotes, NoDialogOffTheMapsCellsOrWithCtrl) {
    DialogAnswers answers({"A", "Here"});
    Click(Qt::NoModifier, CellCentre(16, 4)); // right of the map's last column
    Click(Qt::NoModifier, CellCentre(3, 16)); // below its last row
    MapWidth = 0;
    Click();
    MapWidth = 16;
    const QPoint cell = CellCentre(3, 4);
    form->Map_PaintBoxMouseDown(Qt::MiddleButton, Qt::NoModifier, cell.x(), cell.y());
    Click(Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(answers.labels.empty());
    FinishNotesWrites(false);
    EXPECT_FALSE(std::filesystem::exists(SaveFolder + "Notes.txt"));
}

TEST_F(MapForm, ExploreAndClearTheWholeMap) {
    CurrentMapIndex = 2;
    MapWidth = 4;
    MapHeight = 3;
    form->ExploreCurrentMap();
    int marked = 0;
    for (const auto& column : ExploredMaps[2].explored)
        for (std::uint8_t b : column)
            marked += b;
    EXPECT_EQ(marked, 12);
    EXPECT_EQ(ExploredMaps[2].explored[3][2], 1);
    EXPECT_EQ(ExploredMaps[2].explored[4][2], 0);
    // Every changed cell counts, so that the next save writes the table.
    EXPECT_EQ(ExploredChanges, 12);
    form->ExploreCurrentMap();
    EXPECT_EQ(ExploredChanges, 12);
    form->ClearCurrentMapExplored();
    EXPECT_EQ(ExploredMaps[2].explored[3][2], 0);
    EXPECT_EQ(ExploredChanges, 24);
    CurrentMapIndex = 0;
    form->ExploreCurrentMap(); // no map: nothing
}

// The box that names the saved picture breaks its line where the text has
// CR LF, as a message box of the game's own system does; the CR never shows.
TEST_F(MapForm, SavedPictureIsNamedOnTheLineBelowTheMessage) {
    test::TempTree tree("mapsave");
    ExeFolder = tree.path();
    GameData.game_name = "Pool";
    MapTitle = "Cellar";
    ShowMap();
    std::string text;
    test::AnswerBox(&text, QMessageBox::Ok);
    form->SaveMapPicture();
    const std::string path = tree.path() + "Screenshots/Pool - Cellar.png";
    EXPECT_EQ(text, "Map saved to:\n" + path);
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

// The picture is saved whole or not at all: a save that cannot finish (the
// disk full, here the file-size limit of the process) leaves the picture
// saved before under that name as it was and no piece of the new one, and
// says so in a box and in the log; a save that finishes replaces it with the
// whole new picture.
TEST_F(MapForm, ASavedPictureIsNeverLeftCut) {
    test::TempTree tree("mapsave");
    ExeFolder = tree.path();
    GameData.game_name = "Pool";
    MapTitle = "Cellar";
    ShowMap();
    const std::string path = tree.path() + "Screenshots/Pool - Cellar.png";
    QImage old(8, 8, QImage::Format_RGB32);
    old.fill(Qt::red);
    std::filesystem::create_directories(tree.path() + "Screenshots");
    ASSERT_TRUE(old.save(QString::fromStdString(path), "PNG"));
    const std::string before = ReadWhole(path);
    // A picture of noise, whose PNG is far larger than the limit below.
    MapRenderBitmap = QImage(400, 400, QImage::Format_RGB32);
    std::mt19937 noise(29);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            MapRenderBitmap.setPixel(x, y, 0xFF000000u | (noise() & 0xFFFFFFu));
    const std::string failed = "Could not write \"" + path + "\".";
    const int status = test::RunInChild([this, &failed] {
        std::signal(SIGXFSZ, SIG_IGN);
        ::alarm(20); // a box nobody answers would wait for ever
        const rlimit limit{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        std::string text;
        test::AnswerBox(&text, QMessageBox::Ok);
        LogLines.clear();
        form->SaveMapPicture();
        if (text != failed)
            return 3; // no box, or another text
        const StringList logged = test::LogMessagesOf(LogLines);
        return logged.size() == 1 && logged[0] == failed ? 0 : 4;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "2: no file-size limit, 3: no box saying \"" << failed << "\", 4: no log line saying it";
    EXPECT_EQ(ReadWhole(path), before) << "the old picture was cut or replaced by a piece";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.path() + "Screenshots"),
                            std::filesystem::directory_iterator{}),
              1)
        << "a piece of the new picture was left beside it";

    std::string text;
    test::AnswerBox(&text, QMessageBox::Ok);
    form->SaveMapPicture();
    EXPECT_EQ(text, "Map saved to:\n" + path);
    const QImage saved(QString::fromStdString(path), "PNG");
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), MapRenderBitmap);
}

} // namespace
} // namespace tarvik
