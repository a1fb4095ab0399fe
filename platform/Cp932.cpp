#include "platform/Cp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Exception.h"
#include "platform/Utf8.h"

namespace pairlume {

namespace {

class TIconv {
public:
    TIconv(const char* To, const char* From) : FHandle(iconv_open(To, From))
    {
        if (FHandle == reinterpret_cast<iconv_t>(-1))
            throw Exception(Msg(TMsg::ConversionUnavailable, From, To));
    }
    ~TIconv() { iconv_close(FHandle); }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    // Converts In; on a byte that cannot be converted either skips it
    // (SkipInvalid) or gives up. Returns whether every byte was converted.
    bool Convert(std::string_view In, std::string& Out, bool SkipInvalid)
    {
        iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
        Out.clear();
        // Enough for Shift-JIS from UTF-8, which never grows.
        Out.reserve(In.size() + 16);
        bool Complete = true;
        char* InPtr = const_cast<char*>(In.data());
        size_t InLeft = In.size();
        char Buffer[16384];
        while (InLeft > 0) {
            char* OutPtr = Buffer;
            size_t OutLeft = sizeof(Buffer);
            const size_t R = iconv(FHandle, &InPtr, &InLeft, &OutPtr, &OutLeft);
            Out.append(Buffer, static_cast<size_t>(OutPtr - Buffer));
            if (R != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ, or EINVAL for a sequence cut short at the end.
            Complete = false;
            if (!SkipInvalid)
                return false;
            ++InPtr;
            --InLeft;
        }
        char* OutPtr = Buffer;
        size_t OutLeft = sizeof(Buffer);
        iconv(FHandle, nullptr, nullptr, &OutPtr, &OutLeft);
        Out.append(Buffer, static_cast<size_t>(OutPtr - Buffer));
        return Complete;
    }

private:
    iconv_t FHandle;
};

// The code page as tables taken from iconv once: decoding byte by byte
// through iconv costs a call per bad byte, which made damaged files slow.
class TCp932Table {
public:
    static const TCp932Table& Get()
    {
        static const TCp932Table Table;
        return Table;
    }
    // Code point of a single byte; Lead for a lead byte, None for a byte that
    // is never Shift-JIS.
    static constexpr char32_t Lead = 0xFFFFFFFE;
    static constexpr char32_t None = 0xFFFFFFFF;
    char32_t Single(unsigned char B) const { return FSingle[B]; }
    // Whether every byte below 0x80 stands for itself, as in ASCII.
    bool AsciiIsAscii() const { return FAsciiIsAscii; }
    // Code point of a lead and a trail byte, None when the pair is no character.
    char32_t Pair(unsigned char L, unsigned char T) const
    {
        const int Row = FRow[L];
        return Row < 0 ? None : FPairs[static_cast<size_t>(Row) * 256 + T];
    }

private:
    TCp932Table()
    {
        const iconv_t H = iconv_open("UTF-32LE", "CP932");
        if (H == reinterpret_cast<iconv_t>(-1))
            throw Exception(Msg(TMsg::ConversionUnavailable, "CP932", "UTF-32LE"));
        // One character of In, or None (Lead when In is a cut-short sequence).
        const auto One = [H](const char* In, size_t Size) -> char32_t {
            iconv(H, nullptr, nullptr, nullptr, nullptr);
            char* InPtr = const_cast<char*>(In);
            size_t InLeft = Size;
            unsigned char Out[16];
            char* OutPtr = reinterpret_cast<char*>(Out);
            size_t OutLeft = sizeof(Out);
            const size_t R = iconv(H, &InPtr, &InLeft, &OutPtr, &OutLeft);
            if (R == static_cast<size_t>(-1))
                return errno == EINVAL && Size == 1 ? Lead : None;
            if (InLeft != 0 || sizeof(Out) - OutLeft != 4)
                return None;
            return char32_t(Out[0]) | (char32_t(Out[1]) << 8) | (char32_t(Out[2]) << 16) | (char32_t(Out[3]) << 24);
        };
        for (int B = 0; B < 256; ++B) {
            const char In = static_cast<char>(B);
            FSingle[B] = One(&In, 1);
            FRow[B] = -1;
            if (FSingle[B] != Lead)
                continue;
            FRow[B] = static_cast<int>(FPairs.size() / 256);
            for (int T = 0; T < 256; ++T) {
                const char Two[2] = {static_cast<char>(B), static_cast<char>(T)};
                const char32_t C = One(Two, 2);
                FPairs.push_back(C == Lead ? None : C);
            }
        }
        iconv_close(H);
        FAsciiIsAscii = true;
        for (int B = 0; B < 0x80; ++B)
            FAsciiIsAscii = FAsciiIsAscii && FSingle[B] == char32_t(B);
    }

