#include "core/Tarvik_Global_Explored.h"

#include "core/Tarvik_Global_Readers.h"
#include "core/Tarvik_Global_Settings.h"
#include "core/Tarvik_Global_Text.h"

#include <algorithm>

namespace tarvik {

StringList NoteLines;
std::array<std::array<std::string, NoteGridSize>, NoteGridSize> NoteLabels;
std::array<TExploredMap, ExploredMapCount + 1> ExploredMaps;
const std::array<TExploredMap, ExploredMapCount + 1> ExploredBlank{};
std::int32_t ExploredChanges = 0;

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
    for (auto& column : NoteLabels)
        for (auto& label : column)
            label.clear();
}

std::string NoteHeader(std::int32_t x, std::int32_t y) {
    return Format("#%d,%d,%d", Geo2, x, y);
}

// A note is three lines: header, label, text. Only the first line of each
// record is a header; a label or text that reads like one ("#5,1,1") is the
// note's own content.
constexpr std::size_t NoteRecordLines = 3;

// Index of the header line of cell (x, y) on the current level when the note
// is complete (two lines follow it); -1 otherwise.
int FindNote(std::int32_t x, std::int32_t y) {
    const std::string header = NoteHeader(x, y);
    for (std::size_t i = 0; i + 2 < NoteLines.size(); i += NoteRecordLines) {
        if (NoteLines[i] == header)
            return static_cast<int>(i);
    }
    return -1;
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

// Parses a header "#level,x,y" (blanks allowed around the parts); false when
// the line is no header.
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
    level = StrToIntDef(Trim(std::string_view(body).substr(0, firstComma)), -1);
    x = StrToIntDef(Trim(std::string_view(rest).substr(0, secondComma)), -1);
    y = StrToIntDef(Trim(std::string_view(rest).substr(secondComma + 1)), -1);
    return true;
}

} // namespace

// ---- Notes -----------------------------------------------------------------

void LoadNotes() {
    ClearNoteLabels();
    // The lines always go, also when the new save folder does not exist, so
    // that the notes of another save folder are never shown or saved here.
    NoteLines.clear();
    if (SaveFolder.empty() || !DirectoryExists(SaveFolder))
        return;
    const std::string path = SaveFolder + NotesFileName;
    if (!FileExists(path))
        return;
    LoadLines(path, NoteLines);
    ParseNotes();
}

void SaveNotes() {
    if (SaveFolder.empty() || !DirectoryExists(SaveFolder))
        return;
    const std::string path = SaveFolder + NotesFileName;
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
    for (std::size_t i = 0; i + 1 < NoteLines.size(); i += NoteRecordLines) {
        std::int32_t level = -1, x = -1, y = -1;
        if (!ParseNoteHeader(NoteLines[i], level, x, y))
            continue;
        if (level != Geo2 || !InsideNoteGrid(x, y))
            continue;
        NoteLabels[x][y] = NoteLines[i + 1].substr(0, NoteLabelLength);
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
    const int header = FindNote(x, y);
    return header < 0 ? std::string() : NoteLines[header + 2];
}

void SetNote(std::int32_t x, std::int32_t y, const std::string& label, const std::string& text) {
    // Cut before trimming: four blanks and a letter give an empty label.
    const std::string cleanLabel = Trim(BlankControlBytes(label).substr(0, NoteLabelLength));
    const std::string cleanText = Trim(BlankControlBytes(text));
    if (!InsideNoteGrid(x, y))
        return;
    const int header = FindNote(x, y);
    if (header >= 0) {
        NoteLines[header + 1] = cleanLabel;
        NoteLines[header + 2] = cleanText;
    } else {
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
    const int header = FindNote(x, y);
    if (header >= 0) {
        NoteLines.erase(NoteLines.begin() + header, NoteLines.begin() + header + 3);
        NoteLabels[x][y].clear();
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
    if (ReadFileBytes(path, data))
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
