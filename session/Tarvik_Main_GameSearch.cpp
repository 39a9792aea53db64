// The game search: after start-up the main window's search timer looks for the
// emulator window that runs the game, then scans the emulator's memory for the
// game definition's two signatures to find the emulated memory. When both are
// found it starts the main loop and, for the games whose font can be
// replaced, the font search. When the game does not appear in time, or the
// base cannot be found in five attempts, it logs why and ends the session.
#include "core/Tarvik_Global.h"
#include "platform/X11Windows.h"
#include "session/Tarvik_Main.h"
#include "session/Tarvik_Main_Loop.h"

#include <algorithm>

namespace tarvik {

std::int32_t SearchMissingSeconds = 0;
std::int32_t EmulatorMissingSeconds = 0;
bool EmulatorWindowSeen = false;
bool GameWindowSeen = false;
std::int32_t BaseSearchAttempts = 0;

namespace {

constexpr int MaxBaseSearchAttempts = 5;
constexpr int RetryIntervalMs = 3000;

std::string ProgramName() {
    const int game = GameData.game_number;
    if (game < 1 || game > 15)
        return {};
    return GameProgramNames[game];
}

// True when the search has waited long enough for the game window. Game 4
// starts slowly and gets three times as long.
bool SearchTimedOut() {
    const bool game4 = GameData.game_number == GamePoolsOfDarkness;
    const std::int32_t waited = SearchMissingSeconds;
    if (waited >= (game4 ? 360 : 120))
        return true;
    if (EmulatorWindowSeen && waited >= (game4 ? 180 : 60))
        return true;
    return GameWindowSeen && waited >= 5;
}

// The search gives up: the session ends with its reason on the console too.
void GiveUp(QTimer& timer, const std::string& message, const std::string& advice = {}) {
    timer.stop();
    EndSessionWithError(message, advice);
}

// Every base search that failed: retry in 3 s, or give up after the fifth.
void BaseSearchFailed(QTimer& timer) {
    if (BaseSearchAttempts == MaxBaseSearchAttempts) {
        GiveUp(timer, Format("Closing Tarvik after %d attempts.", MaxBaseSearchAttempts));
        return;
    }
    timer.start();
}

// The titles of the windows that name DOSBox (in any case) without Title:
// another DOSBox build, whose window Tarvik does not take for the emulator.
StringList OtherEmulatorTitles(const std::string& title) {
    StringList titles;
    for (const platform::TopLevelWindow& w : platform::ListTopLevelWindows())
        if (LowerCase(w.title).find("dosbox") != std::string::npos &&
            w.title.find(title) == std::string::npos &&
            std::find(titles.begin(), titles.end(), w.title) == titles.end())
            titles.push_back(w.title);
    return titles;
}

// What the console adds to "DOSBox window not found": the title Tarvik looks
// for, and the DOSBox windows it saw under other titles.
std::string NoEmulatorAdvice(const std::string& title, const std::string& program) {
    const std::string looked = Format("Tarvik looks for a window whose title contains \"%s\" "
                                      "and, once the game runs, \"%s\".",
                                      title, program);
    const StringList others = OtherEmulatorTitles(title);
    if (others.empty())
        return looked + " Start DOSBox with the game first, then Tarvik: Tarvik attaches to the "
                        "running game and does not start DOSBox itself.";
    std::string seen;
    for (const std::string& other : others)
        seen += (seen.empty() ? "\"" : ", \"") + other + "\"";
    return looked + " DOSBox windows were seen under other titles: " + seen +
           ". Run the game in DOSBox 0.74 (Debian's dosbox package), whose window has that title.";
}

// What the console adds when DOSBox ran but the game never started in it.
std::string GameNotStartedAdvice(const std::string& title, const std::string& program) {
    const std::string shown =
        FindWindowByTitle(title) ? Format(" (its title is \"%s\")", DOSBoxWindowTitle) : "";
    return Format("DOSBox runs%s, but the game was not started in it: Tarvik waits for a window "
                  "whose title contains \"%s\" and \"%s\", which DOSBox shows while the game "
                  "runs. Start the game in DOSBox, then Tarvik.",
                  shown, title, program);
}

} // namespace

// No game window this tick: count the time, give up at the limits, and until
// the game was seen once, tell whether the emulator itself is there. The log
// keeps the bare lines; the console also says what to do.
static void GameWindowMissing(QTimer& timer, const std::string& title, const std::string& program) {
    const std::int32_t seconds = timer.interval() / 1000;
    SearchMissingSeconds += seconds;
    if (SearchTimedOut()) {
        GiveUp(timer, Format("Game window not found in %d seconds.", SearchMissingSeconds),
               EmulatorWindowSeen && !GameWindowSeen ? GameNotStartedAdvice(title, program)
                                                     : std::string());
        return;
    }
    if (GameWindowSeen)
        return;
    if (!FindWindowByTitle(title)) {
        EmulatorMissingSeconds += seconds;
        if (EmulatorMissingSeconds == 10)
            GiveUp(timer, Format("DOSBox window not found in %d seconds.", EmulatorMissingSeconds),
                   NoEmulatorAdvice(title, program));
        return;
    }
    if (!EmulatorWindowSeen) {
        WriteLog(Format("Found DOSBox window (\"%s\") with identifier \"%s\", but not with \"%s\".",
                        DOSBoxWindowTitle, title, program),
                 true);
        ActivateGameWindow();
    }
    EmulatorWindowSeen = true;
    EmulatorMissingSeconds = 0;
}

ProcessAddress SearchMemoryBase(const std::function<void(ProcessAddress, BaseSearchEnd)>& onHit,
                                BaseSearchEnd* end) {
    ProcessAddress start = 0;
    std::int64_t from = 0;
    ProcessAddress previousHit = 0;
    const auto finish = [&](ProcessAddress hit, BaseSearchEnd why, ProcessAddress base) {
        if (hit != 0 && onHit)
            onHit(hit, why);
        if (end)
            *end = why;
        return base;
    };
    for (;;) {
        const ProcessAddress hit = ScanForSignature("", GameData.identifier_1, start, from);
        if (hit == 0)
            return finish(0, BaseSearchEnd::FirstNotFound, 0);
        const ProcessAddress pos1 = static_cast<ProcessAddress>(GameData.identifier_1_pos);
        const ProcessAddress base = hit - pos1;
        if (hit >= pos1 &&
            MatchSignatureAt("", GameData.identifier_2,
                             base + static_cast<ProcessAddress>(GameData.identifier_2_pos)))
            return finish(hit, BaseSearchEnd::Found, base);
        // A resume that would not move forward ends the search.
        if ((previousHit != 0 && hit <= previousHit) || hit == EndOfAddressSpace ||
            ScanRegionBase == 0 || hit < ScanRegionBase)
            return finish(hit, BaseSearchEnd::NoProgress, 0);
        if (onHit)
            onHit(hit, BaseSearchEnd::Resumed);
        previousHit = hit;
        start = ScanRegionBase;
        from = static_cast<std::int64_t>(hit - ScanRegionBase) + 1;
    }
}

enum class BaseSearchResult { Found, Failed, Refused };

// The base search with its log lines; attaches to the base it finds.
// Refused when the system would not let the emulator's memory be read (its
// reason is logged); Failed after logging why nothing was found.
static BaseSearchResult FindMemoryBase() {
    BaseSearchEnd end = BaseSearchEnd::FirstNotFound;
    const ProcessAddress base = SearchMemoryBase(
        [](ProcessAddress hit, BaseSearchEnd outcome) {
            WriteLog(Format("1st identifier for the base address found at $%x.", hit), false);
            if (outcome == BaseSearchEnd::Resumed)
                WriteLog(Format("2nd identifier for base address does not match, continuing "
                                "search from $%x...",
                                hit + 1),
                         false);
        },
        &end);
    if (end == BaseSearchEnd::FirstNotFound) {
        // Nothing was searched: say why rather than that nothing was found.
        if (GameAccessRefused())
            return BaseSearchResult::Refused;
        WriteLog("1st identifier for base address not found.", true);
        return BaseSearchResult::Failed;
    }
    // From now on only this process is talked to as the game.
    if (end != BaseSearchEnd::Found || !AttachGameMemory(base)) {
        WriteLog("Could not find base address!", true);
        return BaseSearchResult::Failed;
    }
    return BaseSearchResult::Found;
}

// The base was found (and the game region, from the base to the end of its
// mapping, set with it): hand over to the main loop and, for games 1 to 6 and
// 8, the font search.
static void BaseFound(TMain_Form& form) {
    WriteLog(Format("2nd identifier matches. Base address is $%x. Memory region size is %d "
                    "kilobytes.",
                    MemoryBase, ScanRegionSize / 1024),
             true);
    BaseSearchAttempts = 0;
    form.Verify_Timer.start();
    const int game = GameData.game_number;
    if ((game >= 1 && game <= 6) || game == 8)
        form.FontSearch_Timer.start();
}

void TMain_Form::SearchGame_TimerTimer() {
    if (Settings.game_slot == 0)
        return;
    const std::string title = EmulatorTitle();
    const std::string program = ProgramName();
    if (!FindGameWindow(title)) {
        GameWindowMissing(SearchGame_Timer, title, program);
        return;
    }
    if (!GameWindowSeen) {
        WriteLog(Format("Found game window (\"%s\") with identifiers \"%s\" and \"%s\".",
                        GameWindowTitle, title, program),
                 true);
        ActivateGameWindow();
    }
    SearchMissingSeconds = 0;
    EmulatorMissingSeconds = 0;
    GameWindowSeen = true;
    EmulatorWindowSeen = true;
    // No second tick may start during the (possibly long) scan.
    SearchGame_Timer.setInterval(RetryIntervalMs);
    SearchGame_Timer.stop();

    BaseSearchAttempts += 1;
    WriteLog(Format("Searching for game base address, attempt %d...", BaseSearchAttempts), false);
    switch (FindMemoryBase()) {
    case BaseSearchResult::Found:
        BaseFound(*this);
        break;
    case BaseSearchResult::Failed:
        BaseSearchFailed(SearchGame_Timer);
        break;
    case BaseSearchResult::Refused:
        // Access does not come by waiting: the session ends with the reason,
        // which is in the log already.
        TellConsole(GameAccessRefusedMessage());
        GiveUp(SearchGame_Timer, {});
        break;
    }
}

} // namespace tarvik
