/*
 * Models a game's DOS memory as one zero-filled byte vector. Callers use game offsets, which
 * LinearOf turns into linear addresses relative to DosImageStart. put is the single checked
 * writer: value, farPointer, signatures and chain all go through it, and an out-of-range write
 * records a test failure and changes nothing. allocate hands out blocks from nextFree_, rounding
 * each next start up to 16 bytes. fileBytes and writeFile give the image in its file form.
 */
#include "tests/support/MemoryImage.h"

#include "core/Tarvik_Memory.h"

#include <fstream>
#include <gtest/gtest.h>

namespace tarvik::test {

void PlaceSignaturesInImage(TGameData& game) {
    game.identifier_1_pos = static_cast<std::int32_t>(GameOffsetOf(DosImageStart + 0x10));
    // The second identifier sits 0x100 bytes after the first.
    game.identifier_2_pos = game.identifier_1_pos + 0x100;
}

Bytes FarPointerBytes(std::int64_t targetOffset) {
    // Offset 0 gives the all-zero null pointer rather than an address.
    if (targetOffset == 0)
        return Bytes(4, 0);
    const std::uint32_t linear = LinearOf(targetOffset);
    const std::uint32_t segment = linear >> 4;
    // Keeps the segment as high as possible, so the offset is 0..15. Linear 0x30105 becomes
    // segment 0x3010, offset 5, stored as 05 00 10 30.
    const std::uint32_t offset = linear & 0xF;
    return {static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8),
            static_cast<std::uint8_t>(segment), static_cast<std::uint8_t>(segment >> 8)};
}

MemoryImage::MemoryImage(const TGameData& game) : game_(game), bytes_(DosImageSize, 0) {}

bool MemoryImage::inside(std::int64_t offset, std::size_t size) const {
    // The end check counts the whole range, so a write may end exactly at DosImageEnd but not past
    // it.
    return offset >= FirstImageOffset &&
           offset + static_cast<std::int64_t>(size) <= GameOffsetOf(DosImageEnd);
}

MemoryImage& MemoryImage::put(std::int64_t offset, const Bytes& bytes) {
    // The failure is recorded and the test goes on, with nothing written.
    if (!inside(offset, bytes.size())) {
        ADD_FAILURE() << "MemoryImage: " << bytes.size() << " bytes at game offset 0x" << std::hex
                      << offset << " lie outside the image (offsets 0x" << FirstImageOffset
                      << "..0x" << GameOffsetOf(DosImageEnd) - 1 << ")";
        return *this;
    }
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + (LinearOf(offset) - DosImageStart));
    return *this;
}

MemoryImage& MemoryImage::value(std::int64_t offset, std::uint32_t value, int size) {
    Bytes bytes;
    // Little-endian, at most four bytes: 0x1234 with size 2 gives 34 12. A size of 0 or less
    // writes nothing.
    for (int k = 0; k < size && k < 4; ++k)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    return put(offset, bytes);
}

MemoryImage& MemoryImage::farPointer(std::int64_t offset, std::int64_t targetOffset) {
    return put(offset, FarPointerBytes(targetOffset));
}

MemoryImage& MemoryImage::signatures() {
    Bytes first, second;
    // The identifiers are hex text, turned into bytes here. If either fails, neither is written.
    if (!BuildSignaturePattern("", game_.identifier_1, first) ||
        !BuildSignaturePattern("", game_.identifier_2, second)) {
        ADD_FAILURE() << "MemoryImage: the game's signatures are not valid hex text";
        return *this;
    }
    // Needs the identifier positions set, for example by PlaceSignaturesInImage.
    return put(game_.identifier_1_pos, first).put(game_.identifier_2_pos, second);
}

std::int64_t MemoryImage::allocate(std::size_t size) {
    const std::uint32_t at = nextFree_;
    // On failure nothing is reserved and 0 is returned.
    if (size > DosImageEnd - at) {
        ADD_FAILURE() << "MemoryImage: no room left for " << size << " bytes";
        return 0;
    }
    // From linear 0x30000, a 5-byte block moves the next start to 0x30010. Every later block then
    // starts on a multiple of 16, so a far pointer to it has offset 0.
    nextFree_ = static_cast<std::uint32_t>((at + size + 15) & ~std::uint64_t{15});
    return GameOffsetOf(at);
}

std::vector<std::int64_t> MemoryImage::chain(std::int64_t headOffset, std::vector<Bytes> records,
                                             int linkPos) {
    std::vector<std::int64_t> offsets;
    // All blocks are reserved first so each record can be linked to the next one's address.
    for (const Bytes& record : records)
        offsets.push_back(allocate(record.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Bytes link = FarPointerBytes(i + 1 < records.size() ? offsets[i + 1] : 0);
        // The link is written only when four bytes fit at linkPos. A negative linkPos leaves every
        // record unlinked, and the last record gets a null link.
        if (linkPos >= 0 && static_cast<std::size_t>(linkPos) + 4 <= records[i].size())
            std::copy(link.begin(), link.end(), records[i].begin() + linkPos);
        put(offsets[i], records[i]);
    }
    // A head offset of 0 writes no head pointer. An empty list writes a null head.
    if (headOffset != 0)
        farPointer(headOffset, offsets.empty() ? 0 : offsets.front());
    return offsets;
}

Bytes MemoryImage::get(std::int64_t offset, std::size_t size) const {
    // Unlike put, an out-of-range read records no failure and just returns nothing.
    if (!inside(offset, size))
        return {};
    const auto at = bytes_.begin() + (LinearOf(offset) - DosImageStart);
    return Bytes(at, at + static_cast<std::ptrdiff_t>(size));
}

Bytes MemoryImage::fileBytes() const {
    Bytes file(bytes_);
    // The file form stores every byte inverted, so an untouched zero byte is written as 0xFF.
    for (auto& b : file)
        b ^= 0xFF;
    return file;
}

bool MemoryImage::writeFile(const std::string& path) const {
    const Bytes file = fileBytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    // The stream state carries any failure to open or write, so false covers both.
    return static_cast<bool>(out.flush());
}

} // namespace tarvik::test
