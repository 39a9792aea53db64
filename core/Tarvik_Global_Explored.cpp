#include "core/Tarvik_Global_Explored.h"

#include "core/Tarvik_Global_Files.h"
#include "core/Tarvik_Global_Readers.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"

#include <algorithm>
#include <compare>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tarvik {

namespace {
StringList Lines;
TNoteLabelGrid LabelGrid;
std::uint64_t LabelGridChanges = 0;
} // namespace
const StringList& NoteLines = Lines;
const TNoteLabelGrid& NoteLabels = LabelGrid;
std::array<TExploredMap, ExploredMapCount + 1> ExploredMaps;
const std::array<TExploredMap, ExploredMapCount + 1> ExploredBlank{};
std::int32_t ExploredChanges = 0;
bool NotesFileRefused = false;
bool ExploredFileRefused = false;

namespace {

const char* const NotesFileName = "Notes.txt";
const char* const ExploredFileName = "Explored.dat";

// A failed write is logged once; the flag is cleared by the next success so
// that a new failure is logged again.
bool NotesWriteFailed = false;
bool ExploredWriteFailed = false;

bool InsideNoteGrid(std::int32_t x, std::int32_t y) {
    return x >= 0 && x < NoteGridSize && y >= 0 && y < NoteGridSize;
}

void ClearNoteLabels() {
    for (auto& column : ChangeNoteLabels())
        for (auto& label : column)
            label.clear();
}

std::string NoteHeader(std::int32_t x, std::int32_t y) {
    return Format("#%d,%d,%d", Geo2, x, y);
}

// Parses a note header "#level,x,y" (blanks allowed around the parts); false
// when the line is no header: a part missing or not a number.
bool ParseNoteHeader(const std::string& line, std::int32_t& level, std::int32_t& x,
                     std::int32_t& y) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] != '#')
        return false;
    const std::string body = Trim(std::string_view(trimmed).substr(1));
    const std::size_t firstComma = body.find(',');
    if (firstComma == std::string::npos)
        return false;
    const std::string rest = Trim(std::string_view(body).substr(firstComma + 1));
    const std::size_t secondComma = rest.find(',');
    if (secondComma == std::string::npos)
        return false;
    return TryStrToInt(Trim(std::string_view(body).substr(0, firstComma)), level) &&
           TryStrToInt(Trim(std::string_view(rest).substr(0, secondComma)), x) &&
           TryStrToInt(Trim(std::string_view(rest).substr(secondComma + 1)), y);
}

// One note in NoteLines: its header line and how many of its three lines
// (header, label, text) the file holds; fewer than three only at the end of
// the file.
struct NoteRecord {
    std::size_t header = 0;
    std::size_t lines = 0; // 1..3
};

constexpr std::size_t NoteRecordLines = 3;

std::size_t RecordLines(std::size_t header) {
    return std::min(NoteRecordLines, Lines.size() - header);
}

// A note on a cell inside the grid, by level, cell (x * 51 + y) and place in
// the file.
struct NoteKey {
    std::int32_t level = 0;
    std::int32_t cell = 0;
    std::size_t header = 0;
    auto operator<=>(const NoteKey&) const = default;
};

std::int32_t CellOf(std::int32_t x, std::int32_t y) {
    return x * NoteGridSize + y;
}

// Where the notes lie in NoteLines, found once per load: finding, showing and
// changing one note then costs what that note costs, however many notes the
// file holds. Every change of the lines through this unit keeps the index;
// a change from outside (ChangeNoteLines) makes it be found again.
struct NoteIndex {
    bool valid = false;
    // The header line of every note, in file order.
    std::vector<std::size_t> records;
    // The notes on cells inside the grid, ordered by level, cell and place.
    std::vector<NoteKey> cells;
};
NoteIndex Index;

// The notes of NoteLines in file order. A note begins at a header line and
// takes the two lines after it as its label and text, whatever they read
// like: a label or text that looks like a header is the note's own content.
// Lines outside notes (blank or stray lines of a hand-edited file) are
// passed over one by one and kept, so they never shift the notes after them.
void BuildNoteIndex() {
    Index.records.clear();
    Index.cells.clear();
    std::size_t i = 0;
    while (i < Lines.size()) {
        std::int32_t level = 0, x = 0, y = 0;
        if (!ParseNoteHeader(Lines[i], level, x, y)) {
            ++i;
            continue;
        }
        Index.records.push_back(i);
        if (InsideNoteGrid(x, y))
            Index.cells.push_back({level, CellOf(x, y), i});
        i += RecordLines(i);
    }
    std::sort(Index.cells.begin(), Index.cells.end());
    Index.valid = true;
}

