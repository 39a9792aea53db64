/*
 * Puts global game state straight into shape for level-up tests. UseLevelUpGame must come first,
 * because PlaceMember sizes and decodes records with GameData's sizes and field table.
 * UseLevelRules installs the rule lines and reloads MaxLevels, and QueuedFieldWrites reads back
 * what the level-up code queued. The locale pair switches the C library, C++ and Qt number formats
 * together and back again.
 */
#include "tests/support/LevelParty.h"

#include "core/Tarvik_Global_Classes.h"
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Global_Party.h"
#include "core/Tarvik_Global_Text.h"
#include "core/Tarvik_Stats.h"
#include "core/Tarvik_XPTable.h"
#include "core/character/Tarvik_Editor_Pending.h"
#include "core/character/Tarvik_Level.h"
#include "tests/support/PartyImage.h"
#include "tests/support/SharedState.h"

#include <QLocale>
#include <QProcess>

#include <clocale>
#include <cstdlib>
#include <locale>

namespace tarvik::test {

void UseLevelUpGame(const GameDatBuilder& game) {
    // Clears state left by earlier tests before the new game data goes in.
    ResetSharedState();
    GameData = game.data();
    ValueNames = game.lines();
    InitExperienceTable();
}

void PlaceMember(int slot, const Bytes& record, ProcessAddress address) {
    // A fresh tcharacter, so no field of a slot's previous occupant survives.
    Party[slot] = tcharacter{};
    Party[slot].address = address;
    CharacterBytes[slot] = record;
    // Pads a short record with zeros, which leaves the extra block empty, or cuts a long one to
    // exactly the game's size.
    CharacterBytes[slot].resize(
        static_cast<std::size_t>(GameData.character_size + GameData.extra_size), 0);
    const FieldDescriptor& name = GameData.field_table[FieldName];
    Party[slot].name =
        BytesToText(CharacterBytes[slot], name.offset, name.size, GameData.name_counted != 0);
    Party[slot].experience = GetFieldValue(slot, FieldExperience);
    Party[slot].hit_points_maximum = GetFieldValue(slot, FieldHitPointsMaximum);
    // PlaceMember(3) then PlaceMember(1) leaves PartyCount at 3. Slots in between are not filled.
    PartyCount = std::max(PartyCount, slot);
    // Runs only after the bytes and decoded fields are in the slot, since both work from the slot.
    EvaluateClasses(slot);
    DecodeSpells(slot);
}

void UseLevelRules(std::string_view text) {
    LevelRuleLines = SplitLines(text);
    // Zeroed first so maximum levels from an earlier rule text cannot remain.
    MaxLevels.fill(0);
    LoadMaxLevels();
}

std::map<int, std::int32_t> QueuedFieldWrites() {
    std::map<int, std::int32_t> queued;
    // Id 0 is never reported.
    for (int id = 1; id < FieldCount; ++id) {
        if (PendingWrites[id].pending) {
            queued[id] = PendingWrites[id].value;
        }
    }
    return queued;
}

namespace {

// A decimal comma and a dot for thousands, for C++ streams.
struct GermanNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // With grouping "\3", a stream using this facet writes 1234567.5 as "1.234.567,5".
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

bool UseGermanLocale(const std::string& folder) {
    // The locale takes ownership of the facet created with new.
    std::locale::global(std::locale(std::locale::classic(), new GermanNumbers));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Runs to completion and returns its exit code; a program that cannot start gives a nonzero
    // code too. The C++ and Qt locales have already switched by then.
    const int rc =
        QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8",
                                        QString::fromStdString(folder + "/de_DE.UTF-8")});
    if (rc != 0) {
        return false;
    }
    // Points the C library at the locale compiled into Folder. It must be set before setlocale
    // looks the locale up.
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

const std::map<int, std::int64_t>& ReadyFighterFields() {
    // Field ids without named constants are given as numbers, with their meaning in the trailing
    // comments.
    static const std::map<int, std::int64_t> fields = {
        {FieldClass, ClassFighter},  {FieldLevelFighter, 4},
        {FieldLevelHighest1, 4},     {FieldExperience, 5000000},
        {FieldHitPointsMaximum, 30}, {FieldHitPointsCurrent, 30},
        {51, 30} /* rolled */,       {44, 16} /* constitution */,
        {55, 14} /* save 1 */,       {67, 1} /* able to train */};
    return fields;
}

const std::map<int, std::int64_t>& LevelledFighterFields() {
    // Lists only the fields the level-up changes; the header's worked example traces the hit point
    // gain.
    static const std::map<int, std::int64_t> fields = {
        {FieldHitPointsMaximum, 42}, {FieldHitPointsCurrent, 42}, {51, 42}, {55, 12},
        {FieldLevelFighter, 5},      {FieldLevelHighest1, 5},     {67, 0}};
    return fields;
}

void RestoreClassicLocale() {
    // Undoes each of UseGermanLocale's steps, including LOCPATH.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    std::locale::global(std::locale::classic());
    QLocale::setDefault(QLocale::c());
}

} // namespace tarvik::test
