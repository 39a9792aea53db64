#include "tests/support/KitFolder.h"

#include "tests/support/GameDatBuilder.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tarvik::test {

const std::vector<KitFileName>& OriginalKitFiles() {
    // Built once on first call; callers keep the reference for the whole run. The lists hold 26,
    // 18 and 8 files plus CKIT.EXE, 53 in all.
    static const std::vector<KitFileName> files = [] {
        std::vector<KitFileName> list;
        auto add = [&list](const std::string& folder, std::initializer_list<const char*> names) {
            for (const char* name : names)
                list.push_back({folder, name});
        };
        add("DISK1/",
            {"ADDQ1.XMI", "ADDQ2.XMI", "ADDQ3.XMI",  "ADLIB.ADV", "ALWAYS.TLB",  "CKIT.CFG",
             "GAME.FON",  "INSTR.AD",  "ITEM.DAT",   "ITEMS.DAT", "MT32MPU.ADV", "PCDQ1.XMI",
             "PCDQ2.XMI", "PCDQ3.XMI", "PCSPKR.ADV", "RODQ1.XMI", "RODQ2.XMI",   "RODQ3.XMI",
             "SBDIG.ADV", "SFXDQ.VOC", "SOUNDS.GLB", "TANDY.ADV", "TITLE.TLB",   "TYDQ1.XMI",
             "TYDQ2.XMI", "TYDQ3.XMI"});
        add("DISK2/",
            {"8X8DB.TLB", "8X8DC.TLB", "BACK.TLB", "BIGPIC.TLB", "BIGPIX.TLB", "COMSPR.TLB",
             "CPIC.TLB", "DUNGCOM.TLB", "MONST.GLB", "PICA.TLB", "PICB.TLB", "PICC.TLB", "PICD.TLB",
             "PICE.TLB", "PICF.TLB", "SPRIT.TLB", "TOPVIEW.TLB", "WILDCOM.TLB"});
        add("DISK3/", {"CBODY.TLB", "FRAME.TLB", "GAME.GLB", "GEN.TLB", "GEO.GLB", "MENU.TLB",
                       "SCRIPT.GLB", "STRG.GLB"});
        add("", {"CKIT.EXE"});
        return list;
    }();
    return files;
}

KitFolder::KitFolder(std::string root, int programSize)
    : root_(std::move(root)), programSize_(programSize) {
    // The trailing slash lets path() join root, folder and name by plain concatenation. An empty
    // root stays empty, which gives relative paths.
    if (!root_.empty() && root_.back() != '/')
        root_ += '/';
}

std::string KitFolder::original(const std::string& folder, const std::string& name) const {
    // Only the top-level CKIT.EXE is binary. Its byte 300 is 300 % 251 = 49, and a size of 0 gives
    // an empty file.
    if (folder.empty() && name == "CKIT.EXE") {
        std::string program(static_cast<std::size_t>(programSize_), '\0');
        for (int i = 0; i < programSize_; ++i)
            program[static_cast<std::size_t>(i)] = static_cast<char>(i % 251);
        return program;
    }
    // Every other file holds one line naming its own path.
    return "original " + folder + name + "\n";
}

void KitFolder::write() const {
    for (const KitFileName& file : OriginalKitFiles()) {
        std::filesystem::create_directories(root_ + file.folder);
        // Binary mode writes the program's zero bytes unchanged. A failed write is not reported
        // here.
        std::ofstream(path(file.folder, file.name), std::ios::binary)
            << original(file.folder, file.name);
    }
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves the stream failed, so the result is empty.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

GameDatBuilder KitGameDat() {
    GameDatBuilder builder;
    builder.set([](TGameData& g) {
        g.game_number = 10;
        g.game_name = "Unlimited Adventures";
        g.frua_module = 1;
    });
    return builder;
}

std::map<std::string, std::string> KitFolder::originals() const {
    std::map<std::string, std::string> files;
    for (const KitFileName& file : OriginalKitFiles())
        files[file.folder + file.name] = original(file.folder, file.name);
    return files;
}

std::map<std::string, std::string> FolderSnapshot(const std::string& root,
                                                  const std::string& skip) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string relative = fs::relative(it->path(), root).string();
        // Only an exact match of the whole relative path is skipped.
        if (!skip.empty() && relative == skip) {
            // Stops the iterator from descending into the skipped entry when it is a folder.
            it.disable_recursion_pending();
            continue;
        }
        // Tested before is_regular_file because that call follows links. Otherwise a link to a
        // file would be recorded as the target's contents.
        if (it->is_symlink())
            files[relative] = "link to " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            files[relative] = ReadBytes(it->path().string());
    }
    return files;
}

} // namespace tarvik::test
