#include "cli/NaturalOrder.h"

namespace pairlume {

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

unsigned char Folded(char C)
{
    return static_cast<unsigned char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
}

// <0, 0 or >0 as A's natural place is before, with or after B's.
int NaturalCompare(std::string_view A, std::string_view B)
{
    std::size_t I = 0;
    std::size_t J = 0;
    while (I < A.size() && J < B.size()) {
        if (IsDigit(A[I]) && IsDigit(B[J])) {
            // Compared as numbers of any length: leading zeros aside, the
            // longer run is the larger number, and runs of one length compare
            // digit by digit.
            std::size_t EndA = I;
            while (EndA < A.size() && IsDigit(A[EndA]))
                ++EndA;
            std::size_t EndB = J;
            while (EndB < B.size() && IsDigit(B[EndB]))
                ++EndB;
            std::size_t StartA = I;
            while (StartA + 1 < EndA && A[StartA] == '0')
                ++StartA;
            std::size_t StartB = J;
            while (StartB + 1 < EndB && B[StartB] == '0')
                ++StartB;
            const std::size_t LenA = EndA - StartA;
            const std::size_t LenB = EndB - StartB;
            if (LenA != LenB)
                return LenA < LenB ? -1 : 1;
            if (const int C = A.substr(StartA, LenA).compare(B.substr(StartB, LenB)); C != 0)
                return C;
            I = EndA;
            J = EndB;
            continue;
        }
        const unsigned char CA = Folded(A[I]);
        const unsigned char CB = Folded(B[J]);
        if (CA != CB)
            return CA < CB ? -1 : 1;
        ++I;
        ++J;
    }
    if (I < A.size())
        return 1;
    if (J < B.size())
        return -1;
    return 0;
}

} // namespace

bool NaturalLess(std::string_view A, std::string_view B)
{
    const int C = NaturalCompare(A, B);
    return C != 0 ? C < 0 : A < B;
}

} // namespace pairlume
