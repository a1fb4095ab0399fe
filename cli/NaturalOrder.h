#pragma once
// File names in the order people number them: "IMG2" before "IMG10".
#include <string_view>

namespace pairlume {

// Runs of digits compare by their value, everything else byte by byte with
// ASCII letters compared without regard to case. Names that are equal that
// way (leading zeros, letter case) fall back to their plain bytes, so the
// order is total and the same on every run.
bool NaturalLess(std::string_view A, std::string_view B);

} // namespace pairlume
