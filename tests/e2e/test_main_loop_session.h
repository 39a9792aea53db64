#pragma once
// The real session in this test process: the main window created and its
// start-up run on a program folder of the test's own, the game-search and
// main-loop timers running in Qt's event loop, the emulator (real DOSBox or
// the fake one) on the test's own Xvfb.
//
// Qt itself runs on its offscreen platform (the main window is never shown);
// the platform layer reaches the test's X server through DISPLAY. A session
// that ended has told the application to quit, after which Qt runs no event
// loop again; every new Session first lets that request run its course, so
// the tests also pass when one process runs them all.
#include "core/Tarvik_Global.h"
#include "session/Tarvik_Main.h"
#include "session/Tarvik_Main_Loop.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GameDatBuilder.h"
#include "tests/support/MemoryImage.h"
#include "tests/support/SharedState.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace tarvik::test {

// Where the tests put the title-screen byte and the load-screen text (game
// offsets, beside the party fixture's pointers and below the room that
// MemoryImage::chain uses).
constexpr std::int64_t TitleByteOffset = GameOffsetOf(0x30020);
constexpr std::int64_t LoadScreenOffset = GameOffsetOf(0x30040);

// An earlier session that ended asked the application to quit
// (QCoreApplication::exit), and from then on every event loop would return at
// once. The application's own loop takes that request (it quits at once) and
// clears it when it returns.
inline void TakeQuitRequest() {
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

inline void EnsureApplication() {
    if (QCoreApplication::instance() != nullptr)
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // The session of the full build starts audio: SDL's silent output.
    if (!qEnvironmentVariableIsSet("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    static int argc = 1;
    static char name[] = "tarvik_e2e_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The messages from the first one equal to First on (empty when none is).
inline StringList MessagesFrom(const StringList& messages, const std::string& first) {
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (messages[i] == first)
            return StringList(messages.begin() + i, messages.end());
    return {};
}

inline int CountOf(const StringList& messages, const std::string& message) {
    int count = 0;
    for (const std::string& m : messages)
        count += m == message ? 1 : 0;
    return count;
}

// "$" and the address in upper-case hexadecimal without leading zeros.
inline std::string HexAddress(ProcessAddress address) {
    char text[32];
    std::snprintf(text, sizeof text, "$%llX", static_cast<unsigned long long>(address));
    return text;
}

// The program names the emulator shows for games 1..10.
inline std::string ProgramOf(int game) {
    if (game == 4 || game == 8 || game == 9)
        return "GAME";
    if (game == 7)
        return "DQK";
    if (game == 10)
        return "CKIT";
    return "START";
}

// A game definition for game Game whose signatures lie in the image.
inline GameDatBuilder GameInImage(GameDatBuilder builder, int game) {
    builder.set([game](TGameData& g) { g.game_number = static_cast<std::uint8_t>(game); });
    PlaceSignaturesInImage(builder.data());
    return builder;
}

class Session {
  public:
    // Starts from the shared state of a new process (ResetSharedState).
    Session() {
        EnsureApplication();
        TakeQuitRequest();
        ResetSharedState();
    }
    ~Session() {
        if (form_ == nullptr)
            return;
        form_->SearchGame_Timer.stop();
        form_->Verify_Timer.stop();
        form_->FontSearch_Timer.stop();
        if (!Ended())
            EndSession();
        Main_Form = nullptr;
    }

    // Writes Game.dat into the program folder's data folder for Game, makes
    // the game folder with its save folder and runs the start-up.
    bool Create(int game, const GameDatBuilder& builder) {
        const std::string data = program_ + "Games/" + GameTitles[game] + "/";
        tree_.folder("Tarvik/Games/" + std::string(GameTitles[game]));
        if (builder.write(data).empty())
            return false;
        tree_.folder("Game/SAVE");
        form_ = std::make_unique<TMain_Form>();
        Main_Form = form_.get();
        return form_->FormCreate({std::to_string(game), gameFolder_}, program_);
    }

    TMain_Form& form() { return *form_; }
    const std::string& programFolder() const { return program_; }
    // The data folder of Game (made when missing), for files a test puts
    // there before Create.
    std::string dataFolder(int game) const {
        return IncludeTrailingSlash(tree_.folder("Tarvik/Games/" + std::string(GameTitles[game])));
    }
    std::string saveFolder() const { return gameFolder_ + "SAVE/"; }
    std::string logPath() const { return program_ + "Log.txt"; }

    // Runs the event loop (the real timers) until Condition holds or the
    // session ended; false when neither happened within Timeout.
    bool RunUntil(const std::function<bool()>& condition,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        if (condition())
            return true;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (condition() || Ended())
                loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
        return condition();
    }
    // Runs the event loop for N more main-loop ticks.
    bool RunTicks(std::uint64_t n) {
        const std::uint64_t until = TicksRun + n;
        return RunUntil([&] { return TicksRun >= until; });
    }

    // Calls Observer after every main-loop tick (after the tick's handler).
    void AfterEachTick(std::function<void()> observer) {
        QObject::connect(&form_->Verify_Timer, &QTimer::timeout, std::move(observer));
    }

    // The session has ended: "Log.txt" ends with its last line.
    bool Ended() const {
        StringList lines;
        if (!LoadLines(logPath(), lines) || lines.empty())
            return false;
        const StringList messages = LogMessagesOf({lines.back()});
        return !messages.empty() && messages.back() == "Tarvik session ended.";
    }

    // The log so far: the list in memory while the session runs, the file
    // once it has ended.
    StringList Messages() const {
        if (!LogLines.empty())
            return LogMessagesOf(LogLines);
        return LogMessages(logPath());
    }

  private:
    TempTree tree_{"session"};
    std::string program_ = IncludeTrailingSlash(tree_.folder("Tarvik"));
    std::string gameFolder_ = IncludeTrailingSlash(tree_.folder("Game"));
    std::unique_ptr<TMain_Form> form_;
};

} // namespace tarvik::test
