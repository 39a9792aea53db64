// A packager's build as CMake's convention has it: configured with
// BUILD_TESTING=OFF, the project asks for none of the packages only its tests
// use (GoogleTest and GoogleMock, the benchmark library, nasm, Qt's test
// module, XTest and DAMAGE) and makes the three programs, no test, benchmark,
// fuzzer or demo launcher.
#include "core/Tarvik_Global_Files.h"
#include "core/Tarvik_Global_Text.h"
#include "tests/support/TarvikProcess.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tarvik::test {
namespace {

TEST(PackagerBuild, WithoutTestingNoTestPackageIsAskedForAndOnlyTheProgramsAreMade) {
    TempTree tree{"packager-build"};
    const std::string build = tree.folder("build");
    const std::string trace = tree.path() + "trace.txt";
    // A search for GoogleTest or the benchmark library would fail the
    // configure outright.
    const ProcessResult result = RunProgram(
        "/usr/bin/cmake",
        {"-S", TARVIK_SOURCE_DIR, "-B", build, "-G", "Ninja", "-DBUILD_TESTING=OFF",
         "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON",
         "--trace-expand", "--trace-redirect=" + trace},
        {}, 180000, build);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(result.exitCode, 0) << result.output;

    // The project's own CMake files search for none of the test-only
    // packages or programs.
    std::string text;
    ASSERT_TRUE(ReadFileBytes(trace, text));
    const std::string ours = std::string(TARVIK_SOURCE_DIR) + "/";
    StringList searches;
    for (const std::string& line : SplitLines(text))
        if (line.rfind(ours, 0) == 0 && (line.find(":  find_package(") != std::string::npos ||
                                         line.find(":  find_program(") != std::string::npos ||
                                         line.find(":  pkg_check_modules(") != std::string::npos))
            searches.push_back(line.substr(ours.size()));
    ASSERT_FALSE(searches.empty()) << "no search traced";
    for (const std::string& search : searches)
        for (const char* testOnly :
             {"GTest", "gtest", "gmock", "benchmark", "nasm", "NASM", "Test", "Xtst", "Xdamage"})
            EXPECT_EQ(search.find(testOnly), std::string::npos) << search;

    // The three programs are made, and nothing of the tests or tools.
    std::string rules;
    ASSERT_TRUE(ReadFileBytes(build + "/build.ninja", rules));
    for (const char* program : {"Tarvik_Audio", "Tarvik_Edit", "Tarvik"})
        EXPECT_NE(rules.find(std::string("\nbuild ") + program + ":"), std::string::npos)
            << program;
    for (const char* folder : {"tests", "tools"})
        EXPECT_FALSE(std::filesystem::exists(build + "/" + folder)) << folder;
    EXPECT_EQ(rules.find("tarvik_demo"), std::string::npos);
}

} // namespace
} // namespace tarvik::test
