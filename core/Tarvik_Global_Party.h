#pragma once
// The party as mirrored from game memory: one record per party member and,
// in combat, per monster (slots 1..80, slot 0 unused), the raw bytes of each
// character's game record, the per-slot hit tracking and the party-wide
// flags that the main loop, the HUD and the automap react to.
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Memory.h"
#include "core/Tarvik_Types.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tarvik {

// Slots 1..MaxSlots of Party; the members come first, then the monsters.
constexpr int MaxSlots = 80;
// The most members a party can have.
constexpr int MaxPartyMembers = 8;
// Spell tables: classes 1..4 (cleric, mage, druid, special), levels 1..9,
// slots 1..15; index 0 of each dimension is unused.
constexpr int SpellClassCount = 4;
constexpr int SpellLevelCount = 9;
constexpr int SpellSlotCount = 15;

template <class T> using SpellGrid = std::array<std::array<std::array<T, 16>, 10>, 5>;
template <class T> using SpellLevelGrid = std::array<std::array<T, 10>, 5>;

// One party member or combatant. "field n" values come from the field model
// and are -1 when the game lacks the field. A blank record is all zeros and
// empty texts; address 0 marks an empty slot.
struct tcharacter {
    std::string name;
    ProcessAddress address = 0;
    std::int32_t number_of_items = 0;
    std::int32_t number_of_items_before = 0;
    std::int32_t kept_race = 0;
    std::int32_t hit_points_current = 0;
    std::int32_t hit_points_maximum = 0;
    std::int32_t enabled = 0; // 0 = out of action
    std::int32_t previous_enabled = 0;
    std::int32_t death_countdown = 0;
    std::int32_t icon_animation_step = 0;
    std::int32_t icon_animation_delay = 0;
    std::int32_t class_count = 0;
    std::int32_t next_level_xp = 0;
    std::int32_t level_start_xp = 0;
    std::int32_t experience = 0;
    std::int32_t drained = 0;
    SpellGrid<std::uint8_t> known_spells_read{};
    SpellGrid<std::uint8_t> known_spells{};
    SpellGrid<std::int32_t> memorized_read{};
    SpellGrid<std::int32_t> memorized{};
    SpellLevelGrid<std::int32_t> spells_per_day{};
    SpellLevelGrid<std::int32_t> spells_to_memorize{};
    std::uint8_t npc = 0;
    std::uint8_t held = 0;
    std::uint8_t helpless = 0;
    std::uint8_t asleep = 0;
    std::uint8_t charmed = 0;
    std::int32_t combat_x = 0;
    std::int32_t combat_y = 0;
    std::int32_t combat_width = 0;
    std::int32_t combat_height = 0;
    std::int32_t hostile = 0;
    std::array<std::int32_t, 4> screen_box{}; // left, top, right, bottom
    std::int32_t icon_head = 0;
    std::int32_t icon_body = 0;
    std::int32_t icon_size = 0;
    std::int32_t icon = 0;
    std::int32_t previous_icon_head = 0;
    std::int32_t previous_icon_body = 0;
    std::int32_t previous_icon_size = 0;
    std::int32_t previous_icon = 0;
    std::int32_t icon_countdown = 0;
    std::array<std::int32_t, 12> icon_colors{};
    std::array<std::int32_t, 12> previous_icon_colors{};
    std::uint8_t icon_dirty = 0;
    std::array<std::string, 4> class_names; // [1..3]
    std::array<std::string, 4> class_ids;   // [1..3]
    std::array<std::int32_t, 4> levels{};
    std::array<std::int32_t, 4> previous_levels{};
    std::array<std::int32_t, 4> max_levels{};
    std::array<std::int32_t, 4> xp_needed{};
    std::array<std::uint8_t, 4> max_level_reached{};
    std::string former_class_name;
    std::string former_class_id;
    std::int32_t former_level = 0;
    std::uint8_t ready_to_level = 0;
};

// Party[1..80]; slot 0 means "none".
extern std::array<tcharacter, MaxSlots + 1> Party;

// Per slot 1..80: the character record as read followed by its extra block
// (zeros when the slot has none); the field model reads from it.
extern std::array<Bytes, MaxSlots + 1> CharacterBytes;
// Per slot: the extra block as read (extra_size bytes).
extern std::array<Bytes, MaxSlots + 1> ExtraBytes;
// Per slot: process address of the extra block, 0 = none.
extern std::array<ProcessAddress, MaxSlots + 1> ExtraBlockAddresses;
// Per slot: CharacterBytes as of the last refresh while not drained.
extern std::array<Bytes, MaxSlots + 1> CharacterSnapshot;
// Per slot: the record address the snapshot was read from (0 = none).
extern std::array<ProcessAddress, MaxSlots + 1> CharacterSnapshotAddress;
// Per slot: hit points at the last combat refresh, and the flash countdown
// that a drop of hit points in combat starts at 4.
extern std::array<std::int32_t, MaxSlots + 1> LastHitPoints;
extern std::array<std::int32_t, MaxSlots + 1> HitFlashCountdown;
// Per member 1..8: the kept memorized-spell list, and the name of the
// character it was taken from (it is written back only into that one).
extern std::array<Bytes, MaxPartyMembers + 1> SpellSnapshot;
extern std::array<std::string, MaxPartyMembers + 1> SpellSnapshotNames;

