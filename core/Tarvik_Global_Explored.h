#pragma once
// The two stores the automap keeps per save folder: the player's notes on map
// cells ("Notes.txt") and which cells of which maps the party has seen
// ("Explored.dat"). Both files lie in SaveFolder.
#include "core/Tarvik_Global_Folders.h"
#include "core/Tarvik_Types.h"

#include <array>
#include <cstdint>
#include <string>

namespace tarvik {

// ---- Map notes ----------------------------------------------------------
// The lines of "Notes.txt" in file order. A note is three lines: the header
// "#level,x,y", the label (at most 3 characters) and the text. Read-only:
// the note routines keep an index of where the notes lie; a writer from
// outside them takes the lines from ChangeNoteLines, which has the index
// found again at its next use.
extern const StringList& NoteLines;
// NoteLines for writing now (never keep the reference for later writes).
StringList& ChangeNoteLines();
constexpr int NoteGridSize = 51; // cells 0..50 in each direction
constexpr std::size_t NoteLabelLength = 3;
// The label of each cell's note on the current level (Geo2), indexed [x][y];
// empty = no label. Read-only: a writer takes the grid from ChangeNoteLabels,
// which counts the change, so the map drawing learns of every write without
// comparing the whole grid each tick.
using TNoteLabelGrid = std::array<std::array<std::string, NoteGridSize>, NoteGridSize>;
extern const TNoteLabelGrid& NoteLabels;
// NoteLabels for writing now (never keep the reference for later writes).
TNoteLabelGrid& ChangeNoteLabels();
// How many times ChangeNoteLabels was called: unchanged = NoteLabels unchanged.
std::uint64_t NoteLabelsChanges();

// Clears the labels and the lines, then loads "Notes.txt" of SaveFolder
// when there is one.
void LoadNotes();
// The most "Notes.txt" may hold and still be loaded: 4 MiB. A note is a
// typed line on a map cell; 4 MiB hold some 30,000 notes of a hundred
// characters, more than a note on every cell of ten full levels, far above
// what a player writes. LoadNotes runs on the tick (at a module change):
// at this size it takes tens of milliseconds, where 64 MiB took seconds and
// hundreds of MiB. A larger file, or one that is no regular file or cannot
// be read, is refused (logged) and kept as it stands: no note change of the
// session writes over it (NotesFileRefused, until the next LoadNotes).
constexpr std::int64_t NotesFileLimit = std::int64_t{4} << 20;
extern bool NotesFileRefused;
// Writes NoteLines to "Notes.txt" when SaveFolder exists and the file was
// not refused at load; a write that SetNote or DeleteNote handed over is
// finished first.
void SaveNotes();
// SetNote and DeleteNote hand "Notes.txt" over to be written away from the
// tick: a note click never waits for the disk, however many notes there
// are. FinishNotesWrites waits until every text handed over is on disk and
// logs the failed writes (saving the log with SaveLog); when the newest
// write failed (a full disk), it writes the notes there again at once.
// LoadNotes, LoadExplored and DoneGlobals call it (SaveNotes waits and logs
// likewise, then writes the notes itself).
// ReportFinishedNotesWrites only logs the writes that ended (SaveExplored
// calls it, so a failure is told within a few steps of the party).
void FinishNotesWrites(bool saveLog);
void ReportFinishedNotesWrites();
// Holds the notes' writer (true) until released (false): texts handed over
// meanwhile wait, as they would behind a slow disk. For tests; release it
// before FinishNotesWrites, which waits for the writer.
void HoldNotesWrites(bool held);
// Rebuilds NoteLabels for the current Geo2 from NoteLines.
void ParseNotes();
// The label proposed for a new note.
std::string NextNoteLabel();
std::string GetNoteLabel(std::int32_t x, std::int32_t y);
std::string GetNoteText(std::int32_t x, std::int32_t y);
// Adds or replaces the note of a cell on the current level and saves (away
// from the tick, see above).
void SetNote(std::int32_t x, std::int32_t y, const std::string& label, const std::string& text);
// Removes the note of a cell on the current level and saves.
void DeleteNote(std::int32_t x, std::int32_t y);

// ---- Explored maps ------------------------------------------------------
constexpr std::size_t ExploredNameLength = 20;
constexpr int ExploredMapCount = 50;
constexpr std::int64_t ExploredRecordSize = 2636;
constexpr std::int64_t ExploredFileSize = ExploredMapCount * ExploredRecordSize; // 131,800
// Offsets inside one record of "Explored.dat".
constexpr std::size_t ExploredNameOffset = 0; // length byte, then 20 characters
constexpr std::size_t ExploredUsedOffset = 24;
constexpr std::size_t ExploredKeyOffset = 28;
constexpr std::size_t ExploredCellsOffset = 32; // byte x * 51 + y for cell (x, y)

// One map's explored cells. For every game but the construction kit, record
// m belongs to map m of the game definition and name, used and key stay
// empty; the kit allocates records by level key.
struct TExploredMap {
    std::string name;      // at most 20 characters
    std::int32_t used = 0; // 1 once the kit allocated the record
    std::int32_t key = 0;  // the kit's level key; 0 = free
    // [x][y]: nonzero = explored.
    std::array<std::array<std::uint8_t, NoteGridSize>, NoteGridSize> explored{};
};

// Records 1..50 (index 0 unused); saved whole as "Explored.dat".
extern std::array<TExploredMap, ExploredMapCount + 1> ExploredMaps;
// An all-empty table, copied into ExploredMaps to reset it.
extern const std::array<TExploredMap, ExploredMapCount + 1> ExploredBlank;
// Cells marked since the table was last saved.
extern std::int32_t ExploredChanges;

// The file image of ExploredMaps (131,800 bytes) and back. ExploredFromBytes
// refuses (false, table unchanged) data of any other length.
Bytes ExploredToBytes();
bool ExploredFromBytes(const Bytes& data);

// Resets the table, then reads "Explored.dat" of SaveFolder when it is
// exactly 131,800 bytes long. A file there of another size, or one that is
// no regular file or cannot be read, is refused: logged, and marked in
// ExploredFileRefused.
void LoadExplored();
// The "Explored.dat" found by the last LoadExplored was refused: the next
// SaveExplored first sets it aside beside itself ("Explored.dat.refused",
// or "...refused2" and on when that is taken; logged), so the player's file
// is kept; when it cannot be set aside it is kept as it stands and not
// written over.
extern bool ExploredFileRefused;
// Writes "Explored.dat" when GameFolder and SaveFolder are set and
// SaveFolder exists; then ExploredChanges := 0. A failed write keeps
// ExploredChanges, so that a later call tries again.
void SaveExplored();

} // namespace tarvik