void UseNoteIndex() {
    if (!Index.valid)
        BuildNoteIndex();
}

// The first indexed note of (level, cell) and the place after the last.
std::pair<std::vector<NoteKey>::iterator, std::vector<NoteKey>::iterator>
NotesOfCell(std::int32_t level, std::int32_t cell) {
    auto first = std::lower_bound(Index.cells.begin(), Index.cells.end(), NoteKey{level, cell, 0});
    auto last = std::upper_bound(first, Index.cells.end(), NoteKey{level, cell, SIZE_MAX});
    return {first, last};
}

// The note of cell (x, y) on the current level: the first note whose header
// is exactly "#level,x,y"; nullopt when there is none.
std::optional<NoteRecord> FindNote(std::int32_t x, std::int32_t y) {
    UseNoteIndex();
    const std::string header = NoteHeader(x, y);
    const auto [first, last] = NotesOfCell(Geo2, CellOf(x, y));
    for (auto it = first; it != last; ++it)
        if (Lines[it->header] == header)
            return NoteRecord{it->header, RecordLines(it->header)};
    return std::nullopt;
}

// Appends the note of cell (x, y) on the current level and indexes it.
void AppendNote(std::int32_t x, std::int32_t y, const std::string& label, const std::string& text) {
    const std::size_t header = Lines.size();
    Lines.push_back(NoteHeader(x, y));
    Lines.push_back(label);
    Lines.push_back(text);
    Index.records.push_back(header);
    const NoteKey key{Geo2, CellOf(x, y), header};
    Index.cells.insert(std::upper_bound(Index.cells.begin(), Index.cells.end(), key), key);
}

// Removes a note's lines and its place in the index; the notes after it move
// up by its lines.
void RemoveNote(const NoteRecord& note, std::int32_t x, std::int32_t y) {
    const auto first = Lines.begin() + static_cast<std::ptrdiff_t>(note.header);
    Lines.erase(first, first + static_cast<std::ptrdiff_t>(note.lines));
    const auto record = std::lower_bound(Index.records.begin(), Index.records.end(), note.header);
    for (auto it = Index.records.erase(record); it != Index.records.end(); ++it)
        *it -= note.lines;
    const NoteKey key{Geo2, CellOf(x, y), note.header};
    Index.cells.erase(std::lower_bound(Index.cells.begin(), Index.cells.end(), key));
    for (NoteKey& later : Index.cells)
        if (later.header > note.header)
            later.header -= note.lines;
}

// Gives a note cut short by the end of the file its missing lines (empty), so
// that nothing appended after it is taken for its label or text.
// Only the last note can be short, so the lines go at the end of the file and
// no indexed note moves.
void CompleteNote(const NoteRecord& record) {
    const auto at = Lines.begin() + static_cast<std::ptrdiff_t>(record.header + record.lines);
    Lines.insert(at, NoteRecordLines - record.lines, std::string());
}

// Line breaks or other control bytes pasted into a label or a text would
// split the note's line and shift every later three-line record.
std::string BlankControlBytes(std::string_view s) {
    std::string result(s);
    for (char& c : result) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || code == 127)
            c = ' ';
    }
    return result;
}

} // namespace

// ---- Notes -----------------------------------------------------------------

StringList& ChangeNoteLines() {
    Index.valid = false;
    return Lines;
}

TNoteLabelGrid& ChangeNoteLabels() {
    ++LabelGridChanges;
    return LabelGrid;
}

std::uint64_t NoteLabelsChanges() {
    return LabelGridChanges;
}

namespace {

// Writes "Notes.txt" away from the main loop's tick: a note click changes
// the lines and hands their text over; one thread of its own writes it
// (to a temporary file, synced and renamed into place, as every file of
// the player's). A text handed over while an older one still waits takes
// its place: only the newest notes are written. What became of each write
// is told on the main thread (the log is the main thread's).
class NotesWriter {
  public:
    ~NotesWriter() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join(); // writes what was handed over first
    }

