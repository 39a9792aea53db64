// A player whose user may not read the emulator's memory: Tarvik runs as a
// second process as the user "nobody" beside an emulator window of the game
// (the fake emulator, with the game's signatures in its memory). The session
// ends at its first search with the reason as it stands on this machine, in
// "Log.txt" and on the console, and a non-zero exit status; it never logs a
// search it could not make.
#include "tests/e2e/test_main_loop_session.h"
#include "tests/support/FakeEmulator.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace tarvik::test {
namespace {

const std::string Refused =
    "Tarvik may not read the memory of the DOSBox process (permission denied).";
const std::string GameTitle =
    "DOSBox 0.74-3, Cpu speed:     3000 cycles, Frameskip  0, Program:    START";

std::string UserNameOf(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

// What the player is told when the emulator runs as the same user and is
// still refused: by the kernel's Yama setting when it has one.
std::string SameUserReason() {
    std::ifstream setting("/proc/sys/kernel/yama/ptrace_scope");
    int scope = -1;
    if (!(setting >> scope))
        return Refused + " This kernel has no kernel.yama.ptrace_scope setting, so there is "
                         "nothing to change there: start Tarvik as root or with the "
                         "CAP_SYS_PTRACE capability.";
    if (scope == 0)
        return Refused + " kernel.yama.ptrace_scope is 0 already, so leave it: start Tarvik as "
                         "root or with the CAP_SYS_PTRACE capability.";
    if (scope == 3)
        return Refused + " The kernel forbids it until the next restart "
                         "(kernel.yama.ptrace_scope is 3).";
    return Refused + " Allow it with: sudo sysctl kernel.yama.ptrace_scope=0";
}

struct RefusalCase {
    const char* name;
    bool emulatorAsNobody; // else it runs as the test's own user
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class AccessRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(AccessRefused, EndsAtOnceWithTheReasonOnTheConsoleAndInTheLog) {
    if (!IsRoot()) {
        GTEST_SKIP() << "only root can run the programs as another user";
    }
    const RefusalCase& c = GetParam();
    Xvfb x;
    ASSERT_TRUE(x.Start());
    FakeEmulator fake;
    ASSERT_TRUE(fake.Start(GameTitle, 0, c.emulatorAsNobody ? AsUser("nobody") : StringList{}));
    // A program that runs with privileges is refused even to its own user.
    if (c.emulatorAsNobody) {
        ASSERT_TRUE(fake.Undumpable());
    }
    GameDatBuilder game = GameInImage(GameDatBuilder(), 1);
    MemoryImage image(game.data());
    image.signatures();
    ASSERT_TRUE(fake.Load(image));

    TempTree tree{"access-refused"};
    const std::string program = IncludeTrailingSlash(tree.folder("Tarvik"));
    const std::string home = tree.folder("home");
    ASSERT_FALSE(game.write(tree.folder("Tarvik/Games/01. Pool of Radiance")).empty());
    const std::string gameFolder = tree.folder("Game");
    for (const std::string& writable : {program, home})
        std::filesystem::permissions(writable, std::filesystem::perms::all);
    const std::string exe = InstallDeliverable("Tarvik", program);

    StringList command = AsUser("nobody");
    const std::string runner = command.front();
    command.erase(command.begin());
    for (const std::string& argument : {exe, std::string("1"), gameFolder})
        command.push_back(argument);
    StringList environment = x.Environment();
    environment.push_back("HOME=" + home);
    const ProcessResult result = RunProgram(runner, command, environment, 40000, program);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_NE(result.exitCode, 0) << result.output;

    const std::string reason = c.emulatorAsNobody
                                   ? SameUserReason()
                                   : Refused + " DOSBox runs as user \"" + UserNameOf(getuid()) +
                                         "\" and Tarvik as \"nobody\": start Tarvik as \"" +
                                         UserNameOf(getuid()) + "\", DOSBox's user.";
    const std::string trying =
        "Trying to find game window with identifiers \"DOSBox 0.74\" and \"START\".";
    EXPECT_EQ(MessagesFrom(LogMessages(program + "Log.txt"), trying),
              (StringList{trying,
                          "Found game window (\"" + GameTitle +
                              "\") with identifiers \"DOSBox 0.74\" and \"START\".",
                          "Searching for game base address, attempt 1...", reason,
                          "Tarvik session ended."}))
        << result.output;
    EXPECT_NE(result.errors.find(reason + "\n"), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find(program + "Log.txt"), std::string::npos) << result.errors;
}

INSTANTIATE_TEST_SUITE_P(Users, AccessRefused,
                         ::testing::Values(RefusalCase{"EmulatorOfAnotherUser", false},
                                           RefusalCase{"PrivilegedEmulatorOfTheSameUser", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvik::test
