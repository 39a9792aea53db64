/*
 * Implements how PartyDosBox launches a party and reads or writes DOSBox's memory. Launch copies
 * the game definition, fills a fresh image, lays out the party, starts Xvfb and then DOSBox, and,
 * when attaching, makes the game current and opens the process. Peek and Poke add the base found
 * at load to a game offset, and the member helpers turn a member number into its offset in the
 * layout.
 */
#include "tests/support/PartyDosBox.h"

#include "core/Tarvik_Memory.h"
#include "tests/support/LevelParty.h"
#include "tests/support/SharedState.h"

#include <gtest/gtest.h>

namespace tarvik::test {

PartyDosBox::~PartyDosBox() {
    ResetSharedState();
}

bool PartyDosBox::Launch(
    const GameDatBuilder& g, std::vector<PartyMember> members,
    const std::function<void(MemoryImage&, std::vector<PartyMember>&)>& prepare,
    const std::string& program) {
    // The copy lives in this object because the image below keeps a reference to its TGameData.
    game = std::make_unique<GameDatBuilder>(g);
    image = std::make_unique<MemoryImage>(game->data());
    image->signatures();
    if (prepare)
        prepare(*image, members);
    // This runs after prepare, so any records prepare chained take their room in the image first.
    layout = LayOutParty(*image, game->data(), std::move(members));
    if (!xvfb.Start()) {
        ADD_FAILURE() << "Xvfb did not start; see " << xvfb.LogFolder();
        return false;
    }
    dosbox =
        std::make_unique<DosBox>(DosBox::Options{.program = program, .image = image->fileBytes()});
    // A base of 0 means DOSBox never showed the loaded image.
    base = dosbox->StartAndWaitForImage(game->data());
    if (base == 0) {
        ADD_FAILURE() << "DOSBox did not load the image; see " << dosbox->LogFile();
        return false;
    }
    if (!attach_)
        return true;
    UseLevelUpGame(*game);
    UseEmulatorTitle();
    ScanProcessId = dosbox->Pid();
    // memory.Open runs only once AttachGameMemory has succeeded.
    if (!AttachGameMemory(base) || !memory.Open(dosbox->Pid())) {
        ADD_FAILURE() << "cannot attach to DOSBox's memory";
        return false;
    }
    return true;
}

Bytes PartyDosBox::Peek(std::int64_t offset, std::size_t size) {
    Bytes bytes(size);
    // A short read fails the test, but the buffer is still returned.
    EXPECT_EQ(memory.Read(base + static_cast<ProcessAddress>(offset), bytes.data(), size), size);
    return bytes;
}

// Members count from 1, so member 1 is layout.records[0]. A bad number makes at() throw
// std::out_of_range.
Bytes PartyDosBox::Record(int member) {
    return Peek(layout.records.at(static_cast<std::size_t>(member - 1)),
                static_cast<std::size_t>(game->data().character_size));
}

Bytes PartyDosBox::Block(int member) {
    return Peek(layout.extras.at(static_cast<std::size_t>(member - 1)),
                static_cast<std::size_t>(game->data().extra_size));
}

void PartyDosBox::PokeMember(int member, int offset, const Bytes& bytes) {
    Poke(layout.records.at(static_cast<std::size_t>(member - 1)) + offset, bytes);
}

void PartyDosBox::Poke(std::int64_t offset, const Bytes& bytes) {
    EXPECT_EQ(memory.Write(base + static_cast<ProcessAddress>(offset), bytes.data(), bytes.size()),
              bytes.size());
}

} // namespace tarvik::test
