// Start-up of a session as the player meets it: a deliverable started from a
// program folder inside a folder tree, identifying the game and its folders,
// logging each step and ending with its reason.
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "tests/support/Bounded.h"
#include "tests/support/GameDatBuilder.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace tarvik::test {
namespace {

const char* const PoolData = "Tarvik/Games/01. Pool of Radiance/";

// A folder tree: Root/ holds the game's things, Root/Tarvik/ the program.
struct Layout {
    TempTree tree{"startup"};
    std::string root() const { return tree.path(); }
    std::string program() const { return tree.path() + "Tarvik/"; }
};

struct StartupCase {
    const char* name;
    std::function<void(Layout&)> prepare;
    std::function<StringList(const Layout&)> arguments;
    // The messages expected in "Log.txt" after "Tarvik started.".
    std::function<StringList(const Layout&)> messages;
};

void PrintTo(const StartupCase& c, std::ostream* os) {
    *os << c.name;
}

StringList NoArguments(const Layout&) {
    return {};
}

// The fatal messages that tell the player what to do: the game numbers
// Tarvik accepts (and, when arguments were typed, the first of them and their
// order), and both places it looks for the game definition.
std::string IllegalGameNumber(int number, const std::string& typed = {}) {
    const std::string order =
        typed.empty() ? ""
                      : " The first argument, \"" + typed +
                            "\", must be the game number; the game's folder comes second.";
    return "Illegal game number (" + std::to_string(number) +
           ")! Tarvik accepts game numbers 1 to 10." + order + " Closing Tarvik!";
}

std::string NoDataFolder(const Layout& l, const std::string& title) {
    return "Data folder \"" + l.program() + "Games/" + title +
           "/\" does not exist! Tarvik reads the game definition \"Game.dat\" from that folder, "
           "or from \"" +
           l.program() + "Game.dat\" beside the program. Closing Tarvik!";
}

// Start, the messages of a session before it names the game, and after them
// those of game 1 ("Test Game") in Layout's root with its "SAVE/" folder
// when no emulator runs: the game search gives up and the session ends.
StringList EndedWithoutEmulator(StringList start, const Layout& layout) {
    const StringList rest{
        "Game is number 1 (Test Game).",
        "Game folder is \"" + layout.root() + "\".",
        "Save folder is \"" + layout.root() + "SAVE/\".",
        "Trying to find game window with identifiers \"DOSBox 0.74\" and \"START\".",
        "DOSBox window not found in 10 seconds.",
        "Tarvik session ended.",
    };
    start.insert(start.end(), rest.begin(), rest.end());
    return start;
}

void WriteGameDat(const std::string& folder, int game = 1) {
    GameDatBuilder builder;
    builder.set([game](TGameData& g) {
        g.game_number = static_cast<std::uint8_t>(game);
        g.game_name = "Test Game";
    });
    builder.write(folder);
}

const StartupCase FatalCases[] = {
    {"NoGameAnywhere", [](Layout&) {}, NoArguments,
     [](const Layout&) -> StringList { return {IllegalGameNumber(0)}; }},
    {"MarkerFileWithoutDataFolder", [](Layout& l) { l.tree.file("POOL.CFG"); }, NoArguments,
     [](const Layout& l) -> StringList { return {NoDataFolder(l, "01. Pool of Radiance")}; }},
    {"MarkerFileInLowerCase", [](Layout& l) { l.tree.file("pool.cfg"); }, NoArguments,
     [](const Layout& l) -> StringList { return {NoDataFolder(l, "01. Pool of Radiance")}; }},
    {"KitSubfolderWinsWithoutDesigns",
     [](Layout& l) {
         l.tree.folder("GAME/UA");
         l.tree.folder("GAME/CURSE");
     },
     NoArguments,
     [](const Layout& l) -> StringList {
         return {"Designs folder \"" + l.root() + "DESIGNS/UA/\" does not exist! Closing Tarvik!"};
     }},
    {"GameNumberWithoutAnyFolder", [](Layout&) {},
     [](const Layout&) -> StringList { return {"7"}; },
     [](const Layout&) -> StringList {
         return {"1 command line parameters (1: \"7\").",
                 "Game folder \"\" does not exist! Give the game's folder as the second "
                 "argument, after the game number. Closing Tarvik!"};
     }},
    {"GameNumberTakesAnotherGamesSubfolder", [](Layout& l) { l.tree.folder("GAME/CURSE"); },
     [](const Layout&) -> StringList { return {"7"}; },
     [](const Layout& l) -> StringList {
         return {"1 command line parameters (1: \"7\").",
                 NoDataFolder(l, "07. The Dark Queen of Krynn")};
     }},
    {"GameNumberNotANumber", [](Layout&) {}, [](const Layout&) -> StringList { return {"x"}; },
     [](const Layout&) -> StringList {
         return {"1 command line parameters (1: \"x\").", IllegalGameNumber(0, "x")};
     }},
    {"GameFolderBeforeTheNumber", [](Layout& l) { l.tree.folder("POOLRAD"); },
     [](const Layout& l) -> StringList {
         return {l.root() + "POOLRAD", "1"};
     },
     [](const Layout& l) -> StringList {
         return {"2 command line parameters (1: \"" + l.root() + "POOLRAD\", 2: \"1\").",
                 IllegalGameNumber(0, l.root() + "POOLRAD")};
     }},
    {"GameNumberAboveTen", [](Layout&) {},
     [](const Layout& l) -> StringList {
         return {"11", l.root()};
     },
     [](const Layout& l) -> StringList {
         return {"2 command line parameters (1: \"11\", 2: \"" + l.root() + "\").",
                 IllegalGameNumber(11)};
     }},
    {"GameFolderMissing", [](Layout&) {},
     [](const Layout& l) -> StringList {
         return {"3", l.root() + "nowhere"};
     },
     [](const Layout& l) -> StringList {
         return {"2 command line parameters (1: \"3\", 2: \"" + l.root() + "nowhere\").",
                 "Game folder \"" + l.root() + "nowhere/\" does not exist! Closing Tarvik!"};
     }},
    {"ShortGameDat",
     [](Layout& l) { l.tree.file(std::string(PoolData) + "Game.dat", "too short"); },
     [](const Layout& l) -> StringList {
         return {"1", l.root()};
     },
     [](const Layout& l) -> StringList {
         return {"2 command line parameters (1: \"1\", 2: \"" + l.root() + "\").",
                 "*", // the reason the file was refused
                 "Failed to load Tarvik data file \"" + l.root() + PoolData +
                     "Game.dat\"! Closing Tarvik!"};
     }},
};

class FatalStartup : public ::testing::TestWithParam<StartupCase> {};

TEST_P(FatalStartup, EndsWithItsReasonInTheLogAndOnTheConsoleAndNoWindow) {
    const StartupCase& c = GetParam();
    Layout layout;
    c.prepare(layout);
    const std::string program = InstallDeliverable("Tarvik", layout.program());
    const ProcessResult result = RunProgram(program, c.arguments(layout), {"DISPLAY="});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_NE(result.exitCode, 0);

    StringList expected{"Tarvik started."};
    for (const std::string& m : c.messages(layout))
        expected.push_back(m);
    expected.push_back("Tarvik session ended.");
    const StringList logged = LogMessages(layout.program() + "Log.txt");
    ASSERT_EQ(logged.size(), expected.size()) << result.output;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != "*") {
            EXPECT_EQ(logged[i], expected[i]) << "line " << i;
        }
    // The console says it too, and where the log is.
    const std::string fatal = expected[expected.size() - 2];
    EXPECT_NE(result.errors.find(fatal + "\n"), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find(layout.program() + "Log.txt"), std::string::npos) << result.errors;
}

