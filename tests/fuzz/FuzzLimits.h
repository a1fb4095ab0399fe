#pragma once
// Pictures up to the readers' own limit take up to a gigabyte and seconds to
// fill; the fuzzers skip stated sizes past a few megapixels so that their
// time goes into variety. The size limit itself has ordinary tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

constexpr std::int64_t FuzzMaxPixels = std::int64_t(1) << 18;

inline bool BmpSmallEnoughToFuzz(const std::uint8_t* D, std::size_t Size)
{
    if (Size < 26)
        return true;
    auto U32 = [&](std::size_t P) {
        return std::uint32_t(D[P]) | (std::uint32_t(D[P + 1]) << 8) | (std::uint32_t(D[P + 2]) << 16) |
               (std::uint32_t(D[P + 3]) << 24);
    };
    std::int64_t W, H;
    if (U32(14) == 12) {
        W = D[18] | (D[19] << 8);
        H = D[20] | (D[21] << 8);
    } else {
        W = std::llabs(std::int64_t(std::int32_t(U32(18))));
        H = std::llabs(std::int64_t(std::int32_t(U32(22))));
    }
    return W * H <= FuzzMaxPixels;
}
