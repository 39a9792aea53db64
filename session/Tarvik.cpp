// The program's main block.
#include "session/Tarvik_Main.h"

int main(int argc, char** argv) {
    return tarvik::RunTarvik(argc, argv);
}
