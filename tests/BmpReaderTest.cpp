// The bitmap-file reader: every variant from small files built here, the
// messages, and files whose numbers lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Exception.h"

using namespace pairlume;

namespace {

using TBytes = std::vector<std::uint8_t>;

// Stores the low 16 bits, lowest byte first as the file format wants. The two bytes must already
// exist in B.
void Put16(TBytes& B, std::size_t At, std::uint32_t V)
{
    B[At] = std::uint8_t(V);
    B[At + 1] = std::uint8_t(V >> 8);
}
// Same order as Put16 over four existing bytes; 0x01020304 is stored as 4, 3, 2, 1.
void Put32(TBytes& B, std::size_t At, std::uint32_t V)
{
    for (int I = 0; I < 4; ++I)
        B[At + I] = std::uint8_t(V >> (8 * I));
}
// Grows the buffer first, because Put32 writes only into bytes that exist.
void Add32(TBytes& B, std::uint32_t V)
{
    B.resize(B.size() + 4);
    Put32(B, B.size() - 4, V);
}

// A bitmap file put together field by field, so each test can make one of
// them lie.
struct TBmpFile {
    // The defaults describe an uncompressed 24-bit picture of one pixel, so a test sets just the
    // fields it is about. Pixels starts empty, so a test that needs pixel data must supply it.
    std::uint32_t HeaderSize = 40;
    std::int32_t Width = 1;
    // Signed, since a negative height marks rows stored from the top down.
    std::int32_t Height = 1;
    std::uint16_t Planes = 1;
    std::uint16_t Bits = 24;
    std::uint32_t Compression = 0;
    std::uint32_t SizeImage = 0;
    std::uint32_t ColorsUsed = 0;
    std::vector<std::uint32_t> Masks; // written after a 40-byte header or inside a larger one
    TBytes Table;                     // colour table bytes as they stand in the file
    TBytes Pixels;
    // Wider than the 32-bit field it fills, so that -1 can mean "work it out" while 0xFFFFFFFF
    // remains a value a test can write.
    std::int64_t OffBits = -1;        // -1: right after the table

