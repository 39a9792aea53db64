// A test-only program (built by the tests, never installed): Tarvik with the
// module-list mode switched on and the catalogue download offered, so that
// the tests can reach the module list, which no deliverable shows. The
// catalogue server's address comes from TARVIK_CATALOGUE_ADDRESS (ending in
// "/"), e.g. a local web server the test started.
#include "modules/Tarvik_ModuleManager.h"
#include "session/Tarvik_Main.h"

#include <cstdlib>

int main(int argc, char** argv) {
    tarvik::ModuleListMode = true;
    tarvik::ModuleDownloadAllowed = true;
    if (const char* address = std::getenv("TARVIK_CATALOGUE_ADDRESS"))
        tarvik::CatalogueBaseAddress = address;
    return tarvik::RunTarvik(argc, argv);
}
