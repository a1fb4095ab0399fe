#pragma once
// The integer hash of a lattice point behind the generated pictures of the
// tests and the benchmarks: noise, texture and grain that are the same on
// every machine.
#include <cstdint>

namespace pairlume::test {

inline std::uint32_t LatticeHash(std::int32_t X, std::int32_t Y, std::uint32_t Seed)
{
    std::uint32_t H = std::uint32_t(X) * 0x8da6b343u ^ std::uint32_t(Y) * 0xd8163841u ^ Seed * 0xcb1ab31fu;
    H ^= H >> 13;
    H *= 0x5bd1e995u;
    H ^= H >> 15;
    return H;
}

} // namespace pairlume::test
