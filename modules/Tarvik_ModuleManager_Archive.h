#pragma once
// What an unpacked module archive holds, judged before anything of it is
// copied into the designs folder: the module folder each file goes to, the
// names the kit (a DOS program) could never open, archives that hold more
// than one module, and how much they unpack to.
#include "core/Tarvik_Types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

// Whether Name can be a DOS file name: 1 to 8 characters, then optionally a
// dot and 1 to 3 more, each a letter, a digit or one of ! # $ % & ' ( ) - @
// ^ _ ` { } ~.
bool IsDosName(std::string_view name);
// Whether Name is a module folder name: a DOS name ending in ".DSN" (any
// case).
bool IsModuleFolderName(std::string_view name);
// Name as it may be shown in the log and the window: control characters
// become "?".
std::string ShownName(std::string_view name);

// One file of an unpacked archive.
struct TUnpackedFile {
    std::string path;   // full path inside the work folder
    std::string module; // its module folder, upper case; "" for a file outside any
    bool save = false;  // a folder "save" (any case) lies between that folder and the file
    std::string name;   // the file's own name
};

// Splits Relative, a path inside the archive, into its module folder, save
// flag and name. "/" and "\" both separate folders; the first folder whose
// name holds ".dsn" (any case) is the module folder, whatever else its name
// holds (IsModuleFolderName tells whether the kit could use it).
TUnpackedFile SplitArchivePath(const std::string& relative);

// The files to copy from an unpacked archive, or why nothing may be.
struct TInstallPlan {
    std::vector<TUnpackedFile> files; // every file with the folder it goes to
    StringList left_out;              // file names that can not be DOS names (shown form)
    std::string bad_folder;           // a module folder that can not be a DOS name (shown form)
    StringList modules;               // the module folders, upper case, sorted
};

// Plans the copying of the regular files below Work (a folder path ending
// in "/"; links are neither listed nor followed). Files outside any module
// folder go with the archive's module folder, or into ArchiveFolder when it
// has none. The archive's own "MM_INFO.TXT" is left out: Tarvik writes its
// own.
TInstallPlan PlanInstall(const std::string& work, const std::string& archiveFolder);

// Why a planned install of archive Archive may not go ahead at all (a
// module folder the kit could not open, more than one module folder);
// empty when it may.
std::string InstallRefusal(const TInstallPlan& plan, const std::string& archive);

// The bytes of the regular files below Folder (links not followed), except
// a file named Skip at its top; counting stops once it passes Limit.
std::int64_t UnpackedBytes(const std::string& folder, const std::string& skip, std::int64_t limit);

} // namespace tarvik
