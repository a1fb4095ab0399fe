// Windows bitmap files.
//
// Every number in a bitmap file is outside input: sizes, offsets, counts and
// masks are checked before they decide a memory access or an allocation, and
// the picture is built aside and swapped in only once reading succeeded.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/PictureSize.h"
#include "platform/ReadFileBytes.h"

namespace pairlume {

namespace {

[[noreturn]] void Invalid() { throw Exception(TMsg::InvalidBitmap); }
[[noreturn]] void ReadError() { throw Exception(TMsg::StreamReadError); }

std::uint32_t U32(const std::uint8_t* P)
{
    return std::uint32_t(P[0]) | (std::uint32_t(P[1]) << 8) | (std::uint32_t(P[2]) << 16) |
           (std::uint32_t(P[3]) << 24);
}
std::uint16_t U16(const std::uint8_t* P) { return std::uint16_t(P[0] | (P[1] << 8)); }

// The compression field's values.
enum : std::uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6 };

constexpr std::uint32_t CoreHeaderSize = 12;
constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::size_t FileHeaderSize = 14;

// One colour channel of a bit-field pixel.
struct TChannel {
    std::uint32_t Mask = 0;
    int Shift = 0;
    int Bits = 0;

    // The channel's value widened to 8 bits, so that full scale stays 255.
    std::uint8_t Extract(std::uint32_t Pixel) const
    {
        const std::uint32_t V = (Pixel & Mask) >> Shift;
        if (Bits >= 8)
            return std::uint8_t(V >> (Bits - 8));
        const std::uint32_t Max = (1u << Bits) - 1;
        return std::uint8_t((V * 255 + Max / 2) / Max);
    }
};

// A mask is usable when it is one run of bits inside the pixel.
TChannel MakeChannel(std::uint32_t Mask, int Depth)
{
    if (Mask == 0)
        Invalid();
    if (Depth < 32 && (Mask >> Depth) != 0)
        Invalid();
    TChannel C;
    C.Mask = Mask;
    C.Shift = std::countr_zero(Mask);
    const std::uint32_t Run = Mask >> C.Shift;
    if ((Run & (Run + 1)) != 0)
        Invalid();
    C.Bits = std::popcount(Run);
    return C;
}

struct THeader {
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    bool TopDown = false;
    int Bits = 0;
    std::uint32_t Compression = BI_RGB;
    std::uint32_t SizeImage = 0;
    std::uint32_t ColorsUsed = 0;
    bool Core = false;
};

THeader ReadHeader(const std::uint8_t* Data, std::uint32_t HeaderSize)
{
    const std::uint8_t* H = Data + FileHeaderSize;
    THeader R;
    int Planes;
    if (HeaderSize == CoreHeaderSize) {
        R.Core = true;
        R.Width = U16(H + 4);
        R.Height = U16(H + 6);
        Planes = U16(H + 8);
        R.Bits = U16(H + 10);
    } else {
        R.Width = std::int32_t(U32(H + 4));
        const std::int32_t RawHeight = std::int32_t(U32(H + 8));
        // -INT_MIN does not exist; such a height is no picture.
        if (RawHeight == INT32_MIN)
            Invalid();
        R.TopDown = RawHeight < 0;
        R.Height = R.TopDown ? -std::int64_t(RawHeight) : RawHeight;
        Planes = U16(H + 12);
        R.Bits = U16(H + 14);
        R.Compression = U32(H + 16);
        R.SizeImage = U32(H + 20);
        R.ColorsUsed = U32(H + 32);
    }
    if (Planes != 1 || R.Width <= 0 || R.Height <= 0)
        Invalid();

    bool Valid;
    switch (R.Compression) {
    case BI_RGB:
        Valid = R.Bits == 1 || R.Bits == 4 || R.Bits == 8 || R.Bits == 24 ||
                (!R.Core && (R.Bits == 16 || R.Bits == 32));
        break;
    case BI_RLE8:
        Valid = R.Bits == 8;
        break;
    case BI_RLE4:
        Valid = R.Bits == 4;
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        Valid = R.Bits == 16 || R.Bits == 32;
        break;
    default:
        // Embedded JPEG or PNG data and anything unknown.
        Valid = false;
    }
    if (!Valid)
        Invalid();
    return R;
}

// Run-length encoded 8- or 4-bit data. Runs and absolute blocks past the end
// of a row are cut there, a delta or end of line past the last row ends the
// picture, and pixels the data never reaches keep index 0.
void DecodeRle(const THeader& H, const std::uint8_t* D, std::size_t Length, TBitmap& Target)
{
    const bool Rle8 = H.Compression == BI_RLE8;
    const std::int64_t W = H.Width;
    const std::int64_t Hgt = H.Height;
    std::int64_t X = 0;
    std::int64_t Y = 0; // counted in file order
    std::uint8_t* Row = Target.ScanLine(H.TopDown ? 0 : int(Hgt - 1));
    auto Put = [&](std::int64_t PX, unsigned Index) {
        if (Rle8) {
            Row[PX] = std::uint8_t(Index);
        } else {
            const int Shift = (PX & 1) ? 0 : 4;
            Row[PX >> 1] = std::uint8_t((Row[PX >> 1] & ~(15u << Shift)) | ((Index & 15u) << Shift));
        }
    };
    auto NextRows = [&](std::int64_t Count) {
        Y += Count;
        if (Y < Hgt)
            Row = Target.ScanLine(int(H.TopDown ? Y : Hgt - 1 - Y));
        return Y < Hgt;
    };

    std::size_t P = 0;
    while (P + 1 < Length) {
        const unsigned A = D[P];
        const unsigned B = D[P + 1];
        P += 2;
        if (A > 0) {
            const std::int64_t End = std::min<std::int64_t>(X + A, W);
            for (std::int64_t I = 0; X < End; ++X, ++I)
                Put(X, Rle8 ? B : ((I & 1) ? (B & 15) : (B >> 4)));
            X = End;
            continue;
        }
        if (B == 0) { // end of line
            X = 0;
            if (!NextRows(1))
                return;
        } else if (B == 1) { // end of picture
            return;
        } else if (B == 2) { // delta
            if (P + 1 >= Length)
                return;
            X = std::min<std::int64_t>(X + D[P], W);
            const unsigned DY = D[P + 1];
            P += 2;
            if (DY != 0 && !NextRows(DY))
                return;
        } else { // absolute block of B pixels, padded to 16 bits
            const std::size_t Bytes = Rle8 ? B : (B + 1) / 2;
            const std::size_t Available = std::min(Bytes, Length - P);
            const std::int64_t Count = Rle8 ? std::int64_t(Available) : std::min<std::int64_t>(B, 2 * Available);
            const std::int64_t End = std::min<std::int64_t>(X + Count, W);
            for (std::int64_t I = 0; X < End; ++X, ++I) {
                const unsigned V = Rle8 ? D[P + I] : D[P + (I >> 1)];
                Put(X, Rle8 ? V : ((I & 1) ? (V & 15) : (V >> 4)));
            }
            P += (Bytes + 1) & ~std::size_t(1);
        }
    }
}

} // namespace

