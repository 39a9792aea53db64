#include "core/Tarvik_Global_Explored.h"

#include "core/Tarvik_Global_Readers.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tarvik {

StringList NoteLines;
namespace {
TNoteLabelGrid LabelGrid;
std::uint64_t LabelGridChanges = 0;
} // namespace
const TNoteLabelGrid& NoteLabels = LabelGrid;
std::array<TExploredMap, ExploredMapCount + 1> ExploredMaps;
const std::array<TExploredMap, ExploredMapCount + 1> ExploredBlank{};
std::int32_t ExploredChanges = 0;
bool NotesFileRefused = false;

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

bool IsNoteHeader(const std::string& line) {
    std::int32_t level = 0, x = 0, y = 0;
    return ParseNoteHeader(line, level, x, y);
}

// One note in NoteLines: its header line and how many of its three lines
// (header, label, text) the file holds; fewer than three only at the end of
// the file.
struct NoteRecord {
    std::size_t header = 0;
    std::size_t lines = 0; // 1..3
};

constexpr std::size_t NoteRecordLines = 3;

// The notes of NoteLines in file order. A note begins at a header line and
// takes the two lines after it as its label and text, whatever they read
// like: a label or text that looks like a header is the note's own content.
// Lines outside notes (blank or stray lines of a hand-edited file) are
// passed over one by one and kept, so they never shift the notes after them.
std::vector<NoteRecord> NoteRecords() {
    std::vector<NoteRecord> records;
    const std::size_t count = NoteLines.size();
    std::size_t i = 0;
    while (i < count) {
        if (!IsNoteHeader(NoteLines[i])) {
            ++i;
            continue;
        }
        const NoteRecord record{i, std::min(NoteRecordLines, count - i)};
        records.push_back(record);
        i += record.lines;
    }
    return records;
}

// The note of cell (x, y) on the current level: the first record whose
// header is exactly "#level,x,y"; nullopt when there is none.
std::optional<NoteRecord> FindNote(std::int32_t x, std::int32_t y) {
    const std::string header = NoteHeader(x, y);
    for (const NoteRecord& record : NoteRecords())
        if (NoteLines[record.header] == header)
            return record;
    return std::nullopt;
}

// Gives a note cut short by the end of the file its missing lines (empty), so
// that nothing appended after it is taken for its label or text.
void CompleteNote(const NoteRecord& record) {
    const auto at = NoteLines.begin() + static_cast<std::ptrdiff_t>(record.header + record.lines);
    NoteLines.insert(at, NoteRecordLines - record.lines, std::string());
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

TNoteLabelGrid& ChangeNoteLabels() {
    ++LabelGridChanges;
    return LabelGrid;
}

std::uint64_t NoteLabelsChanges() {
    return LabelGridChanges;
}

void LoadNotes() {
    ClearNoteLabels();
    // The lines always go, also when the new save folder does not exist, so
    // that the notes of another save folder are never shown or saved here.
    NoteLines.clear();
    NotesFileRefused = false;
    if (SaveFolder.empty() || !DirectoryExists(SaveFolder))
        return;
    const std::string path = SaveFolder + NotesFileName;
    if (!FileExists(path))
        return;
    std::string text;
    NotesFileRefused = ReadFileWithin(path, NotesFileLimit, text) == FileRead::Refused;
    NoteLines = SplitLines(text);
    ParseNotes();
}

void SaveNotes() {
    if (SaveFolder.empty() || !DirectoryExists(SaveFolder))
        return;
    const std::string path = SaveFolder + NotesFileName;
    if (NotesFileRefused) {
        LogRefusedFileKept(path);
        return;
    }
    if (SaveLines(path, NoteLines)) {
        NotesWriteFailed = false;
        return;
    }
    if (!NotesWriteFailed)
        WriteLog(Format("Could not write \"%s\".", path), false);
    NotesWriteFailed = true;
}

void ParseNotes() {
    ClearNoteLabels();
    for (const NoteRecord& record : NoteRecords()) {
        if (record.lines < 2)
            continue;
        std::int32_t level = -1, x = -1, y = -1;
        if (!ParseNoteHeader(NoteLines[record.header], level, x, y) || level != Geo2 ||
            !InsideNoteGrid(x, y))
            continue;
        ChangeNoteLabels()[x][y] = NoteLines[record.header + 1].substr(0, NoteLabelLength);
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
        NoteLines[note->header + 1] = cleanLabel;
        NoteLines[note->header + 2] = cleanText;
    } else {
        const std::vector<NoteRecord> records = NoteRecords();
        if (!records.empty() && records.back().lines < NoteRecordLines)
            CompleteNote(records.back());
        NoteLines.push_back(NoteHeader(x, y));
        NoteLines.push_back(cleanLabel);
        NoteLines.push_back(cleanText);
    }
    ParseNotes();
    SaveNotes();
}

void DeleteNote(std::int32_t x, std::int32_t y) {
    if (!InsideNoteGrid(x, y))
        return;
    if (const std::optional<NoteRecord> note = FindNote(x, y)) {
        const auto first = NoteLines.begin() + static_cast<std::ptrdiff_t>(note->header);
        NoteLines.erase(first, first + static_cast<std::ptrdiff_t>(note->lines));
        ChangeNoteLabels()[x][y].clear();
    }
    ParseNotes();
    SaveNotes();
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
    ExploredMaps = ExploredBlank;
    if (SaveFolder.empty())
        return;
    const std::string path = SaveFolder + ExploredFileName;
    if (FileSize(path) != ExploredFileSize)
        return;
    Bytes data;
    if (ReadFileBytes(path, data, ExploredFileSize))
        ExploredFromBytes(data);
}

void SaveExplored() {
    if (GameFolder.empty() || SaveFolder.empty() || !DirectoryExists(SaveFolder))
        return;
    const std::string path = SaveFolder + ExploredFileName;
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
