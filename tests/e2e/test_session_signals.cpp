// The system asks Tarvik to end (a logout, `kill`, Ctrl+C in a terminal):
// the session ends in order through the event loop, as closing the main
// window does. Once with the real program as a second process, once with the
// session in this process, where the explored maps it holds can be seen
// being saved.
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GameDatBuilder.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <csignal>

namespace tarvik::test {
namespace {

struct SignalCase {
    const char* name;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class EndedBySignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndedBySignal, LogsTheEndAndSavesTheSettings) {
    Xvfb x;
    ASSERT_TRUE(x.Start());
    TempTree tree{"signals"};
    const std::string program = IncludeTrailingSlash(tree.folder("Tarvik"));
    const std::string gameFolder = tree.folder("Game");
    tree.folder("Game/SAVE");
    ASSERT_FALSE(GameDatBuilder().write(tree.folder("Tarvik/Games/01. Pool of Radiance")).empty());
    ChildProcess tarvik;
    ASSERT_TRUE(
        tarvik.Start({.arguments = {InstallDeliverable("Tarvik", program), "1", gameFolder},
                      .environment = {"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=offscreen"},
                      .workingFolder = {},
                      .talk = false,
                      .logFile = tree.path() + "output.txt"}));
    // The last start-up line is saved at once; the game search then waits
    // for an emulator that never comes.
    const auto searching = [&] {
        for (const std::string& m : LogMessages(program + "Log.txt"))
            if (m.rfind("Trying to find game window", 0) == 0)
                return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil(searching, std::chrono::seconds(30)));
    ASSERT_FALSE(FileExists(program + "Tarvik.dat"));

    ASSERT_TRUE(tarvik.Signal(GetParam().signal));
    ASSERT_TRUE(WaitUntil([&] { return !tarvik.Running(); }, std::chrono::seconds(30)));
    EXPECT_EQ(tarvik.ExitCode(), 0) << "ended by itself, not by the signal";

    const StringList messages = LogMessages(program + "Log.txt");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Tarvik session ended.");
    EXPECT_EQ(CountOf(messages, "Tarvik session ended."), 1);
    Bytes settings;
    ASSERT_TRUE(ReadFileBytes(program + "Tarvik.dat", settings));
    ASSERT_EQ(settings.size(), 4860u);
    EXPECT_EQ(settings[0x0F88], 1) << "game_slot of the session";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             return std::string(info.param.name);
                         });

// The session in this process: the explored maps it has marked are saved
// before the last log line.
TEST(EndedBySignalInProcess, SavesTheExploredMaps) {
    Xvfb x;
    ASSERT_TRUE(x.Start());
    Session session;
    ASSERT_TRUE(session.Create(1, GameInImage(GameDatBuilder(), 1)));
    ASSERT_TRUE(EndSessionOnTerminationSignals());
    ExploredMaps[2].explored[5][6] = 1; // as the position reader marks a cell
    ExploredChanges = 1;

    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_TRUE(session.RunUntil([&] { return session.Ended(); }));

    const StringList messages = session.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Tarvik session ended.");
    Bytes explored;
    ASSERT_TRUE(ReadFileBytes(session.saveFolder() + "Explored.dat", explored));
    ASSERT_EQ(explored.size(), 131800u);
    EXPECT_EQ(explored[2636 + 32 + 5 * 51 + 6], 1) << "map 2, cell (5, 6)";
    EXPECT_TRUE(FileExists(session.programFolder() + "Tarvik.dat"));
}

} // namespace
} // namespace tarvik::test