    // Lays the file out in order: 14-byte file header, information header, masks that do not fit
    // inside it, colour table, pixels. The pixel offset and the file size are filled in once the
    // buffer has reached the length they describe.
    TBytes Bytes() const
    {
        // A header size that lies is written, but not followed by that many bytes.
        const std::uint32_t Written = HeaderSize == 12 ? 12 : std::clamp<std::uint32_t>(HeaderSize, 40, 124);
        // Zero filling covers the header fields that have no member here.
        TBytes B(14 + std::size_t(Written), 0);
        B[0] = 'B';
        B[1] = 'M';
        Put32(B, 14, HeaderSize);
        if (HeaderSize == 12) {
            // The 12-byte header has 16-bit sizes, so the upper half of Width and Height is
            // dropped.
            Put16(B, 18, std::uint32_t(Width));
            Put16(B, 20, std::uint32_t(Height));
            Put16(B, 22, Planes);
            Put16(B, 24, Bits);
        } else {
            Put32(B, 18, std::uint32_t(Width));
            Put32(B, 22, std::uint32_t(Height));
            Put16(B, 26, Planes);
            Put16(B, 28, Bits);
            Put32(B, 30, Compression);
            Put32(B, 34, SizeImage);
            Put32(B, 46, ColorsUsed);
            for (std::size_t I = 0; I < Masks.size(); ++I) {
                if (HeaderSize >= 40 + 4 * (I + 1))
                    Put32(B, 54 + 4 * I, Masks[I]);
                else
                    Add32(B, Masks[I]);
            }
        }
        B.insert(B.end(), Table.begin(), Table.end());
        // Has to come before the pixels are appended: the current length is then where they will
        // start.
        Put32(B, 10, OffBits < 0 ? std::uint32_t(B.size()) : std::uint32_t(OffBits));
        B.insert(B.end(), Pixels.begin(), Pixels.end());
        // The stated file size is the final length, so this must follow the last insertion.
        Put32(B, 2, std::uint32_t(B.size()));
        return B;
    }
};

TBytes GrayTable(int Count, int EntrySize = 4)
{
    TBytes T;
    for (int I = 0; I < Count; ++I) {
        const auto V = std::uint8_t(I * 10);
        T.insert(T.end(), {V, V, V});
        if (EntrySize == 4)
            T.push_back(0);
    }
    return T;
}

void Load(TBitmap& Target, const TBytes& B) { Target.LoadFromMemory(B.data(), B.size()); }

// The error loading B raises; None when it loads.
TMessage LoadError(const TBytes& B)
{
    // A fresh bitmap for each call, so one broken file cannot influence the next.
    TBitmap Target;
    try {
        Load(Target, B);
    } catch (const Exception& E) {
        return E.Message();
    }
    return {};
}

// Must follow the same rule as GrayTable, since expected colours are written as Gray(index).
constexpr TColor Gray(int I) { return RGB(std::uint8_t(I * 10), std::uint8_t(I * 10), std::uint8_t(I * 10)); }

struct TVariant {
    const char* Name;
    TBmpFile File;
    // The format expected straight after loading, before a conversion.
    TPixelFormat Format;
    int Width;
    int Height;
    std::vector<TColor> Expected; // row by row from the top
};

// Rows in Pixels are padded to 4 bytes and, unless the height is negative, start with the bottom
// one, whereas Expected starts with the top one.
std::vector<TVariant> Variants()
{
    std::vector<TVariant> V;
    {
        // 9 pixels cross a byte; bottom-up, so the file's first row is the bottom.
        TBmpFile F;
        F.Bits = 1;
        F.Width = 9;
        F.Height = 2;
        F.Table = {0, 0, 0, 0, 255, 255, 255, 0};
        // Each row takes 2 bytes plus 2 of padding. The first four bytes set columns 0 and 8 of
        // the bottom row, the next four column 1 of the top row.
        F.Pixels = {0b10000000, 0b10000000, 0, 0, 0b01000000, 0, 0, 0};
        V.push_back({"1 bit", F, pf1bit, 9, 2,
                     {0, clWhite, 0, 0, 0, 0, 0, 0, 0, clWhite, 0, 0, 0, 0, 0, 0, 0, clWhite}});
    }
    {
        TBmpFile F;
        F.Bits = 4;
        F.Width = 3;
        F.Height = 1;
        F.ColorsUsed = 3;
        F.Table = GrayTable(3);
        // The high half of a byte is the left pixel: 0x21 gives indices 2 and 1, then 0x00 gives
        // 0.
        F.Pixels = {0x21, 0x00, 0, 0};
        V.push_back({"4 bits, 3 colours used", F, pf4bit, 3, 1, {Gray(2), Gray(1), Gray(0)}});
    }
    {
        TBmpFile F;
        F.Bits = 8;
        F.Width = 2;
        F.Height = -2; // top-down
        F.Table = GrayTable(256);
        F.Pixels = {5, 6, 0, 0, 7, 8, 0, 0};
        V.push_back({"8 bits top-down", F, pf8bit, 2, 2, {Gray(5), Gray(6), Gray(7), Gray(8)}});
    }
    {
        TBmpFile F;
        F.HeaderSize = 12;
        F.Bits = 8;
        F.Width = 2;
        F.Height = 1;
        // Entries of 3 bytes; reading them as 4 would shift the colours from the second entry on.
        F.Table = GrayTable(256, 3);
        F.Pixels = {3, 4, 0, 0};
        V.push_back({"core header, 8 bits", F, pf8bit, 2, 1, {Gray(3), Gray(4)}});
    }
    {
        TBmpFile F;
        F.HeaderSize = 12;
        F.Bits = 24;
        F.Width = 1;
        F.Height = 2;
        F.Pixels = {1, 2, 3, 0, 4, 5, 6, 0};
        V.push_back({"core header, 24 bits", F, pf24bit, 1, 2, {RGB(6, 5, 4), RGB(3, 2, 1)}});
    }
    {
        // 5-5-5 without masks: red 31, green 0, blue 1.
        TBmpFile F;
        F.Bits = 16;
        F.Width = 1;
        // The bytes form 0x7C01: the top five colour bits are 31 and spread to 255, the lowest
        // five are 1 and become 8.
        F.Pixels = {0x01, 0x7C, 0, 0};
        V.push_back({"16 bits", F, pf15bit, 1, 1, {RGB(255, 0, 8)}});
    }
    {
        TBmpFile F;
        F.Bits = 16;
        F.Width = 1;
        F.Compression = 3;
        F.Masks = {0xF800, 0x07E0, 0x001F};
        F.Pixels = {0xE0, 0x07, 0, 0}; // green 63
        // With these masks green has six bits, and the loaded format is pf16bit rather than
        // pf15bit.
        V.push_back({"16 bits 5-6-5 masks", F, pf16bit, 1, 1, {RGB(0, 255, 0)}});
    }
    {
        // 4-4-4: 0xF spreads to 255, 0x8 to 136.
        TBmpFile F;
        F.Bits = 16;
        F.Width = 1;
        F.Compression = 3;
        F.Masks = {0x0F00, 0x00F0, 0x000F};
        // The bytes form 0x0F08, so red is 0xF, green 0 and blue 0x8. The picture comes out as 24
        // bits.
        F.Pixels = {0x08, 0x0F, 0, 0};
        V.push_back({"16 bits 4-4-4 masks", F, pf24bit, 1, 1, {RGB(255, 0, 136)}});
    }
    {
        TBmpFile F;
        F.Width = 2;
        F.Height = 2;
        // Each row is 6 bytes of colour and 2 of padding. The row starting with 7 comes second in
        // the file and so is the top one.
        F.Pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
        V.push_back({"24 bits", F, pf24bit, 2, 2, {RGB(9, 8, 7), RGB(12, 11, 10), RGB(3, 2, 1), RGB(6, 5, 4)}});
    }
    {
        TBmpFile F;
        F.Bits = 32;
        F.Width = 2;
        // 99 and 77 are fourth bytes and take no part in the expected colours.
        F.Pixels = {1, 2, 3, 99, 4, 5, 6, 77};
        V.push_back({"32 bits", F, pf32bit, 2, 1, {RGB(3, 2, 1), RGB(6, 5, 4)}});
    }
    {
        // 10-10-10: red 1023, green 512, blue 0.
        TBmpFile F;
        F.Bits = 32;
        F.Width = 1;
        F.Compression = 3;
        F.Masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
        // Ten bits shrink to eight: 1023 becomes 255 and 512 becomes 128.
        Add32(F.Pixels, (1023u << 20) | (512u << 10));
        V.push_back({"32 bits 10-bit masks", F, pf32bit, 1, 1, {RGB(255, 128, 0)}});
    }
    {
        // Version 5 header: the masks lie inside it; alpha bit fields too.
        TBmpFile F;
        F.HeaderSize = 124;
        F.Bits = 32;
        F.Width = 1;
        F.Compression = 6;
        // Red is the lowest byte here, so 10, 20, 30 are read as red, green, blue, the reverse of
        // the usual order. The fourth mask leaves the colour alone.
        F.Masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
        F.Pixels = {10, 20, 30, 40};
        V.push_back({"32 bits, version 5 header, swapped masks", F, pf32bit, 1, 1, {RGB(10, 20, 30)}});
    }
    {
        // Bottom row: run of 3 of index 1, then absolute 4,5,6 (padded), end
        // of line; top row: delta right 2, run of 1 of index 7, end of picture.
        TBmpFile F;
        F.Bits = 8;
        F.Width = 6;
        F.Height = 2;
        F.Compression = 1;
        F.ColorsUsed = 8;
        F.Table = GrayTable(8);
        // Pixels that no run or block writes, the two stepped over by the delta and those after
        // the run of 7, keep index 0.
        F.Pixels = {3, 1, 0, 3, 4, 5, 6, 0, 0, 0, 0, 2, 2, 0, 1, 7, 0, 1};
        V.push_back({"RLE8", F, pf8bit, 6, 2,
                     {Gray(0), Gray(0), Gray(7), Gray(0), Gray(0), Gray(0),
                      Gray(1), Gray(1), Gray(1), Gray(4), Gray(5), Gray(6)}});
    }
    {
        // Run of 5 alternating 1 and 2, absolute 3,4,5.
        TBmpFile F;
        F.Bits = 4;
        F.Width = 8;
        F.Compression = 2;
        F.Table = GrayTable(16);
        // The run of 5 gives 1, 2, 1, 2, 1. The three absolute pixels take two bytes, 0x34 and
        // 0x50, which is already an even count, so no padding byte follows.
        F.Pixels = {5, 0x12, 0, 3, 0x34, 0x50, 0, 1};
        V.push_back({"RLE4", F, pf4bit, 8, 1,
                     {Gray(1), Gray(2), Gray(1), Gray(2), Gray(1), Gray(3), Gray(4), Gray(5)}});
    }
    return V;
}

void ExpectPixels(const TBitmap& B, int W, const std::vector<TColor>& Expected, const char* Name)
{
    for (std::size_t I = 0; I < Expected.size(); ++I)
        EXPECT_EQ(B.Pixel(int(I % W), int(I / W)), Expected[I]) << Name << " pixel " << I;
}

} // namespace

