#pragma once
// Files and folders: the only place where the program calls the system's
// file functions. Paths are plain byte strings with "/" between folders.
//
// This header names no system header on purpose: the layers above it see
// only plain types.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform {

// Whether Path names something that is not a folder (links followed).
bool IsFile(const std::string& path);
// Whether Path names a folder (links followed).
bool IsFolder(const std::string& path);
// Whether Path names a regular file itself, not through a link.
bool IsPlainFile(const std::string& path);
// Whether Path names a folder itself, not through a link (a trailing "/" is
// left out first, so the last part is looked at, not the folder it leads to).
bool IsPlainFolder(const std::string& path);
// Whether Path names anything at all, a dangling link included.
bool PathEntryExists(const std::string& path);
// Whether this process may create and replace files in Folder (an existing
// folder, not read-only for this user or on a read-only file system).
bool FolderWritable(const std::string& folder);
// Size of a regular file in bytes; -1 when there is none.
std::int64_t FileSizeOf(const std::string& path);
// Time of the last write in nanoseconds since 1970; -1 when there is no such
// file. Every rewrite gives a larger value than the one before.
std::int64_t FileWriteTime(const std::string& path);

// ---- Files Tarvik does not own ----------------------------------------------
// The games', the kit's and the player's files (save games, "START.DAT",
// level files, fonts, pictures, text configurations) are read only through
// OutsideFile, so that none of them can stall the program or take its memory.

// What became of opening or reading such a file.
enum class OutsideStatus { Ok, Missing, NotRegular, TooLarge, Unreadable };

// A file Tarvik does not own, open for reading. Only a regular file opens (a
// link to one is fine): a FIFO, a device, a socket or a folder is refused
// before it is opened, and the open itself never waits for a writer. The
// size is known before anything is read; callers read only the bytes their
// format needs.
class OutsideFile {
  public:
    explicit OutsideFile(const std::string& path);
    ~OutsideFile();
    OutsideFile(const OutsideFile&) = delete;
    OutsideFile& operator=(const OutsideFile&) = delete;

    // Ok when the file is open; otherwise why it is not.
    OutsideStatus status() const { return status_; }
    bool isOpen() const { return status_ == OutsideStatus::Ok; }
    // The size in bytes when the file was opened; -1 when it is not open.
    std::int64_t size() const { return size_; }
    // Up to Count bytes at Offset into Bytes (fewer at the end of the file,
    // none past it); false on a read error (Bytes then empty).
    bool ReadAt(std::int64_t offset, std::size_t count, std::string& bytes) const;

  private:
    int fd_ = -1;
    std::int64_t size_ = -1;
    OutsideStatus status_ = OutsideStatus::Missing;
};

// Reads a whole file Tarvik does not own when it is at most MaxSize bytes
// long; TooLarge (and nothing read) when it is longer. Contents is empty
// unless the result is Ok.
OutsideStatus ReadOutsideFile(const std::string& path, std::int64_t maxSize, std::string& contents);

// Replaces a file with Data so that a crash, a kill or a full disk never
// leaves a short file: the data goes to "<file>.tmp<pid>_<n>" beside the file,
// is synced, renamed into place and the folder synced. A link at Path is
// followed and its target replaced (the link stays a link) only when the
// target lies inside the folder of Path, both taken with every link in
// them resolved (so a folder that is itself a link is fine): a link out of
// its folder is never written through, and Error then says where it leads.
// The replaced file's permissions and owner are kept. Temporary files left by an earlier,
// killed save of the same file are removed first (those of a process still
// running are its save in progress and stay). A write beyond the
// process's file-size limit fails instead of ending the process. On failure
// the old file is untouched, no temporary file is left and Error holds the
// reason.
bool ReplaceFile(const std::string& path, std::string_view data, std::string* error = nullptr);

// Whether Path is a link that ReplaceFile refuses to write through: its
// final target lies outside the folder of Path (both resolved). Target then
// names the target as the link gives it.
bool LinkLeavesItsFolder(const std::string& path, std::string& target);

// Removes the temporary files "<file>.tmp<pid>_<n>" that saves killed before
// their rename left in Folder, for every file: those of processes that are
// gone (or of this process, which has no save in progress when it calls
// this). A running process's temporary file is its save in progress and
// stays.
void RemoveStaleTemporaryFiles(const std::string& folder);

// Copies the bytes Source held when it was opened over Dest (through
// ReplaceFile, a piece at a time); false, with the reason in Error, when
// Source is not open, cannot be read or Dest cannot be written.
bool CopyFile(const OutsideFile& source, const std::string& dest, std::string* error = nullptr);

// Makes a folder and the folders above it that are missing; true when the
// folder exists afterwards.
bool MakeFolders(const std::string& folder);

// The names in Folder ("." and ".." left out) in the order the file system
// gives them; false when the folder cannot be read.
bool ListFolder(const std::string& folder, std::vector<std::string>& names);

// What a walk over a folder tree met.
enum class EntryKind { Folder, File, Other }; // Other: a link, a FIFO, a device ...
// What a walk does after one entry.
enum class WalkNext {
    Go,       // go on; a folder is entered now
    PassOver, // go on without entering this folder
    Stop      // end the whole walk
};
// Walks Folder (a path ending in "/") and every folder below it, depth
// first: each entry is visited in the order the file system gives the
// names, a folder's own entries right after the folder itself. Visit gets
// the entry's folder (ending in "/"), its name and its kind; links are
// never entered. A folder that cannot be read is passed over. The names of
// a folder are read before any is visited, so Visit may remove the entry
// it is given.
void WalkFolder(const std::string& folder,
                const std::function<WalkNext(const std::string& folder, const std::string& name,
                                             EntryKind kind)>& visit);

// Removes one entry that is not a folder; a link is removed as a link.
bool RemoveFile(const std::string& path);
// Gives the entry at From (a file, a link as a link, or a folder) the path
// To in the same file system; never replaces an entry at To. True when it
// was moved.
bool RenameEntry(const std::string& from, const std::string& to);
// Removes an empty folder; a link in its place is left alone. True when it
// was removed.
bool RemoveEmptyFolder(const std::string& path);

// Deletes the entries of Folder that are not folders and whose names Matches
// accepts; with Recursive also every subfolder, emptied the same way and
// then removed. Links are never entered: a link inside is removed as a link
// when its name matches, and a Folder that is itself a link is left alone.
// An entry that refuses to go (an immutable or append-only file) has those
// flags and its write protection cleared, then is deleted again.
void DeleteFolderContents(const std::string& folder,
                          const std::function<bool(std::string_view name)>& matches,
                          bool recursive);

// The full path of this program's own file; empty when it cannot be found.
std::string ProgramFilePath();

} // namespace tarvik::platform
