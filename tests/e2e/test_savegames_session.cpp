// Save games in the running session: real DOSBox with the test DOS program,
// the session's own save folder with save files written by the test. The
// load screen shows the save list newest first; a save written while a party
// plays makes the main loop save the explored maps.
#include "core/map/Tarvik_Map.h"
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/DosBox.h"
#include "tests/support/PartyImage.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <chrono>
#include <filesystem>
#include <optional>

namespace tarvik::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SaveGamesSession : public ::testing::Test {
  protected:
    // Xvfb, DOSBox with the image Fill lays out for game 3, and the session
    // attached to it.
    void Attach(const std::function<void(GameDatBuilder&)>& change,
                const std::function<void(MemoryImage&)>& fill) {
        x_.emplace(Xvfb::Options{});
        ASSERT_TRUE(x_->Start());
        game_ = GameInImage(PartyGameDat(), 3);
        game_.set([](TGameData& g) {
            g.save_name_format = "SAVGAM%s.DAT";
            g.save_ecl_pos = 2;
        });
        if (change)
            change(game_);
        image_.emplace(game_.data());
        image_->signatures().value(game_.data().indoors_flag_pos, 1, 1);
        fill(*image_);
        dosbox_.emplace(DosBox::Options{.program = "START", .image = image_->fileBytes()});
        const ProcessAddress base = dosbox_->StartAndWaitForImage(game_.data());
        ASSERT_NE(base, 0u) << "see " << dosbox_->LogFile();
        ASSERT_TRUE(session_.Create(3, game_));
        session_.form().SearchGame_TimerTimer();
        ASSERT_EQ(MemoryBase, base);
    }
    // A save file of the session's save folder, its time At after a fixed moment.
    fs::path Save(const std::string& name, std::chrono::seconds at) {
        fs::create_directories(session_.saveFolder());
        const fs::path path = session_.saveFolder() + name;
        SaveTextFile(path.string(), std::string(16, '\x01'));
        fs::last_write_time(path, moment_ + at);
        return path;
    }
    static std::string ListLine(char letter, const fs::path& path) {
        const auto time = std::chrono::file_clock::to_sys(fs::last_write_time(path));
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms.count());
        return std::string(1, letter) + "  " +
               local.toString(QStringLiteral("yyyy-MM-dd  hh:mm")).toStdString() + "  ";
    }

    std::optional<Xvfb> x_;
    GameDatBuilder game_;
    std::optional<MemoryImage> image_;
    std::optional<DosBox> dosbox_;
    Session session_;
    const fs::file_time_type moment_ =
        std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - 48h);
};

TEST_F(SaveGamesSession, LoadScreenListsTheSavesNewestFirst) {
    const fs::path b = Save("SAVGAMB.DAT", 300s);
    const fs::path a = Save("SAVGAMA.DAT", 100s);
    const fs::path c = Save("savgamc.dat", 300s);
    Attach(
        [](GameDatBuilder& g) {
            g.set([](TGameData& d) {
                d.load_screen_pos = static_cast<std::int32_t>(LoadScreenOffset);
            });
        },
        [&](MemoryImage& image) {
            image.value(game_.data().party_size_pos, 0, 1);
            const std::string text = "LOAD WHICH GAME";
            image.put(LoadScreenOffset, Bytes(text.begin(), text.end()));
        });
    ASSERT_TRUE(session_.RunUntil([] { return HUDPage == 6; }));
    EXPECT_EQ(SaveGameListText,
              ListLine('B', b) + "\r\n" + ListLine('C', c) + "\r\n" + ListLine('A', a) + "\r\n");

    // A newer save appears on the list once the 5 s have passed.
    const fs::path d = Save("SAVGAMD.DAT", 400s);
    ASSERT_TRUE(session_.RunUntil([] { return SaveGameListText.starts_with("D  "); }, 20s));
    EXPECT_EQ(SaveGameListText.substr(0, ListLine('D', d).size()), ListLine('D', d));
}

TEST_F(SaveGamesSession, NewerSaveMakesTheLoopSaveTheExploredMaps) {
    Attach(nullptr, [&](MemoryImage& image) {
        CharacterRecord record(game_.data());
        record.set(49, 12).set(50, 12).set(54, 1).name("ALIAS");
        image.chain(game_.data().first_ptr, {record.bytes()}, 0);
        image.value(game_.data().party_size_pos, 1, 1);
    });
    // The party is on a known map from here on (the map model would say so).
    session_.AfterEachTick([] {
        if (PartyCount > 0)
            CurrentMapIndex = 1;
    });
    ASSERT_TRUE(session_.RunUntil([] { return PartyCount == 1; }));
    const std::string explored = session_.saveFolder() + "Explored.dat";
    // Two save checks (3 s apart) without a save file: nothing is saved.
    ASSERT_TRUE(session_.RunTicks(160));
    EXPECT_FALSE(fs::exists(explored));

    Save("SAVGAMA.DAT", 10s);
    ASSERT_TRUE(session_.RunUntil([&] { return fs::exists(explored); }, 20s));
    EXPECT_EQ(NewestSaveSlot, 1);
}

} // namespace
} // namespace tarvik::test
