#pragma once
// Text to integer the way the program's numeric fields read it.
#include <string_view>

namespace pairlume {

// Leading blanks are skipped; then either an optional "+" or "-" and decimal
// digits, or one of "$", "x", "X", "0x", "0X" and hexadecimal digits (up to
// 32 bits, taken as a signed value). Anything else, trailing blanks and the
// empty text included, and a decimal value outside 32 bits, fails.
bool TryStrToInt(std::string_view Text, int& Value);

// The value of one hexadecimal digit, or -1.
int HexDigit(char C);
int StrToIntDef(std::string_view Text, int Default);

} // namespace pairlume
