// The widget tests' main: one QApplication on Qt's offscreen platform with
// the program's font stand-ins, then every test. They need no X server: the
// display is cleared, so none reaches the desktop of the user who runs them.
#include "tests/support/FontStandIns.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Qt's offscreen screen is 800 x 600 unless a configuration file says
// otherwise: a desktop's screen, with room beside an emulator window for
// the windows docked there.
std::string DesktopScreenConfig() {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("tarvik-gui-screen-" + std::to_string(getpid()) + ".json");
    std::ofstream(path) << R"({"screens": [{"name": "desktop", "x": 0, "y": 0, )"
                        << R"("width": 1920, "height": 1200, "logicalDpi": 96, )"
                        << R"("logicalBaseDpi": 96, "dpr": 1}]})";
    return path.string();
}

} // namespace

int main(int argc, char** argv) {
    qunsetenv("DISPLAY");
    const std::string config = DesktopScreenConfig();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.c_str());
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication application(argc, argv);
    std::filesystem::remove(config);
    tarvik::test::UseFontStandIns();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
