/*
 * Reads numbers and directory entries from a byte block that it points into without copying, so
 * the block must outlive the reader. The constructor settles the byte order first, because every
 * later read depends on it. FindTag yields a position, which the caller then reads with U16 or
 * U32.
 */
#include "engine/TiffReader.h"

#include <iterator>

namespace pairlume {

TTiffReader::TTiffReader(const std::uint8_t* Block, std::size_t Size) : FBlock(Block), FSize(Size)
{
    if (Size < 8)
        return;
    if (Block[0] == 'I' && Block[1] == 'I')
        FBigEndian = false;
    else if (Block[0] == 'M' && Block[1] == 'M')
        FBigEndian = true;
    else
        return;
    std::uint16_t Magic = 0;
    U16(2, Magic);
    if (Magic != 42)
        return;
    // Not range-checked here; FindTag rejects an offset outside the block.
    U32(4, FFirstIfd);
    FValid = true;
}

bool TTiffReader::U16(std::uint64_t At, std::uint16_t& Value) const
{
    // Testing At first keeps the unsigned subtraction from wrapping.
    if (At > FSize || FSize - At < 2)
        return false;
    const std::uint8_t* P = FBlock + At;
    Value = FBigEndian ? std::uint16_t((P[0] << 8) | P[1]) : std::uint16_t((P[1] << 8) | P[0]);
    return true;
}

bool TTiffReader::U32(std::uint64_t At, std::uint32_t& Value) const
{
    if (At > FSize || FSize - At < 4)
        return false;
    const std::uint8_t* P = FBlock + At;
    Value = FBigEndian ? (std::uint32_t(P[0]) << 24) | (std::uint32_t(P[1]) << 16) | (std::uint32_t(P[2]) << 8) | P[3]
                       : (std::uint32_t(P[3]) << 24) | (std::uint32_t(P[2]) << 16) | (std::uint32_t(P[1]) << 8) | P[0];
    return true;
}

bool TTiffReader::FindTag(std::uint64_t Ifd, std::uint16_t Tag, TTiffEntry& Entry) const
{
    std::uint16_t Count = 0;
    // With 30 bytes after the count, 30 / 12 = 2 entries fit, so a count of 3 fails. Passing this
    // makes the unchecked reads below succeed.
    if (!U16(Ifd, Count) || (FSize - Ifd - 2) / 12 < Count)
        return false;
    for (std::uint16_t I = 0; I < Count; ++I) {
        const std::uint64_t At = Ifd + 2 + std::uint64_t(I) * 12;
        std::uint16_t T = 0;
        U16(At, T);
        if (T != Tag)
            continue;
        TTiffEntry E;
        U16(At + 2, E.Type);
        U32(At + 4, E.Count);
        static constexpr std::uint8_t TypeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
        // Type 3 with count 3 gives 6 bytes, so the value lies elsewhere; an unknown type gives 0
        // and stays in place.
        const std::uint64_t Bytes = E.Type < std::size(TypeBytes) ? std::uint64_t(TypeBytes[E.Type]) * E.Count : 0;
        if (Bytes <= 4) {
            E.ValueAt = At + 8;
        } else {
            std::uint32_t Offset = 0;
            U32(At + 8, Offset);
            E.ValueAt = Offset;
        }
        if (E.ValueAt > FSize || FSize - E.ValueAt < Bytes)
            return false;
        Entry = E;
        return true;
    }
    return false;
}

} // namespace pairlume
