/*
 * Converts between UTF-8, code points and UTF-16 bytes, and compares names without regard to
 * letter case. The code that reads UTF-8 steps through it with DecodeOne, which judges one
 * sequence at a time; its callers differ in what they do with a bad byte: drop it, show it as hex
 * or refuse the text. FoldCase works on single code points, and SameText, FoldKey and FoldKeyHash
 * are built on it and must agree, so a change to folding or to the handling of invalid bytes has
 * to hold for all three.
 */
#include "platform/Utf8.h"

#include <cstdint>

namespace pairlume {

namespace {

// Length of the valid sequence starting at P (0 when none does) and its code point.
size_t DecodeOne(std::string_view Text, size_t P, char32_t& C)
{
    const auto B = [&](size_t I) { return static_cast<unsigned char>(Text[I]); };
    const unsigned char B0 = B(P);
    if (B0 < 0x80) {
        C = B0;
        return 1;
    }
    size_t Len;
    char32_t Min;
    // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2.
    if (B0 >= 0xC2 && B0 <= 0xDF) {
        Len = 2;
        C = B0 & 0x1F;
        Min = 0x80;
    } else if (B0 >= 0xE0 && B0 <= 0xEF) {
        Len = 3;
        C = B0 & 0x0F;
        Min = 0x800;
    } else if (B0 >= 0xF0 && B0 <= 0xF4) {
        Len = 4;
        C = B0 & 0x07;
        Min = 0x10000;
    } else {
        return 0;
    }
    if (P + Len > Text.size())
        return 0;
    for (size_t I = 1; I < Len; ++I) {
        const unsigned char Bi = B(P + I);
        if ((Bi & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E3 81 82 gives 3, then 0xC1, then 0x3042.
        C = (C << 6) | (Bi & 0x3F);
    }
    // The lead byte alone does not rule out every bad value: E0 80 AF decodes to 0x2F, below the
    // three-byte minimum of 0x800, and ED A0 80 to the surrogate 0xD800.
    if (C < Min || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF))
        return 0;
    return Len;
}

} // namespace

std::u32string DecodeUtf8(std::string_view Text, bool* Valid)
{
    std::u32string Out;
    // A code point takes at least one byte, so the string never outgrows this.
    Out.reserve(Text.size());
    bool Ok = true;
    size_t P = 0;
    while (P < Text.size()) {
        char32_t C;
        const size_t Len = DecodeOne(Text, P, C);
        if (Len == 0) {
            Ok = false;
            ++P;
            continue;
        }
        Out.push_back(C);
        P += Len;
    }
    if (Valid)
        *Valid = Ok;
    return Out;
}

void AppendUtf8(std::string& Out, char32_t C)
{
    PutUtf8(C, [&](unsigned char B) { Out.push_back(static_cast<char>(B)); });
}

std::string EncodeUtf8(std::u32string_view Text)
{
    std::string Out;
    Out.reserve(Text.size());
    for (char32_t C : Text)
        AppendUtf8(Out, C);
    return Out;
}

bool IsValidUtf8(std::string_view Text)
{
    size_t P = 0;
    while (P < Text.size()) {
        char32_t C;
        const size_t Len = DecodeOne(Text, P, C);
        if (Len == 0)
            return false;
        P += Len;
    }
    return true;
}

std::string PrintableText(std::string_view Text)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::string Out;
    Out.reserve(Text.size());
    for (size_t P = 0; P < Text.size();) {
        char32_t C;
        const size_t Len = DecodeOne(Text, P, C);
        // Len is tested first because C may be unset when it is 0. The control characters caught
        // here are one byte long, so stepping by one byte suits both cases.
        if (Len == 0 || C < 0x20 || C == 0x7F) {
            const auto B = static_cast<unsigned char>(Text[P]);
            Out += "\\x";
            Out += Hex[B >> 4];
            Out += Hex[B & 0xF];
            ++P;
            continue;
        }
        Out.append(Text.substr(P, Len));
        P += Len;
    }
    return Out;
}

std::string PrintableLines(std::string_view Text)
{
    std::string Out;
    size_t From = 0;
    // From may equal the size after a closing line end; that last round adds an empty line's text
    // and stops.
    while (From <= Text.size()) {
        const size_t End = std::min(Text.find_first_of("\r\n", From), Text.size());
        Out += PrintableText(Text.substr(From, End - From));
        if (End == Text.size())
            break;
        Out += '\n';
        // CR LF is stepped over as one line end, so "a\r\nb" gives one line feed, not two.
        From = End + (Text[End] == '\r' && End + 1 < Text.size() && Text[End + 1] == '\n' ? 2 : 1);
    }
    return Out;
}

size_t KeepValidUtf8(char* Text, size_t Size)
{
    const std::string_view All(Text, Size);
    size_t W = 0;
    for (size_t P = 0; P < Size;) {
        char32_t C;
        const size_t Len = DecodeOne(All, P, C);
        if (Len == 0) {
            ++P;
            continue;
        }
        // Forward moves: W never passes P.
        if (W != P)
            for (size_t I = 0; I < Len; ++I)
                Text[W + I] = Text[P + I];
        W += Len;
        P += Len;
    }
    return W;
}

char32_t FoldCase(char32_t C)
{
    if (C < 0x80)
        return (C >= 'A' && C <= 'Z') ? C + 32 : C;
    // 0xD7 is the multiplication sign amid the capitals; adding 32 would turn it into the division
    // sign.
    if ((C >= 0xC0 && C <= 0xDE && C != 0xD7))
        return C + 32;
    if (C >= 0x100 && C <= 0x17F) {
        // Latin Extended-A pairs capital and small letters, mostly with the
        // capital on the even code point; a few runs are shifted by one.
        if ((C >= 0x139 && C <= 0x148) || (C >= 0x179 && C <= 0x17E))
            return (C & 1) ? C + 1 : C;
        // These stand outside the pairing, and the rule below would join them to a stranger: 0x138
        // would become 0x139, the capital of another pair.
        if (C == 0x130 || C == 0x131 || C == 0x138 || C == 0x149 || C == 0x17F)
            return C;
        // The small form of this capital lies in Latin-1, not beside it.
        if (C == 0x178)
            return 0xFF;
        return (C & 1) ? C : C + 1;
    }
    // 0x3A2 is an unassigned gap in the Greek capitals.
    if (C >= 0x391 && C <= 0x3AB && C != 0x3A2)
        return C + 32;
    if (C >= 0x410 && C <= 0x42F)
        return C + 32;
    // This Cyrillic row has its small letters 80 further on: 0x401 becomes 0x451.
    if (C >= 0x400 && C <= 0x40F)
        return C + 80;
    if (C >= 0xFF21 && C <= 0xFF3A)
        return C + 32;
    return C;
}

bool SameText(std::string_view A, std::string_view B)
{
    if (A.size() == B.size()) {
        // The common case: ASCII names that are equal or differ in case only.
        bool Ascii = true;
        bool Same = true;
        for (size_t I = 0; I < A.size() && Same; ++I) {
            const unsigned char Ca = static_cast<unsigned char>(A[I]);
            const unsigned char Cb = static_cast<unsigned char>(B[I]);
            if (Ca >= 0x80 || Cb >= 0x80) {
                Ascii = false;
                break;
            }
            // An ASCII mismatch settles the answer even when other bytes follow, since all before
            // it was ASCII and matched place by place.
            Same = FoldCase(Ca) == FoldCase(Cb);
        }
        if (Ascii)
            return Same;
    }
    bool ValidA, ValidB;
    const std::u32string Da = DecodeUtf8(A, &ValidA);
    const std::u32string Db = DecodeUtf8(B, &ValidB);
    // Bytes that are no text compare exactly.
    if (!ValidA || !ValidB)
        return A == B;
    if (Da.size() != Db.size())
        return false;
    for (size_t I = 0; I < Da.size(); ++I)
        if (FoldCase(Da[I]) != FoldCase(Db[I]))
            return false;
    return true;
}

std::string FoldKey(std::string_view Name)
{
    bool Valid;
    const std::u32string Chars = DecodeUtf8(Name, &Valid);
    // Bytes that are no text compare exactly; 0xFF never starts valid UTF-8.
    if (!Valid)
        return "\xFF" + std::string(Name);
    std::string Out;
    Out.reserve(Name.size());
    for (char32_t C : Chars)
        AppendUtf8(Out, FoldCase(C));
    return Out;
}

std::uint64_t FoldKeyHash(std::string_view Name)
{
    constexpr std::uint64_t Basis = 1469598103934665603ull;
    std::uint64_t H = Basis;
    const auto Mix = [&H](unsigned char B) { H = (H ^ B) * 1099511628211ull; };
    for (size_t P = 0; P < Name.size();) {
        const unsigned char B = static_cast<unsigned char>(Name[P]);
        if (B < 0x80) {
            Mix(B >= 'A' && B <= 'Z' ? static_cast<unsigned char>(B + 32) : B);
            ++P;
            continue;
        }
        char32_t C;
        const size_t Len = DecodeOne(Name, P, C);
        // A bad sequence may come after letters already mixed in folded form, so the hash starts
        // over on the raw bytes: the name 41 FF is hashed as FF 41 FF, just what FoldKey returns
        // for it.
        if (Len == 0) {
            // FoldKey's form for bytes that are no text.
            H = Basis;
            Mix(0xFF);
            for (char X : Name)
                Mix(static_cast<unsigned char>(X));
            return H;
        }
        // Kana and kanji, three bytes each, fold to themselves.
        if (Len == 3 && (C < 0xFF21 || C > 0xFF3A)) {
            Mix(B);
            Mix(static_cast<unsigned char>(Name[P + 1]));
            Mix(static_cast<unsigned char>(Name[P + 2]));
        } else {
            // Mix receives the same bytes that AppendUtf8 would add to the key, which keeps the
            // hash equal to that of FoldKey's text.
            PutUtf8(FoldCase(C), Mix);
        }
        P += Len;
    }
    return H;
}

std::string Utf16LEToUtf8(std::string_view Bytes)
{
    std::string Out;
    const size_t Units = Bytes.size() / 2;
    const auto Unit = [&](size_t I) {
        return static_cast<char16_t>(static_cast<unsigned char>(Bytes[2 * I]) |
                                     (static_cast<unsigned char>(Bytes[2 * I + 1]) << 8));
    };
    for (size_t I = 0; I < Units; ++I) {
        const char16_t U = Unit(I);
        if (U == 0)
            break;
        if (U >= 0xD800 && U <= 0xDBFF && I + 1 < Units) {
            const char16_t L = Unit(I + 1);
            if (L >= 0xDC00 && L <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                AppendUtf8(Out, 0x10000 + ((char32_t(U) - 0xD800) << 10) + (char32_t(L) - 0xDC00));
                ++I;
                continue;
            }
        }
        // A high half without its partner uses up only its own unit, so the unit after it is still
        // read for itself.
        AppendUtf8(Out, (U >= 0xD800 && U <= 0xDFFF) ? char32_t(0xFFFD) : char32_t(U));
    }
    return Out;
}

std::string Utf8ToUtf16LE(std::string_view Text)
{
    std::string Out;
    const auto Put = [&](char32_t U) {
        Out.push_back(static_cast<char>(U & 0xFF));
        Out.push_back(static_cast<char>((U >> 8) & 0xFF));
    };
    for (char32_t C : DecodeUtf8(Text)) {
        if (C >= 0x10000) {
            // With 0x10000 taken off, 20 bits remain for the two halves: 0x1F600 leaves 0xF600,
            // which gives D83D and DE00.
            C -= 0x10000;
            Put(0xD800 + (C >> 10));
            Put(0xDC00 + (C & 0x3FF));
        } else {
            Put(C);
        }
    }
    return Out;
}

} // namespace pairlume
