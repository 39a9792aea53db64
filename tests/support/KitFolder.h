#pragma once
// A construction-kit folder made by a test: the kit's 53 original files,
// each holding a short text that names it, and "CKIT.EXE" of a chosen size
// whose byte i is i modulo 251, so every byte of it can be told apart from
// its neighbours.
//
//   TempTree tree("kit");
//   KitFolder kit(tree.folder("KIT"));
//   kit.write();                        // all 53 files
//   kit.original("DISK1/", "CKIT.CFG")  // "original DISK1/CKIT.CFG\n"
#include <map>
#include <string>
#include <vector>

namespace tarvik::test {

class GameDatBuilder;

struct KitFileName {
    std::string folder; // "DISK1/", "DISK2/", "DISK3/" or "" for the kit folder
    std::string name;
};

// The kit's 53 original files in their documented order.
const std::vector<KitFileName>& OriginalKitFiles();

class KitFolder {
  public:
    explicit KitFolder(std::string root, int programSize = 4096);

    // Writes every original file (and the folders for them).
    void write() const;
    // The contents the kit folder holds for a file before any module changes it.
    std::string original(const std::string& folder, const std::string& name) const;
    // Every original file by its path relative to the kit folder, as
    // FolderSnapshot gives the kit folder before any module changes it.
    std::map<std::string, std::string> originals() const;
    const std::string& root() const { return root_; }
    std::string path(const std::string& folder, const std::string& name) const {
        return root_ + folder + name;
    }

  private:
    std::string root_;
    int programSize_;
};

// A "Game.dat" builder for the construction kit: game 10, "Unlimited
// Adventures", frua_module set.
GameDatBuilder KitGameDat();

// The whole file at Path; empty when it cannot be read.
std::string ReadBytes(const std::string& path);

// Every file below Root by its path relative to Root: a regular file's
// contents, a link as "link to <target>" (never followed). The entry named
// Skip (relative to Root) is left out with everything below it.
std::map<std::string, std::string> FolderSnapshot(const std::string& root,
                                                  const std::string& skip = {});

} // namespace tarvik::test
