// The README's run command as a player types it: scripts/run from a folder of
// the player's own with a game number and a game folder relative to that
// folder. The command runs from a copy of the repository's scripts whose
// install and build steps are stand-ins (the programs are built already);
// the deliverable it starts is the real one, as a second process.
#include "core/Tarvik_Global_Text.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace tarvik::test {
namespace {

namespace fs = std::filesystem;

// Repository/scripts/run as it is, the install and build steps done already.
void CopyRunCommand(const TempTree& tree, const std::string& repository) {
    fs::create_directories(repository + "scripts");
    fs::copy_file(std::string(TARVIK_SOURCE_DIR) + "/scripts/run", repository + "scripts/run");
    for (const char* step : {"scripts/install-deps", "scripts/build"})
        tree.file("repository/" + std::string(step), "#!/bin/sh\n# done already\n");
    InstallDeliverable("Tarvik_Audio", repository + "build/");
}

TEST(RunCommand, TakesARelativeGameFolderFromWhereThePlayerStands) {
    TempTree tree{"run-command"};
    const std::string repository = tree.path() + "repository/";
    CopyRunCommand(tree, repository);
    const std::string here = tree.folder("player");
    tree.folder("player/games/POOLRAD");

    const ProcessResult result = RunProgram(
        "/bin/sh", {repository + "scripts/run", "1", "games/POOLRAD"}, {"DISPLAY="}, 30000, here);
    ASSERT_FALSE(result.timedOut) << result.output;

    // The folder is found; the session ends at the next step, for want of
    // data for the game.
    const std::string folder = IncludeTrailingSlash(here) + "games/POOLRAD";
    EXPECT_EQ(LogMessages(repository + "build/Log.txt"),
              (StringList{"Tarvik started.",
                          "2 command line parameters (1: \"1\", 2: \"" + folder + "\").",
                          "Data folder \"" + repository +
                              "build/Games/01. Pool of Radiance/\" does not exist! Tarvik reads "
                              "the game definition \"Game.dat\" from that folder, or from \"" +
                              repository + "build/Game.dat\" beside the program. Closing Tarvik!",
                          "Tarvik session ended."}))
        << result.output;
}

// Arguments a newcomer gets wrong: the console shows what was typed and what
// goes where.
TEST(RunCommand, WrongArgumentsAreToldWithWhatGoesWhere) {
    const struct {
        const char* what;
        StringList arguments;
        std::string said; // a line of the console
    } cases[] = {
        {"the number alone",
         {"1"},
         "Game folder \"\" does not exist! Give the game's folder as the second argument, after "
         "the game number. Closing Tarvik!\n"},
        {"a word for the number",
         {"abc", "games/POOLRAD"},
         "Illegal game number (0)! Tarvik accepts game numbers 1 to 10. The first argument, "
         "\"abc\", must be the game number; the game's folder comes second. Closing Tarvik!\n"},
        {"the folder first",
         {"games/POOLRAD", "1"},
         "Illegal game number (0)! Tarvik accepts game numbers 1 to 10. The first argument, "
         "\"games/POOLRAD\", must be the game number; the game's folder comes second. Closing "
         "Tarvik!\n"},
    };
    for (const auto& c : cases) {
        TempTree tree{"run-command"};
        const std::string repository = tree.path() + "repository/";
        CopyRunCommand(tree, repository);
        const std::string here = tree.folder("player");
        tree.folder("player/games/POOLRAD");
        StringList arguments{repository + "scripts/run"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult result = RunProgram("/bin/sh", arguments, {"DISPLAY="}, 30000, here);
        ASSERT_FALSE(result.timedOut) << c.what << ": " << result.output;
        EXPECT_NE(result.exitCode, 0) << c.what;
        EXPECT_NE(result.errors.find(c.said), std::string::npos) << c.what << ": " << result.errors;
    }
}

// The run command and then the test command build into the same build/:
// they configure it with the same options, so the second does not build
// again what the first built. Each command's build step is a stand-in that
// writes down its arguments (the test command's also stops the command
// there).
TEST(RunCommand, BuildsWithTheOptionsOfTheTestCommand) {
    TempTree tree{"run-command"};
    const std::string repository = tree.path() + "repository/";
    CopyRunCommand(tree, repository);
    fs::copy_file(std::string(TARVIK_SOURCE_DIR) + "/scripts/test", repository + "scripts/test");
    const std::string record = tree.path() + "builds.txt";
    const auto buildStep = [&](int status) {
        tree.file("repository/scripts/build", "#!/bin/sh\necho \"$*\" >> '" + record + "'\nexit " +
                                                  std::to_string(status) + "\n");
    };
    const std::string here = tree.folder("player");
    tree.folder("player/games/POOLRAD");
    buildStep(0);
    RunProgram("/bin/sh", {repository + "scripts/run", "1", "games/POOLRAD"}, {"DISPLAY="}, 30000,
               here);
    buildStep(1);
    const ProcessResult tests =
        RunProgram("/bin/sh", {repository + "scripts/test"}, {"DISPLAY="}, 30000, here);
    ASSERT_FALSE(tests.timedOut) << tests.output;

    std::string text;
    ReadFileBytes(record, text);
    const StringList builds = SplitLines(text);
    ASSERT_EQ(builds.size(), 2u) << text << tests.output;
    // The configure options (-D...) of each build.
    const auto options = [](const std::string& arguments) {
        StringList found;
        std::size_t from = 0;
        while (from < arguments.size()) {
            const std::size_t end = std::min(arguments.find(' ', from), arguments.size());
            const std::string word = arguments.substr(from, end - from);
            if (word.rfind("-D", 0) == 0)
                found.push_back(word);
            from = end + 1;
        }
        return found;
    };
    EXPECT_EQ(options(builds[0]), options(builds[1]))
        << "run: " << builds[0] << "; test: " << builds[1];
}

} // namespace
} // namespace tarvik::test
