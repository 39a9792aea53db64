#pragma once
// Files and folders shared by the whole program: whole-file reads, safe
// replacement of the player's files, existence and sizes, lookups ignoring
// letter case, file lists and opening documents. Paths use "/".
#include "core/Tarvik_Types.h"
#include "platform/Files.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Declared only: this header is everywhere, Qt's headers are not.
class QImage;
class QSize;

namespace tarvik {

// ---- Whole files --------------------------------------------------------
// The player's own files ("Tarvik.dat", "Explored.dat", "Notes.txt", ...).
// The first read or write in a folder this session removes the temporary
// files that killed saves left there (platform::RemoveStaleTemporaryFiles).
// Every read has a bound: a file larger than the bound the caller gives is
// refused before anything of it is read.

// The bound of the reads that name none: for files without a format of
// their own (what the program and its tools wrote). Every file of a format
// is read with the bound of that format.
constexpr std::int64_t AnyFileLimit = std::int64_t{1} << 30;

// What became of reading a whole file.
enum class FileRead {
    Read,
    Missing,
    // Not a regular file, unreadable, or larger than the bound: logged once a
    // session per file and reason ("File \"%s\" not read: %s."). A file the
    // player keeps that was refused is no file of this session: it is never
    // written over.
    Refused
};
// Reads a whole file of at most MaxSize bytes into Contents (empty unless
// Read).
FileRead ReadFileWithin(const std::string& path, std::int64_t maxSize, std::string& contents);
// The same, true only when the file was read.
bool ReadFileBytes(const std::string& path, std::string& contents,
                   std::int64_t maxSize = AnyFileLimit);
bool ReadFileBytes(const std::string& path, Bytes& contents, std::int64_t maxSize = AnyFileLimit);
// Reads a text file as lines; false (and an empty list) when it cannot be read.
bool LoadLines(const std::string& path, StringList& lines, std::int64_t maxSize = AnyFileLimit);
// Writes data to a temporary file beside Path and renames it into place, so
// that a crash or a full disk never leaves a short file. A link at Path is
// written through only when its target lies inside the folder of Path (see
// platform::ReplaceFile). False on failure, and then the old file is
// untouched; a link refused is logged once a session per file ("File \"%s\"
// not written: it is a link to \"%s\" outside its folder."), other
// failures are the caller's to tell.
bool WriteFileAtomic(const std::string& path, std::string_view data);
bool WriteFileAtomic(const std::string& path, const Bytes& data);
// Says in the log that the file at Path was not read because it is Size
// bytes long, not the Wanted bytes of its table.
void LogWrongSizeFile(const std::string& path, std::int64_t size, std::int64_t wanted);
// Says in the log, once a session per file and reason, why the file at Path
// was not written: "File \"<path>\" not written: <reason>." (saving the log
// with SaveLog).
void LogUnwrittenFile(const std::string& path, const std::string& reason, bool saveLog = false);
// Says in the log, once a session, that the player's file at Path is not
// written because it was refused when read (FileRead::Refused): it is kept
// as it stands.
void LogRefusedFileKept(const std::string& path);
// Moves the player's file at Path, refused when it was read, to a free name
// beside it ("<file>.refused", "<file>.refused2" ...), so that a new file can
// be written without losing it; logged. False (and logged as kept) when no
// free name could be taken: the file stays.
bool SetAsideRefusedFile(const std::string& path);
// Writes lines, each ending in CR LF, through WriteFileAtomic.
bool SaveLines(const std::string& path, const StringList& lines);

// ---- Files Tarvik does not own ------------------------------------------
// The games', the kit's and the player's files are read through
// platform::OutsideFile: regular files only (never a FIFO or a device), the
// size checked first, at most the bytes the format needs. A file that is
// refused for what it is or for its size is named in the log once a session
// for each reason; a missing one is no error and is not logged.

// The most a text file of the games or the player ("Levels.txt", a music
// configuration) may hold: 1 MiB, far above any real one.
constexpr std::int64_t OutsideTextLimit = std::int64_t{1} << 20;
// The largest picture of each kind a game's data folder holds, with room to
// spare: none beyond them is decoded at all. Within them a decode may still
// take hundreds of milliseconds (a progressive JPEG page, a 16-bit world):
// the pictures a tick asks for are decoded away from it (TPictureDecode).
struct TPictureLimit {
    int side;            // pixels on either side
    std::int64_t pixels; // pixels in all
    std::int64_t bytes;  // bytes of the file
};
// "Font_*.bmp": 177 cells of 8 x 8 pixels (all in one row: 1416 x 8).
constexpr TPictureLimit FontPictureLimit{2048, std::int64_t{256} << 10, std::int64_t{1} << 20};
// "Body.bmp", "Head.bmp", "Icon.bmp" (sheets of 24 x 24 tiles), the death
// pictures and the characters' own pictures (shown at 48 x 48).
constexpr TPictureLimit IconPictureLimit{2048, std::int64_t{1} << 20, std::int64_t{5} << 20};
// World pictures and journal pages, shown at most a screen large.
constexpr TPictureLimit ShownPictureLimit{4096, std::int64_t{2} << 20, std::int64_t{10} << 20};

// Whether File is open; when it was refused (not a regular file, unreadable),
// says so in the log, naming Path.
bool OutsideFileOpen(const platform::OutsideFile& file, const std::string& path);
// Says in the log, once a session, that Path was not read because it is
// larger than MaxSize bytes (for readers that check the size themselves).
void LogFileTooLarge(const std::string& path, std::int64_t maxSize);
// Reads such a file whole when it holds at most MaxSize bytes; false when it
// is missing, refused or larger (the last two logged).
bool ReadOutsideBytes(const std::string& path, std::int64_t maxSize, std::string& contents);
bool ReadOutsideBytes(const std::string& path, std::int64_t maxSize, Bytes& contents);
// Reads a text file of at most OutsideTextLimit bytes as lines; false (and an
// empty list) when it is missing or refused.
bool LoadOutsideLines(const std::string& path, StringList& lines);
// Decodes a picture file: a Windows bitmap, PNG or JPEG picture. Its format
// and declared size are looked at before anything is decoded: another format,
// a picture beyond Limit (either side, all pixels, the file's bytes), a
// JPEG picture split into more scans than encoders write (each scan is one
// pass of the decoder over the whole picture), or a PNG picture in more
// chunks than encoders write is refused (logged). Of a PNG file the decoder
// is handed only the chunks that draw the picture: its texts (compressed
// ones would be inflated whole while the header is read) and other notes
// are dropped. A picture
// larger than Fit in either direction is decoded at the size it is shown:
// scaled down in proportion to fit inside Fit (the side that is too long
// becomes Fit's, the other Trunc(side x factor), at least 1), while it is
// decoded where the format allows (JPEG), otherwise by nearest pixel at once
// after decoding. A null image when the file is missing, refused or cannot
// be decoded (the caller says which picture).
QImage ReadOutsidePicture(const std::string& path, const TPictureLimit& limit, const QSize& fit);
QImage ReadOutsidePicture(const std::string& path, const TPictureLimit& limit);
// The most memory the decoder may take for one picture, in MiB: a picture
// of a limit above at 8 bytes a pixel (16-bit colour) needs 16 MiB. A
// picture that would need more is not decoded (its reader says it could not
// be read).
constexpr int PictureMemoryLimitMiB = 32;

// A picture decoded by ReadOutsidePicture on a worker thread, so that the
// main loop's tick and the windows never wait for a decoder: the caller
// starts it and, on later ticks, takes it once it has ended, showing what it
// showed before meanwhile. What a decode logs (why a file was refused) is
// written into the log on the main thread when any decode is taken.
class TPictureDecode {
  public:
    // Starts decoding Path (see ReadOutsidePicture); a decode of this
    // object still under way is given up: its picture is never taken. When
    // the decode ends, Ended (if any) runs on the main thread's event loop,
    // unless the decode was given up meanwhile (the object forgot it or is
    // gone); otherwise the owner looks with Take on its own ticks.
    void Start(const std::string& path, const TPictureLimit& limit, const QSize& fit,
               std::function<void()> ended = {});
    // Gives up the decode under way, if any.
    void Forget();
    // Whether a decode was started and has not been taken yet.
    bool Pending() const;
    // True once the decode started has ended: Picture is what
    // ReadOutsidePicture gave (null when the file was missing, refused or
    // undecodable) and nothing is pending any more. False while it runs
    // (Picture untouched) or when nothing is pending.
    bool Take(QImage& picture);
    // The file of the decode started last (kept after Take, for its log).
    const std::string& Path() const { return path_; }

