#include "modules/Tarvik_ModuleManager_Library.h"

#include "core/Tarvik_Global_Files.h"
#include "core/Tarvik_Global_Folders.h"
#include "core/Tarvik_Global_SaveGames.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"
#include "platform/Files.h"

#include <algorithm>

namespace tarvik {

std::vector<tmodule> InstalledModules;

bool WriteModuleName(const std::string& name) {
    std::string bytes(StartDatSize, '\0');
    bytes.replace(0, std::min<std::size_t>(name.size(), StartDatSize),
                  name.substr(0, StartDatSize));
    const std::string path = DesignsFolder + "START.DAT";
    // The file is replaced through a temporary file; a link there would send
    // the write elsewhere, so it is refused.
    const bool isLink = platform::PathEntryExists(path) && !platform::IsPlainFile(path);
    if (DesignsFolder.empty() || isLink || !WriteFileAtomic(path, bytes)) {
        WriteLog(Format("Can not write file \"%s\"! Closing Tarvik!", path), true);
        return false;
    }
    if (!name.empty())
        WriteLog(Format("FRUA design in \"START.DAT\" is set to \"%s\" (%s).", Settings.names[0],
                        ReadModuleTitle(Settings.names[0])),
                 false);
    return true;
}

} // namespace tarvik
