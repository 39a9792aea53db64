// A short fuzz of the module readers: the catalogue page, names inside
// archives and patch tables, fed random bytes and mutations of small valid
// samples. Each reader must end, keep its own rules for what it accepts, and
// (under the sanitizer build) touch no memory it does not own.
//
// The iterations per reader come from TARVIK_FUZZ_ITERATIONS (default 300,
// so the unit run stays short); a longer run prints its figures:
//   TARVIK_FUZZ_ITERATIONS=20000 ./tarvik_unit_tests --gtest_filter='ModuleFuzz.*'
#include "core/Tarvik_Global.h"
#include "modules/Tarvik_ModuleManager_Archive.h"
#include "modules/Tarvik_ModuleManager_Catalogue.h"
#include "modules/Tarvik_ModuleManager_Patching.h"
#include "tests/support/KitFolder.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>

namespace tarvik {
namespace {

// An unset, non-numeric, zero or negative value falls back to 300 iterations.
int Iterations() {
    const char* text = std::getenv("TARVIK_FUZZ_ITERATIONS");
    const int n = text == nullptr ? 0 : std::atoi(text);
    return n > 0 ? n : 300;
}

// Random bytes and mutations of samples, from a fixed seed.
class Mutator {
  public:
    // The seed is fixed, so every run produces the same inputs and a failure can be repeated.
    explicit Mutator(std::uint32_t seed) : random_(seed) {}

    std::string Next(const std::vector<std::string>& samples,
                     const std::vector<std::string>& tokens) {
        // One call in eight returns 0 to 299 random bytes instead of a mutated sample.
        if (Below(8) == 0)
            return Bytes(Below(300));
        std::string s = samples[Below(samples.size())];
        // From one to eight edits are made, each of a randomly chosen kind.
        const std::size_t steps = 1 + Below(8);
        for (std::size_t i = 0; i < steps; ++i) {
            // An insert position may equal the length, so text can be added at the end; an empty
            // string only takes inserts at 0.
            const std::size_t at = s.empty() ? 0 : Below(s.size() + 1);
            switch (Below(5)) {
            case 0: // flip a byte
                if (!s.empty())
                    s[Below(s.size())] = static_cast<char>(Below(256));
                break;
            case 1: // insert random bytes
                s.insert(at, Bytes(1 + Below(8)));
                break;
            case 2: // insert a token the reader looks for
                s.insert(at, tokens[Below(tokens.size())]);
                break;
            case 3: // cut a piece
                if (!s.empty())
                    s.erase(at < s.size() ? at : s.size() - 1, 1 + Below(16));
                break;
            default: // repeat a piece
                if (!s.empty()) {
                    const std::size_t from = Below(s.size());
                    // substr likewise stops at the end, so the repeated piece may be shorter than
                    // asked for.
                    s.insert(at, s.substr(from, 1 + Below(32)));
                }
                break;
            }
        }
        return s;
    }