    // Two buffers take every text: the one being written and the one being
    // filled. Made at load with room for the file and touched once, so that
    // no click pays for fresh memory (tens of milliseconds for a big file).
    void Prepare(std::size_t size) {
        const std::size_t room = size + size / 8 + 4096;
        std::lock_guard lock(mutex_);
        for (std::string& spare : spares_) {
            if (spare.capacity() >= room)
                continue;
            std::string buffer;
            buffer.resize(room);
            buffer.clear();
            spare = std::move(buffer);
        }
    }

    // Hands a text over to be written at Path: Fill puts the text into a
    // buffer (emptied). A text still waiting to be written gives up its
    // buffer and its place: only the newest notes are written.
    template <typename Fill> void Write(const std::string& path, Fill fill) {
        {
            std::lock_guard lock(mutex_);
            std::string text = waiting_ ? std::move(waiting_->text) : TakeSpare();
            text.clear();
            fill(text);
            waiting_ = Job{path, std::move(text)};
            if (!thread_.joinable())
                thread_ = std::thread([this] { Run(); });
        }
        changed_.notify_all();
    }

    // While held, texts handed over wait (as behind a slow disk).
    void Hold(bool held) {
        {
            std::lock_guard lock(mutex_);
            held_ = held;
        }
        changed_.notify_all();
    }

    // Waits until every text handed over is written.
    void Finish() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !waiting_ && !writing_; });
    }

    struct Outcome {
        std::string path;
        bool written = false;
        std::string error;
    };
    // The writes that ended since the last call, oldest first.
    std::vector<Outcome> TakeOutcomes() {
        std::lock_guard lock(mutex_);
        return std::exchange(outcomes_, {});
    }

  private:
    struct Job {
        std::string path;
        std::string text;
    };

    // The largest spare buffer (call with the lock held).
    std::string TakeSpare() {
        auto largest =
            std::max_element(spares_.begin(), spares_.end(), [](const auto& a, const auto& b) {
                return a.capacity() < b.capacity();
            });
        return std::exchange(*largest, std::string());
    }

    void KeepAsSpare(std::string&& text) {
        auto smallest =
            std::min_element(spares_.begin(), spares_.end(), [](const auto& a, const auto& b) {
                return a.capacity() < b.capacity();
            });
        if (text.capacity() > smallest->capacity())
            *smallest = std::move(text);
    }

    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return (waiting_ && !held_) || stopping_; });
            if (!waiting_)
                return;
            Job job = std::move(*waiting_);
            waiting_.reset();
            writing_ = true;
            lock.unlock();
            Outcome outcome{job.path, false, {}};
            outcome.written = platform::ReplaceFile(job.path, job.text, &outcome.error);
            lock.lock();
            writing_ = false;
            outcomes_.push_back(std::move(outcome));
            KeepAsSpare(std::move(job.text));
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Job> waiting_;
    bool writing_ = false;
    bool held_ = false;
    bool stopping_ = false;
    std::array<std::string, 2> spares_;
    std::vector<Outcome> outcomes_;
    std::thread thread_; // last: started after the members it uses
};

NotesWriter& Writer() {
    static NotesWriter writer;
    return writer;
}

// Where the newest write of "Notes.txt" failed; empty when it succeeded.
// NoteLines still hold what it was to write until the next LoadNotes.
std::string UnwrittenNotesPath;

// Logs a failed write of "Notes.txt" once for each run of failures.
void LogNotesWriteFailed(const std::string& path, bool saveLog) {
    if (!NotesWriteFailed)
        WriteLog(Format("Could not write \"%s\".", path), saveLog);
    NotesWriteFailed = true;
    UnwrittenNotesPath = path;
}

void NotesWritten() {
    NotesWriteFailed = false;
    UnwrittenNotesPath.clear();
}

// Logs the writes of "Notes.txt" that failed since the last call: a link out
// of its folder once a session, a failure once for each run of failures.
void ReportNotesWrites(bool saveLog) {
    for (const NotesWriter::Outcome& outcome : Writer().TakeOutcomes()) {
        if (outcome.written) {
            NotesWritten();
            continue;
        }
        if (outcome.error.starts_with("it is a link"))
            LogUnwrittenFile(outcome.path, outcome.error, saveLog);
        LogNotesWriteFailed(outcome.path, saveLog);
    }
}

// The path "Notes.txt" is written at; empty when there is no save folder, or
// when the file there was refused at loading: it is kept as it is, and the
// log says so.
std::string NotesPathToWrite() {
    if (SaveFolder.empty() || !DirectoryExists(SaveFolder))
        return {};
    std::string path = SaveFolder + NotesFileName;
    if (NotesFileRefused) {
        LogRefusedFileKept(path);
        return {};
    }
    return path;
}

