#pragma once
// Numbers of a TIFF-structured block (Exif and Multi-Picture data).
#include <cstddef>
#include <cstdint>

namespace pairlume {

// One entry of an IFD.
struct TTiffEntry {
    std::uint16_t Type = 0;
    std::uint32_t Count = 0;
    // Where the value lies in the block: the entry's own value field when
    // the value fits in 4 bytes, else the offset that field holds.
    std::uint64_t ValueAt = 0;
};

// Numbers in the block's byte order, each read checked against its end.
class TTiffReader {
public:
    // Block starts with "II*\0" or "MM\0*"; Valid() is false otherwise.
    TTiffReader(const std::uint8_t* Block, std::size_t Size);
    bool Valid() const { return FValid; }
    // The offset of the first IFD, from the start of the block.
    std::uint32_t FirstIfd() const { return FFirstIfd; }
    // False when [At, At + 2) or [At, At + 4) lies outside the block.
    bool U16(std::uint64_t At, std::uint16_t& Value) const;
    bool U32(std::uint64_t At, std::uint32_t& Value) const;
    std::size_t Size() const { return FSize; }
    // The entry of Tag in the IFD at Ifd. False when the IFD does not lie
    // whole inside the block or has no such tag; an entry whose value does
    // not lie inside the block counts as absent. Only this one IFD is read,
    // so a chain of IFDs that loops back costs nothing.
    bool FindTag(std::uint64_t Ifd, std::uint16_t Tag, TTiffEntry& Entry) const;

private:
    const std::uint8_t* FBlock;
    std::size_t FSize;
    bool FBigEndian = false;
    bool FValid = false;
    std::uint32_t FFirstIfd = 0;
};

} // namespace pairlume
