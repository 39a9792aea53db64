// The game font against real DOSBox: the session's font search finds a
// synthetic game font laid into the test program's memory, lists the font
// pictures of the data folder, applies the stored choice and draws the
// preview strip; SWITCH FONT then cycles through the pictures and the game's
// own font, each time writing the whole 1416-byte block and nothing around it.
#include "overlays/Tarvik_HUD.h"
#include "session/Tarvik_Main_FontSearch.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/DosBox.h"
#include "tests/support/FontImage.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace tarvik::test {
namespace {

constexpr std::int64_t FontOffset = GameOffsetOf(0x51230);
const Bytes Before = {0xA1, 0xA2, 0xA3, 0xA4};
const Bytes After = {0xB1, 0xB2, 0xB3, 0xB4};

const Bytes GameFont = SyntheticFont(0);
const Bytes FontA = SyntheticFont(1);
const Bytes FontB = SyntheticFont(2);

class FontSearch : public ::testing::Test {
  protected:
    // Starts DOSBox with the game's font in memory (when Laid), writes the
    // data folder's files and the stored choice, runs the start-up and the
    // game search.
    void Start(const std::function<void(const std::string& data)>& files,
               const std::string& storedChoice, bool laid = true) {
        ASSERT_TRUE(xvfb_.Start());
        game_ = GameInImage(GameDatBuilder(), 1);
        MemoryImage image(game_.data());
        image.signatures();
        if (laid)
            image.put(FontOffset - 4, Before)
                .put(FontOffset, GameFont)
                .put(FontOffset + 1416, After);
        dosbox_.emplace(DosBox::Options{.program = "START", .image = image.fileBytes()});
        base_ = dosbox_->StartAndWaitForImage(game_.data());
        ASSERT_NE(base_, 0u) << "see " << dosbox_->LogFile();

        data_ = session_.dataFolder(1);
        files(data_);
        SetDefaultSettings();
        Settings.names[1] = storedChoice;
        ASSERT_TRUE(
            WriteFileAtomic(session_.programFolder() + "Tarvik.dat", SettingsToBytes(Settings)));
        ASSERT_TRUE(session_.Create(1, game_));
        session_.form().SearchGame_TimerTimer();
        ASSERT_EQ(MemoryBase, base_);
        ASSERT_TRUE(session_.form().FontSearch_Timer.isActive());
        EXPECT_EQ(session_.form().FontSearch_Timer.interval(), 4000);
    }

    void WriteGameFontFile(const std::string& data, const Bytes& font = GameFont) {
        ASSERT_TRUE(WriteFileAtomic(data + "GameFont.bin", font));
    }
    static void SavePicture(const std::string& path, const QImage& picture) {
        ASSERT_TRUE(picture.save(QString::fromStdString(path), "BMP")) << path;
    }

    // Bytes of DOSBox's emulated memory, read by the test itself.
    Bytes GameBytes(std::int64_t offset, std::size_t size) {
        return dosbox_->Read(base_ + static_cast<ProcessAddress>(offset), size);
    }
    Bytes FontInGame() { return GameBytes(FontOffset, 1416); }
    // The font block and its neighbours are as expected.
    void ExpectFontInGame(const Bytes& font) {
        EXPECT_EQ(FontInGame(), font);
        EXPECT_EQ(GameBytes(FontOffset - 4, 4), Before);
        EXPECT_EQ(GameBytes(FontOffset + 1416, 4), After);
    }
    // The chosen font of slot 1 as the settings file holds it.
    std::string StoredInFile() {
        Bytes bytes;
        TSettings stored;
        if (!ReadFileBytes(session_.programFolder() + "Tarvik.dat", bytes) ||
            !SettingsFromBytes(bytes, stored))
            return "<unreadable>";
        return stored.names[1];
    }
    bool WaitForSearchEnd() {
        return session_.RunUntil([this] {
            return GameFontAddress != 0 || !session_.form().FontSearch_Timer.isActive();
        });
    }

    Xvfb xvfb_;
    GameDatBuilder game_;
    std::optional<DosBox> dosbox_;
    ProcessAddress base_ = 0;
    Session session_;
    std::string data_;
};

// The strip as the HUD is to show it: entry 0 glyphs 1 to 5 of the game's
// font, entry k cells 1 to 5 of picture k's first row, each pixel three
// times enlarged, lit pixels grey, all else black.
QImage ExpectedPreview(const Bytes& font, const std::vector<QImage>& pictures) {
    const int count = 1 + static_cast<int>(pictures.size());
    QImage strip(120 * count + 24 * (count - 1), 24, QImage::Format_RGB32);
    strip.fill(qRgb(0, 0, 0));
    const QRgb grey = qRgb(0x88, 0x88, 0x88);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 120; ++x) {
            const int sx = 8 + x / 3, row = y / 3;
            const int glyph = sx / 8, bit = 7 - sx % 8;
            if ((font[static_cast<std::size_t>(8 * glyph + row)] >> bit) & 1)
                strip.setPixel(x, y, grey);
            for (int k = 1; k < count; ++k) {
                const QImage& picture = pictures[static_cast<std::size_t>(k - 1)];
                if ((picture.pixel(sx, row) & 0xFFFFFF) != 0)
                    strip.setPixel(144 * k + x, y, grey);
            }
        }
    return strip;
}