    bool FAsciiIsAscii = false;
    char32_t FSingle[256];
    int FRow[256];
    std::vector<char32_t> FPairs;
};

} // namespace

namespace {

// Length of the run of bytes below 0x80 at P, eight at a time.
size_t AsciiRun(std::string_view Bytes, size_t P)
{
    const size_t Start = P;
    while (P + 8 <= Bytes.size()) {
        std::uint64_t Word;
        std::memcpy(&Word, Bytes.data() + P, 8);
        if (Word & 0x8080808080808080ull)
            break;
        P += 8;
    }
    while (P < Bytes.size() && static_cast<unsigned char>(Bytes[P]) < 0x80)
        ++P;
    return P - Start;
}

} // namespace

bool IsCp932PlainAscii(std::string_view Bytes)
{
    return TCp932Table::Get().AsciiIsAscii() && AsciiRun(Bytes, 0) == Bytes.size();
}

namespace {

// Walks the bytes as the code page reads them: Run(At, Length) for a run of
// ASCII bytes that stand for themselves, Char(C) for each other character,
// Skip() for a byte that is left out.
template <class TRun, class TChar, class TSkip>
void WalkCp932(std::string_view Bytes, const TCp932Table& Table, TRun&& Run, TChar&& Char, TSkip&& Skip)
{
    const bool Ascii = Table.AsciiIsAscii();
    const size_t N = Bytes.size();
    for (size_t P = 0; P < N;) {
        if (Ascii && static_cast<unsigned char>(Bytes[P]) < 0x80) {
            const size_t Length = AsciiRun(Bytes, P);
            Run(P, Length);
            P += Length;
            if (P >= N)
                break;
        }
        const unsigned char B = static_cast<unsigned char>(Bytes[P]);
        char32_t C = Table.Single(B);
        size_t Len = 1;
        if (C == TCp932Table::Lead) {
            C = P + 1 < N ? Table.Pair(B, static_cast<unsigned char>(Bytes[P + 1])) : TCp932Table::None;
            Len = 2;
        }
        if (C == TCp932Table::None) {
            Skip();
            ++P;
            continue;
        }
        P += Len;
        Char(C);
    }
}

} // namespace

char* Cp932ToUtf8(std::string_view Bytes, char* Out, bool* Valid)
{
    char* Q = Out;
    bool Complete = true;
    WalkCp932(
        Bytes, TCp932Table::Get(),
        [&](size_t At, size_t Length) {
            // May overlap when decoding in place, with Q never after the source.
            std::memmove(Q, Bytes.data() + At, Length);
            Q += Length;
        },
        [&](char32_t C) { PutUtf8(C, [&](unsigned char B) { *Q++ = static_cast<char>(B); }); },
        [&] { Complete = false; });
    if (Valid)
        *Valid = Complete;
    return Q;
}

std::string Cp932ToUtf8(std::string_view Bytes, bool* Valid)
{
    // The exact size first: a file of half-width katakana triples in UTF-8,
    // and growing the text by doubling would hold twice that.
    size_t Size = 0;
    WalkCp932(
        Bytes, TCp932Table::Get(), [&](size_t, size_t Length) { Size += Length; },
        [&](char32_t C) { Size += Utf8Length(C); }, [] {});
    std::string Out(Size, '\0');
    Out.resize(static_cast<size_t>(Cp932ToUtf8(Bytes, Out.data(), Valid) - Out.data()));
    return Out;
}

bool IsCp932(std::string_view Bytes, size_t* Utf8Size)
{
    const TCp932Table& Table = TCp932Table::Get();
    const bool Ascii = Table.AsciiIsAscii();
    const size_t N = Bytes.size();
    size_t Size = 0;
    for (size_t P = 0; P < N;) {
        const unsigned char B = static_cast<unsigned char>(Bytes[P]);
        if (Ascii && B < 0x80) {
            const size_t Length = AsciiRun(Bytes, P);
            P += Length;
            Size += Length;
            continue;
        }
        char32_t C = Table.Single(B);
        if (C == TCp932Table::Lead) {
            if (P + 1 >= N)
                return false;
            C = Table.Pair(B, static_cast<unsigned char>(Bytes[P + 1]));
            ++P;
        }
        if (C == TCp932Table::None)
            return false;
        ++P;
        Size += Utf8Length(C);
    }
    if (Utf8Size)
        *Utf8Size = Size;
    return true;
}

bool Utf8ToCp932(std::string_view Text, std::string& Bytes)
{
    TIconv Conv("CP932", "UTF-8");
    if (!Conv.Convert(Text, Bytes, false))
        return false;
    bool Valid;
    return Cp932ToUtf8(Bytes, &Valid) == Text && Valid;
}

} // namespace pairlume
