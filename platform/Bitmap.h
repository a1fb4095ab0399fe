#pragma once
// The in-memory picture of the program and its drawing surface.
//
// Rows are stored top row first, each padded to a multiple of 4 bytes.
// 24-bit pixels are blue, green, red; 32-bit pixels blue, green, red and a
// fourth byte. pfDevice, the format of a bitmap whose format was never set, is
// 32-bit blue, green, red, 0xFF: exactly QImage::Format_RGB32, so the window
// paints it without converting. Palettised pixels are packed with the leftmost
// pixel in the most significant bits of its byte.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Messages.h"

namespace pairlume {

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// Colours as the canvas takes them: 0x00BBGGRR.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor RGB(std::uint8_t R, std::uint8_t G, std::uint8_t B)
{
    return TColor(R) | (TColor(G) << 8) | (TColor(B) << 16);
}
constexpr std::uint8_t GetRValue(TColor C) { return std::uint8_t(C); }
constexpr std::uint8_t GetGValue(TColor C) { return std::uint8_t(C >> 8); }
constexpr std::uint8_t GetBValue(TColor C) { return std::uint8_t(C >> 16); }

// Left and top inclusive, right and bottom exclusive.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

struct TRGBQuad {
    std::uint8_t rgbBlue = 0;
    std::uint8_t rgbGreen = 0;
    std::uint8_t rgbRed = 0;
    std::uint8_t rgbReserved = 0;
    bool operator==(const TRGBQuad&) const = default;
};

enum TProgressStage { psStarting = 0, psRunning = 1, psEnding = 2 };

class TBitmap;
using TProgressEvent = std::function<void(const TBitmap& Sender, TProgressStage Stage, std::uint8_t PercentDone,
                                          bool RedrawNow, const TRect& R, const TMessage& Msg)>;

// Bits per stored pixel of a format (pfDevice and pfCustom are stored as 32).
int BitsPerPixel(TPixelFormat Format);
// Bytes of one row of Width pixels, padded to 4.
std::int64_t BytesPerRow(TPixelFormat Format, int Width);

// The palettes a new palettised bitmap receives.
std::vector<TRGBQuad> DefaultPalette(TPixelFormat Format);

class TCanvas {
public:
    struct TBrush {
        TColor Color = clWhite;
    } Brush;

    // Every pixel of R, clipped to the bitmap, takes the brush colour.
    void FillRect(const TRect& R);
    // The picture at its own size with its top-left corner at (X, Y), clipped.
    // Nothing happens for an absent or empty picture.
    void Draw(int X, int Y, const TBitmap* Picture);
    void Draw(int X, int Y, const TBitmap& Picture) { Draw(X, Y, &Picture); }
    // The picture scaled into R; every target pixel takes one source pixel, so
    // no colour is made up by blending.
    void StretchDraw(const TRect& R, const TBitmap* Picture);
    void StretchDraw(const TRect& R, const TBitmap& Picture) { StretchDraw(R, &Picture); }
    // SourceRect of Source's bitmap copied into Dest, scaled the same way when
    // the sizes differ. Palettised sources give their palette colours.
    void CopyRect(const TRect& Dest, const TCanvas& Source, const TRect& SourceRect);

    // The bitmap this canvas draws on; other drawing code (the caption) draws
    // through it onto the same pixels.
    TBitmap& Target() { return FOwner; }
    const TBitmap& Target() const { return FOwner; }

private:
    friend class TBitmap;
    explicit TCanvas(TBitmap& Owner) : FOwner(Owner) {}
    TBitmap& FOwner;
};

class TBitmap {
public:
    TBitmap();
    ~TBitmap();
    // Copies are made with Assign, never by accident.
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Resizing keeps the top-left overlap; the new area takes the canvas brush
    // colour when the bitmap has a canvas, else white.
    void SetWidth(int Value) { SetSize(Value, FHeight); }
    void SetHeight(int Value) { SetSize(FWidth, Value); }
    void SetSize(int NewWidth, int NewHeight);

    TPixelFormat PixelFormat() const { return FPixelFormat; }
    // Converts the pixels, keeping size and colours. On an empty bitmap it only
    // records the format for the pixels a later resize makes.
    void SetPixelFormat(TPixelFormat Value);

    // Row 0 is the top row.
    std::uint8_t* ScanLine(int Row);
    const std::uint8_t* ScanLine(int Row) const;
    std::int64_t RowBytes() const { return FRowBytes; }

    // Becomes an independent copy of Source: size, format, palette, pixels.
    void Assign(const TBitmap& Source);

    TCanvas& Canvas();
    bool Empty() const { return FWidth == 0 || FHeight == 0; }

    const std::vector<TRGBQuad>& Palette() const { return FPalette; }
    void SetPalette(std::vector<TRGBQuad> Value) { FPalette = std::move(Value); }

    TProgressEvent OnProgress;

    // Replaces the picture with one of the given format and size, every pixel
    // byte 0 (palette index 0, or black). Readers and decoders fill it.
    void Allocate(TPixelFormat Format, int NewWidth, int NewHeight);
    // Like Allocate, but the memory block is kept (grown or shrunk where it
    // lies) and the pixel bytes are left as they lie: for a caller that
    // writes every pixel afterwards. Nothing changes when it fails.
    void Reshape(TPixelFormat Format, int NewWidth, int NewHeight);
    // Exchanges the pictures (size, format, palette, pixels) of two bitmaps;
    // readers build into a fresh bitmap and swap only once they succeeded.
    void SwapPicture(TBitmap& Other) noexcept;

    // Windows bitmap files (.bmp), from a file or from memory. The picture is
    // replaced only when reading succeeded.
    void LoadFromFile(const std::string& FileName);
    void LoadFromMemory(const std::uint8_t* Data, std::size_t Size);

    // The colour of one pixel, whatever the format; for tests and slow paths.
    TColor Pixel(int X, int Y) const;
    void SetPixel(int X, int Y, TColor Color);

private:
    void Reallocate(int NewWidth, int NewHeight, bool Fill, TColor FillColor);
    // To pf24bit in the bitmap's own memory, for the formats that allow it;
    // false when it did nothing.
    bool ConvertInPlace();

    int FWidth = 0;
    int FHeight = 0;
    TPixelFormat FPixelFormat = pfDevice;
    std::int64_t FRowBytes = 0;
    std::vector<TRGBQuad> FPalette;
    struct FreeDeleter {
        void operator()(std::uint8_t* P) const;
    };
    std::unique_ptr<std::uint8_t, FreeDeleter> FBits;
    std::unique_ptr<TCanvas> FCanvas;
};

} // namespace pairlume