// Hands the notes over to be written away from the tick, as SaveNotes
// would write them now.
void SaveNotesAway() {
    ReportNotesWrites(false);
    const std::string path = NotesPathToWrite();
    if (path.empty())
        return;
    Writer().Write(path, [](std::string& text) { JoinLines(Lines, text); });
}

} // namespace

void FinishNotesWrites(bool saveLog) {
    Writer().Finish();
    ReportNotesWrites(saveLog);
    // The newest notes failed to be written (a full disk): they are
    // written again, here on this thread, since the space may have come
    // back; only a new failure of the same run stays unlogged.
    if (UnwrittenNotesPath.empty())
        return;
    const std::string path = UnwrittenNotesPath;
    if (SaveLines(path, NoteLines))
        NotesWritten();
    else
        LogNotesWriteFailed(path, saveLog);
}

void HoldNotesWrites(bool held) {
    Writer().Hold(held);
}

void ReportFinishedNotesWrites() {
    ReportNotesWrites(false);
}

void LoadNotes() {
    // The notes of the folder left are on disk before any file is read; when
    // they cannot be written even now, they are given up with the lines.
    FinishNotesWrites(false);
    UnwrittenNotesPath.clear();
    ClearNoteLabels();
    // The lines always go, also when the new save folder does not exist, so
    // that the notes of another save folder are never shown or saved here.
    ChangeNoteLines().clear();
    NotesFileRefused = false;
    if (SaveFolder.empty() || !DirectoryExists(SaveFolder))
        return;
    const std::string path = SaveFolder + NotesFileName;
    if (!FileExists(path))
        return;
    std::string text;
    NotesFileRefused = ReadFileWithin(path, NotesFileLimit, text) == FileRead::Refused;
    ChangeNoteLines() = SplitLines(text);
    BuildNoteIndex();
    ParseNotes();
    Writer().Prepare(text.size());
}

void SaveNotes() {
    // Nothing handed over earlier may land after this write; notes whose
    // write failed are written by this one, not once more before it.
    Writer().Finish();
    ReportNotesWrites(false);
    const std::string path = NotesPathToWrite();
    if (path.empty())
        return;
    if (SaveLines(path, NoteLines))
        NotesWritten();
    else
        LogNotesWriteFailed(path, false);
}

// A later note of a cell overwrites an earlier one: each cell of the level
// shows the label of its last note that has a label line.
void ParseNotes() {
    ClearNoteLabels();
    UseNoteIndex();
    TNoteLabelGrid& labels = ChangeNoteLabels();
    auto it = std::lower_bound(Index.cells.begin(), Index.cells.end(), NoteKey{Geo2, 0, 0});
    while (it != Index.cells.end() && it->level == Geo2) {
        const auto [first, last] = NotesOfCell(Geo2, it->cell);
        for (auto note = last; note != first;) {
            --note;
            if (RecordLines(note->header) >= 2) {
                labels[it->cell / NoteGridSize][it->cell % NoteGridSize] =
                    Lines[note->header + 1].substr(0, NoteLabelLength);
                break;
            }
        }
        it = last;
    }
}

std::string NextNoteLabel() {
    std::int32_t count = 0;
    std::int32_t largest = 0;
    for (const auto& column : NoteLabels)
        for (const auto& label : column) {
            if (label.empty())
                continue;
            ++count;
            largest = std::max(largest, StrToIntDef(label, 0));
        }
    return Format("%d", largest > 0 ? largest + 1 : count + 1);
}

std::string GetNoteLabel(std::int32_t x, std::int32_t y) {
    return InsideNoteGrid(x, y) ? NoteLabels[x][y] : std::string();
}

std::string GetNoteText(std::int32_t x, std::int32_t y) {
    if (!InsideNoteGrid(x, y))
        return {};
    const std::optional<NoteRecord> note = FindNote(x, y);
    return note && note->lines == NoteRecordLines ? NoteLines[note->header + 2] : std::string();
}

