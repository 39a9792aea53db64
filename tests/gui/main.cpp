// The widget tests' main: one QApplication on Qt's offscreen platform with
// the program's font stand-ins, then every test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication application(argc, argv);
    QFont::insertSubstitution("Verdana", "DejaVu Sans");
    QFont::insertSubstitution("Tahoma", "DejaVu Sans");
    QFont::insertSubstitution("Consolas", "DejaVu Sans Mono");
    QFont::insertSubstitution("Arial Narrow", "Liberation Sans Narrow");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