TEST_F(FontSearch, FindsTheFontAppliesTheStoredChoiceAndSwitchFontCycles) {
    const QImage pictureA = FontPictureOf(FontA, 8);
    const QImage pictureB = FontPictureOf(FontB, 16);
    const std::string longName = "Font_" + std::string(42, 'x') + ".bmp"; // 51 characters
    Start(
        [&](const std::string& data) {
            WriteGameFontFile(data);
            SavePicture(data + "Font_B.bmp", pictureB);
            SavePicture(data + "font_a.bmp", pictureA);
            SavePicture(data + "Font_Narrow.bmp", FontPictureOf(FontA, 16).copy(0, 0, 100, 96));
            SavePicture(data + "Font_Small.bmp", FontPictureOf(FontA, 16).copy(0, 0, 128, 88));
            SavePicture(data + longName, pictureA);
            SavePicture(data + "Other.bmp", pictureA);
        },
        "FONT_B.BMP");
    ASSERT_TRUE(WaitForSearchEnd());

    EXPECT_EQ(GameFontAddress, base_ + static_cast<ProcessAddress>(FontOffset));
    EXPECT_EQ(FontFiles, StringList({"Default", "font_a.bmp", "Font_B.bmp"}));
    EXPECT_FALSE(session_.form().FontSearch_Timer.isActive());
    // The stored choice is written into the game at once.
    ExpectFontInGame(FontB);
    EXPECT_EQ(Settings.names[1], "Font_B.bmp");
    // Each refused picture is named in the log.
    const StringList messages = session_.Messages();
    for (const std::string& refused :
         {std::string("Font_Narrow.bmp"), std::string("Font_Small.bmp"), longName}) {
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [&](const std::string& m) {
                                    return m.find("\"" + refused + "\"") != std::string::npos;
                                }),
                  1)
            << refused;
    }

    EXPECT_EQ(FontPreviewBitmap.convertToFormat(QImage::Format_RGB32),
              ExpectedPreview(GameFont, {pictureA, pictureB}));

    struct Step {
        const Bytes& font;
        std::string stored;
    };
    const Step cycle[] = {{GameFont, ""},
                          {FontA, "font_a.bmp"},
                          {FontB, "Font_B.bmp"},
                          {GameFont, ""},
                          {FontA, "font_a.bmp"}};
    for (const Step& step : cycle) {
        SwitchGameFont(true);
        ExpectFontInGame(step.font);
        EXPECT_EQ(Settings.names[1], step.stored);
        EXPECT_EQ(StoredInFile(), step.stored);
    }
}

TEST_F(FontSearch, AVanishedChoiceIsForgottenAndForeignBytesAreNeverOverwritten) {
    Start(
        [&](const std::string& data) {
            WriteGameFontFile(data);
            SavePicture(data + "Font_A.bmp", FontPictureOf(FontA, 16));
        },
        "Font_Gone.bmp");
    ASSERT_TRUE(WaitForSearchEnd());
    ASSERT_NE(GameFontAddress, 0u);
    EXPECT_EQ(Settings.names[1], "");
    ExpectFontInGame(GameFont);

    // The game put other data where its font was: nothing is written there.
    Bytes foreign(1416, 0x5A);
    ASSERT_TRUE(dosbox_->Write(GameFontAddress, foreign));
    SwitchGameFont(true);
    ExpectFontInGame(foreign);
    SwitchGameFont(true);
    ExpectFontInGame(foreign);
    const StringList messages = session_.Messages();
    EXPECT_EQ(
        CountOf(messages, "Game font not replaced: its place in game memory holds other data now."),
        1);

    // A picture removed since the list was made changes nothing.
    Settings.names[1].clear();
    ASSERT_TRUE(std::filesystem::remove(data_ + "Font_A.bmp"));
    SwitchGameFont(true);
    EXPECT_EQ(Settings.names[1], "");
}

