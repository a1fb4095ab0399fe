// The Exif orientation of a JPEG file: every one of the eight values turns
// the picture upright as the Exif standard defines it (written by exiftool,
// read through the program's file loading), and a block that lies leaves the
// picture exactly as a file without one.
#include "engine/ExifOrientation.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "JpegTestFiles.h"
#include "StereoTestFiles.h"
#include "TestFiles.h"
#include "OpenedPictures.h"

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

using ExifOrientation = TStereoFolderTest;

enum TSide { Top, Bottom, Left, Right };

// The Exif standard's words for each value: the side of the shown picture
// along which the stored row 0 lies, and the one along which column 0 lies.
struct TOrientationCase {
    int Value;
    TSide Row0;
    TSide Column0;
};
constexpr TOrientationCase Orientations[] = {{1, Top, Left},     {2, Top, Right},  {3, Bottom, Right},
                                             {4, Bottom, Left},  {5, Left, Top},   {6, Right, Top},
                                             {7, Right, Bottom}, {8, Left, Bottom}};

// Where the stored pixel (X, Y) of a W x H picture shows.
void Shown(const TOrientationCase& C, int W, int H, int X, int Y, int& SX, int& SY)
{
    if (C.Row0 == Top || C.Row0 == Bottom) {
        SY = C.Row0 == Top ? Y : H - 1 - Y;
        SX = C.Column0 == Left ? X : W - 1 - X;
    } else {
        SX = C.Row0 == Left ? Y : H - 1 - Y;
        SY = C.Column0 == Top ? X : W - 1 - X;
    }
}

} // namespace

TEST_F(ExifOrientation, EveryValueShowsThePictureAsTheStandardSays)
{
    // A colour picture from the program's encoder and a grayscale one (an
    // 8-bit picture with a palette), neither of them square.
    TBitmap Drawn;
    DrawMarked(Drawn, 24, 14, RGB(128, 128, 128));
    const std::string Sources[] = {
        Write("colour.jpg", EncodeJpeg(Drawn)),
        Write("gray.jpg", pairlume::testing::WriteJpeg({.Width = 19, .Height = 11, .Components = 1, .InSpace = JCS_GRAYSCALE},
                                                      pairlume::testing::TestSamples(19, 11, 1)))};
    for (const std::string& Source : Sources) {
        SCOPED_TRACE(Source);
        TBitmap Stored;
        LoadImageFile(Source, Stored);
        const int W = Stored.Width(), H = Stored.Height();
        // One exiftool run tags a copy with each value.
        std::string Arguments;
        for (const TOrientationCase& C : Orientations) {
            const fs::path Tagged = Dir / ("o" + std::to_string(C.Value) + ".jpg");
            fs::copy_file(Source, Tagged, fs::copy_options::overwrite_existing);
            Arguments += "-Orientation=" + std::to_string(C.Value) + " '" + Tagged.string() + "' -execute ";
        }
        ExifTool(Arguments + "-common_args -q -overwrite_original -n");
        for (const TOrientationCase& C : Orientations) {
            SCOPED_TRACE(C.Value);
            const std::string Tagged = (Dir / ("o" + std::to_string(C.Value) + ".jpg")).string();
            const TBytes TaggedBytes = ReadBytes(Tagged);
            EXPECT_EQ(ReadExifOrientation(TaggedBytes.data(), TaggedBytes.size()), C.Value);

            TBitmap Upright;
            LoadImageFile(Tagged, Upright);
            if (C.Value == 1) {
                EXPECT_TRUE(SamePicture(Upright, Stored));
                continue;
            }
            ASSERT_EQ(Upright.PixelFormat(), Stored.PixelFormat());
            EXPECT_EQ(Upright.Palette(), Stored.Palette());
            const bool Turned = C.Row0 == Left || C.Row0 == Right;
            ASSERT_EQ(Upright.Width(), Turned ? H : W);
            ASSERT_EQ(Upright.Height(), Turned ? W : H);
            int Wrong = 0;
            for (int Y = 0; Y < H; ++Y)
                for (int X = 0; X < W; ++X) {
                    int SX, SY;
                    Shown(C, W, H, X, Y, SX, SY);
                    Wrong += Upright.Pixel(SX, SY) != Stored.Pixel(X, Y);
                }
            EXPECT_EQ(Wrong, 0);
        }
    }
}