TEST(BmpReader, ReadsEveryVariant)
{
    for (const TVariant& V : Variants()) {
        TBitmap B;
        // An exception ends the test here, as the checks below would read a picture that did not
        // load.
        ASSERT_NO_THROW(Load(B, V.File.Bytes())) << V.Name;
        EXPECT_EQ(B.PixelFormat(), V.Format) << V.Name;
        EXPECT_EQ(B.Width(), V.Width) << V.Name;
        EXPECT_EQ(B.Height(), V.Height) << V.Name;
        ExpectPixels(B, V.Width, V.Expected, V.Name);
        // The colours survive the conversion every caller makes.
        B.SetPixelFormat(pf24bit);
        ExpectPixels(B, V.Width, V.Expected, V.Name);
    }
}

TEST(BmpReader, KeepsTheFilesPaletteAndDepth)
{
    TBmpFile F;
    F.Bits = 4;
    // The table keeps the three entries stated and is not filled up to 16.
    F.ColorsUsed = 3;
    F.Table = GrayTable(3);
    F.Pixels = {0x20, 0, 0, 0};
    TBitmap B;
    Load(B, F.Bytes());
    ASSERT_EQ(B.Palette().size(), 3u);
    EXPECT_EQ(B.Palette()[2], (TRGBQuad{20, 20, 20, 0}));
}

