// The game search as the player meets it: the session waits for the emulator
// window of the game, finds the emulated memory by its two signatures, starts
// the main loop (and the font search for the games whose font it can
// replace), or gives up with its reason in the log.
//
// Searches against real DOSBox run on the real timers. Searches that would
// wait minutes are driven tick by tick: a test calls the timer's handler
// directly instead of waiting for the 5 s / 3 s interval.
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/DosBox.h"
#include "tests/support/FakeEmulator.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <regex>

namespace tarvik::test {
namespace {

// The title DOSBox shows at its own prompt: it contains "DOSBox 0.74" but not "START", the program
// name the tests expect for game 1, so the search sees an emulator without the game.
const std::string DosBoxPrompt = "DOSBox 0.74-3, Cpu speed:     3000 cycles, Frameskip  0, "
                                 "Program:   DOSBOX";

// The title DOSBox shows while the game's program runs; it carries ProgramOf(game), the second
// title identifier the search waits for.
std::string FakeGameTitle(int game) {
    return "DOSBox 0.74-3, Cpu speed:     3000 cycles, Frameskip  0, Program:    " +
           ProgramOf(game);
}

// This is the first log line of every search; the tests pass it to MessagesFrom as an anchor so
// that lines logged before the search are not compared.
std::string TryingLine(int game) {
    return "Trying to find game window with identifiers \"DOSBox 0.74\" and \"" + ProgramOf(game) +
           "\".";
}

// Signatures of the game definition written into the fake emulator's block.
void WriteSignatures(FakeEmulator& fake, const TGameData& game) {
    // The image is built from the game definition, and signatures() places both identifiers at
    // their positions before the image is loaded into the fake emulator's block.
    MemoryImage image(game);
    image.signatures();
    ASSERT_TRUE(fake.Load(image));
}

TEST(GameSearch, FindsDosBoxAndItsMemoryThenStartsTheMainLoop) {
    Xvfb x;
    ASSERT_TRUE(x.Start());
    GameDatBuilder game = GameInImage(GameDatBuilder(), 1);
    // Real DOSBox runs the program START with an image that already holds both signatures, so the
    // first search tick can find the window and the base.
    DosBox dosbox({.program = "START", .image = MemoryImage(game.data()).signatures().fileBytes()});
    // The address where the image appears in DOSBox's memory; the test treats 0 as the image never
    // showing up.
    const ProcessAddress base = dosbox.StartAndWaitForImage(game.data());
    ASSERT_NE(base, 0u) << "see " << dosbox.LogFile();

    Session session;
    ASSERT_TRUE(session.Create(1, game));
    // A new session starts searching at once on the 5 s timer; the faster 3 s interval only
    // follows a failed base search.
    EXPECT_TRUE(session.form().SearchGame_Timer.isActive());
    EXPECT_EQ(session.form().SearchGame_Timer.interval(), 5000);
    // The event loop runs on the real timers until the verify timer starts, which marks a found
    // base and a started main loop.
    ASSERT_TRUE(session.RunUntil([&] { return session.form().Verify_Timer.isActive(); }));

    // The five lines are: trying, found window, attempt 1, first identifier found, and second
    // identifier matches.
    const StringList messages = MessagesFrom(session.Messages(), TryingLine(1));
    ASSERT_EQ(messages.size(), 5u) << ::testing::PrintToString(session.Messages());
    EXPECT_EQ(messages[1], "Found game window (\"" + dosbox.Title() +
                               "\") with identifiers \"DOSBox 0.74\" and \"START\".");
    EXPECT_EQ(messages[2], "Searching for game base address, attempt 1...");
    // The first signature sits identifier_1_pos bytes above the base, so the reported hit is the
    // base plus that position.
    EXPECT_EQ(messages[3], "1st identifier for the base address found at " +
                               HexAddress(base + game.data().identifier_1_pos) + ".");
    std::smatch match;
    // The two groups capture the base in hex and the region size in kilobytes, so each can be
    // checked on its own.
    const std::regex success("2nd identifier matches\\. Base address is \\$([0-9A-F]+)\\. "
                             "Memory region size is ([0-9]+) kilobytes\\.");
    ASSERT_TRUE(std::regex_match(messages[4], match, success)) << messages[4];
    EXPECT_EQ("$" + match[1].str(), HexAddress(base));
    EXPECT_GE(std::stoll(match[2].str()), 1024) << "the emulated memory is larger than 1 MiB";

    // A success leaves the base and the emulator's process id in shared state, stops the search
    // timer, starts the font search for game 1, and sets the attempt counter back to 0.
    EXPECT_EQ(MemoryBase, base);
    EXPECT_EQ(AttachedProcessId, dosbox.Pid());
    EXPECT_FALSE(session.form().SearchGame_Timer.isActive());
    EXPECT_TRUE(session.form().FontSearch_Timer.isActive());
    EXPECT_EQ(BaseSearchAttempts, 0);
}

// The installed program runs as its own process with no emulator on the display; 10 seconds is two
// 5 s ticks. The 40 s limit only catches a hang.
TEST(GameSearch, WithoutAnyEmulatorTheProgramEndsAfterTenSecondsSayingWhy) {
    Xvfb x;
    ASSERT_TRUE(x.Start());
    TempTree tree{"search-none"};
    const std::string program = IncludeTrailingSlash(tree.folder("Tarvik"));
    const std::string gameFolder = tree.folder("Game");
    ASSERT_FALSE(GameDatBuilder().write(tree.folder("Tarvik/Games/01. Pool of Radiance")).empty());
    const std::string exe = InstallDeliverable("Tarvik", program);

    // The arguments are the game number and the game folder.
    const ProcessResult result = RunProgram(exe, {"1", gameFolder}, x.Environment(), 40000);
    ASSERT_FALSE(result.timedOut) << result.output;
    // Giving up is a failure the console shows, with a failing exit status.
    EXPECT_NE(result.exitCode, 0) << result.output;
    EXPECT_NE(result.errors.find("DOSBox window not found in 10 seconds.\n"), std::string::npos)
        << result.errors;
    // The console names the log file so the player can find the full record.
    EXPECT_NE(result.errors.find(program + "Log.txt"), std::string::npos) << result.errors;
    StringList lines;
    ASSERT_TRUE(LoadLines(program + "Log.txt", lines));
    EXPECT_EQ(MessagesFrom(LogMessagesOf(lines), TryingLine(1)),
              (StringList{TryingLine(1), "DOSBox window not found in 10 seconds.",
                          "Tarvik session ended."}));
}

// The emulator line is logged once over all 12 ticks, and the limit shrinks to 60 s because an
// emulator was seen.
TEST(GameSearch, EmulatorWithoutTheGameIsReportedOnceAndGivenSixtySeconds) {
    Xvfb x;
    ASSERT_TRUE(x.Start());
    FakeEmulator fake;
    ASSERT_TRUE(fake.Start(DosBoxPrompt));
    Session session;
    ASSERT_TRUE(session.Create(1, GameInImage(GameDatBuilder(), 1)));

    int ticks = 0;
    // The cap of 20 ticks stops the loop if the session never ends; the expected 12 ticks stay
    // well below it.
    while (!session.Ended() && ticks < 20) {
        session.form().SearchGame_TimerTimer();
        ++ticks;
    }
    EXPECT_EQ(ticks, 12) << "12 ticks of 5 s";
    EXPECT_EQ(MessagesFrom(session.Messages(), TryingLine(1)),
              (StringList{TryingLine(1),
                          "Found DOSBox window (\"" + DosBoxPrompt +
                              "\") with identifier \"DOSBox 0.74\", but not with \"START\".",
                          "Game window not found in 60 seconds.", "Tarvik session ended."}));
    EXPECT_FALSE(session.form().SearchGame_Timer.isActive());
    EXPECT_FALSE(session.form().Verify_Timer.isActive());
}

// When the search gives up before the game was ever seen, the log keeps its
// bare line and the console adds what the player can do: the title Tarvik
// looks for, the DOSBox windows it saw under other titles, or that the game
// was not started in the DOSBox that runs.
TEST(GameSearch, GivingUpBeforeTheGameWasSeenTellsTheConsoleWhatToDo) {
    // The shared opening of the advice for the two cases where no window has "DOSBox 0.74" in its
    // title.
    const std::string looksFor = "Tarvik looks for a window whose title contains \"DOSBox 0.74\" "
                                 "and, once the game runs, \"START\".";
    // Its title lacks "DOSBox 0.74", so the search counts it as a DOSBox window under another
    // title, not as the emulator it wants.
    const std::string otherBuild = "DOSBox-X 2023.10.06: START - 3000 cycles/ms";
    const struct {
        const char* what;
        std::string emulatorTitle; // none when empty
        int ticks;                 // of 5 s until the search gives up
        std::string logged;
        std::string advice;
    } cases[] = {
        {"no DOSBox", "", 2, "DOSBox window not found in 10 seconds.",
         looksFor +
             " Start DOSBox with the game first, then Tarvik: Tarvik attaches to the running "
             "game and does not start DOSBox itself."},
        {"DOSBox under another title", otherBuild, 2, "DOSBox window not found in 10 seconds.",
         looksFor + " DOSBox windows were seen under other titles: \"" + otherBuild +
             "\". Run the game in DOSBox 0.74 (Debian's dosbox package), whose window has that "
             "title."},
        {"DOSBox at its prompt", DosBoxPrompt, 12, "Game window not found in 60 seconds.",
         "DOSBox runs (its title is \"" + DosBoxPrompt +
             "\"), but the game was not started in it: Tarvik waits for a window whose title "
             "contains \"DOSBox 0.74\" and \"START\", which DOSBox shows while the game runs. "
             "Start the game in DOSBox, then Tarvik."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Xvfb x;
        ASSERT_TRUE(x.Start());
        FakeEmulator fake;
        // With an empty title no fake emulator starts, which gives the "no DOSBox" case.
        if (!c.emulatorTitle.empty()) {
            ASSERT_TRUE(fake.Start(c.emulatorTitle));
        }
        Session session;
        ASSERT_TRUE(session.Create(1, GameInImage(GameDatBuilder(), 1)));
        ::testing::internal::CaptureStderr();
        int ticks = 0;
        while (!session.Ended() && ticks < 20) {
            session.form().SearchGame_TimerTimer();
            ++ticks;
        }
        const std::string console = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(ticks, c.ticks);
        // Giving up sets exit code 1 in each of the three cases.
        EXPECT_EQ(session.form().ExitCode, 1);
        const StringList messages = session.Messages();
        ASSERT_GE(messages.size(), 2u);
        // The last message is "Tarvik session ended.", so the reason for giving up is the one
        // before it.
        EXPECT_EQ(messages[messages.size() - 2], c.logged);
        // The advice has to follow the logged reason directly on the console, each on its own
        // line.
        EXPECT_NE(console.find(c.logged + "\n" + c.advice + "\n"), std::string::npos) << console;
    }
}

// The emulator first stands at its prompt with the signatures already in memory; the game's title
// appears after 30 s, and the next tick must find both the window and the base.
TEST(GameSearch, GameAppearingLaterIsFoundAndSearchedAtOnce) {
    Xvfb x;
    ASSERT_TRUE(x.Start());
    FakeEmulator fake;
    ASSERT_TRUE(fake.Start(DosBoxPrompt));
    GameDatBuilder game = GameInImage(GameDatBuilder(), 1);
    WriteSignatures(fake, game.data());
    Session session;
    ASSERT_TRUE(session.Create(1, game));

    // Six ticks of 5 s give 30 s, which is below the 60 s limit that applies once an emulator was
    // seen.
    for (int tick = 0; tick < 6; ++tick)
        session.form().SearchGame_TimerTimer(); // 30 s
    EXPECT_EQ(SearchMissingSeconds, 30);
    ASSERT_TRUE(fake.SetTitle(FakeGameTitle(1)));
    session.form().SearchGame_TimerTimer();

    const StringList messages = MessagesFrom(session.Messages(), TryingLine(1));
    // The six lines are: trying, the one emulator-without-game report, found window, attempt 1,
    // first identifier, and the match.
    ASSERT_EQ(messages.size(), 6u) << ::testing::PrintToString(messages);
    EXPECT_EQ(messages[2], "Found game window (\"" + FakeGameTitle(1) +
                               "\") with identifiers \"DOSBox 0.74\" and \"START\".");
    EXPECT_EQ(messages[3], "Searching for game base address, attempt 1...");
    EXPECT_EQ(MemoryBase, fake.Base());
    EXPECT_TRUE(session.form().Verify_Timer.isActive());
}

// The first signature also stands at a lower address, without the second
// signature at its distance: that hit is rejected and the scan resumes one
// byte after it.
TEST(GameSearch, DecoySignatureIsRejectedAndTheSearchResumesAfterIt) {
    // The game's window and both real signatures are present from the start, so a single tick runs
    // the whole base search.
    Xvfb x;
    ASSERT_TRUE(x.Start());
    FakeEmulator fake;
    ASSERT_TRUE(fake.Start(FakeGameTitle(1)));
    GameDatBuilder game = GameInImage(GameDatBuilder(), 1);
    WriteSignatures(fake, game.data());
    // 0x1000 lies below identifier_1_pos, which is why the decoy is hit before the real signature.
    const std::uint64_t decoyOffset = 0x1000;
    ASSERT_TRUE(fake.Write(decoyOffset, DefaultIdentifier1));
    Session session;
    ASSERT_TRUE(session.Create(1, game));

    session.form().SearchGame_TimerTimer();

    // Example: with the base at B, the decoy is hit at B+0x1000 and rejected; the scan goes on
    // from B+0x1001 and finds B+identifier_1_pos, whose second signature matches.
    const ProcessAddress decoy = fake.Base() + decoyOffset;
    const ProcessAddress real = fake.Base() + game.data().identifier_1_pos;
    const StringList messages =
        MessagesFrom(session.Messages(), "Searching for game base address, attempt 1...");
    ASSERT_EQ(messages.size(), 5u) << ::testing::PrintToString(session.Messages());
    EXPECT_EQ(messages[1],
              "1st identifier for the base address found at " + HexAddress(decoy) + ".");
    EXPECT_EQ(messages[2], "2nd identifier for base address does not match, continuing search "
                           "from " +
                               HexAddress(decoy + 1) + "...");
    EXPECT_EQ(messages[3],
              "1st identifier for the base address found at " + HexAddress(real) + ".");
    // rfind with position 0 only checks the start of the line, because the region size that
    // follows is not fixed.
    EXPECT_EQ(messages[4].rfind("2nd identifier matches. Base address is " +
                                    HexAddress(fake.Base()) + ". Memory region size is ",
                                0),
              0u)
        << messages[4];
    EXPECT_EQ(MemoryBase, fake.Base());
}

// With the game's window present but no signature in memory, each tick makes one base attempt;
// after the fifth failure the session closes.
TEST(GameSearch, FiveFailedBaseSearchesEndTheSession) {
    Xvfb x;
    ASSERT_TRUE(x.Start());
    FakeEmulator fake;
    ASSERT_TRUE(fake.Start(FakeGameTitle(1))); // the game's window, but no signatures
    Session session;
    ASSERT_TRUE(session.Create(1, GameInImage(GameDatBuilder(), 1)));

    StringList expected{TryingLine(1), "Found game window (\"" + FakeGameTitle(1) +
                                           "\") with identifiers \"DOSBox 0.74\" and \"START\"."};
    for (int attempt = 1; attempt <= 5; ++attempt) {
        session.form().SearchGame_TimerTimer();
        expected.push_back(Format("Searching for game base address, attempt %d...", attempt));
        expected.push_back("1st identifier for base address not found.");
        if (attempt < 5) {
            EXPECT_TRUE(session.form().SearchGame_Timer.isActive()) << attempt;
            // After a failed attempt the search retries every 3 s instead of every 5 s.
            EXPECT_EQ(session.form().SearchGame_Timer.interval(), 3000);
        }
    }
    expected.push_back("Closing Tarvik after 5 attempts.");
    expected.push_back("Tarvik session ended.");
    EXPECT_EQ(MessagesFrom(session.Messages(), TryingLine(1)), expected);
    // MemoryBase stays 0 because no base was ever found, and the main loop never starts.
    EXPECT_EQ(MemoryBase, 0u);
    EXPECT_FALSE(session.form().Verify_Timer.isActive());
}

// Attempt 1 has already failed, so the timer runs at 3 s; with the emulator gone, the second tick
// reaches 6 s and the session ends.
TEST(GameSearch, EmulatorClosedAfterAFailedAttemptEndsTheSessionTwoTicksLater) {
    Xvfb x;
    ASSERT_TRUE(x.Start());
    FakeEmulator fake;
    ASSERT_TRUE(fake.Start(FakeGameTitle(1)));
    Session session;
    ASSERT_TRUE(session.Create(1, GameInImage(GameDatBuilder(), 1)));
    session.form().SearchGame_TimerTimer(); // attempt 1 fails
    ASSERT_TRUE(fake.Exit());

    session.form().SearchGame_TimerTimer();
    EXPECT_FALSE(session.Ended());
    session.form().SearchGame_TimerTimer();
    EXPECT_TRUE(session.Ended());
    const StringList messages = session.Messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], "Game window not found in 6 seconds.");
}

// How long the search waits for the game window: 120 s, or 60 s once an
// emulator window was seen; game 4 starts slowly and gets 360 s and 180 s.
// Each case starts the search just short of a limit and runs one 5 s tick.
struct SearchLimitCase {
    // The case name, used for printing and as the test name.
    const char* name;
    int game;
    // When true, the fake emulator is started at its prompt and EmulatorWindowSeen is preset,
    // which selects the shorter limit.
    bool emulatorSeen;   // an emulator window (at its prompt) is there and was seen
    // This value is written straight into SearchMissingSeconds, so one tick lands just at or just
    // below a limit.
    std::int32_t waited; // seconds without the game window before the tick
    bool ends;
};

// gtest prints a parameter through this overload, so failures show the case name instead of raw
// bytes.
void PrintTo(const SearchLimitCase& c, std::ostream* out) {
    *out << c.name;
}

class GameSearchLimit : public ::testing::TestWithParam<SearchLimitCase> {};

TEST_P(GameSearchLimit, GivesUpAtTheGamesLimit) {
    const SearchLimitCase& c = GetParam();
    Xvfb x;
    ASSERT_TRUE(x.Start());
    FakeEmulator fake;
    if (c.emulatorSeen) {
        ASSERT_TRUE(fake.Start(DosBoxPrompt));
    }
    Session session;
    ASSERT_TRUE(session.Create(c.game, GameInImage(GameDatBuilder(), c.game)));
    // Presetting the counters skips the minutes of ticks the limit would otherwise take.
    SearchMissingSeconds = c.waited;
    EmulatorWindowSeen = c.emulatorSeen;
    session.form().SearchGame_TimerTimer();

    // Each tick without the game window adds exactly 5 s, whatever the game.
    EXPECT_EQ(SearchMissingSeconds, c.waited + 5);
    EXPECT_EQ(session.Ended(), c.ends);
    const StringList messages = session.Messages();
    ASSERT_GE(messages.size(), 2u);
    if (c.ends) {
        // The logged number is the wait reached, for example 355 + 5 = 360 for game 4 without an
        // emulator.
        EXPECT_EQ(messages[messages.size() - 2],
                  Format("Game window not found in %d seconds.", c.waited + 5));
    } else {
        EXPECT_TRUE(session.form().SearchGame_Timer.isActive());
    }
}

// The cases come in pairs around each limit: for example, game 4 without an emulator goes on at
// 350 + 5 = 355 and ends at 355 + 5 = 360, while game 1 already ends at 115 + 5 = 120, where game
// 4 goes on.
const SearchLimitCase SearchLimitCases[] = {
    {"Game1NoEmulatorAt120", 1, false, 115, true},
    {"Game4NoEmulatorGoesOnAt120", 4, false, 115, false},
    {"Game4NoEmulatorGoesOnAt355", 4, false, 350, false},
    {"Game4NoEmulatorAt360", 4, false, 355, true},
    {"Game1EmulatorAt60", 1, true, 55, true},
    {"Game4EmulatorGoesOnAt60", 4, true, 55, false},
    {"Game4EmulatorGoesOnAt175", 4, true, 170, false},
    {"Game4EmulatorAt180", 4, true, 175, true},
};

// Each instance is named after its case, so a failure names the limit it was testing.
INSTANTIATE_TEST_SUITE_P(Games, GameSearchLimit, ::testing::ValuesIn(SearchLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FontSearchCase {
    int game;
    bool fontSearch;
};

void PrintTo(const FontSearchCase& c, std::ostream* out) {
    *out << "game " << c.game;
}

class GameSearchFont : public ::testing::TestWithParam<FontSearchCase> {};

// A successful search always starts the main loop and stops the search; only the font timer
// depends on the game.
TEST_P(GameSearchFont, MainLoopStartsAndTheFontSearchOnlyForGamesWithAKnownFont) {
    const FontSearchCase c = GetParam();
    Xvfb x;
    ASSERT_TRUE(x.Start());
    FakeEmulator fake;
    ASSERT_TRUE(fake.Start(FakeGameTitle(c.game)));
    GameDatBuilder game = GameInImage(GameDatBuilder(), c.game);
    WriteSignatures(fake, game.data());
    Session session;
    ASSERT_TRUE(session.Create(c.game, game));

    session.form().SearchGame_TimerTimer();

    EXPECT_EQ(MemoryBase, fake.Base());
    EXPECT_TRUE(session.form().Verify_Timer.isActive());
    EXPECT_FALSE(session.form().SearchGame_Timer.isActive());
    EXPECT_EQ(session.form().FontSearch_Timer.isActive(), c.fontSearch);
}

// Games 1, 4 and 8 start the font search, and games 7 and 9 do not.
INSTANTIATE_TEST_SUITE_P(Games, GameSearchFont,
                         ::testing::Values(FontSearchCase{1, true}, FontSearchCase{4, true},
                                           FontSearchCase{7, false}, FontSearchCase{8, true},
                                           FontSearchCase{9, false}),
                         [](const auto& info) { return "Game" + std::to_string(info.param.game); });

} // namespace
} // namespace tarvik::test
