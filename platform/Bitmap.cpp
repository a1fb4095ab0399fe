/*
 * Holds a picture as one heap block of padded rows and resizes, converts, copies and draws it in
 * several pixel formats. Any pixel can travel as a TColor through ReadPixel and WritePixel, while
 * whole rows take byte copies where the two formats allow it. Canvas drawing of pictures ends in
 * Blit, which clips and picks the nearest source pixel. Resizing, converting and assigning obtain
 * new memory before giving up the old picture, whereas Allocate drops it first. Format, row size,
 * palette and block belong together, since finding and reading a pixel depends on them all.
 */
#include "platform/Bitmap.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/Exception.h"

namespace pairlume {

namespace {

bool IsPalettised(TPixelFormat F) { return F == pf1bit || F == pf4bit || F == pf8bit; }

// Repeats the top bits in the gap below, so the full range is reached: 31 gives 248 | 7 = 255, and
// 16 gives 128 | 4 = 132.
std::uint8_t Widen5(unsigned V) { return std::uint8_t((V << 3) | (V >> 2)); }
std::uint8_t Widen6(unsigned V) { return std::uint8_t((V << 2) | (V >> 4)); }

TColor PaletteColor(const std::vector<TRGBQuad>& Palette, unsigned Index)
{
    // Pixel data may hold indices that a short or empty palette doesn't cover; they read as black.
    if (Index >= Palette.size())
        return clBlack;
    const TRGBQuad& Q = Palette[Index];
    return RGB(Q.rgbRed, Q.rgbGreen, Q.rgbBlue);
}

// Compares squared distances, which order colours as true distances would, without a root. The
// strict comparison gives a tie to the lower index, an exact match ends the search, and an empty
// palette yields 0.
int NearestIndex(const std::vector<TRGBQuad>& Palette, TColor C)
{
    int Best = 0;
    long BestDistance = std::numeric_limits<long>::max();
    for (size_t I = 0; I < Palette.size(); ++I) {
        const long DR = long(Palette[I].rgbRed) - GetRValue(C);
        const long DG = long(Palette[I].rgbGreen) - GetGValue(C);
        const long DB = long(Palette[I].rgbBlue) - GetBValue(C);
        const long D = DR * DR + DG * DG + DB * DB;
        if (D < BestDistance) {
            BestDistance = D;
            Best = int(I);
            if (D == 0)
                break;
        }
    }
    return Best;
}

// Reads and writes single pixels of any format. The block operations use
// faster paths for the formats the pipeline works in and fall back to these.
TColor ReadPixel(TPixelFormat F, const std::vector<TRGBQuad>& Palette, const std::uint8_t* Row, int X)
{
    switch (F) {
    case pf1bit:
        // The leftmost pixel is the top bit: X = 10 reads byte 1 and shifts by 7 - 2 = 5.
        return PaletteColor(Palette, (Row[X >> 3] >> (7 - (X & 7))) & 1);
    case pf4bit:
        return PaletteColor(Palette, (Row[X >> 1] >> ((X & 1) ? 0 : 4)) & 15);
    case pf8bit:
        return PaletteColor(Palette, Row[X]);
    case pf15bit: {
        // Put together low byte first, so neither alignment nor the machine's byte order matters.
        // Red is in bits 10 to 14, green in 5 to 9, blue in 0 to 4; the top bit is ignored.
        const unsigned V = unsigned(Row[2 * X]) | (unsigned(Row[2 * X + 1]) << 8);
        return RGB(Widen5((V >> 10) & 31), Widen5((V >> 5) & 31), Widen5(V & 31));
    }
    case pf16bit: {
        const unsigned V = unsigned(Row[2 * X]) | (unsigned(Row[2 * X + 1]) << 8);
        return RGB(Widen5((V >> 11) & 31), Widen6((V >> 5) & 63), Widen5(V & 31));
    }
    case pf24bit:
        return RGB(Row[3 * X + 2], Row[3 * X + 1], Row[3 * X]);
    case pfDevice:
    case pf32bit:
    case pfCustom:
        return RGB(Row[4 * X + 2], Row[4 * X + 1], Row[4 * X]);
    }
    return clBlack;
}

// Palettised formats search the palette for the nearest entry on every call, which makes this slow
// for large areas. The 1-bit and 4-bit cases replace only their own bits, because neighbouring
// pixels share the byte.
void WritePixel(TPixelFormat F, const std::vector<TRGBQuad>& Palette, std::uint8_t* Row, int X, TColor C)
{
    switch (F) {
    case pf1bit: {
        const int Shift = 7 - (X & 7);
        const unsigned Index = unsigned(NearestIndex(Palette, C)) & 1;
        Row[X >> 3] = std::uint8_t((Row[X >> 3] & ~(1u << Shift)) | (Index << Shift));
        break;
    }
    case pf4bit: {
        const int Shift = (X & 1) ? 0 : 4;
        const unsigned Index = unsigned(NearestIndex(Palette, C)) & 15;
        Row[X >> 1] = std::uint8_t((Row[X >> 1] & ~(15u << Shift)) | (Index << Shift));
        break;
    }
    case pf8bit:
        Row[X] = std::uint8_t(NearestIndex(Palette, C));
        break;
    case pf15bit: {
        const unsigned V = ((GetRValue(C) >> 3u) << 10) | ((GetGValue(C) >> 3u) << 5) | (GetBValue(C) >> 3u);
        Row[2 * X] = std::uint8_t(V);
        Row[2 * X + 1] = std::uint8_t(V >> 8);
        break;
    }
    case pf16bit: {
        const unsigned V = ((GetRValue(C) >> 3u) << 11) | ((GetGValue(C) >> 2u) << 5) | (GetBValue(C) >> 3u);
        Row[2 * X] = std::uint8_t(V);
        Row[2 * X + 1] = std::uint8_t(V >> 8);
        break;
    }
    case pf24bit:
        Row[3 * X] = GetBValue(C);
        Row[3 * X + 1] = GetGValue(C);
        Row[3 * X + 2] = GetRValue(C);
        break;
    case pf32bit:
    case pfCustom:
    case pfDevice:
        Row[4 * X] = GetBValue(C);
        Row[4 * X + 1] = GetGValue(C);
        Row[4 * X + 2] = GetRValue(C);
        Row[4 * X + 3] = F == pfDevice ? 0xFF : 0;
        break;
    }
}

// Blue, green and red of one pixel.
inline void CopyBgr(const std::uint8_t* P, std::uint8_t* Q)
{
    Q[0] = P[0];
    Q[1] = P[1];
    Q[2] = P[2];
}

// Copies Count pixels from source column SX to target column TX where both
// formats are true-colour and no scaling is involved.
bool CopyRowFast(TPixelFormat SF, const std::uint8_t* S, int SX, TPixelFormat TF, std::uint8_t* T, int TX, int Count)
{
    const bool S32 = SF == pf32bit || SF == pfDevice || SF == pfCustom;
    const bool T32 = TF == pf32bit || TF == pfDevice || TF == pfCustom;
    // Equal formats copy their bytes as they lie, a fourth byte included. The 1-bit and 4-bit
    // formats are left out, as SX and TX may fall at different places within a byte.
    if (SF == TF && (SF == pf24bit || S32 || SF == pf8bit || SF == pf15bit || SF == pf16bit)) {
        const int B = BitsPerPixel(SF) / 8;
        std::memcpy(T + std::int64_t(TX) * B, S + std::int64_t(SX) * B, size_t(Count) * B);
        return true;
    }
    if (SF == pf24bit && T32) {
        const std::uint8_t X = TF == pfDevice ? 0xFF : 0;
        const std::uint8_t* P = S + std::int64_t(SX) * 3;
        std::uint8_t* Q = T + std::int64_t(TX) * 4;
        // Four bytes in, the fourth replaced, four bytes out; every pixel
        // but the last has a fourth byte after it to read.
        static_assert(std::endian::native == std::endian::little, "blue, green, red in the low bytes");
        const std::uint32_t Fourth = std::uint32_t(X) << 24;
        int I = 0;
        // Stops one pixel early, because a four-byte read of the last pixel could run past the
        // block. With Count = 3 this loop copies two pixels and the next one the third.
        for (; I + 1 < Count; ++I, P += 3, Q += 4) {
            std::uint32_t V;
            std::memcpy(&V, P, 4);
            V = (V & 0x00FFFFFFu) | Fourth;
            std::memcpy(Q, &V, 4);
        }
        for (; I < Count; ++I, P += 3, Q += 4) {
            CopyBgr(P, Q);
            Q[3] = X;
        }
        return true;
    }
    if (S32 && TF == pf24bit) {
        const std::uint8_t* P = S + std::int64_t(SX) * 4;
        std::uint8_t* Q = T + std::int64_t(TX) * 3;
        for (int I = 0; I < Count; ++I, P += 4, Q += 3)
            CopyBgr(P, Q);
        return true;
    }
    if (S32 && T32) {
        const std::uint8_t X = TF == pfDevice ? 0xFF : 0;
        const std::uint8_t* P = S + std::int64_t(SX) * 4;
        std::uint8_t* Q = T + std::int64_t(TX) * 4;
        for (int I = 0; I < Count; ++I, P += 4, Q += 4) {
            CopyBgr(P, Q);
            Q[3] = X;
        }
        return true;
    }
    // Anything else, 8-bit sources included, takes the pixel-by-pixel path.
    return false;
}

// The columns X0 to X1 and rows Y0 to Y1 (ends excluded) of R that lie inside
// Bitmap; none when X0 >= X1 or Y0 >= Y1.
struct TClip {
    int X0, X1, Y0, Y1;
};
// A rectangle wholly outside gives a start at or beyond its end, so callers must test for that
// before using the differences as sizes.
TClip ClippedTo(const TRect& R, const TBitmap& Bitmap)
{
    return {std::max(R.Left, 0), std::min(R.Right, Bitmap.Width()), std::max(R.Top, 0),
            std::min(R.Bottom, Bitmap.Height())};
}

// Nearest-pixel copy of SourceRect of Source into Dest of Target, clipped to
// both bitmaps. With equal sizes this is a plain block copy.
void Blit(TBitmap& Target, const TRect& Dest, const TBitmap& Source, const TRect& SourceRect)
{
    const int DW = Dest.Width();
    const int DH = Dest.Height();
    const int SW = SourceRect.Width();
    const int SH = SourceRect.Height();
    // Turning away empty and reversed rectangles also rules out a division by zero in the scaling
    // below.
    if (DW <= 0 || DH <= 0 || SW <= 0 || SH <= 0 || Target.Empty() || Source.Empty())
        return;
    const TPixelFormat SF = Source.PixelFormat();
    const TPixelFormat TF = Target.PixelFormat();
    const auto [X0, X1, Y0, Y1] = ClippedTo(Dest, Target);
    if (X0 >= X1 || Y0 >= Y1)
        return;

    // Source column of every target column; -1 where it falls outside the source.
    std::vector<int> Columns(size_t(X1 - X0));
    for (int X = X0; X < X1; ++X) {
        // Four source columns over six target ones give 0, 0, 1, 2, 2, 3. The offset counts from
        // Dest.Left, not from the clipped X0, so clipping doesn't shift the picture.
        const std::int64_t SX = SourceRect.Left + std::int64_t(X - Dest.Left) * SW / DW;
        Columns[size_t(X - X0)] = (SX >= 0 && SX < Source.Width()) ? int(SX) : -1;
    }
    const bool Unscaled = SW == DW;

    // Palette colours looked up once for palettised sources onto true colour.
    std::vector<TColor> Lookup;
    if (IsPalettised(SF)) {
        // Sized for every index the depth can hold, so the pixel loop can use raw pixel bits as
        // the subscript.
        Lookup.resize(SF == pf8bit ? 256 : SF == pf4bit ? 16 : 2);
        for (size_t I = 0; I < Lookup.size(); ++I)
            Lookup[I] = PaletteColor(Source.Palette(), unsigned(I));
    }

    for (int Y = Y0; Y < Y1; ++Y) {
        const std::int64_t SY = SourceRect.Top + std::int64_t(Y - Dest.Top) * SH / DH;
        // Target rows without a source row keep their old pixels.
        if (SY < 0 || SY >= Source.Height())
            continue;
        const std::uint8_t* S = Source.ScanLine(int(SY));
        std::uint8_t* T = Target.ScanLine(Y);
        if (Unscaled) {
            // Columns inside the source form one run.
            int First = 0;
            // Unscaled source columns rise by one per step, so only the ends can be -1. With
            // SourceRect.Left = -2 and an unclipped target, First becomes 2 and source column 0
            // lands two pixels in.
            while (First < X1 - X0 && Columns[size_t(First)] < 0)
                ++First;
            int Last = X1 - X0;
            while (Last > First && Columns[size_t(Last - 1)] < 0)
                --Last;
            // Only the widths have to match: SY has already chosen the row, so a picture stretched
            // in height alone can still use fast copies.
            if (First < Last &&
                CopyRowFast(SF, S, Columns[size_t(First)], TF, T, X0 + First, Last - First))
                continue;
        }
        for (int X = X0; X < X1; ++X) {
            const int SX = Columns[size_t(X - X0)];
            if (SX < 0)
                continue;
            TColor C;
            if (SF == pf8bit)
                C = Lookup[S[SX]];
            else if (SF == pf1bit)
                C = Lookup[(S[SX >> 3] >> (7 - (SX & 7))) & 1];
            else if (SF == pf4bit)
                C = Lookup[(S[SX >> 1] >> ((SX & 1) ? 0 : 4)) & 15];
            else
                C = ReadPixel(SF, Source.Palette(), S, SX);
            WritePixel(TF, Target.Palette(), T, X, C);
        }
    }
}

} // namespace

int BitsPerPixel(TPixelFormat Format)
{
    switch (Format) {
    case pf1bit:
        return 1;
    case pf4bit:
        return 4;
    case pf8bit:
        return 8;
    case pf15bit:
    case pf16bit:
        return 16;
    case pf24bit:
        return 24;
    case pfDevice:
    case pf32bit:
    case pfCustom:
        return 32;
    }
    return 32;
}

// Rounds the bits up to 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 units,
// so 16 bytes, one of them padding. A negative width counts as 0.
std::int64_t BytesPerRow(TPixelFormat Format, int Width)
{
    return ((std::int64_t(std::max(Width, 0)) * BitsPerPixel(Format) + 31) / 32) * 4;
}

std::vector<TRGBQuad> DefaultPalette(TPixelFormat Format)
{
    // TRGBQuad stores blue first, so the lambda takes red, green, blue and turns them round.
    auto Q = [](std::uint8_t R, std::uint8_t G, std::uint8_t B) { return TRGBQuad{B, G, R, 0}; };
    switch (Format) {
    case pf1bit:
        return {Q(0, 0, 0), Q(255, 255, 255)};
    case pf4bit:
        return {Q(0, 0, 0),       Q(128, 0, 0),   Q(0, 128, 0),   Q(128, 128, 0),
                Q(0, 0, 128),     Q(128, 0, 128), Q(0, 128, 128), Q(192, 192, 192),
                Q(128, 128, 128), Q(255, 0, 0),   Q(0, 255, 0),   Q(255, 255, 0),
                Q(0, 0, 255),     Q(255, 0, 255), Q(0, 255, 255), Q(255, 255, 255)};
    case pf8bit: {
        // A 6 x 6 x 6 colour cube followed by 40 greys.
        std::vector<TRGBQuad> P;
        P.reserve(256);
        // Steps of 51 end exactly at 255. The index of a cube colour is 36 * R + 6 * G + B, so (2,
        // 0, 1) is entry 73.
        for (int R = 0; R < 6; ++R)
            for (int G = 0; G < 6; ++G)
                for (int B = 0; B < 6; ++B)
                    P.push_back(Q(std::uint8_t(R * 51), std::uint8_t(G * 51), std::uint8_t(B * 51)));
        for (int I = 0; I < 40; ++I) {
            // Runs from 255 / 41 = 6 to 40 * 255 / 41 = 248, leaving out black and white, which
            // the cube already has. 216 + 40 makes 256 entries.
            const auto V = std::uint8_t((I + 1) * 255 / 41);
            P.push_back(Q(V, V, V));
        }
        return P;
    }
    default:
        return {};
    }
}

// The block comes from calloc or realloc, so it must go back through free, not delete.
void TBitmap::FreeDeleter::operator()(std::uint8_t* P) const { std::free(P); }

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

// Rows lie FRowBytes apart, padding included. A pointer taken here must not be used once the
// picture has been resized, converted or reallocated.
std::uint8_t* TBitmap::ScanLine(int Row)
{
    if (Row < 0 || Row >= FHeight)
        throw Exception(TMsg::ScanLineOutOfRange);
    return FBits.get() + std::int64_t(Row) * FRowBytes;
}

const std::uint8_t* TBitmap::ScanLine(int Row) const
{
    return const_cast<TBitmap*>(this)->ScanLine(Row);
}

// Made on first use; until then there is no brush and SetSize fills with white. The constructor is
// private with TBitmap as its friend, so make_unique couldn't call it.
TCanvas& TBitmap::Canvas()
{
    if (!FCanvas)
        FCanvas.reset(new TCanvas(*this));
    return *FCanvas;
}

// Serves SetSize, which keeps the overlap and fills the rest, and Allocate, which has dropped the
// old block and wants zeros. The new block is obtained before any member changes, so a failed
// allocation throws with nothing altered here. Format and palette must be set beforehand, as the
// row size and the fill depend on them.
void TBitmap::Reallocate(int NewWidth, int NewHeight, bool Fill, TColor FillColor)
{
    NewWidth = std::max(NewWidth, 0);
    NewHeight = std::max(NewHeight, 0);
    const std::int64_t NewRowBytes = BytesPerRow(FPixelFormat, NewWidth);
    std::unique_ptr<std::uint8_t, FreeDeleter> NewBits;
    if (NewWidth > 0 && NewHeight > 0) {
        // Dividing the limit finds an overflow before the multiplication can cause it; NewHeight
        // is above zero here.
        if (NewRowBytes > std::numeric_limits<std::int64_t>::max() / NewHeight)
            throw EOutOfMemory();
        const std::int64_t Total = NewRowBytes * NewHeight;
        // calloc hands large blocks over as fresh zero pages, without a pass.
        NewBits.reset(static_cast<std::uint8_t*>(std::calloc(size_t(Total), 1)));
        if (!NewBits)
            throw EOutOfMemory();
    }
    const int OldWidth = FWidth;
    const int OldHeight = FHeight;
    const std::int64_t OldRowBytes = FRowBytes;
    std::unique_ptr<std::uint8_t, FreeDeleter> OldBits = std::move(FBits);
    FBits = std::move(NewBits);
    FWidth = NewWidth;
    FHeight = NewHeight;
    FRowBytes = NewRowBytes;
    if (!FBits)
        return;

    const int KeepW = std::min(OldWidth, NewWidth);
    const int KeepH = OldBits ? std::min(OldHeight, NewHeight) : 0;
    const int Bits = BitsPerPixel(FPixelFormat);
    if (Fill) {
        // One filled row, copied to every row; the kept area is put back below.
        std::uint8_t* First = FBits.get();
        for (int X = 0; X < NewWidth; ++X)
            WritePixel(FPixelFormat, FPalette, First, X, FillColor);
        for (int Y = 1; Y < NewHeight; ++Y)
            std::memcpy(First + std::int64_t(Y) * FRowBytes, First, size_t(FRowBytes));
    }
    for (int Y = 0; Y < KeepH; ++Y) {
        const std::uint8_t* Src = OldBits.get() + std::int64_t(Y) * OldRowBytes;
        std::uint8_t* Dst = FBits.get() + std::int64_t(Y) * FRowBytes;
        // Only whole bytes are copied at once, because in packed formats the last byte may also
        // hold pixels of the new area. At 1 bit, KeepW = 13 copies one byte, Done is 8, and
        // columns 8 to 12 go singly.
        const std::int64_t WholeBytes = std::int64_t(KeepW) * Bits / 8;
        std::memcpy(Dst, Src, size_t(WholeBytes));
        const int Done = int(WholeBytes * 8 / Bits);
        for (int X = Done; X < KeepW; ++X)
            WritePixel(FPixelFormat, FPalette, Dst, X, ReadPixel(FPixelFormat, FPalette, Src, X));
    }
}

void TBitmap::SetSize(int NewWidth, int NewHeight)
{
    NewWidth = std::max(NewWidth, 0);
    NewHeight = std::max(NewHeight, 0);
    if (NewWidth == FWidth && NewHeight == FHeight)
        return;
    // The fill looks for the nearest palette entry, so the palette must exist before the first
    // pixels are made.
    if (IsPalettised(FPixelFormat) && FPalette.empty())
        FPalette = DefaultPalette(FPixelFormat);
    Reallocate(NewWidth, NewHeight, true, FCanvas ? FCanvas->Brush.Color : clWhite);
}

// Freeing the old picture first keeps two blocks from existing at once, but a failed allocation
// then leaves the bitmap empty.
void TBitmap::Allocate(TPixelFormat Format, int NewWidth, int NewHeight)
{
    FPixelFormat = Format;
    FWidth = 0;
    FHeight = 0;
    FBits.reset();
    FRowBytes = 0;
    if (IsPalettised(Format))
        FPalette = DefaultPalette(Format);
    else
        FPalette.clear();
    Reallocate(NewWidth, NewHeight, false, clBlack);
}

void TBitmap::Reshape(TPixelFormat Format, int NewWidth, int NewHeight)
{
    NewWidth = std::max(NewWidth, 0);
    NewHeight = std::max(NewHeight, 0);
    const std::int64_t NewRowBytes = BytesPerRow(Format, NewWidth);
    // There is no block to reuse, or none is wanted, and realloc is never asked for zero bytes.
    // Pixels made on this path do start as zeros.
    if (NewWidth == 0 || NewHeight == 0 || !FBits) {
        Allocate(Format, NewWidth, NewHeight);
        return;
    }
    if (NewRowBytes > std::numeric_limits<std::int64_t>::max() / NewHeight)
        throw EOutOfMemory();
    void* Block = std::realloc(FBits.get(), size_t(NewRowBytes * NewHeight));
    if (!Block)
        throw EOutOfMemory(); // the old block is still ours and unchanged
    (void)FBits.release();
    // realloc has already disposed of the old pointer, so it was released rather than freed; a
    // reset alone would free it a second time.
    FBits.reset(static_cast<std::uint8_t*>(Block));
    FPixelFormat = Format;
    FWidth = NewWidth;
    FHeight = NewHeight;
    FRowBytes = NewRowBytes;
    if (IsPalettised(Format))
        FPalette = DefaultPalette(Format);
    else
        FPalette.clear();
}

// The canvas and OnProgress stay with their bitmap. A canvas refers to its owner, so after the
// swap it draws on the received pixels with its old brush.
void TBitmap::SwapPicture(TBitmap& Other) noexcept
{
    std::swap(FWidth, Other.FWidth);
    std::swap(FHeight, Other.FHeight);
    std::swap(FPixelFormat, Other.FPixelFormat);
    std::swap(FRowBytes, Other.FRowBytes);
    std::swap(FPalette, Other.FPalette);
    std::swap(FBits, Other.FBits);
}

// Takes the cheapest way that fits: record the format, convert in place, or fill a second bitmap
// and swap it in. An exception before the swap leaves this picture as it was.
void TBitmap::SetPixelFormat(TPixelFormat Value)
{
    if (Value == FPixelFormat)
        return;
    if (Empty()) {
        FPixelFormat = Value;
        FPalette = IsPalettised(Value) ? DefaultPalette(Value) : std::vector<TRGBQuad>{};
        FWidth = std::max(FWidth, 0);
        FRowBytes = BytesPerRow(Value, FWidth);
        FBits.reset();
        return;
    }
    // False means an unsuited format or a failed enlargement; the pixels are unchanged in both
    // cases, so the code below can start from them.
    if (Value == pf24bit && ConvertInPlace())
        return;
    TBitmap Converted;
    std::vector<TRGBQuad> NewPalette;
    if (IsPalettised(Value)) {
        // Indices survive when the old palette fits the new depth.
        const size_t Capacity = size_t(1) << BitsPerPixel(Value);
        // A 4-bit picture with 16 colours going to 8 bits keeps its palette, so index 9 stays 9.
        // An 8-bit one with 200 colours doesn't fit into 4 bits and is matched against the default
        // palette.
        if (IsPalettised(FPixelFormat) && !FPalette.empty() && FPalette.size() <= Capacity)
            NewPalette = FPalette;
        else
            NewPalette = DefaultPalette(Value);
    }
    Converted.Allocate(Value, FWidth, FHeight);
    // Must follow Allocate, which installs a default palette.
    Converted.FPalette = NewPalette;
    const bool KeepIndices = IsPalettised(Value) && IsPalettised(FPixelFormat) && NewPalette == FPalette;
    for (int Y = 0; Y < FHeight; ++Y) {
        const std::uint8_t* S = ScanLine(Y);
        std::uint8_t* T = Converted.ScanLine(Y);
        if (!KeepIndices && CopyRowFast(FPixelFormat, S, 0, Value, T, 0, FWidth))
            continue;
        for (int X = 0; X < FWidth; ++X) {
            if (KeepIndices) {
                unsigned Index;
                if (FPixelFormat == pf8bit)
                    Index = S[X];
                else if (FPixelFormat == pf4bit)
                    Index = (S[X >> 1] >> ((X & 1) ? 0 : 4)) & 15;
                else
                    Index = (S[X >> 3] >> (7 - (X & 7))) & 1;
                // Allocate zeroed the target, so the packed formats can OR their bits in without
                // clearing first.
                if (Value == pf8bit)
                    T[X] = std::uint8_t(Index);
                else if (Value == pf4bit)
                    T[X >> 1] = std::uint8_t(T[X >> 1] | (Index << ((X & 1) ? 0 : 4)));
                else
                    T[X >> 3] = std::uint8_t(T[X >> 3] | ((Index & 1) << (7 - (X & 7))));
            } else {
                WritePixel(Value, NewPalette, T, X, ReadPixel(FPixelFormat, FPalette, S, X));
            }
        }
    }
    SwapPicture(Converted);
}

// The picture must not be empty, which SetPixelFormat has checked, so realloc gets a size above
// zero.
bool TBitmap::ConvertInPlace()
{
    // The two conversions a source picture meets after loading, done in its
    // own memory: 32-bit rows shrink front to back (each pixel is written no
    // further on than it was read), 8-bit rows grow back to front into the
    // enlarged block (each pixel is written no further back than it was
    // read). The pixels are those of the conversion through a second picture.
    const bool Wide = FPixelFormat == pf32bit || FPixelFormat == pfDevice || FPixelFormat == pfCustom;
    if (!Wide && FPixelFormat != pf8bit)
        return false;
    const std::int64_t OldRow = FRowBytes;
    const std::int64_t NewRow = BytesPerRow(pf24bit, FWidth);
    const size_t NewTotal = size_t(NewRow * FHeight);
    const int W = FWidth;
    const int H = FHeight;
    if (Wide) {
        std::uint8_t* Bits = FBits.get();
        // Top row first, because new rows are never longer than old ones. With 5 pixels they take
        // 16 and 20 bytes, so row 1 is read from byte 20 and written from byte 16, short of row 2
        // at 40.
        for (int Y = 0; Y < H; ++Y) {
            const std::uint8_t* S = Bits + std::int64_t(Y) * OldRow;
            std::uint8_t* T = Bits + std::int64_t(Y) * NewRow;
            for (int X = 0; X < W; ++X) {
                const std::uint8_t B = S[4 * X], G = S[4 * X + 1], R = S[4 * X + 2];
                T[3 * X] = B;
                T[3 * X + 1] = G;
                T[3 * X + 2] = R;
            }
            std::memset(T + std::int64_t(W) * 3, 0, size_t(NewRow - std::int64_t(W) * 3));
        }
        // Shrinking keeps the block where it is; should the library move it
        // all the same, the moved copy is the one kept.
        if (auto* Smaller = static_cast<std::uint8_t*>(std::realloc(FBits.get(), NewTotal))) {
            (void)FBits.release();
            // If realloc fails, the larger block stays in use; the pixels are already in their new
            // places.
            FBits.reset(Smaller);
        }
    } else {
        auto* Larger = static_cast<std::uint8_t*>(std::realloc(FBits.get(), NewTotal));
        if (!Larger)
            return false; // the picture is untouched; the copying conversion reports the shortage
        (void)FBits.release();
        FBits.reset(Larger);
        TColor Lookup[256];
        for (unsigned I = 0; I < 256; ++I)
            Lookup[I] = PaletteColor(FPalette, I);
        // Bottom row first: with 3 pixels, old rows lie 4 bytes apart and new ones 12. Row 1 is
        // read from byte 4 and written from byte 12, so row 0 stays intact until its turn.
        for (int Y = H - 1; Y >= 0; --Y) {
            const std::uint8_t* S = Larger + std::int64_t(Y) * OldRow;
            std::uint8_t* T = Larger + std::int64_t(Y) * NewRow;
            // The padding starts 3 * W bytes into the new row, past the W source bytes of this
            // row, so clearing it first destroys nothing still to be read.
            std::memset(T + std::int64_t(W) * 3, 0, size_t(NewRow - std::int64_t(W) * 3));
            for (int X = W - 1; X >= 0; --X) {
                const TColor C = Lookup[S[X]];
                T[3 * X] = GetBValue(C);
                T[3 * X + 1] = GetGValue(C);
                T[3 * X + 2] = GetRValue(C);
            }
        }
    }
    FPixelFormat = pf24bit;
    FRowBytes = NewRow;
    // The palette can go only now, as the lookup table was built from it.
    FPalette.clear();
    return true;
}

void TBitmap::Assign(const TBitmap& Source)
{
    if (&Source == this)
        return;
    // Working in a temporary leaves this bitmap unchanged if memory runs out. Equal format and
    // width give equal row sizes, so the rows can go over as one block.
    TBitmap Copy;
    Copy.Allocate(Source.FPixelFormat, Source.FWidth, Source.FHeight);
    Copy.FPalette = Source.FPalette;
    if (!Source.Empty())
        std::memcpy(Copy.FBits.get(), Source.FBits.get(), size_t(Source.FRowBytes * Source.FHeight));
    SwapPicture(Copy);
}

TColor TBitmap::Pixel(int X, int Y) const
{
    // Only X is checked here, because ScanLine checks Y.
    if (X < 0 || X >= FWidth)
        throw Exception(TMsg::PixelOutOfRange);
    return ReadPixel(FPixelFormat, FPalette, ScanLine(Y), X);
}

void TBitmap::SetPixel(int X, int Y, TColor Color)
{
    if (X < 0 || X >= FWidth)
        throw Exception(TMsg::PixelOutOfRange);
    WritePixel(FPixelFormat, FPalette, ScanLine(Y), X, Color);
}

void TCanvas::FillRect(const TRect& R)
{
    TBitmap& B = FOwner;
    const auto [X0, X1, Y0, Y1] = ClippedTo(R, B);
    if (X0 >= X1 || Y0 >= Y1)
        return;
    const TPixelFormat F = B.PixelFormat();
    const TColor C = Brush.Color & 0xFFFFFF;
    const bool Byte32 = F == pf32bit || F == pfDevice || F == pfCustom;
    if (F == pf24bit || Byte32) {
        // Build the first row segment once, then copy it to the others.
        std::uint8_t* First = B.ScanLine(Y0);
        for (int X = X0; X < X1; ++X)
            WritePixel(F, B.Palette(), First, X, C);
        const int Bpp = Byte32 ? 4 : 3;
        // Copies just the columns from X0 to X1, so pixels beside the rectangle stay as they were.
        for (int Y = Y0 + 1; Y < Y1; ++Y)
            std::memcpy(B.ScanLine(Y) + std::int64_t(X0) * Bpp, First + std::int64_t(X0) * Bpp,
                        size_t(X1 - X0) * Bpp);
        return;
    }
    // The remaining formats are written singly; in the packed ones the rectangle may start or end
    // inside a byte shared with pixels outside it.
    for (int Y = Y0; Y < Y1; ++Y) {
        std::uint8_t* Row = B.ScanLine(Y);
        for (int X = X0; X < X1; ++X)
            WritePixel(F, B.Palette(), Row, X, C);
    }
}

void TCanvas::Draw(int X, int Y, const TBitmap* Picture)
{
    if (!Picture || Picture->Empty())
        return;
    // Dest has the picture's own size, so Blit runs unscaled; a negative X or Y cuts off the left
    // or top part.
    const TRect Dest{X, Y, X + Picture->Width(), Y + Picture->Height()};
    Blit(FOwner, Dest, *Picture, TRect{0, 0, Picture->Width(), Picture->Height()});
}

void TCanvas::StretchDraw(const TRect& R, const TBitmap* Picture)
{
    if (!Picture || Picture->Empty())
        return;
    Blit(FOwner, R, *Picture, TRect{0, 0, Picture->Width(), Picture->Height()});
}

// The two bitmaps may differ in format. Where SourceRect reaches past the source, the matching
// target pixels keep their colour.
void TCanvas::CopyRect(const TRect& Dest, const TCanvas& Source, const TRect& SourceRect)
{
    Blit(FOwner, Dest, Source.Target(), SourceRect);
}

} // namespace pairlume
