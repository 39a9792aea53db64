#pragma once
// Installing a catalogue module and uninstalling it, outside any window:
// the module folder an archive gets, the files an unpacked archive puts into
// the designs folder with their "MM_INFO.TXT", what the catalogue window
// says when it is done, and removing an installed module's folder. The
// catalogue window runs the steps (download, unpacking) and shows the texts.
#include "core/Tarvik_Types.h"
#include "modules/Tarvik_ModuleManager_Library.h"

#include <string>

namespace tarvik {

// Whether Name is a plain archive file name ending in ".zip" or ".7z" (any
// case).
bool IsSupportedArchiveName(const std::string& name);
// The module folder an install creates for an archive: its name without
// the extension, upper case, cut to 8 characters, characters a DOS name
// cannot hold replaced by "_", + ".DSN". Empty for an unsupported name.
std::string InstallFolderFor(const std::string& archiveName);
// Whether Folder is one of the kit's own designs, which are never removed.
bool IsBuiltInModule(const std::string& folder);

// The module being installed.
struct TModuleInstall {
    std::string url, file, title;
    std::string folder;           // module folder of the files outside any (from the archive)
    std::string installed_folder; // the first folder a file was copied into
    std::string info;             // the text of its "MM_INFO.TXT"
    StringList created_folders;   // module folders this install made
    StringList inner_archives;    // archives inside still to unpack
};

// The install of catalogue module M; Refusal says why it can not be
// installed (an archive that is no .zip or .7z or an address outside the
// catalogue's pattern), empty when it can.
TModuleInstall BeginInstall(const tmodule& m, std::string& refusal);
// Removes every entry below Folder that is neither a regular file nor a
// folder (links above all), so that no later step follows one.
void RemoveLinksInside(const std::string& folder);
// The ".zip" archives at the top of the work folder, sorted.
StringList InnerArchives();
// Why the install must stop: the work folder has grown past what one module
// may take (the downloaded archive itself not counted); empty when it has
// not.
std::string UnpackedTooLarge(const TModuleInstall& install);

// What copying an unpacked module did.
struct TCopyOutcome {
    std::string refusal; // why nothing was copied at all (logged by the caller)
    int copied = 0;
    StringList refused;   // module folders that existed already and stayed
    int left_out = 0;     // files whose names can not be DOS names
    bool stopped = false; // a module folder could not be made: the session ends
};
// Copies the work folder's files into their module folders, each of which
// the install must create itself, and writes each created folder's
// "MM_INFO.TXT".
TCopyOutcome CopyModuleFiles(TModuleInstall& install);
// Logs what an install did and returns the window's text for it.
std::string InstallReport(const TModuleInstall& install, const TCopyOutcome& outcome);

// Removes installed module Folder (the kit gets its own files back first
// when it is the active module, and "START.DAT" names "HEIRS.DSN" after it)
// and rebuilds InstalledModules. Returns what the window says when
// something failed, empty otherwise.
std::string UninstallModule(const std::string& folder);

} // namespace tarvik
