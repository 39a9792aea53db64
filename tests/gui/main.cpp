// The widget tests' main: one QApplication on Qt's offscreen platform with
// the program's font stand-ins, then every test. They need no X server: the
// display is cleared, so none reaches the desktop of the user who runs them.
#include "tests/support/FontStandIns.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    qunsetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication application(argc, argv);
    tarvik::test::UseFontStandIns();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
