/*
 * Exercises TBitmap and its canvas in memory: row layout, resizing, copying, palettes, conversions
 * between pixel formats, and filling, drawing and stretching. Several tests start from a picture
 * whose colours encode their own column and row, so a pixel that lands in the wrong place shows up
 * as a wrong colour. Pixels are written either through SetPixel or as raw bytes through ScanLine,
 * then read back the other way or after a conversion. Raw bytes stand in blue, green, red order,
 * while RGB() takes red first.
 */
#include "platform/Bitmap.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/Exception.h"

using namespace pairlume;

namespace {

// A 24-bit picture whose every pixel encodes its own position.
void FillCoded(TBitmap& B, int W, int H)
{
    // Column and row are each cut to a byte, so positions stay distinct up to 256 in either
    // direction. The largest picture made here is 30 x 20.
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            B.SetPixel(X, Y, RGB(std::uint8_t(X), std::uint8_t(Y), 7));
}

} // namespace

TEST(Bitmap, NewBitmapIsEmptyDeviceFormat)
{
    TBitmap B;
    EXPECT_TRUE(B.Empty());
    EXPECT_EQ(B.PixelFormat(), pfDevice);
    B.SetPixelFormat(pf24bit);
    // A width without a height still leaves the bitmap empty; both must be above zero.
    B.SetWidth(5);
    EXPECT_TRUE(B.Empty());
    B.SetHeight(3);
    EXPECT_FALSE(B.Empty());
    EXPECT_EQ(B.PixelFormat(), pf24bit);
    EXPECT_EQ(B.RowBytes(), 16); // 15 bytes padded to 4
    EXPECT_EQ(B.ScanLine(1) - B.ScanLine(0), 16);
}

TEST(Bitmap, ScanLineZeroIsTopAndRowsAreBgr)
{
    TBitmap B;
    FillCoded(B, 3, 2);
    // Pixel 2 of a row starts at byte 3 * 2 = 6.
    const std::uint8_t* Top = B.ScanLine(0);
    EXPECT_EQ(Top[3 * 2 + 0], 7); // blue
    EXPECT_EQ(Top[3 * 2 + 1], 0); // green: row 0
    EXPECT_EQ(Top[3 * 2 + 2], 2); // red: column 2
    EXPECT_EQ(B.ScanLine(1)[1], 1);
    // With two rows the valid indices are 0 and 1, so 2 is the first that must throw.
    EXPECT_THROW(B.ScanLine(2), Exception);
}

TEST(Bitmap, ResizeKeepsOverlapAndFillsWhiteOrBrush)
{
    TBitmap B;
    FillCoded(B, 4, 4);
    // From 4 x 4 to 6 x 2: columns 4 and 5 are new and white because no brush was set, and the
    // lower two rows are dropped.
    B.SetSize(6, 2);
    EXPECT_EQ(B.Pixel(3, 1), RGB(3, 1, 7));
    EXPECT_EQ(B.Pixel(4, 0), clWhite);
    // The brush colour in force at the time of the resize fills the new row, and the old pixels
    // stay.
    B.Canvas().Brush.Color = RGB(1, 2, 3);
    B.SetHeight(3);
    EXPECT_EQ(B.Pixel(5, 2), RGB(1, 2, 3));
    EXPECT_EQ(B.Pixel(0, 1), RGB(0, 1, 7));
}

TEST(Bitmap, AssignMakesIndependentCopy)
{
    TBitmap A;
    FillCoded(A, 5, 4);
    // A palettised format makes the test cover the palette as well as the pixel bytes.
    A.SetPixelFormat(pf8bit);
    TBitmap Copy;
    Copy.Assign(A);
    EXPECT_EQ(Copy.PixelFormat(), pf8bit);
    EXPECT_EQ(Copy.Palette(), A.Palette());
    const TColor Before = A.Pixel(2, 2);
    // Changes one palette index in the copy. If the two shared pixels, A would change with it.
    Copy.ScanLine(2)[2] ^= 0xFF;
    EXPECT_EQ(A.Pixel(2, 2), Before);
    EXPECT_NE(Copy.Pixel(2, 2), Before);
}

