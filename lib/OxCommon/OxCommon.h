#pragma once
// Small helpers shared by the program's windows.
#include <cstdint>
#include <string>

namespace pairlume {

// A byte count as text: "%dbytes" below 1024 bytes, else whole kilobytes with
// the leftover bytes as thousandths ("1.512K" for 1536 bytes).
std::string FormatFileSize(std::int32_t Size);

} // namespace pairlume