  private:
    std::size_t Below(std::size_t n) {
        // The result is uniform in [0, n-1] and 0 when n is 0. Next therefore needs non-empty
        // samples and tokens, because it indexes them with this result.
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }
    std::string Bytes(std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s)
            c = static_cast<char>(Below(256));
        return s;
    }
    std::mt19937 random_;
};

void Figures(const char* reader, int runs, int accepted) {
    std::cout << "[fuzz] " << reader << ": " << runs << " inputs, " << accepted << " accepted\n";
}

TEST(ModuleFuzz, CatalogueParserKeepsItsRules) {
    test::TempTree tree("fuzzcat");
    const std::string saved = Settings.game_folders[GameUnlimitedAdventures];
    // The game folder setting is moved to a temporary KIT so ModuleWorkFolder() points into the
    // tree. The saved value is restored at the end.
    Settings.game_folders[GameUnlimitedAdventures] = tree.folder("KIT");
    tree.folder("KIT/MM_TEMPORARY");
    CatalogueBaseAddress = "http://127.0.0.1/";
    const std::string line = "pc/modules/red.zip|red.zip|The Red Dragon|c4|Alice|1-4|Low|Not "
                             "Hacked|3|2001-05-06|A dragon | in red";
    const std::vector<std::string> samples = {
        "<html><pre>\n" + line + "\n</pre></html>",
        "<pre>" + line + "\r\npc/modules/b.7z|b.7z|blue &amp;amp; Keep|c|B|1|L|N|12|1999|d\n</pre>",
        "<pre>\npc/modules/nine.zip|nine.zip|Nine|c4|a|b|c|d|e|2000\n</pre>",
    };
    const std::vector<std::string> tokens = {
        "|", "\r\n", "\n", "<pre>", "</pre>", "&amp;", "pc/modules/", "..", "/", "\\", "%2e", "\0"};
    Mutator mutator(20261214);
    int accepted = 0;
    const int runs = Iterations();
    for (int i = 0; i < runs; ++i) {
        const std::string page = mutator.Next(samples, tokens);
        {
            // The stream is closed at the end of this block, so the whole page is on disk before
            // ParseModuleList reads it.
            std::ofstream file(ModuleWorkFolder() + "Modules.txt", std::ios::binary);
            file << page;
        }
        ParseModuleList();
        // The list is either empty or holds index 0 plus at least one module, never index 0 alone.
        ASSERT_NE(CatalogueModules.size(), 1u) << "index 0 alone";
        for (std::size_t m = 1; m < CatalogueModules.size(); ++m) {
            const tmodule& module = CatalogueModules[m];
            // Whatever the input, each module that is kept must have an address made from the base
            // and a catalogue path, a year equal to the first four characters of its date, and a
            // title_key no lower than the one before it.
            ASSERT_EQ(module.url.rfind(CatalogueBaseAddress + "pc/modules/", 0), 0u);
            ASSERT_TRUE(IsCataloguePath(module.url.substr(CatalogueBaseAddress.size())));
            ASSERT_EQ(module.year, module.date.substr(0, 4));
            if (m > 1) {
                ASSERT_LE(CatalogueModules[m - 1].title_key, module.title_key);
            }
            // An empty filter must match every module, and an empty search must find no module,
            // returning index 0.
            ASSERT_TRUE(ModuleMatchesFilter(static_cast<int>(m), ""));
            ASSERT_EQ(FindCatalogueModule(""), 0);
        }
        // A page counts as accepted when at least one module came out of it.
        accepted += CatalogueModules.empty() ? 0 : 1;
    }
    Figures("catalogue page", runs, accepted);
    // The globals are cleared and restored so later tests start from the state they expect.
    CatalogueModules.clear();
    CatalogueBaseAddress.clear();
    Settings.game_folders[GameUnlimitedAdventures] = saved;
}

TEST(ModuleFuzz, NamesInsideArchivesKeepTheirRules) {
    const std::vector<std::string> samples = {"x/ABC.DSN/save/SAVGAMA.DAT",
                                              "MYMOD.DSN\\GAME001.DAT", "GAME001.DAT",
                                              "art/deep/PIC.BMP", "LONGMODULENAME.DSN/A.DAT"};
    const std::vector<std::string> tokens = {"/",  "\\", ".dsn", ".DSN", "save",
                                             "..", ".",  " ",    "\n"};
    Mutator mutator(7);
    int accepted = 0;
    const int runs = Iterations();
    for (int i = 0; i < runs; ++i) {
        const std::string path = mutator.Next(samples, tokens);
        const TUnpackedFile f = SplitArchivePath(path);
        // Neither the name nor the module part may keep a separator, and a non-empty module part
        // must contain ".dsn" in any case.
        ASSERT_EQ(f.name.find_first_of("/\\"), std::string::npos) << path;
        ASSERT_EQ(f.module.find_first_of("/\\"), std::string::npos) << path;
        ASSERT_TRUE(f.module.empty() || LowerCase(f.module).find(".dsn") != std::string::npos);
        // Only names that pass IsDosName are counted. For them the test checks that the name is
        // one plain path component of at most twelve characters.
        if (IsDosName(f.name)) {
            // What may become part of a path is one plain component.
            ASSERT_TRUE(IsPlainPathComponent(f.name)) << path;
            ASSERT_LE(f.name.size(), 12u);
            accepted += 1;
        }
        if (IsModuleFolderName(f.module)) {
            ASSERT_TRUE(IsPlainPathComponent(f.module)) << path;
        }
        // ShownName must never leave a CR or LF in the text, whatever the bytes.
        ASSERT_EQ(ShownName(path).find_first_of("\r\n"), std::string::npos);
    }
    Figures("archive names", runs, accepted);
}

TEST(ModuleFuzz, PatchTablesAreJudgedWhole) {
    test::TempTree tree("fuzzpatch");
    const std::string saved = Settings.game_folders[GameUnlimitedAdventures];
    Settings.game_folders[GameUnlimitedAdventures] = tree.folder("KIT");
    const std::string program(0x200, '\x5A');
    tree.file("KIT/CKIT.EXE", program);
    const std::vector<std::string> samples = {"12 00 FF\r\n13 00 01\r\n",
                                              ";comment\r\n\r\n1a 0b Cc\r\n0\r\n1FF 00 01",
                                              "10 00 01\n11 00 02\n", "  \t10 00 01\t \n"};
    const std::vector<std::string> tokens = {" ",   "\r\n", "0\r\n", "FFFFFFFF", "100",
                                             "1FF", "200",  "-1",    "$",        "0x"};
    Mutator mutator(42);
    int accepted = 0;
    const int runs = Iterations();
    for (int i = 0; i < runs; ++i) {
        const std::string table = mutator.Next(samples, tokens);
        // The program size is passed so that the check can judge offsets against the file. 0 means
        // the table is accepted; any other value must be positive.
        const int checked = CheckPatchTable(table, static_cast<std::int64_t>(program.size()));
        ASSERT_GE(checked, 0);
        // A table with a bad line changes nothing; a good one changes only
        // what it names. Checking and applying agree.
        if (checked != 0 || i % 10 == 0) {
            const int applied = PatchConstructionKit(table);
            ASSERT_EQ(applied, checked) << table;
            if (checked != 0) {
                ASSERT_EQ(test::ReadBytes(tree.path() + "KIT/CKIT.EXE"), program);
            }
            // The file is written afresh after each apply, so the next input starts from the same
            // bytes.
            tree.file("KIT/CKIT.EXE", program);
        }
        accepted += checked == 0 ? 1 : 0;
    }
    Figures("patch tables", runs, accepted);
    Settings.game_folders[GameUnlimitedAdventures] = saved;
}

} // namespace
} // namespace tarvik