extern std::int32_t PartyCount; // members 0..8
// PartyCount kept within 0..MaxPartyMembers: the members whose records are
// kept, never the monsters that follow them in combat.
int MemberCount();
extern std::int32_t PendingPartySize; // size to load at the end of the reload countdown
extern bool InCombat;
extern bool WasInCombat;  // InCombat of the previous refresh
extern bool PartyGone;    // no member in action; latched until ResetParty
extern bool ItemsChanged; // some member's item count changed at the last refresh
extern bool LevelUpReady; // some member may advance
extern bool WorldMapShown;
extern bool DemoRunning;               // the game shows its intro or a demo party
extern std::int32_t SelectedCharacter; // slot shown by the editor and the level-up
// Combats that ended since the start, counted by RefreshParty when InCombat
// turns false; whoever follows the combat (the main loop) notices an end by
// the count, whichever refresh saw it.
extern std::uint32_t CombatsEnded;

// Empties the party and everything that follows the party's situation.
void ResetParty();

// Refreshes members 1..PartyCount from game memory and derives the party
// flags. 0 on success; -1 when the game process cannot be opened or the
// indoors flag cannot be read.
int RefreshParty();

// ---- Writing a member's fields ------------------------------------------------

// The extra block a member's record points at (field 4) as Record holds it;
// 0 when it points at none or the game keeps no pointer there.
ProcessAddress ExtraBlockPointerIn(std::span<const std::uint8_t> record);
// Whether Record, the member's record as just read, points its extra block
// elsewhere than where the party was loaded with it (ExtraBlockAddresses[S]):
// the game moved the block, and every address in it that Tarvik holds is
// stale until the party is read again. Never in a game without extra blocks.
bool ExtraBlockMoved(int s, std::span<const std::uint8_t> record);

// Where Size bytes of field FieldId of member S lie in the emulator process:
// in its record, or, for an offset at or beyond character_size, in its extra
// block, as the field is read. 0 when they cannot be written there: no record
// address, an extra-block field without a block or with a block the game has
// moved elsewhere since the party was loaded (as the record last read says),
// or bytes beyond the record or the block.
ProcessAddress CharacterFieldAddress(int s, int fieldId, std::int32_t size);
// The one writer of a member's number field (1..4 bytes), in the record or
// the extra block, with the field's own size, through a handle
// OpenGameProcess gave. A field the game lacks or that has no place in this
// member's bytes is not written (false); a write that does not land whole is
// logged once ("Could not write game memory.") and gives false.
bool WriteMemberField(const GameProcess& process, int s, int fieldId, std::int32_t value);
// Appends member S's extra block as game memory holds it now (extra_size
// bytes; zeros when the game or the member has none) to Bytes, which holds
// the member's record: the field model then reads every field from it. False
// when the block could not be read whole.
bool ReadExtraBlock(const GameProcess& process, int s, Bytes& bytes);

// How the game's chain of character records, read afresh from its
// first-character pointer, holds members 1..Last of the party as loaded: each
// member's record at its address, read whole (ReadBuffer holds member Last's
// record after Holds), and with Blocks pointing at its extra block where it
// was.
enum class TChainCheck {
    Holds,      // the chain still holds them
    Changed,    // the game re-linked the chain or moved a block
    Unreadable, // a pointer or a record could not be read
};
TChainCheck PartyChainHolds(const GameProcess& process, int last, bool blocks);
// The game's party-size byte still PartyCount, and its chain holding members
// 1..Last as PartyChainHolds checks them (without their blocks).
TChainCheck PartyHoldsUpTo(const GameProcess& process, int last);

// Whether the game's chain of character records, from its first-character
// pointer, still holds the party as loaded: each member's record at its
// address and pointing at its extra block where it was. False also when a
// record cannot be read.
bool PartyStillInGame(const GameProcess& process);

// ---- The encamp fix -------------------------------------------------------------

// The effect types the encamp fix may end.
bool EncampFixEndsEffect(int type);
// The encamp fix's writes into the game (the HUD's ENCAMP - FIX): FIX DRAIN
// first when it is on, then every member 1..PartyCount whose record still
// lies where the party was read is healed (current hit points := maximum,
// status okay, enabled) through WriteMemberField and, outside combat and in
// a game that is no module game, its qualifying effects that begin with "-"
// are ended. Nothing while a new party waits to be loaded; nothing, with a
// log line, when the game process cannot be opened or the game re-linked the
// chain or moved an extra block since the party was read.
void HealPartyInGame();

} // namespace tarvik
