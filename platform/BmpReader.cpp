// Windows bitmap files. A first reader for uncompressed files with an
// information header; the full reader replaces it.
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Exception.h"

namespace pairlume {

namespace {

std::uint32_t U32(const std::uint8_t* P) { return P[0] | (P[1] << 8) | (P[2] << 16) | (std::uint32_t(P[3]) << 24); }
std::uint16_t U16(const std::uint8_t* P) { return std::uint16_t(P[0] | (P[1] << 8)); }

} // namespace

void TBitmap::LoadFromMemory(const std::uint8_t* Data, std::size_t Size)
{
    if (Size == 0) {
        TBitmap Empty;
        SwapPicture(Empty);
        return;
    }
    if (Size < 14 + 40)
        throw Exception("ストリームからの読み込みエラー");
    if (Data[0] != 'B' || Data[1] != 'M')
        throw Exception("ビットマップイメージが不正です");
    const std::uint32_t Offset = U32(Data + 10);
    const std::uint8_t* H = Data + 14;
    const int W = int(U32(H + 4));
    const int RawH = int(U32(H + 8));
    const int Bits = U16(H + 14);
    if (U16(H + 12) != 1 || U32(H + 16) != 0 || W <= 0 || RawH == 0 || RawH == INT32_MIN)
        throw Exception("ビットマップイメージが不正です");
    const int Hgt = RawH < 0 ? -RawH : RawH;
    TPixelFormat F;
    switch (Bits) {
    case 1: F = pf1bit; break;
    case 4: F = pf4bit; break;
    case 8: F = pf8bit; break;
    case 24: F = pf24bit; break;
    case 32: F = pf32bit; break;
    default: throw Exception("ビットマップイメージが不正です");
    }
    TBitmap Result;
    Result.Allocate(F, W, Hgt);
    if (Bits <= 8) {
        std::uint32_t Count = U32(H + 32);
        if (Count == 0 || Count > (1u << Bits))
            Count = 1u << Bits;
        const std::uint8_t* T = H + U32(H);
        if (T + 4 * Count > Data + Size)
            throw Exception("ストリームからの読み込みエラー");
        std::vector<TRGBQuad> Palette(Count);
        for (std::uint32_t I = 0; I < Count; ++I)
            Palette[I] = TRGBQuad{T[4 * I], T[4 * I + 1], T[4 * I + 2], 0};
        Result.SetPalette(Palette);
    }
    const std::int64_t Stride = BytesPerRow(F, W);
    for (int R = 0; R < Hgt; ++R) {
        const std::int64_t Pos = std::int64_t(Offset) + std::int64_t(R) * Stride;
        const int Row = RawH > 0 ? Hgt - 1 - R : R;
        if (Pos >= std::int64_t(Size))
            break;
        const std::int64_t N = std::min<std::int64_t>(Stride, std::int64_t(Size) - Pos);
        std::memcpy(Result.ScanLine(Row), Data + Pos, size_t(N));
    }
    SwapPicture(Result);
}

void TBitmap::LoadFromFile(const std::string& FileName)
{
    std::ifstream In(FileName, std::ios::binary);
    if (!In)
        throw Exception(Format("ファイル %s は開けません", FileName.c_str()));
    std::vector<std::uint8_t> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    LoadFromMemory(Bytes.data(), Bytes.size());
}

} // namespace pairlume
