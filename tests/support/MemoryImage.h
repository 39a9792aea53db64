#pragma once
// MemoryImage: the emulated DOS memory a test puts in front of Tarvik, laid
// out by a game definition (signatures, values, far pointers, record chains).
//
// Addresses here are GameData offsets: relative to MemoryBase, so DOS linear
// address L is offset L + 32 (GameOffsetOf / LinearOf). The image covers DOS
// linear DosImageStart..DosImageEnd-1, the room the test DOS program fills
// from its IMAGE.BIN (the rest of DOS memory belongs to DOS and the program).
//
//   GameDatBuilder game;
//   PlaceSignaturesInImage(game.data());          // defaults lie below the image
//   MemoryImage image(game.data());
//   image.signatures()
//        .value(GameOffsetOf(0x30000), 4, 1)       // a byte at linear 0x30000
//        .farPointer(game.data().first_ptr, GameOffsetOf(0x61000));
//   auto records = image.chain(game.data().first_ptr, {r1, r2}, /*linkPos=*/0);
//   DosBox dosbox({.image = image});              // or FakeEmulator::Load(image)
//
// The image keeps a reference to the TGameData: it must outlive the image.
// Misuse (bytes outside the image, no room left) fails the running test.
#include "core/Tarvik_Global_GameData.h"
#include "core/Tarvik_Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvik::test {

constexpr std::uint32_t DosImageStart = 0x20000; // first linear address of the image
constexpr std::uint32_t DosImageEnd = 0xA0000;   // one past the last
constexpr std::uint32_t DosImageSize = DosImageEnd - DosImageStart;
// Linear address of the word the DOS program increments after each load.
constexpr std::uint32_t DosLoadCounterAddress = 0x1FFF0;
// The DOS program's stack, just below the counter (linear, one past the end):
// the interrupts that meet the waiting program write there.
constexpr std::uint32_t DosStackStart = 0x1FC00;
constexpr std::uint32_t DosStackEnd = DosLoadCounterAddress;
// Records placed by allocate() and chain() start here (linear); put fixed
// things (signatures, positions, pointers) below it.
constexpr std::uint32_t DosAllocationStart = 0x60000;

constexpr std::int64_t GameOffsetOf(std::uint32_t linear) {
    return std::int64_t{linear} + 32;
}
constexpr std::uint32_t LinearOf(std::int64_t gameOffset) {
    return static_cast<std::uint32_t>(gameOffset - 32);
}
// The first game offset inside the image.
constexpr std::int64_t FirstImageOffset = GameOffsetOf(DosImageStart);

// Moves the game's signatures into the image: identifier_1 at linear
// DosImageStart + 0x10, identifier_2 0x100 bytes after it.
void PlaceSignaturesInImage(TGameData& game);

// The 4 stored bytes of a far pointer to a game offset (offset word, then
// segment word, little-endian; segment = linear / 16, offset = linear % 16).
// Target 0 gives the null pointer.
Bytes FarPointerBytes(std::int64_t targetOffset);

class MemoryImage {
  public:
    explicit MemoryImage(const TGameData& game);

    // Bytes at a game offset.
    MemoryImage& put(std::int64_t offset, const Bytes& bytes);
    // Value little-endian in Size (1..4) bytes.
    MemoryImage& value(std::int64_t offset, std::uint32_t value, int size);
    // A far pointer at Offset to TargetOffset (0 = null pointer).
    MemoryImage& farPointer(std::int64_t offset, std::int64_t targetOffset);
    // identifier_1 and identifier_2 of the game at their positions.
    MemoryImage& signatures();

    // Game offset of Size fresh bytes (16-aligned, so a far pointer to them
    // has offset word 0), from DosAllocationStart on.
    std::int64_t allocate(std::size_t size);
    // Puts Records into fresh room, each linked to the next by the far
    // pointer at LinkPos inside it (null in the last); the far pointer at
    // HeadOffset (0 = none) points to the first. Returns the records' offsets.
    std::vector<std::int64_t> chain(std::int64_t headOffset, std::vector<Bytes> records,
                                    int linkPos);

    // Size bytes at a game offset, as the image holds them now.
    Bytes get(std::int64_t offset, std::size_t size) const;
    // The image: linear DosImageStart..DosImageEnd-1, plain.
    const Bytes& bytes() const { return bytes_; }
    // The image as the DOS program's IMAGE.BIN holds it (every byte XOR FFh,
    // so that the signatures exist nowhere but in emulated memory).
    Bytes fileBytes() const;
    // Writes fileBytes() to Path; false on failure.
    bool writeFile(const std::string& path) const;

  private:
    bool inside(std::int64_t offset, std::size_t size) const;

    const TGameData& game_;
    Bytes bytes_;
    std::uint32_t nextFree_ = DosAllocationStart;
};

} // namespace tarvik::test
