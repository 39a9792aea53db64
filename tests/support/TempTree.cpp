/*
 * Each TempTree makes a new folder under the build folder's "test-trees", named from the prefix,
 * the process id and a counter. The destructor removes it with all it holds unless keep() was
 * called. folder() and file() make folders below the root as they are needed.
 */
#include "tests/support/TempTree.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tarvik::test {

TempTree::TempTree(const std::string& prefix) {
    static std::atomic<int> counter{0};
    const fs::path base = fs::path(TARVIK_BUILD_DIR) / "test-trees";
    fs::create_directories(base);
    fs::path root;
    do {
        // The process id keeps test processes that run at once apart, and the shared counter keeps
        // the trees of one process apart. The loop also steps past names that an earlier run left
        // on disk.
        root = base / (prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    } while (fs::exists(root));
    fs::create_directories(root);
    root_ = root.string() + "/";
}

TempTree::~TempTree() {
    if (kept_)
        return;
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::string TempTree::folder(const std::string& relative) const {
    const fs::path path = fs::path(root_) / relative;
    fs::create_directories(path);
    std::string text = path.string();
    // A trailing "/" is added only when the path lacks one, so "a/b" and "a/b/" both give
    // ".../a/b/".
    return text.back() == '/' ? text : text + "/";
}

std::string TempTree::file(const std::string& relative, const std::string& contents) const {
    const fs::path path = fs::path(root_) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
}

} // namespace tarvik::test