  private:
    struct Job;
    std::string path_;
    std::shared_ptr<Job> job_;
    // Held while the decode started is wanted: its thread decodes and tells
    // Ended only while it is.
    std::shared_ptr<bool> wanted_;
};
// Waits for the decode under way, if any (the end of the session: no decode
// outlives the shared state).
void FinishPictureDecodes();

// ---- Files and folders --------------------------------------------------
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Size of a file in bytes; -1 when it does not exist or is not a file.
std::int64_t FileSize(const std::string& path);
// The path with a trailing "/" added when it lacks one.
std::string IncludeTrailingSlash(std::string_view path);
// Looks up a path whose parts may differ in letter case from the names on
// disk (the games' own files are DOS names in any case). Returns the path as
// it exists on disk, or Path unchanged when nothing matches.
std::string FindPathIgnoringCase(const std::string& path);

// Time of the file's last write as a number that grows with every rewrite;
// -1 when the file does not exist.
std::int64_t FileAge(const std::string& path);
// Deletes a file (a link as a link); false when there was none to delete.
bool DeleteFile(const std::string& path);
// Copies a whole file of at most MaxSize bytes over Dest, safely replaced
// (WriteFileAtomic's rule on links holds for Dest). Source is opened as a
// file Tarvik does not own: a FIFO or a device is refused without waiting.
// False when Source is missing, refused (logged, as for ReadFileWithin) or
// Dest cannot be written (a link refused is logged, as for WriteFileAtomic).
bool CopyFile(const std::string& source, const std::string& dest, std::int64_t maxSize);
// Makes a folder with its parents; true when it exists afterwards.
bool ForceFolder(const std::string& folder);
// The last part of a path (the name after the last "/").
std::string ExtractFileName(const std::string& path);
// The folder of the program's own file, ending in "/" ("./" when unknown).
std::string ProgramFolder();

// ---- Masks and lists ----------------------------------------------------
// Whether a file name matches a mask: "*" any run, "?" any one character,
// ASCII case ignored; "*.*" matches every name, with or without a dot.
bool MatchesMask(std::string_view name, std::string_view mask);
// Every entry (files and folders) that matches the mask of a path with
// wildcards, each name followed by CR LF; empty when nothing matches.
std::string ListFiles(const std::string& mask);
// Replaces the file with Text, every line ending in CR LF; a failure is logged.
void SaveTextFile(const std::string& fileName, std::string_view text);

// ---- The shell ----------------------------------------------------------
// Opens a document or folder with the desktop's program; the program's own
// scripts (".sh", ".bat") are run. Failures are ignored.
void ShellOpen(const std::string& fileName, const std::string& parameters,
               const std::string& folder, int showCmd);

} // namespace tarvik