TEST(Bitmap, FormatConversionsKeepColours)
{
    // A picture of colours every format can hold exactly.
    const TColor Colours[] = {clBlack, clWhite, RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
    struct Case {
        TPixelFormat From;
        const char* Name;
    } Cases[] = {{pf4bit, "4"}, {pf8bit, "8"}, {pf15bit, "15"}, {pf16bit, "16"},
                 {pf24bit, "24"}, {pf32bit, "32"}, {pfDevice, "device"}};
    for (const Case& C : Cases) {
        TBitmap B;
        B.SetPixelFormat(C.From);
        B.SetSize(6, 2);
        // One colour per column, so a failure message naming a column tells which colour was lost.
        for (int X = 0; X < 6; ++X)
            for (int Y = 0; Y < 2; ++Y)
                B.SetPixel(X, Y, Colours[X]);
        B.SetPixelFormat(pf24bit);
        ASSERT_EQ(B.PixelFormat(), pf24bit) << C.Name;
        for (int X = 0; X < 6; ++X)
            EXPECT_EQ(B.Pixel(X, 1), Colours[X]) << C.Name << " column " << X;
    }
}

TEST(Bitmap, ThirtyTwoToTwentyFourDropsFourthByte)
{
    TBitmap B;
    B.SetPixelFormat(pf32bit);
    B.SetSize(2, 1);
    std::uint8_t* P = B.ScanLine(0);
    // 99 and 77 are the fourth bytes. They must vanish without shifting the second pixel, whose
    // bytes move from offset 4 to 3.
    const std::uint8_t Bytes[] = {1, 2, 3, 99, 4, 5, 6, 77};
    std::copy(std::begin(Bytes), std::end(Bytes), P);
    B.SetPixelFormat(pf24bit);
    const std::uint8_t* Q = B.ScanLine(0);
    EXPECT_EQ(std::vector<int>(Q, Q + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(Bitmap, ConversionsToTwentyFourBitsKeepEveryPixelAndClearThePadding)
{
    // The loaded sources' conversions (32-bit and display rows shrink, 8-bit
    // rows grow) at widths that leave each amount of row padding, with a
    // palette shorter than the indices used (those give black).
    std::uint32_t Seed = 12345;
    // The fixed seed gives the same bytes on every run. The result is taken from bits 16 to 23, as
    // the low bits of such a generator repeat quickly.
    auto Next = [&] { return std::uint8_t((Seed = Seed * 1103515245u + 12345u) >> 16); };
    for (const TPixelFormat From : {pf32bit, pfDevice, pf8bit}) {
        // Padding of the 24-bit rows: width 1 needs 1 byte, 2 needs 2, 3 needs 3 and 4 needs none.
        for (const int W : {1, 2, 3, 4, 5, 7, 33}) {
            TBitmap B;
            B.SetPixelFormat(From);
            B.SetSize(W, 9);
            if (From == pf8bit) {
                // Random index bytes run to 255, so 200 to 255 have no entry.
                std::vector<TRGBQuad> Palette(200);
                for (TRGBQuad& Q : Palette)
                    Q = TRGBQuad{Next(), Next(), Next(), 0};
                B.SetPalette(Palette);
            }
            // Writes whole rows, padding included, so leftover bytes that a conversion fails to
            // clear are likely to be nonzero.
            for (int Y = 0; Y < 9; ++Y)
                for (std::int64_t I = 0; I < B.RowBytes(); ++I)
                    B.ScanLine(Y)[I] = Next();
            // The colours as Pixel gives them before the conversion are the reference, stored in
            // the order in which they are compared below.
            std::vector<TColor> Before;
            for (int Y = 0; Y < 9; ++Y)
                for (int X = 0; X < W; ++X)
                    Before.push_back(B.Pixel(X, Y));
            B.SetPixelFormat(pf24bit);
            ASSERT_EQ(B.PixelFormat(), pf24bit);
            ASSERT_EQ(B.Width(), W);
            ASSERT_EQ(B.RowBytes(), BytesPerRow(pf24bit, W));
            EXPECT_TRUE(B.Palette().empty());
            size_t I = 0;
            for (int Y = 0; Y < 9; ++Y) {
                for (int X = 0; X < W; ++X)
                    ASSERT_EQ(B.Pixel(X, Y), Before[I++]) << From << " " << W << " at " << X << "," << Y;
                for (std::int64_t P = std::int64_t(W) * 3; P < B.RowBytes(); ++P)
                    ASSERT_EQ(B.ScanLine(Y)[P], 0) << From << " " << W << " padding of row " << Y;
            }
        }
    }
}

TEST(Bitmap, ReshapeGivesTheNewFormatAndSizeForEveryPixelToBeWritten)
{
    TBitmap B;
    B.Reshape(pfDevice, 3, 2); // an empty bitmap: as Allocate, black
    EXPECT_EQ(B.Pixel(2, 1), clBlack);
    FillCoded(B, 10, 10);
    // From 10 x 10 the size goes down, up and down again, so storage both larger and smaller than
    // needed is met.
    for (const auto& [W, H] : {std::pair{7, 3}, std::pair{40, 31}, std::pair{1, 1}}) {
        B.Reshape(pfDevice, W, H);
        ASSERT_EQ(B.PixelFormat(), pfDevice);
        ASSERT_EQ(B.Width(), W);
        ASSERT_EQ(B.Height(), H);
        ASSERT_EQ(B.RowBytes(), std::int64_t(W) * 4);
        // The test fills the whole area before reading it, since Reshape promises no particular
        // content for a bitmap already in use.
        B.Canvas().Brush.Color = RGB(1, 2, 3);
        B.Canvas().FillRect({0, 0, W, H});
        EXPECT_EQ(B.Pixel(W - 1, H - 1), RGB(1, 2, 3));
    }
    B.Reshape(pf24bit, 0, 5);
    EXPECT_TRUE(B.Empty());
}

TEST(Bitmap, PalettisedToTrueColourLooksUpPalette)
{
    TBitmap B;
    B.SetPixelFormat(pf1bit);
    // The ninth pixel lies in a second byte, so the lookup has to cross a byte border.
    B.SetSize(9, 1);
    // Entries list blue first: {10, 20, 30} is RGB(30, 20, 10). The highest bit of a byte is the
    // leftmost pixel, so the columns 0, 1, 2 read as 1, 0, 1.
    B.SetPalette({TRGBQuad{10, 20, 30, 0}, TRGBQuad{40, 50, 60, 0}});
    B.ScanLine(0)[0] = 0b10100000;
    B.ScanLine(0)[1] = 0b10000000;
    B.SetPixelFormat(pf24bit);
    EXPECT_EQ(B.Pixel(0, 0), RGB(60, 50, 40));
    EXPECT_EQ(B.Pixel(1, 0), RGB(30, 20, 10));
    EXPECT_EQ(B.Pixel(2, 0), RGB(60, 50, 40));
    EXPECT_EQ(B.Pixel(8, 0), RGB(60, 50, 40));
}

TEST(Bitmap, NewPalettisedBitmapsGetDefaultPalettes)
{
    // The palette is there as soon as the format is set, before the bitmap has a size.
    TBitmap One;
    One.SetPixelFormat(pf1bit);
    EXPECT_EQ(One.Palette(), (std::vector<TRGBQuad>{TRGBQuad{0, 0, 0, 0}, TRGBQuad{255, 255, 255, 0}}));
    TBitmap Four;
    Four.SetPixelFormat(pf4bit);
    EXPECT_EQ(Four.Palette().size(), 16u);
}

TEST(Canvas, FillRectCoversWholeBitmapAndClips)
{
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(5, 3);
    B.Canvas().Brush.Color = clBlack;
    B.Canvas().FillRect(TRect{0, 0, 5, 3});
    B.Canvas().Brush.Color = RGB(9, 8, 7);
    // Reaches past three edges; what remains is row 2 in full. Rows 0 and 1 must stay black.
    B.Canvas().FillRect(TRect{-4, 2, 100, 100});
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 5; ++X)
            EXPECT_EQ(B.Pixel(X, Y), Y == 2 ? RGB(9, 8, 7) : clBlack);
}

TEST(Canvas, DrawClipsNegativePositions)
{
    TBitmap Source;
    FillCoded(Source, 30, 20);
    struct Case {
        TPixelFormat Target;
    } Cases[] = {{pf24bit}, {pfDevice}, {pf32bit}};
    for (const Case& C : Cases) {
        TBitmap Target;
        Target.SetPixelFormat(C.Target);
        Target.SetSize(20, 20);
        // Target column X shows source column X + 10, so source columns 10 to 29 fill the 20
        // columns exactly.
        Target.Canvas().Draw(-10, 0, Source);
        for (int X = 0; X < 20; ++X)
            EXPECT_EQ(Target.Pixel(X, 5), RGB(std::uint8_t(X + 10), 5, 7));
        if (C.Target == pfDevice)
            EXPECT_EQ(Target.ScanLine(0)[3], 0xFF); // Qt's RGB32 wants the fourth byte set
    }
}

TEST(Canvas, DrawOfEmptyOrAbsentPictureChangesNothing)
{
    TBitmap Target;
    FillCoded(Target, 4, 4);
    TBitmap Empty;
    Target.Canvas().Draw(0, 0, Empty);
    // A null picture is accepted and draws nothing, like an empty one.
    Target.Canvas().Draw(0, 0, nullptr);
    Target.Canvas().StretchDraw(TRect{0, 0, 4, 4}, Empty);
    EXPECT_EQ(Target.Pixel(3, 3), RGB(3, 3, 7));
}

TEST(Canvas, StretchDrawNeverBlends)
{
    TBitmap Source;
    FillCoded(Source, 7, 5);
    std::set<TColor> SourceColours;
    for (int Y = 0; Y < 5; ++Y)
        for (int X = 0; X < 7; ++X)
            SourceColours.insert(Source.Pixel(X, Y));
    TBitmap Target;
    Target.SetPixelFormat(pf24bit);
    Target.SetSize(14, 10);
    Target.Canvas().StretchDraw(TRect{0, 0, 14, 10}, Source);
    // Membership in the set shows that no new colour was mixed, not that the right pixel was
    // chosen. The check of the last corner ties 13,9 to source pixel 6,4.
    for (int Y = 0; Y < 10; ++Y)
        for (int X = 0; X < 14; ++X)
            EXPECT_TRUE(SourceColours.count(Target.Pixel(X, Y))) << X << "," << Y;
    EXPECT_EQ(Target.Pixel(13, 9), RGB(6, 4, 7));
}

TEST(Canvas, CopyRectFromOneBitGivesPaletteColours)
{
    TBitmap Strip;
    Strip.SetPixelFormat(pf1bit);
    Strip.SetSize(16, 1);
    Strip.SetPalette({TRGBQuad{255, 255, 255, 0}, TRGBQuad{0, 0, 0, 0}});
    Strip.ScanLine(0)[0] = 0xF0; // four black, four white
    Strip.ScanLine(0)[1] = 0x0F; // four white, four black
    TBitmap Target;
    // No format is set, so the target has the display format and the indices must be turned into
    // colours.
    Target.SetSize(8, 1);
    // Source columns 4 to 11 are the white middle across both bytes. A shift by one column would
    // bring in a black pixel.
    Target.Canvas().CopyRect(TRect{0, 0, 8, 1}, Strip.Canvas(), TRect{4, 0, 12, 1});
    for (int X = 0; X < 8; ++X)
        EXPECT_EQ(Target.Pixel(X, 0), clWhite) << X;
}
