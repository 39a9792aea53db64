#include "session/Tarvik_Main.h"
namespace tarvik {
int RunTarvik(int, char**) { return 0; }
} // namespace tarvik
