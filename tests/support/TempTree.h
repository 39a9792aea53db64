#pragma once
// A temporary folder tree for one test, removed when the test ends. Folders
// are made below the build folder (not /tmp) so that the deliverables can be
// hard-linked into them: the program finds its data beside its own file.
#include <string>

namespace tarvik::test {

class TempTree {
  public:
    // A new empty folder whose name starts with Prefix.
    explicit TempTree(const std::string& prefix = "tree");
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The root, ending in "/".
    const std::string& path() const { return root_; }
    // Root + Relative; makes the folders on the way. Returns the full path.
    std::string folder(const std::string& relative) const;
    // Writes a file (making its folder); returns the full path.
    std::string file(const std::string& relative, const std::string& contents = {}) const;
    // Leaves the tree on disk when this object goes (a message points at it).
    void keep() { kept_ = true; }

  private:
    std::string root_;
    bool kept_ = false;
};

} // namespace tarvik::test