void SetNote(std::int32_t x, std::int32_t y, const std::string& label, const std::string& text) {
    // Cut before trimming: four blanks and a letter give an empty label.
    const std::string cleanLabel = Trim(BlankControlBytes(label).substr(0, NoteLabelLength));
    const std::string cleanText = Trim(BlankControlBytes(text));
    if (!InsideNoteGrid(x, y))
        return;
    if (const std::optional<NoteRecord> note = FindNote(x, y)) {
        CompleteNote(*note);
        Lines[note->header + 1] = cleanLabel;
        Lines[note->header + 2] = cleanText;
    } else {
        if (!Index.records.empty()) {
            const std::size_t lastHeader = Index.records.back();
            if (RecordLines(lastHeader) < NoteRecordLines)
                CompleteNote({lastHeader, RecordLines(lastHeader)});
        }
        AppendNote(x, y, cleanLabel, cleanText);
    }
    ParseNotes();
    SaveNotesAway();
}

void DeleteNote(std::int32_t x, std::int32_t y) {
    if (!InsideNoteGrid(x, y))
        return;
    if (const std::optional<NoteRecord> note = FindNote(x, y)) {
        RemoveNote(*note, x, y);
        ChangeNoteLabels()[x][y].clear();
    }
    ParseNotes();
    SaveNotesAway();
}

// ---- Explored maps ---------------------------------------------------------

Bytes ExploredToBytes() {
    Bytes data(static_cast<std::size_t>(ExploredFileSize), 0);
    for (int m = 1; m <= ExploredMapCount; ++m) {
        const TExploredMap& map = ExploredMaps[m];
        const std::size_t base = static_cast<std::size_t>((m - 1) * ExploredRecordSize);
        PutCountedString(data, base + ExploredNameOffset, ExploredNameLength, map.name);
        PutInt32(data, base + ExploredUsedOffset, map.used);
        PutInt32(data, base + ExploredKeyOffset, map.key);
        for (int x = 0; x < NoteGridSize; ++x)
            std::copy(map.explored[x].begin(), map.explored[x].end(),
                      data.begin() + base + ExploredCellsOffset + x * NoteGridSize);
    }
    return data;
}

bool ExploredFromBytes(const Bytes& data) {
    if (static_cast<std::int64_t>(data.size()) != ExploredFileSize)
        return false;
    for (int m = 1; m <= ExploredMapCount; ++m) {
        TExploredMap& map = ExploredMaps[m];
        const std::size_t base = static_cast<std::size_t>((m - 1) * ExploredRecordSize);
        map.name = GetCountedString(data, base + ExploredNameOffset, ExploredNameLength);
        map.used = GetInt32(data, base + ExploredUsedOffset);
        map.key = GetInt32(data, base + ExploredKeyOffset);
        for (int x = 0; x < NoteGridSize; ++x) {
            const auto column = data.begin() + base + ExploredCellsOffset + x * NoteGridSize;
            std::copy(column, column + NoteGridSize, map.explored[x].begin());
        }
    }
    return true;
}

void LoadExplored() {
    // A new save folder is tidied when first read: no write of the notes
    // may be under way then.
    FinishNotesWrites(false);
    ExploredMaps = ExploredBlank;
    ExploredFileRefused = false;
    if (SaveFolder.empty())
        return;
    const std::string path = SaveFolder + ExploredFileName;
    std::string text;
    const FileRead read = ReadFileWithin(path, ExploredFileSize, text);
    if (read == FileRead::Missing)
        return;
    // A file of another size holds no table this program can read; it is
    // the player's all the same, so it is named and set aside, not lost.
    if (read == FileRead::Read && static_cast<std::int64_t>(text.size()) != ExploredFileSize)
        LogWrongSizeFile(path, static_cast<std::int64_t>(text.size()), ExploredFileSize);
    if (read != FileRead::Read || !ExploredFromBytes(Bytes(text.begin(), text.end())))
        ExploredFileRefused = true;
}

void SaveExplored() {
    ReportFinishedNotesWrites();
    if (GameFolder.empty() || SaveFolder.empty() || !DirectoryExists(SaveFolder))
        return;
    const std::string path = SaveFolder + ExploredFileName;
    if (ExploredFileRefused) {
        if (platform::PathEntryExists(path) && !SetAsideRefusedFile(path))
            return;
        ExploredFileRefused = false;
    }
    if (WriteFileAtomic(path, ExploredToBytes())) {
        ExploredChanges = 0;
        ExploredWriteFailed = false;
        return;
    }
    // Callers save after every few new cells; one line per run of failures.
    if (!ExploredWriteFailed)
        WriteLog(Format("Could not write \"%s\".", path), false);
    ExploredWriteFailed = true;
}

} // namespace tarvik
