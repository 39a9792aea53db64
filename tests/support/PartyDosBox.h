#pragma once
// PartyDosBox: a party laid out in real DOSBox's memory under a fresh Xvfb,
// with Tarvik attached to it and the game definition current, so that a
// test can load the party (LoadParty), let Tarvik write, and read every byte
// of the records back behind Tarvik's back.
//
//   PartyDosBox game;
//   ASSERT_TRUE(game.Launch(LevelUpGameDat(), {PartyMember{record.bytes()}}));
//   PartyCount = 1; LoadParty();
//   ... Tarvik writes ...
//   Bytes now = game.Record(1);          // the member's record as DOSBox holds it
//
// The destructor detaches and resets the party; DOSBox and Xvfb stop by
// their own process ids. With `.attach = false` Launch only starts DOSBox
// with the party (for a session that finds and attaches to it itself).
#include "core/Tarvik_Types.h"
#include "platform/ProcessMemory.h"
#include "tests/support/DosBox.h"
#include "tests/support/GameDatBuilder.h"
#include "tests/support/MemoryImage.h"
#include "tests/support/PartyImage.h"
#include "tests/support/Xvfb.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvik::test {

class PartyDosBox {
  public:
    struct Options {
        Xvfb::Options x;
        bool attach = true; // attach and make the game current
    };
    PartyDosBox() : PartyDosBox(Options{}) {}
    explicit PartyDosBox(Options options) : xvfb(options.x), attach_(options.attach) {}
    ~PartyDosBox();

    // Starts everything, attaches and makes the game current (GameData,
    // ValueNames, the experience table; rules, party, queue and the strip's
    // hit-point flashes emptied).
    // False (with the reason as a test failure) when something did not start.
    // Prepare, when given, runs on the fresh image (signatures placed) before
    // the members are laid out: it may chain effect or item records there and
    // point the members' fields at them.
    // Program is the name DOSBox runs the test DOS program under.
    bool Launch(const GameDatBuilder& game, std::vector<PartyMember> members,
                const std::function<void(MemoryImage&, std::vector<PartyMember>&)>& prepare = {},
                const std::string& program = "START");

    // A member's record (character_size bytes) / extra block as DOSBox holds it.
    Bytes Record(int member);
    Bytes Block(int member);
    // Writes bytes into a member's record at an offset, as the game would.
    void PokeMember(int member, int offset, const Bytes& bytes);
    // Any bytes of game memory by game offset (MemoryImage offsets), read
    // from or written into DOSBox as the game would.
    Bytes Peek(std::int64_t offset, std::size_t size);
    void Poke(std::int64_t offset, const Bytes& bytes);

    Xvfb xvfb;
    std::unique_ptr<GameDatBuilder> game;
    std::unique_ptr<MemoryImage> image;
    std::unique_ptr<DosBox> dosbox;
    PartyLayout layout;
    ProcessAddress base = 0;
    platform::ProcessHandle memory;

  private:
    bool attach_ = true;
};

} // namespace tarvik::test
