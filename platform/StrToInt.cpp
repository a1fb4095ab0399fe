/*
 * Turns text into an int without exceptions or locale. TryStrToInt skips leading spaces, picks
 * hexadecimal or decimal by the prefix and sets Value only on success; StrToIntDef puts a default
 * in place of a failure.
 */
#include "platform/StrToInt.h"

#include <cstdint>
#include <limits>

namespace pairlume {

int HexDigit(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

bool TryStrToInt(std::string_view Text, int& Value)
{
    std::size_t I = 0;
    while (I < Text.size() && Text[I] == ' ')
        ++I;
    std::string_view S = Text.substr(I);
    if (S.empty())
        return false;

    std::size_t HexPrefix = 0;
    if (S[0] == '$' || S[0] == 'x' || S[0] == 'X')
        HexPrefix = 1;
    else if (S.size() >= 2 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X'))
        HexPrefix = 2;
    // No sign may precede the prefix. The 32 bits are taken as they are, so "$FFFFFFFF" gives -1.
    if (HexPrefix > 0) {
        const std::string_view Hex = S.substr(HexPrefix);
        if (Hex.empty())
            return false;
        std::uint64_t Acc = 0;
        for (char C : Hex) {
            const int D = HexDigit(C);
            if (D < 0)
                return false;
            Acc = Acc * 16 + std::uint64_t(D);
            // Checking after each digit keeps Acc far from overflowing 64 bits, however long the
            // text.
            if (Acc > 0xFFFFFFFFu)
                return false;
        }
        Value = int(std::uint32_t(Acc));
        return true;
    }

    bool Negative = false;
    if (S[0] == '+' || S[0] == '-') {
        Negative = S[0] == '-';
        S.remove_prefix(1);
    }
    if (S.empty())
        return false;
    std::int64_t Acc = 0;
    // The negative limit is one larger, so "-2147483648" is accepted while "2147483648" fails.
    const std::int64_t Limit = Negative ? -std::int64_t(std::numeric_limits<int>::min())
                                        : std::int64_t(std::numeric_limits<int>::max());
    for (char C : S) {
        if (C < '0' || C > '9')
            return false;
        Acc = Acc * 10 + (C - '0');
        if (Acc > Limit)
            return false;
    }
    Value = int(Negative ? -Acc : Acc);
    return true;
}

int StrToIntDef(std::string_view Text, int Default)
{
    int Value;
    return TryStrToInt(Text, Value) ? Value : Default;
}

} // namespace pairlume