TEST_F(ExifOrientation, BlocksThatLieLeaveThePictureAsWithoutOne)
{
    TBitmap Drawn;
    DrawMarked(Drawn, 20, 12, RGB(90, 140, 200));
    const TBytes Plain = EncodeJpeg(Drawn);
    TBitmap Expected;
    LoadImageFile(Write("plain.jpg", Plain), Expected);

    // An APP1 Exif block: header, IFD0 offset, then the IFD as given.
    auto Le16 = [](TBytes& B, unsigned V) {
        B.push_back(std::uint8_t(V));
        B.push_back(std::uint8_t(V >> 8));
    };
    auto Le32 = [&](TBytes& B, std::uint32_t V) { Le16(B, V & 0xFFFF); Le16(B, V >> 16); };
    auto Exif = [&](std::uint32_t IfdOffset, unsigned Entries, unsigned Tag, unsigned Type, std::uint32_t Count,
                    unsigned Value, std::uint32_t Next) {
        TBytes B = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
        Le32(B, IfdOffset);
        Le16(B, Entries);
        Le16(B, Tag);
        Le16(B, Type);
        Le32(B, Count);
        Le32(B, Value);
        Le32(B, Next);
        return B;
    };
    struct TCase {
        const char* What;
        TBytes Payload;
        int Orientation;
    };
    const TBytes BigEndian = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                              0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 0};
    const TCase Cases[] = {
        {"a good block turns the picture", Exif(8, 1, 0x0112, 3, 1, 3, 0), 3},
        {"in big-endian order too", BigEndian, 8},
        {"value 0", Exif(8, 1, 0x0112, 3, 1, 0, 0), 1},
        {"value 9", Exif(8, 1, 0x0112, 3, 1, 9, 0), 1},
        {"value 65535", Exif(8, 1, 0x0112, 3, 1, 0xFFFF, 0), 1},
        {"a LONG instead of a SHORT", Exif(8, 1, 0x0112, 4, 1, 6, 0), 1},
        {"two values", Exif(8, 1, 0x0112, 3, 2, 6, 0), 1},
        {"IFD0 past the block", Exif(0xFFFFFFF0, 1, 0x0112, 3, 1, 6, 0), 1},
        {"IFD0 inside its own header", Exif(2, 1, 0x0112, 3, 1, 6, 0), 1},
        {"more entries than the block holds", Exif(8, 0xFFFF, 0x0112, 3, 1, 6, 0), 1},
        {"IFD0 chained to itself, no orientation", Exif(8, 1, 0x0110, 2, 4, 0x41424344, 8), 1},
        {"no TIFF header", TBytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I'}, 1},
        {"an unknown byte order", [&] { TBytes B = Exif(8, 1, 0x0112, 3, 1, 6, 0); B[6] = 'I'; B[7] = 'M'; return B; }(), 1},
        {"no Exif signature", [&] { TBytes B = Exif(8, 1, 0x0112, 3, 1, 6, 0); B[0] = 'X'; return B; }(), 1},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        const TBytes File = WithSegment(Plain, 0xE1, C.Payload);
        EXPECT_EQ(ReadExifOrientation(File.data(), File.size()), C.Orientation);
        TBitmap Loaded;
        LoadImageFile(Write("case.jpg", File), Loaded);
        EXPECT_EQ(SamePicture(Loaded, Expected), C.Orientation == 1);
    }

    // A segment length running past the end of the file, or cut-off data:
    // no block is read, and no byte outside the file.
    for (std::size_t Keep : {std::size_t(3), std::size_t(6), std::size_t(15), std::size_t(27)}) {
        const TBytes Full = WithSegment(Plain, 0xE1, Exif(8, 1, 0x0112, 3, 1, 6, 0));
        const TBytes Cut(Full.begin(), Full.begin() + std::ptrdiff_t(Keep));
        EXPECT_EQ(ReadExifOrientation(Cut.data(), Cut.size()), 1) << Keep;
    }
}

TEST_F(ExifOrientation, ValuesOutsideTheTurnsLeaveTheBitmapAlone)
{
    TBitmap Drawn;
    DrawMarked(Drawn, 7, 5, clWhite);
    TBitmap Copy;
    Copy.Assign(Drawn);
    for (int Value : {-1, 0, 1, 9, 1000}) {
        ApplyExifOrientation(Copy, Value);
        EXPECT_TRUE(SamePicture(Copy, Drawn)) << Value;
    }
}
