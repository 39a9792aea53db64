#include "core/Tarvik_Global_Folders.h"

#include "core/Tarvik_Global_Files.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"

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

std::string ExistingFolderIgnoringCase(const std::string& path) {
    const std::string found = FindPathIgnoringCase(path);
    return DirectoryExists(found) ? IncludeTrailingSlash(found) : std::string();
}

std::string ModuleFolder(const std::string& module) {
    const std::string written = DesignsFolder + IncludeTrailingSlash(module);
    const std::string found = ExistingFolderIgnoringCase(written);
    return found.empty() ? written : found;
}

std::string ModuleSaveFolder(const std::string& module) {
    const std::string written = ModuleFolder(module) + "SAVE/";
    const std::string found = ExistingFolderIgnoringCase(written);
    return found.empty() ? written : found;
}

void LogMissingSaveFolder() {
    if (!DirectoryExists(SaveFolder))
        WriteLog(Format("Save folder \"%s\" does not exist.", SaveFolder), false);
}

} // namespace tarvik
