#include "engine/JpegSegments.h"

#include <cstring>

namespace pairlume {

void ForEachJpegSegment(const std::uint8_t* Bytes, std::size_t Size,
                        const std::function<bool(std::uint8_t Marker, const TJpegSegment& Segment)>& Visit)
{
    if (Size < 4 || Bytes[0] != 0xFF || Bytes[1] != 0xD8)
        return;
    std::size_t At = 2;
    // Each step moves At forward by at least one byte, so the walk ends.
    while (At + 1 < Size) {
        if (Bytes[At] != 0xFF)
            return;
        const std::uint8_t M = Bytes[At + 1];
        if (M == 0xFF) {
            ++At; // fill byte
            continue;
        }
        if (M == 0xDA || M == 0xD9)
            return; // the first scan or the end: no header segments after it
        if (M == 0x01 || (M >= 0xD0 && M <= 0xD8)) {
            At += 2; // markers without a length
            continue;
        }
        if (At + 4 > Size)
            return;
        const std::size_t Len = (std::size_t(Bytes[At + 2]) << 8) | Bytes[At + 3];
        if (Len < 2 || Len > Size - At - 2)
            return;
        if (!Visit(M, TJpegSegment{Bytes + At + 4, Len - 2, At + 4}))
            return;
        At += 2 + Len;
    }
}

TJpegSegment FindJpegSegment(const std::uint8_t* Bytes, std::size_t Size, std::uint8_t Marker,
                             const char* Signature, std::size_t Length)
{
    TJpegSegment Found;
    ForEachJpegSegment(Bytes, Size, [&](std::uint8_t M, const TJpegSegment& Segment) {
        if (M == Marker && Segment.Size >= Length && std::memcmp(Segment.Data, Signature, Length) == 0) {
            Found = Segment;
            return false;
        }
        return true;
    });
    return Found;
}

} // namespace pairlume
