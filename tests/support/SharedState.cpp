#include "tests/support/SharedState.h"

#include "core/Tarvik_Global.h"
#include "core/character/Tarvik_Editor_Pending.h"
#include "core/character/Tarvik_Level.h"
#include "core/map/Tarvik_Map.h"

namespace tarvik::test {

namespace {

// Folders, log, settings and the lists read from files, as the program has
// them once its globals are set up and before any settings file is read.
void ResetProgramState() {
    for (std::string* folder : {&ExeFolder, &GameFolder, &DataFolder, &SaveFolder, &DesignsFolder,
                                &DocumentationFolder, &ManualPath, &JournalPdfPath, &CluebookPath})
        folder->clear();
    StartDatAge = -1;
    LogLines.clear();
    SetDefaultSettings();
    for (StringList* list : {&ValueNames, &EffectNames, &NoteLines, &LevelRuleLines})
        list->clear();
    ItemRechargeValue = 50;
    MaxAmmoBonus = {0, 0, 0, 1, 2, 0, 1, 2, 0, 1, 1, -1, -1};
    GameData = TGameData{};
    Geo2 = 0;
    ParseNotes();
}

// No party, and nothing the readers fill from a party's records.
void ResetPartyState() {
    ResetParty();
    for (auto& c : Party)
        c = tcharacter{};
    for (auto& b : CharacterBytes)
        b.clear();
    for (auto& list : EffectLists)
        list.clear();
    for (auto& slot : EffectBytes)
        for (auto& cell : slot)
            cell.fill(0);
    for (auto& slot : ItemBytes)
        for (auto& cell : slot)
            cell.fill(0);
    EffectAddresses = {};
    ItemAddresses = {};
    ItemCounts = {};
    LastHitPoints = {};
    HitFlashCountdown = {};
    CombatantCount = 0;
    EffectRefreshCountdown = 0;
    LastReadError.clear();
    ActiveCombatant = 0;
    ActiveRecordAddress = 0;
    MaxLevels.fill(0);
    ResetPendingWrites();
}

// No position, no map read and nothing explored.
void ResetMapState() {
    IndoorX = IndoorY = IndoorFacing = 0;
    LastMarkedX = LastMarkedY = LastMarkedMapIndex = 0;
    WorldX = WorldY = 0;
    CurrentMapIndex = MapWidth = MapHeight = 0;
    MapRereadPending = false;
    ExploreHoldCounter = 0;
    ExploreHoldUsed = false;
    ExploredMaps = ExploredBlank;
    ExploredChanges = 0;
}

} // namespace

void ResetSharedState() {
    ResetProgramState();
    ResetPartyState();
    ResetMapState();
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
