#pragma once
// The fonts Tarvik asks for and the free fonts that stand in for them on a
// test machine without them, for the programs that draw Tarvik's windows in
// their own process (the widget tests, the benchmarks).
#include <QFont>

namespace tarvik::test {

// Call once the QApplication exists.
inline void UseFontStandIns() {
    QFont::insertSubstitution("Verdana", "DejaVu Sans");
    QFont::insertSubstitution("Tahoma", "DejaVu Sans");
    QFont::insertSubstitution("Consolas", "DejaVu Sans Mono");
    QFont::insertSubstitution("Arial Narrow", "Liberation Sans Narrow");
}

} // namespace tarvik::test
