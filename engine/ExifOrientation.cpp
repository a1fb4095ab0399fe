/*
 * Reads the orientation number out of Exif data and rewrites a bitmap so that its picture stands
 * upright. Reading narrows the file's bytes to a TIFF block and then to one entry, and a failed
 * lookup gives 1, which the turn treats as nothing to do. Turning builds a second bitmap row by
 * row and swaps it in at the end. The two halves share no state: the caller carries the number
 * across.
 */
#include "engine/ExifOrientation.h"

#include <cstring>

#include "engine/JpegSegments.h"
#include "engine/TiffReader.h"

namespace pairlume {

namespace {

// Step is signed and may span a whole row, so one loop serves mirrored, turned and transposed
// walks.
template <int N>
void CopyWalk(const std::uint8_t* In, std::ptrdiff_t Step, std::uint8_t* Out, int Count)
{
    for (int X = 0; X < Count; ++X, In += Step, Out += N)
        std::memcpy(Out, In, N);
}

} // namespace

int ReadExifOrientation(const std::uint8_t* Bytes, std::size_t Size)
{
    const TJpegSegment App1 = FindJpegSegment(Bytes, Size, 0xE1, "Exif\0\0", 6);
    if (!App1.Data)
        return 1;
    return ExifBlockOrientation(App1.Data + 6, App1.Size - 6);
}

int ExifBlockOrientation(const std::uint8_t* Block, std::size_t Size)
{
    const TTiffReader Tiff(Block, Size);
    if (!Tiff.Valid())
        return 1;
    TTiffEntry Entry;
    constexpr std::uint16_t OrientationTag = 0x0112;
    constexpr std::uint16_t TypeShort = 3;
    if (!Tiff.FindTag(Tiff.FirstIfd(), OrientationTag, Entry) || Entry.Type != TypeShort || Entry.Count != 1)
        return 1;
    std::uint16_t Value = 0;
    Tiff.U16(Entry.ValueAt, Value);
    return Value >= 1 && Value <= 8 ? Value : 1;
}

void ApplyExifOrientation(TBitmap& Bitmap, int Orientation)
{
    if (Orientation < 2 || Orientation > 8 || Bitmap.Empty())
        return;
    const TBitmap* Source = &Bitmap;
    TBitmap Wide;
    int Bytes = BitsPerPixel(Bitmap.PixelFormat()) / 8;
    // The walk below addresses pixels by whole bytes, which packed pixels do not allow.
    if (BitsPerPixel(Bitmap.PixelFormat()) % 8 != 0) {
        Wide.Assign(Bitmap);
        Wide.SetPixelFormat(pf24bit);
        Source = &Wide;
        Bytes = 3;
    }
    const int W = Source->Width();
    const int H = Source->Height();
    const bool Swap = Orientation >= 5;
    TBitmap Result;
    Result.Allocate(Source->PixelFormat(), Swap ? H : W, Swap ? W : H);
    Result.SetPalette(Source->Palette());
    // Each output row is one stored row or column walked from one end:
    // where the walk starts and how far each step goes.
    const std::ptrdiff_t Row = std::ptrdiff_t(Source->RowBytes());
    const std::ptrdiff_t Pixel = Bytes;
    for (int Y = 0; Y < Result.Height(); ++Y) {
        // For orientation 6 with W = 4 and H = 3 the result is 3 wide and 4 high: its row 1 starts
        // at stored column 1, row 2, and climbs three pixels.
        int SX = 0, SY = Y;
        std::ptrdiff_t Step = Pixel;
        switch (Orientation) {
        case 2: SX = W - 1; Step = -Pixel; break;
        case 3: SX = W - 1; SY = H - 1 - Y; Step = -Pixel; break;
        case 4: SY = H - 1 - Y; break;
        case 5: SX = Y; SY = 0; Step = Row; break;
        case 6: SX = Y; SY = H - 1; Step = -Row; break;
        case 7: SX = W - 1 - Y; SY = H - 1; Step = -Row; break;
        case 8: SX = W - 1 - Y; SY = 0; Step = Row; break;
        }
        const std::uint8_t* In = Source->ScanLine(SY) + std::ptrdiff_t(SX) * Pixel;
        std::uint8_t* Out = Result.ScanLine(Y);
        const int Count = Result.Width();
        switch (Bytes) {
        case 1: CopyWalk<1>(In, Step, Out, Count); break;
        case 2: CopyWalk<2>(In, Step, Out, Count); break;
        case 3: CopyWalk<3>(In, Step, Out, Count); break;
        default: CopyWalk<4>(In, Step, Out, Count); break;
        }
    }
    // Swapped last, so an exception before this leaves the caller's bitmap as it was.
    Bitmap.SwapPicture(Result);
}

} // namespace pairlume