INSTANTIATE_TEST_SUITE_P(Detection, FatalStartup, ::testing::ValuesIn(FatalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A game definition that cannot be loaded: the console gives the reason
// beside the failure, not only the log; for a missing file it names both
// places Tarvik reads it from.
TEST(Startup, AGameDefinitionThatCannotBeLoadedIsToldWithItsReason) {
    const struct {
        const char* what;
        std::function<void(Layout&)> prepare;
        std::function<std::string(const Layout&)> reason;
    } cases[] = {
        {"a data folder without Game.dat", [](Layout& l) { l.tree.folder(PoolData); },
         [](const Layout& l) {
             return l.root() + PoolData +
                    "Game.dat does not exist. Tarvik reads the game definition \"Game.dat\" from "
                    "that folder, or from \"" +
                    l.program() + "Game.dat\" beside the program.";
         }},
        {"an 8-byte Game.dat",
         [](Layout& l) { l.tree.file(std::string(PoolData) + "Game.dat", "8 bytes!"); },
         [](const Layout&) -> std::string { return "Game.dat is shorter than 549828 bytes (8)."; }},
    };
    for (const auto& c : cases) {
        Layout layout;
        c.prepare(layout);
        const std::string program = InstallDeliverable("Tarvik", layout.program());
        const ProcessResult result = RunProgram(program, {"1", layout.root()}, {"DISPLAY="});
        ASSERT_FALSE(result.timedOut) << c.what << ": " << result.output;
        EXPECT_NE(result.exitCode, 0) << c.what;
        const std::string fatal = "Failed to load Tarvik data file \"" + layout.root() + PoolData +
                                  "Game.dat\"! Closing Tarvik!";
        EXPECT_NE(result.errors.find(fatal + "\n" + c.reason(layout) +
                                     "\nThe log of this session is \"" + layout.program() +
                                     "Log.txt\"."),
                  std::string::npos)
            << c.what << ": " << result.errors;
        // The log keeps the reason as the reader gave it, then the failure.
        const StringList logged = LogMessages(layout.program() + "Log.txt");
        ASSERT_GE(logged.size(), 3u) << c.what;
        EXPECT_EQ(logged[logged.size() - 2], fatal) << c.what;
        EXPECT_EQ(c.reason(layout).rfind(logged[logged.size() - 3], 0), 0u)
            << c.what << ": " << logged[logged.size() - 3];
    }
}

// What the console says, and the exit status, when the player asks for help
// or starts a program with nothing to go on. Asking for help starts no
// session: the previous session's log stays as it was and no settings file
// is written.
TEST(Startup, HelpAndAStartWithNothingToGoOnTellWhatToGive) {
    const struct {
        const char* program;
        StringList arguments;
        int exitCode;
        bool sessionRuns;
        // Texts the console shows (standard output and error); "%root%" is
        // the folder above the program folder.
        StringList said;
    } cases[] = {
        {"Tarvik",
         {"--help"},
         0,
         false,
         {"Usage: Tarvik [<game number> [<game folder>]]\n", "   1  Pool of Radiance\n",
          "  10  Unlimited Adventures\n", "\"DOSBox 0.74\""}},
        {"Tarvik_Edit", {"-h"}, 0, false, {"Usage: Tarvik_Edit [<game number> [<game folder>]]\n"}},
        {"Tarvik_Audio",
         {"--help", "1"},
         0,
         false,
         {"Usage: Tarvik_Audio [<game number> [<game folder>]]\n"}},
        {"Tarvik",
         {},
         1,
         true,
         {IllegalGameNumber(0) + "\n",
          "No game was found in \"%root%\", the folder above the program folder (a game's file "
          "such as \"POOL.CFG\" or a game folder such as \"GAME/POOLRAD/\"). Give the game "
          "number (1 to 10) and the game's folder, for example: Tarvik 1 "
          "~/dosgames/GAME/POOLRAD (Tarvik --help lists the game numbers).\n"}},
    };
    for (const auto& c : cases) {
        std::string what = c.program;
        for (const std::string& argument : c.arguments)
            what += " " + argument;
        Layout layout;
        const std::string log = layout.tree.file("Tarvik/Log.txt", "an old session\r\n");
        const std::string program = InstallDeliverable(c.program, layout.program());
        const ProcessResult result = RunProgram(program, c.arguments, {"DISPLAY="});
        ASSERT_FALSE(result.timedOut) << what << ": " << result.output;
        EXPECT_EQ(result.exitCode, c.exitCode) << what << ": " << result.output;
        for (std::string text : c.said) {
            text = ReplaceAll(text, "%root%", layout.root());
            EXPECT_NE(result.output.find(text), std::string::npos)
                << what << ": wanted " << text << " in " << result.output;
        }
        std::string contents;
        ReadFileBytes(log, contents);
        EXPECT_EQ(contents == "an old session\r\n", !c.sessionRuns) << what << ": " << contents;
        if (!c.sessionRuns) {
            EXPECT_FALSE(std::filesystem::exists(layout.program() + "Tarvik.dat")) << what;
        }
    }
}

TEST(Startup, LogFileHasHeaderAndTimeStampedLines) {
    Layout layout;
    const std::string program = InstallDeliverable("Tarvik", layout.program());
    RunProgram(program, {}, {"DISPLAY="});
    StringList lines;
    ASSERT_TRUE(LoadLines(layout.program() + "Log.txt", lines));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Tarvik OSMIRE LOG");
    EXPECT_EQ(lines[1], "=============");
    EXPECT_EQ(lines[2], "");
    for (std::size_t i = 3; i < lines.size(); ++i)
        EXPECT_TRUE(IsLogLine(lines[i])) << lines[i];
}

// Each session starts a new log: the old "Log.txt" is gone, also when the
// new session cannot write its own (here a file-size limit smaller than any
// log, under which the session still ends normally).
TEST(Startup, PreviousLogIsReplaced) {
    const struct {
        const char* what;
        StringList limit; // a prlimit prefix, or none
    } cases[] = {{"plain start", {}}, {"log cannot be written", {"--fsize=64", "--"}}};
    for (const auto& c : cases) {
        Layout layout;
        const std::string log = layout.tree.file("Tarvik/Log.txt", "an old session\r\n");
        const std::string program = InstallDeliverable("Tarvik", layout.program());
        StringList arguments = c.limit;
        if (!c.limit.empty())
            arguments.push_back(program);
        const ProcessResult result = RunProgram(c.limit.empty() ? program : "/usr/bin/prlimit",
                                                arguments, {"DISPLAY="}, 30000, layout.program());
        // No game here: the session ends at once, by itself, not by a signal.
        EXPECT_NE(result.exitCode, -1) << c.what << ": " << result.output;
        std::string contents;
        ReadFileBytes(log, contents);
        EXPECT_EQ(contents.find("an old session"), std::string::npos) << c.what;
        const StringList logged = LogMessages(log);
        if (c.limit.empty()) {
            ASSERT_FALSE(logged.empty());
            EXPECT_EQ(logged.front(), "Tarvik started.");
        }
    }
}

// A program folder Tarvik may not write: said on the console at start, and
// the fatal message names no "Log.txt" (an old one is still there).
TEST(Startup, ReadOnlyProgramFolderIsSaidAndTheOldLogIsNotNamed) {
    namespace fs = std::filesystem;
    Layout layout;
    const std::string oldLog = layout.tree.file("Tarvik/Log.txt", "an old session\r\n");
    const std::string program = InstallDeliverable("Tarvik", layout.program());
    fs::permissions(layout.program(), fs::perms::owner_write | fs::perms::group_write,
                    fs::perm_options::remove);
    // Root may write any folder: it runs the program as "nobody" then.
    StringList command = IsRoot() ? AsUser("nobody") : StringList{};
    command.push_back(program);
    const std::string runner = command.front();
    command.erase(command.begin());
    const ProcessResult result = RunProgram(runner, command, {"DISPLAY="}, 30000, layout.program());
    fs::permissions(layout.program(), fs::perms::owner_write, fs::perm_options::add);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_NE(result.exitCode, 0);

    const std::string readOnly = "The program folder \"" + layout.program() +
                                 "\" is read-only for Tarvik: this session writes no "
                                 "\"Log.txt\" and no \"Tarvik.dat\" there.\n";
    // Said at start: before the session's end.
    const std::size_t said = result.errors.find(readOnly);
    const std::size_t fatal = result.errors.find(IllegalGameNumber(0) + "\n");
    EXPECT_NE(said, std::string::npos) << result.errors;
    EXPECT_NE(fatal, std::string::npos) << result.errors;
    EXPECT_LT(said, fatal) << result.errors;
    EXPECT_EQ(result.errors.find("Log.txt\"."), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("No log of this session could be written in \"" +
                                 layout.program() + "\"."),
              std::string::npos)
        << result.errors;
    std::string contents;
    ReadFileBytes(oldLog, contents);
    EXPECT_EQ(contents, "an old session\r\n");
}

// A session that finds its game and data starts the game search and, with no
// emulator running, ends after it in order.
class ValidStartup : public ::testing::TestWithParam<const char*> {};

TEST_P(ValidStartup, LogsItsStartAndEndsInOrderWithoutEmulator) {
    Layout layout;
    layout.tree.file("POOL.CFG");
    layout.tree.folder("SAVE");
    WriteGameDat(layout.tree.folder(PoolData));
    const std::string program = InstallDeliverable(GetParam(), layout.program());
    const ProcessResult result = RunProgram(program, {}, {"DISPLAY="}, 60000);
    ASSERT_FALSE(result.timedOut) << result.output;
    // The search gave up: a failure, told on the console too.
    EXPECT_NE(result.exitCode, 0) << result.output;
    EXPECT_NE(result.errors.find("DOSBox window not found in 10 seconds.\n"), std::string::npos)
        << result.errors;

    const StringList expected = EndedWithoutEmulator({"Tarvik started."}, layout);
    EXPECT_EQ(LogMessages(layout.program() + "Log.txt"), expected);
    EXPECT_EQ(FileSize(layout.program() + "Tarvik.dat"), 4860);
}

INSTANTIATE_TEST_SUITE_P(Deliverables, ValidStartup,
                         ::testing::Values("Tarvik_Audio", "Tarvik_Edit", "Tarvik"));

class NoGameStartup : public ::testing::TestWithParam<const char*> {};

TEST_P(NoGameStartup, EndsAtOnceWithTheIllegalGameNumber) {
    Layout layout;
    const std::string program = InstallDeliverable(GetParam(), layout.program());
    const ProcessResult result = RunProgram(program, {}, {"DISPLAY="});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_NE(result.exitCode, 0);
    const StringList expected{"Tarvik started.", IllegalGameNumber(0), "Tarvik session ended."};
    EXPECT_EQ(LogMessages(layout.program() + "Log.txt"), expected);
}

INSTANTIATE_TEST_SUITE_P(Deliverables, NoGameStartup,
                         ::testing::Values("Tarvik_Audio", "Tarvik_Edit", "Tarvik"));

// Hostile files where a session reads its settings, its notes, its explored
// maps and the game's effect names (2 GiB sparse files) are refused unread:
// the session starts and ends as always, the log names each, and the
// player's settings, notes and explored-maps files are left as they stand. Run under time(1), whose
// line gives the session's time and peak memory for the record.
TEST(Startup, HostileFilesAreRefusedUnreadAndKept) {
    Layout layout;
    layout.tree.file("POOL.CFG");
    layout.tree.folder("SAVE");
    WriteGameDat(layout.tree.folder(PoolData));
    constexpr std::int64_t hostile = std::int64_t{2} << 30;
    const std::string settings = layout.program() + "Tarvik.dat";
    const std::string notes = layout.root() + "SAVE/Notes.txt";
    const std::string effects = layout.root() + PoolData + "Effects.txt";
    const std::string explored = layout.root() + "SAVE/Explored.dat";
    for (const std::string& path : {settings, notes, effects, explored})
        ASSERT_TRUE(MakeSparseFile(path, hostile, "#1,1,1\r\nA\r\nB\r\n"));
    const std::string program = InstallDeliverable("Tarvik", layout.program());
    const ProcessResult result = RunProgram(
        "/usr/bin/time",
        {"-f", "[  figures ] start with four 2 GiB files: %e s, peak memory %M KiB", program},
        {"DISPLAY="}, 60000, layout.program());
    ASSERT_FALSE(result.timedOut) << result.output;
    const std::size_t figures = result.errors.find("[  figures ]");
    if (figures != std::string::npos)
        std::printf("%s", result.errors.substr(figures).c_str());

    const StringList logged = LogMessages(layout.program() + "Log.txt");
    const auto has = [&](const std::string& message) {
        return std::find(logged.begin(), logged.end(), message) != logged.end();
    };
    EXPECT_TRUE(has("File \"" + settings + "\" not read: it is larger than 1,048,576 bytes."));
    EXPECT_TRUE(has("File \"" + notes + "\" not read: it is larger than 4,194,304 bytes."));
    EXPECT_TRUE(has("File \"" + effects + "\" not read: it is larger than 1,048,576 bytes."));
    EXPECT_TRUE(has("File \"" + explored + "\" not read: it is larger than 131,800 bytes."));
    EXPECT_TRUE(has("File \"" + settings +
                    "\" not written: it was refused when read, so it is kept as it stands."));
    EXPECT_TRUE(has("Tarvik session ended."));
    EXPECT_EQ(FileSize(settings), hostile);
    EXPECT_EQ(FileSize(notes), hostile);
    EXPECT_EQ(FileSize(explored), hostile) << "no cell was explored: nothing set aside";
}

// A settings file that names an impossible game slot still holds the
// player's folders, emulator titles and layout: a session that ends at once
// writes them back rather than defaults.
TEST(Startup, SettingsWithAnImpossibleSlotOutliveTheSession) {
    Layout layout;
    TSettings settings;
    settings.game_folders[3] = layout.root();
    settings.dosbox_titles[3] = "MyBox";
    settings.hud_left = 321;
    settings.auto_id = 1;
    Bytes bytes = SettingsToBytes(settings);
    bytes[0x0F88] = 99; // game_slot 99, as an older session may have left it
    layout.tree.file("Tarvik/Tarvik.dat", std::string(bytes.begin(), bytes.end()));
    const std::string program = InstallDeliverable("Tarvik", layout.program());
    const ProcessResult result = RunProgram(program, {}, {"DISPLAY="});
    ASSERT_FALSE(result.timedOut) << result.output;

    Bytes saved;
    ASSERT_TRUE(ReadFileBytes(layout.program() + "Tarvik.dat", saved));
    TSettings after;
    ASSERT_TRUE(SettingsFromBytes(saved, after));
    EXPECT_EQ(after.game_folders[3], layout.root());
    EXPECT_EQ(after.dosbox_titles[3], "MyBox");
    EXPECT_EQ(after.hud_left, 321);
    EXPECT_EQ(after.auto_id, 1);
}

TEST(Startup, GameDatBesideTheProgramServesAsDataFolder) {
    Layout layout;
    layout.tree.folder("GAME/COK");
    WriteGameDat(layout.tree.folder("Tarvik"), 5);
    const std::string program = InstallDeliverable("Tarvik", layout.program());
    const ProcessResult result = RunProgram(program, {"5"}, {"DISPLAY="}, 60000);
    ASSERT_FALSE(result.timedOut) << result.output;
    const StringList logged = LogMessages(layout.program() + "Log.txt");
    ASSERT_GE(logged.size(), 4u) << result.output;
    EXPECT_EQ(logged[2], "Game is number 5 (Test Game).");
    EXPECT_EQ(logged[3], "Game folder is \"" + layout.root() + "GAME/COK/\".");
}

// A data folder made but not filled yet: the game definition beside the
// program serves, as the failure's message says it would. With no emulator
// running, the session then ends after the game search, and the console says
// what to do.
TEST(Startup, GameDatBesideTheProgramServesWhenTheDataFolderHasNone) {
    Layout layout;
    layout.tree.folder("SAVE");
    layout.tree.folder(PoolData);
    WriteGameDat(layout.tree.folder("Tarvik"), 1);
    const std::string program = InstallDeliverable("Tarvik", layout.program());
    const ProcessResult result = RunProgram(program, {"1", layout.root()}, {"DISPLAY="}, 60000);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_NE(result.exitCode, 0) << result.output;
    const StringList expected = EndedWithoutEmulator(
        {
            "Tarvik started.",
            "2 command line parameters (1: \"1\", 2: \"" + layout.root() + "\").",
            "Data folder \"" + layout.root() + PoolData +
                "\" holds no \"Game.dat\": the program folder \"" + layout.program() +
                "\" with its \"Game.dat\" serves as the data folder.",
        },
        layout);
    EXPECT_EQ(LogMessages(layout.program() + "Log.txt"), expected);
    EXPECT_NE(result.errors.find("DOSBox window not found in 10 seconds.\nTarvik looks for a "
                                 "window whose title contains \"DOSBox 0.74\" and, once the game "
                                 "runs, \"START\". Start DOSBox with the game first, then Tarvik: "
                                 "Tarvik attaches to the running game and does not start DOSBox "
                                 "itself.\n"),
              std::string::npos)
        << result.errors;
}

TEST(Startup, RelativeGameFolderIsMadeAbsolute) {
    Layout layout;
    layout.tree.folder("game/SAVE");
    WriteGameDat(layout.tree.folder(PoolData));
    const std::string program = InstallDeliverable("Tarvik", layout.program());
    // Started from the program folder, "../game" names Root/game.
    const ProcessResult result = RunProgram(program, {"1", "../game"}, {"DISPLAY="}, 60000);
    ASSERT_FALSE(result.timedOut) << result.output;
    const StringList logged = LogMessages(layout.program() + "Log.txt");
    ASSERT_GE(logged.size(), 5u) << result.output;
    EXPECT_EQ(logged[1], "2 command line parameters (1: \"1\", 2: \"../game\").");
    EXPECT_EQ(logged[3], "Game folder is \"" + layout.root() + "game/\".");
    EXPECT_EQ(logged[4], "Save folder is \"" + layout.root() + "game/SAVE/\".");
}

// The kit's module name kept in "Tarvik.dat" becomes a folder of the save
// path only when it is one plain folder name; otherwise the kit's own first
// design stands in.
class KitModuleName : public ::testing::TestWithParam<const char*> {};

TEST_P(KitModuleName, ThatIsNoPlainFolderNameIsNotUsedInThePath) {
    Layout layout;
    layout.tree.folder("GAME/UA");
    layout.tree.folder("DESIGNS/UA");
    GameDatBuilder builder;
    builder.set([](TGameData& g) {
        g.game_number = 10;
        g.game_name = "Kit";
        g.frua_module = 1;
    });
    builder.write(layout.tree.folder("Tarvik/Games/10. Unlimited Adventures"));
    TSettings settings;
    settings.names[0] = GetParam();
    layout.tree.file("Tarvik/Tarvik.dat", [&] {
        const Bytes bytes = SettingsToBytes(settings);
        return std::string(bytes.begin(), bytes.end());
    }());
    const std::string program = InstallDeliverable("Tarvik", layout.program());
    const ProcessResult result = RunProgram(program, {}, {"DISPLAY="}, 60000);
    ASSERT_FALSE(result.timedOut) << result.output;

    const StringList logged = LogMessages(layout.program() + "Log.txt");
    const std::string designs = layout.root() + "DESIGNS/UA/";
    const StringList expected{"Designs folder is \"" + designs + "\".",
                              "Current FRUA design in \"START.DAT\" is \"HEIRS.DSN\" ().",
                              "Save folder is \"" + designs + "HEIRS.DSN/SAVE/\"."};
    EXPECT_EQ(StringList(logged.begin() + std::min<std::size_t>(4, logged.size()),
                         logged.begin() + std::min<std::size_t>(7, logged.size())),
              expected)
        << ::testing::PrintToString(logged);
}

INSTANTIATE_TEST_SUITE_P(Names, KitModuleName,
                         ::testing::Values("", "..", ".", "../../escape", "A/B"));

// A module unpacked on Linux keeps its folders in lower case while the kit
// names it in upper case: its save folder is found ignoring case; a module
// without one yet gets the "SAVE" folder the game makes, and the log says it
// is missing.
TEST(KitModuleFolder, IsFoundIgnoringCaseAndAMissingSaveFolderIsLogged) {
    struct Case {
        const char* what;
        const char* made;     // the folders of the module on disk
        const char* expected; // the save folder below the designs folder
        bool missing;
    } cases[] = {
        {"lower case", "mod.dsn/save", "mod.dsn/save/", false},
        {"mixed case", "Mod.Dsn/Save", "Mod.Dsn/Save/", false},
        {"no save folder yet", "mod.dsn", "mod.dsn/SAVE/", true},
    };
    for (const Case& c : cases) {
        Layout layout;
        layout.tree.folder("GAME/UA");
        layout.tree.folder(std::string("DESIGNS/UA/") + c.made);
        std::string start(35, '\0');
        start.replace(0, 7, "MOD.DSN");
        layout.tree.file("DESIGNS/UA/START.DAT", start);
        GameDatBuilder builder;
        builder.set([](TGameData& g) {
            g.game_number = 10;
            g.game_name = "Kit";
            g.frua_module = 1;
        });
        builder.write(layout.tree.folder("Tarvik/Games/10. Unlimited Adventures"));
        const std::string program = InstallDeliverable("Tarvik", layout.program());
        const ProcessResult result = RunProgram(program, {}, {"DISPLAY="}, 60000);
        ASSERT_FALSE(result.timedOut) << result.output;

        const StringList logged = LogMessages(layout.program() + "Log.txt");
        const std::string save = layout.root() + "DESIGNS/UA/" + c.expected;
        const auto at = std::find(logged.begin(), logged.end(), "Save folder is \"" + save + "\".");
        ASSERT_NE(at, logged.end()) << c.what << ": " << ::testing::PrintToString(logged);
        const std::string missing = "Save folder \"" + save + "\" does not exist.";
        EXPECT_EQ(at + 1 != logged.end() && *(at + 1) == missing, c.missing)
            << c.what << ": " << ::testing::PrintToString(logged);
    }
}

} // namespace
} // namespace tarvik::test
