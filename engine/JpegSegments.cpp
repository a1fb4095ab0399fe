#include "engine/JpegSegments.h"

#include <cstring>

namespace pairlume {

TJpegSegment FindJpegSegment(const std::uint8_t* Bytes, std::size_t Size, std::uint8_t Marker,
                             const char* Signature, std::size_t Length)
{
    if (Size < 4 || Bytes[0] != 0xFF || Bytes[1] != 0xD8)
        return {};
    std::size_t At = 2;
    // Each step moves At forward by at least one byte, so the walk ends.
    while (At + 1 < Size) {
        if (Bytes[At] != 0xFF)
            return {};
        const std::uint8_t M = Bytes[At + 1];
        if (M == 0xFF) {
            ++At; // fill byte
            continue;
        }
        if (M == 0xDA || M == 0xD9)
            return {}; // the first scan or the end: no header segments after it
        if (M == 0x01 || (M >= 0xD0 && M <= 0xD8)) {
            At += 2; // markers without a length
            continue;
        }
        if (At + 4 > Size)
            return {};
        const std::size_t Len = (std::size_t(Bytes[At + 2]) << 8) | Bytes[At + 3];
        if (Len < 2 || Len > Size - At - 2)
            return {};
        const std::uint8_t* Data = Bytes + At + 4;
        const std::size_t DataSize = Len - 2;
        if (M == Marker && DataSize >= Length && std::memcmp(Data, Signature, Length) == 0)
            return {Data, DataSize, At + 4};
        At += 2 + Len;
    }
    return {};
}

} // namespace pairlume
