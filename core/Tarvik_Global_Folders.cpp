#include "core/Tarvik_Global_Folders.h"

namespace tarvik {

std::string GameFolder;
std::string DataFolder;
std::string SaveFolder;
std::string DesignsFolder;
std::string DocumentationFolder;
std::string ManualPath;
std::string JournalPdfPath;
std::string CluebookPath;
std::int64_t StartDatAge = -1;

bool IsPlainPathComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

} // namespace tarvik
