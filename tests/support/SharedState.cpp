#include "tests/support/SharedState.h"

#include "core/Tarvik_Global.h"
#include "core/character/Tarvik_Level.h"

namespace tarvik::test {

void ResetSharedState() {
    for (std::string* folder : {&ExeFolder, &GameFolder, &DataFolder, &SaveFolder, &DesignsFolder,
                                &DocumentationFolder, &ManualPath, &JournalPdfPath, &CluebookPath})
        folder->clear();
    StartDatAge = -1;
    LogLines.clear();
    SetDefaultSettings();
    for (StringList* list : {&ValueNames, &EffectNames, &NoteLines, &LevelRuleLines})
        list->clear();
    Geo2 = 0;
    ParseNotes();
    ExploredMaps = ExploredBlank;
    ExploredChanges = 0;
}

void SharedStateTest::SetUp() {
    ResetSharedState();
    ExeFolder = GameFolder = SaveFolder = tree.path();
}

void SharedStateTest::TearDown() {
    ResetSharedState();
}

bool SharedStateTest::Logged(const std::string& message) {
    for (const std::string& line : LogLines)
        if (line.ends_with("     " + message))
            return true;
    return false;
}

} // namespace tarvik::test