TEST(BmpReader, ThirtyTwoBitsKeepsTheFourthByteUntilConverted)
{
    TBmpFile F;
    F.Bits = 32;
    F.Pixels = {1, 2, 3, 99};
    TBitmap B;
    Load(B, F.Bytes());
    ASSERT_EQ(B.PixelFormat(), pf32bit);
    EXPECT_EQ(B.ScanLine(0)[3], 99);
    B.SetPixelFormat(pf24bit);
    // One pixel of 3 bytes padded to 4: the row is as long as before, but its fourth byte is now
    // padding.
    EXPECT_EQ(B.RowBytes(), 4);
    EXPECT_EQ(std::vector<std::uint8_t>(B.ScanLine(0), B.ScanLine(0) + 3), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(BmpReader, MissingPixelBytesAreBlack)
{
    // Two rows of 2 pixels; the file stops after the first pixel of the
    // second row in the file (the top row).
    TBmpFile F;
    F.Width = 2;
    F.Height = 2;
    // A row is 8 bytes long, so the top row starts at byte 8 and has just its first pixel, 7, 8,
    // 9.
    F.Pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9};
    TBitmap B;
    Load(B, F.Bytes());
    EXPECT_EQ(B.Pixel(0, 1), RGB(3, 2, 1));
    EXPECT_EQ(B.Pixel(0, 0), RGB(9, 8, 7));
    EXPECT_EQ(B.Pixel(1, 0), clBlack);

    // A stated image size smaller than the rows: only that much is read.
    F.Pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    // 8 bytes are exactly the bottom row, so the top row stays black although its bytes are in the
    // file.
    F.SizeImage = 8;
    Load(B, F.Bytes());
    EXPECT_EQ(B.Pixel(1, 1), RGB(6, 5, 4));
    EXPECT_EQ(B.Pixel(0, 0), clBlack);
}

TEST(BmpReader, EmptyFileGivesAnEmptyPicture)
{
    TBitmap B;
    // Starts from a picture with a size, so that the load itself must be what empties it.
    B.Allocate(pf24bit, 3, 3);
    B.LoadFromMemory(nullptr, 0);
    EXPECT_TRUE(B.Empty());
    EXPECT_EQ(B.Width(), 0);
    EXPECT_EQ(B.Height(), 0);
}

TEST(BmpReader, ReportsBrokenFiles)
{
    const TMessage Invalid = TMsg::InvalidBitmap;
    const TMessage ReadError = TMsg::StreamReadError;
    // 54 bytes, both headers and no pixels. The cuts below fall in the file header (1 and 13), in
    // the header size at 14 to 17 (16) and in the information header (30).
    const TBytes Good = TBmpFile{}.Bytes();
    struct TCase {
        const char* Name;
        TBytes Bytes;
        TMessage Message;
    };
    std::vector<TCase> Cases;
    Cases.push_back({"1 byte", TBytes(Good.begin(), Good.begin() + 1), ReadError});
    Cases.push_back({"13 bytes", TBytes(Good.begin(), Good.begin() + 13), ReadError});
    Cases.push_back({"cut in the information header", TBytes(Good.begin(), Good.begin() + 30), ReadError});
    Cases.push_back({"cut before the header size", TBytes(Good.begin(), Good.begin() + 16), ReadError});
    {
        TBytes B = Good;
        // The rest of the file is valid, so the signature alone has to cause the refusal.
        B[0] = 'P';
        Cases.push_back({"no BM", B, Invalid});
    }
    {
        // A JPEG file named .bmp.
        TBytes B = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
        Cases.push_back({"JPEG data", B, Invalid});
    }
    // Change alters a fresh default file through a reference, so each case differs from it only in
    // the fields its lambda sets.
    auto Add = [&](const char* Name, auto Change, const TMessage& Message) {
        TBmpFile F;
        Change(F);
        Cases.push_back({Name, F.Bytes(), Message});
    };
    Add("two planes", [](TBmpFile& F) { F.Planes = 2; }, Invalid);
    Add("no planes", [](TBmpFile& F) { F.Planes = 0; }, Invalid);
    // With no colour count stated, 8 bits call for 256 entries, and the file ends after 100.
    Add("cut in the colour table", [](TBmpFile& F) { F.Bits = 8; F.Table = GrayTable(100); }, ReadError);
    // 4 bits call for 16 entries of 3 bytes; one is lacking.
    Add("cut in the core colour table", [](TBmpFile& F) { F.HeaderSize = 12; F.Bits = 4; F.Table = GrayTable(15, 3); },
        ReadError);
    Add("width 0", [](TBmpFile& F) { F.Width = 0; }, Invalid);
    Add("negative width", [](TBmpFile& F) { F.Width = -5; }, Invalid);
    Add("height 0", [](TBmpFile& F) { F.Height = 0; }, Invalid);
    // This value has no positive counterpart in 32 bits, so it cannot simply be negated like other
    // top-down heights.
    Add("height INT_MIN", [](TBmpFile& F) { F.Height = INT32_MIN; }, Invalid);
    Add("core width 0", [](TBmpFile& F) { F.HeaderSize = 12; F.Width = 0; }, Invalid);
    Add("7 bits", [](TBmpFile& F) { F.Bits = 7; }, Invalid);
    Add("0 bits", [](TBmpFile& F) { F.Bits = 0; }, Invalid);
    // The 12-byte header accepts 24 bits, as the variants show, but not 16.
    Add("16 bits in a core header", [](TBmpFile& F) { F.HeaderSize = 12; F.Bits = 16; }, Invalid);
    Add("header size 20", [](TBmpFile& F) { F.HeaderSize = 20; }, Invalid);
    // Bytes() writes at most 124 header bytes, so the file is far shorter than the size it states.
    Add("header size past the file", [](TBmpFile& F) { F.HeaderSize = 0x7FFFFFF0; }, ReadError);
    Add("header size 4 GiB", [](TBmpFile& F) { F.HeaderSize = 0xFFFFFFFF; }, ReadError);
    Add("embedded JPEG", [](TBmpFile& F) { F.Compression = 4; F.Bits = 0; }, Invalid);
    Add("embedded PNG", [](TBmpFile& F) { F.Compression = 5; }, Invalid);
    Add("unknown compression", [](TBmpFile& F) { F.Compression = 99; }, Invalid);
    Add("RLE8 of 24 bits", [](TBmpFile& F) { F.Compression = 1; }, Invalid);
    Add("RLE4 of 8 bits", [](TBmpFile& F) { F.Compression = 2; F.Bits = 8; F.Table = GrayTable(256); }, Invalid);
    // The masks themselves are sound; bit fields are refused because of the depth.
    Add("bit fields of 24 bits", [](TBmpFile& F) { F.Compression = 3; F.Masks = {0xFF0000, 0xFF00, 0xFF}; }, Invalid);
    Add("zero mask", [](TBmpFile& F) { F.Bits = 32; F.Compression = 3; F.Masks = {0xFF0000, 0, 0xFF}; }, Invalid);
    // 0xF0F000 has a gap between its two groups of bits, so it describes no single range.
    Add("split mask", [](TBmpFile& F) { F.Bits = 32; F.Compression = 3; F.Masks = {0xF0F000, 0xF, 0xF00}; }, Invalid);
    // 0x1F0000 selects bits 16 to 20, which a 16-bit pixel does not have.
    Add("mask past 16 bits", [](TBmpFile& F) { F.Bits = 16; F.Compression = 3; F.Masks = {0x1F0000, 0x3E0, 0x1F}; },
        Invalid);
    // One mask of three is there before the file ends, so this is a read error, not an invalid
    // mask.
    Add("masks cut off", [](TBmpFile& F) { F.Bits = 16; F.Compression = 3; F.Masks = {0x7C00}; }, ReadError);
    Add("pixel offset inside the header", [](TBmpFile& F) { F.OffBits = 20; }, Invalid);
    // The three masks fill bytes 54 to 65, so 60 points into them although it lies past the
    // 40-byte header.
    Add("pixel offset inside the masks", [](TBmpFile& F) {
        F.Bits = 32; F.Compression = 3; F.Masks = {0xFF0000, 0xFF00, 0xFF}; F.OffBits = 60; }, Invalid);
    Add("pixel offset past the file", [](TBmpFile& F) { F.OffBits = 0x7FFFFFFF; }, Invalid);
    // Read as a signed 32-bit number this would be -1, so it checks the offset's upper half as
    // well.
    Add("pixel offset 4 GiB", [](TBmpFile& F) { F.OffBits = 0xFFFFFFFF; }, Invalid);

    for (const TCase& C : Cases)
        EXPECT_EQ(LoadError(C.Bytes), C.Message) << C.Name;
}

TEST(BmpReader, RefusesHugePicturesBeforeAllocating)
{
    // Each of these would need gigabytes; the message names the size and
    // comes before any allocation.
    struct TCase {
        std::uint32_t HeaderSize;
        std::int32_t Width, Height;
        std::uint16_t Bits;
    };
    // 0x7FFFFFFF squared wraps to 1 in 32 bits, so the product needs a wider type. 16385 x 16384
    // is one column over the limit and 0x10000001 x 1 one pixel over. The negative height must
    // count by its size.
    for (const TCase& C : {TCase{40, 0x7FFFFFFF, 0x7FFFFFFF, 32}, TCase{40, 0x7FFFFFFF, -0x7FFFFFFF, 1},
                           TCase{40, 16385, 16384, 24}, TCase{12, 65535, 65535, 24}, TCase{40, 0x10000001, 1, 8}}) {
        TBmpFile F;
        F.HeaderSize = C.HeaderSize;
        F.Width = C.Width;
        F.Height = C.Height;
        F.Bits = C.Bits;
        // A complete colour table, so that a palettised case is refused for its size and not for a
        // table cut short.
        F.Table = C.Bits <= 8 ? GrayTable(1 << C.Bits, C.HeaderSize == 12 ? 3 : 4) : TBytes{};
        const TMessage Message = LoadError(F.Bytes());
        EXPECT_EQ(Message.Code, TMsg::PictureTooLargeToRead) << MessageText(Message);
        // Stops the test if the count is wrong, because the next line reads the third argument.
        ASSERT_EQ(Message.Args.size(), 3u);
        // 268435456 is 16384 x 16384. The same figure is expected at every depth here, so the
        // limit counts pixels, not bytes.
        EXPECT_EQ(Message.Args[2], TMessage::Verbatim("268435456"));
    }
    // The limit itself is allowed: a 16384 x 16384 8-bit file whose pixels are
    // missing loads as index 0 (256 MiB of zero pages).
    TBmpFile F;
    F.Bits = 8;
    F.Width = 16384;
    F.Height = 16384;
    F.Table = GrayTable(256);
    TBitmap B;
    ASSERT_NO_THROW(Load(B, F.Bytes()));
    EXPECT_EQ(B.Width(), 16384);
}

TEST(BmpReader, ColourTablesAndIndicesThatLie)
{
    // 1000 colours stated for 8 bits: 256 are read. Index 200 lies past a
    // table of 2 entries and comes out black.
    TBmpFile F;
    F.Bits = 8;
    F.Width = 2;
    F.ColorsUsed = 1000;
    F.Table = GrayTable(256);
    F.Pixels = {255, 1, 0, 0};
    TBitmap B;
    Load(B, F.Bytes());
    EXPECT_EQ(B.Palette().size(), 256u);

    F.ColorsUsed = 2;
    F.Table = GrayTable(2);
    // Index 200 has no entry, while 1 is the last valid one. Both are checked after the
    // conversion, where the indices become colours.
    F.Pixels = {200, 1, 0, 0};
    Load(B, F.Bytes());
    EXPECT_EQ(B.Palette().size(), 2u);
    B.SetPixelFormat(pf24bit);
    EXPECT_EQ(B.Pixel(0, 0), clBlack);
    EXPECT_EQ(B.Pixel(1, 0), Gray(1));

    // A pixel offset inside the colour table shortens the table.
    F.ColorsUsed = 0;
    F.Table = GrayTable(256);
    // Leaves room for three entries, 14 + 40 + 12 = 66. The file does hold all 256, unlike the cut
    // tables that give a read error.
    F.OffBits = 14 + 40 + 4 * 3;
    F.Pixels = {};
    Load(B, F.Bytes());
    EXPECT_EQ(B.Palette().size(), 3u);
}

TEST(BmpReader, RunLengthDataThatOverruns)
{
    struct TCase {
        const char* Name;
        std::uint16_t Bits;
        TBytes Data;
        std::vector<int> Expected; // indices, row by row from the top of a 4 x 2 picture
    };
    // Data fills the bottom row first, so the last four numbers of Expected are written first. In
    // "delta past the row" the step of 200 puts the run of 5 outside the row, and the end of line
    // then lets 6 land at the left of the top row. In "absolute block past the row" the surplus 5
    // and 6 are consumed but not drawn.
    const std::vector<TCase> Cases = {
        {"run past the row is cut", 8, {9, 3, 0, 0, 1, 4}, {4, 0, 0, 0, 3, 3, 3, 3}},
        {"absolute block past the row is cut", 8, {0, 6, 1, 2, 3, 4, 5, 6, 2, 7}, {0, 0, 0, 0, 1, 2, 3, 4}},
        {"absolute block past the data", 8, {0, 200, 1, 2}, {0, 0, 0, 0, 1, 2, 0, 0}},
        {"delta past the picture ends it", 8, {1, 5, 0, 2, 1, 9, 1, 6}, {0, 0, 0, 0, 5, 0, 0, 0}},
        {"delta past the row", 8, {0, 2, 200, 0, 1, 5, 0, 0, 1, 6}, {6, 0, 0, 0, 0, 0, 0, 0}},
        {"end of line past the last row", 8, {0, 0, 0, 0, 0, 0, 1, 5}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"lone last byte", 8, {2, 5, 3}, {0, 0, 0, 0, 5, 5, 0, 0}},
        {"delta cut off", 8, {2, 5, 0, 2, 1}, {0, 0, 0, 0, 5, 5, 0, 0}},
        {"RLE4 run past the row", 4, {255, 0x12}, {0, 0, 0, 0, 1, 2, 1, 2}},
        {"RLE4 absolute past the data", 4, {0, 7, 0x34}, {0, 0, 0, 0, 3, 4, 0, 0}},
    };
    for (const TCase& C : Cases) {
        TBmpFile F;
        F.Bits = C.Bits;
        F.Width = 4;
        F.Height = 2;
        F.Compression = C.Bits == 8 ? 1 : 2;
        // A full table for the depth, and the indices used are at most 9, so each has a grey of
        // its own.
        F.Table = GrayTable(C.Bits == 8 ? 256 : 16);
        F.Pixels = C.Data;
        TBitmap B;
        // Damaged run-length data is no error: loading succeeds with what could be decoded, and
        // the remaining pixels have index 0.
        ASSERT_NO_THROW(Load(B, F.Bytes())) << C.Name;
        for (int I = 0; I < 8; ++I)
            EXPECT_EQ(B.Pixel(I % 4, I / 4), Gray(C.Expected[std::size_t(I)])) << C.Name << " pixel " << I;
    }
}

TEST(BmpReader, FailingLoadKeepsThePicture)
{
    TBitmap B;
    B.Allocate(pf24bit, 2, 1);
    B.SetPixel(1, 0, RGB(1, 2, 3));
    TBmpFile F;
    F.Bits = 8;
    F.Width = 5;
    // The failure comes after a readable header that states width 5 and 8 bits. Neither may reach
    // the bitmap, which must still be 2 pixels wide and 24-bit.
    F.Table = GrayTable(100); // cut in the table
    EXPECT_THROW(Load(B, F.Bytes()), Exception);
    EXPECT_EQ(B.Width(), 2);
    EXPECT_EQ(B.PixelFormat(), pf24bit);
    EXPECT_EQ(B.Pixel(1, 0), RGB(1, 2, 3));
}

TEST(BmpReader, MissingFileNamesTheFile)
{
    TBitmap B;
    try {
        B.LoadFromFile("/nonexistent/folder/x.bmp");
        // Reached only if loading raised nothing, which would otherwise let the test pass without
        // checking the error.
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Code(), TMsg::CannotOpenFile);
        EXPECT_EQ(E.File(), "/nonexistent/folder/x.bmp");
    }
}