void TBitmap::LoadFromMemory(const std::uint8_t* Data, std::size_t Size)
{
    if (Size == 0) {
        TBitmap Empty;
        SwapPicture(Empty);
        return;
    }
    if (Size < FileHeaderSize)
        ReadError();
    if (Data[0] != 'B' || Data[1] != 'M')
        Invalid();
    const std::uint32_t OffBits = U32(Data + 10);

    // The information header: its size field, then the header itself, must lie
    // inside the file.
    if (Size < FileHeaderSize + 4)
        ReadError();
    const std::uint32_t HeaderSize = U32(Data + FileHeaderSize);
    if (HeaderSize != CoreHeaderSize && HeaderSize < InfoHeaderSize)
        Invalid();
    if (std::uint64_t(FileHeaderSize) + HeaderSize > Size)
        ReadError();
    const THeader H = ReadHeader(Data, HeaderSize);
    CheckPictureSize(H.Width, H.Height);

    std::uint64_t TableStart = FileHeaderSize + std::uint64_t(HeaderSize);

    // Bit-field masks: inside a header large enough to hold them, else right
    // after the 40-byte header.
    const bool HasMasks = H.Compression == BI_BITFIELDS || H.Compression == BI_ALPHABITFIELDS;
    TChannel Red, Green, Blue;
    if (HasMasks) {
        const std::uint64_t MaskBytes = H.Compression == BI_ALPHABITFIELDS ? 16 : 12;
        const std::uint64_t MaskStart = FileHeaderSize + InfoHeaderSize;
        if (HeaderSize < InfoHeaderSize + MaskBytes)
            TableStart = std::max(TableStart, MaskStart + MaskBytes);
        if (MaskStart + MaskBytes > Size)
            ReadError();
        Red = MakeChannel(U32(Data + MaskStart), H.Bits);
        Green = MakeChannel(U32(Data + MaskStart + 4), H.Bits);
        Blue = MakeChannel(U32(Data + MaskStart + 8), H.Bits);
    }

    // The pixel data may not start inside the headers nor past the file.
    if (OffBits != 0 && (OffBits < TableStart || OffBits > Size))
        Invalid();

    // The colour table: as many entries as the header says, at most as many
    // as the depth can index, and no further than where the pixels start.
    std::vector<TRGBQuad> Palette;
    const std::uint64_t EntrySize = H.Core ? 3 : 4;
    if (H.Bits <= 8) {
        const std::uint64_t Max = std::uint64_t(1) << H.Bits;
        std::uint64_t Count = (H.ColorsUsed == 0 || H.ColorsUsed > Max) ? Max : H.ColorsUsed;
        if (TableStart + Count * EntrySize > Size)
            ReadError();
        if (OffBits != 0)
            Count = std::min<std::uint64_t>(Count, (OffBits - TableStart) / EntrySize);
        Palette.resize(Count);
        for (std::uint64_t I = 0; I < Count; ++I) {
            const std::uint8_t* E = Data + TableStart + I * EntrySize;
            Palette[I] = TRGBQuad{E[0], E[1], E[2], 0};
        }
    }
    const std::uint64_t PixelStart = OffBits != 0 ? OffBits : TableStart + Palette.size() * EntrySize;
    const std::uint8_t* Pixels = Data + PixelStart;
    const std::uint64_t Available = Size - PixelStart;

    const int W = int(H.Width);
    const int Hgt = int(H.Height);
    auto TargetRow = [&](std::int64_t FileRow) { return int(H.TopDown ? FileRow : Hgt - 1 - FileRow); };

    TBitmap Result;
    if (H.Compression == BI_RLE8 || H.Compression == BI_RLE4) {
        Result.Allocate(H.Bits == 8 ? pf8bit : pf4bit, W, Hgt);
        Result.SetPalette(std::move(Palette));
        const std::uint64_t Length = H.SizeImage != 0 ? std::min<std::uint64_t>(H.SizeImage, Available) : Available;
        DecodeRle(H, Pixels, size_t(Length), Result);
        SwapPicture(Result);
        return;
    }

    const std::int64_t Stride = ((H.Width * H.Bits + 31) / 32) * 4;
    std::uint64_t Length = std::uint64_t(Stride) * std::uint64_t(H.Height);
    if (H.SizeImage != 0)
        Length = std::min<std::uint64_t>(Length, H.SizeImage);
    Length = std::min(Length, Available);

    // Masks that match a stored format are copied as they are; any other
    // masks are spread to 8 bits a channel.
    TPixelFormat Format;
    bool Spread = false;
    switch (H.Bits) {
    case 1: Format = pf1bit; break;
    case 4: Format = pf4bit; break;
    case 8: Format = pf8bit; break;
    case 16:
        if (!HasMasks || (Red.Mask == 0x7C00 && Green.Mask == 0x03E0 && Blue.Mask == 0x001F)) {
            Format = pf15bit;
        } else if (Red.Mask == 0xF800 && Green.Mask == 0x07E0 && Blue.Mask == 0x001F) {
            Format = pf16bit;
        } else {
            Format = pf24bit;
            Spread = true;
        }
        break;
    case 24: Format = pf24bit; break;
    default:
        Format = pf32bit;
        Spread = HasMasks && !(Red.Mask == 0xFF0000 && Green.Mask == 0xFF00 && Blue.Mask == 0xFF);
        break;
    }
    Result.Allocate(Format, W, Hgt);
    if (H.Bits <= 8)
        Result.SetPalette(std::move(Palette));

    // Rows the data does not reach stay 0, as do the missing bytes of the
    // row it ends in.
    std::vector<std::uint8_t> Partial;
    for (std::int64_t FileRow = 0; FileRow < H.Height; ++FileRow) {
        const std::uint64_t Pos = std::uint64_t(FileRow) * std::uint64_t(Stride);
        if (Pos >= Length)
            break;
        const std::size_t N = size_t(std::min<std::uint64_t>(std::uint64_t(Stride), Length - Pos));
        std::uint8_t* Out = Result.ScanLine(TargetRow(FileRow));
        if (!Spread) {
            std::memcpy(Out, Pixels + Pos, N);
            continue;
        }
        const std::uint8_t* In = Pixels + Pos;
        if (N < std::size_t(Stride)) {
            Partial.assign(size_t(Stride), 0);
            std::memcpy(Partial.data(), In, N);
            In = Partial.data();
        }
        for (int X = 0; X < W; ++X) {
            const std::uint32_t V = H.Bits == 16 ? U16(In + 2 * std::int64_t(X)) : U32(In + 4 * std::int64_t(X));
            std::uint8_t* Q = Out + std::int64_t(X) * (H.Bits == 16 ? 3 : 4);
            Q[0] = Blue.Extract(V);
            Q[1] = Green.Extract(V);
            Q[2] = Red.Extract(V);
        }
    }
    SwapPicture(Result);
}

void TBitmap::LoadFromFile(const std::string& FileName)
{
    const std::vector<std::uint8_t> Bytes = ReadFileBytes(FileName);
    LoadFromMemory(Bytes.data(), Bytes.size());
}

} // namespace pairlume
