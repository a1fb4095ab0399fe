#pragma once
// The marker segments at the head of a JPEG file (before its first scan),
// where the Exif and Multi-Picture blocks live.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace pairlume {

struct TJpegSegment {
    // The segment's data after its length field; null when none was found.
    const std::uint8_t* Data = nullptr;
    std::size_t Size = 0;
    // Where Data starts in the bytes searched.
    std::size_t Offset = 0;
};

// The first segment with the given marker (0xE1 for APP1, ...) whose data
// starts with the Length bytes of Signature, looked for from the start of
// image to the first scan. Bytes that do not start a JPEG, a segment that
// claims more than the bytes hold, or no such segment give an empty result;
// every read stays inside [Bytes, Bytes + Size).
// Calls Visit with each marker segment (its marker and data) from the start
// of image to the first scan, in file order, until Visit returns false. The
// walk ends quietly where the bytes stop being a JPEG's header; every read
// stays inside [Bytes, Bytes + Size).
void ForEachJpegSegment(const std::uint8_t* Bytes, std::size_t Size,
                        const std::function<bool(std::uint8_t Marker, const TJpegSegment& Segment)>& Visit);

TJpegSegment FindJpegSegment(const std::uint8_t* Bytes, std::size_t Size, std::uint8_t Marker,
                             const char* Signature, std::size_t Length);

} // namespace pairlume