// DOSBox went away after the font was found: SWITCH FONT writes nothing,
// and the log says that the write failed, not that the game put other data
// where its font was.
TEST_F(FontSearch, ASwitchIntoAGameThatIsGoneIsLoggedAsAFailedWrite) {
    Start(
        [&](const std::string& data) {
            WriteGameFontFile(data);
            SavePicture(data + "Font_A.bmp", FontPictureOf(FontA, 16));
        },
        "");
    ASSERT_TRUE(WaitForSearchEnd());
    ASSERT_NE(GameFontAddress, 0u);
    dosbox_->Kill();
    ASSERT_TRUE(WaitUntil([&] { return !dosbox_->Running(); }));
    SwitchGameFont(true);
    const StringList messages = session_.Messages();
    EXPECT_EQ(CountOf(messages, "Could not write game memory."), 1)
        << ::testing::PrintToString(messages);
    EXPECT_EQ(
        CountOf(messages, "Game font not replaced: its place in game memory holds other data now."),
        0);
}

TEST_F(FontSearch, GivesUpAfterFiveTriesEveryThreeSeconds) {
    Start([&](const std::string& data) { WriteGameFontFile(data); }, "", false);
    TMain_Form& form = session_.form();
    for (int attempt = 1; attempt <= 5; ++attempt) {
        form.FontSearch_TimerTimer();
        EXPECT_EQ(FontSearchAttempts, attempt);
        EXPECT_EQ(form.FontSearch_Timer.isActive(), attempt < 5) << attempt;
        if (attempt < 5) {
            EXPECT_EQ(form.FontSearch_Timer.interval(), 3000);
        }
    }
    EXPECT_EQ(GameFontAddress, 0u);
    EXPECT_TRUE(FontFiles.empty());
}

TEST_F(FontSearch, WithoutTheGameFontFileNothingIsSearchedOrWritten) {
    Start(
        [&](const std::string& data) {
            SavePicture(data + "Font_A.bmp", FontPictureOf(FontA, 16));
            // A file of another size does not serve either.
            ASSERT_TRUE(WriteFileAtomic(data + "GameFont.bin", Bytes(1415, 1)));
        },
        "Font_A.bmp");
    session_.form().FontSearch_TimerTimer();
    session_.form().FontSearch_TimerTimer(); // the timer stays off; a stray call logs nothing new
    EXPECT_FALSE(session_.form().FontSearch_Timer.isActive());
    EXPECT_EQ(GameFontAddress, 0u);
    EXPECT_TRUE(FontFiles.empty());
    SwitchGameFont(true);
    ExpectFontInGame(GameFont);
    EXPECT_EQ(Settings.names[1], "Font_A.bmp");
    const StringList messages = session_.Messages();
    EXPECT_EQ(std::count_if(
                  messages.begin(), messages.end(),
                  [](const std::string& m) { return m.find("GameFont.bin") != std::string::npos; }),
              1);
}

TEST_F(FontSearch, TheHUDsSwitchFontButtonCyclesWithTheChosenFontFramed) {
    const QImage pictureA = FontPictureOf(FontA, 16);
    Start(
        [&](const std::string& data) {
            WriteGameFontFile(data);
            SavePicture(data + "Font_A.bmp", pictureA);
        },
        "");
    ASSERT_TRUE(WaitForSearchEnd());
    ASSERT_EQ(FontFiles.size(), 2u);

    // The main button page of an 800-pixel strip.
    HUDBitmap = QImage(800, 124, QImage::Format_RGB32);
    HUDHelpFontHeight = 11;
    HUDButtonFontHeight = 10;
    HUDPage = 2;
    DrawHUDPage();
    int slot = 0;
    for (int i = 1; i <= HUDButtonCount; ++i)
        if (HUDButtons[i].command == 40)
            slot = i;
    ASSERT_NE(slot, 0);
    EXPECT_EQ(HUDButtons[slot].caption, "SWITCH FONT");
    EXPECT_EQ(HUDButtons[slot].disabled, 0);

    const int stripLeft = (800 - 264) / 2; // two entries: 120 + 24 + 120 pixels
    struct Step {
        int framed;         // entry framed before the click
        const Bytes& after; // the font in the game after it
    };
    const Step steps[] = {{0, FontA}, {1, GameFont}, {0, FontA}};
    for (const Step& step : steps) {
        HoveredHUDButton = slot;
        DrawHUDPage();
        for (int entry = 0; entry < 2; ++entry) {
            const int x0 = stripLeft + 144 * entry;
            const bool framed = entry == step.framed;
            // The entries of the strip stand whole at (strip left, 10).
            EXPECT_EQ(HUDBitmap.copy(x0, 10, 120, 24),
                      FontPreviewBitmap.copy(144 * entry, 0, 120, 24))
                << entry;
            EXPECT_EQ(HUDBitmap.pixel(x0 - 2, 6) == 0xFFEEEEEEu, framed) << entry;
            EXPECT_EQ(HUDBitmap.pixel(x0 + 125, 35) == 0xFFEEEEEEu, framed) << entry;
        }
        RunHUDCommand(HUDButtons[slot]);
        ExpectFontInGame(step.after);
    }
}

} // namespace
} // namespace tarvik::test
