// Decoding straight to the composition's height gives the very bytes of the
// whole-picture path (decode, turn upright, 24 bits, area scaling), which is
// the oracle here; where it does not apply it declines and the whole picture
// is loaded as before, with the same errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "JpegTestFiles.h"
#include "StereoTestFiles.h"
#include "TestFiles.h"
#include "engine/DecodeToHeight.h"
#include "engine/PairComposer.h"
#include "engine/PictureFiles.h"
#include "engine/Resample.h"

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

// What the composer makes of a side loaded whole.
std::unique_ptr<TBitmap> WholeThenScaled(const std::string& File, TStereoSide Side, int Height)
{
    TBitmap Source;
    LoadImageFile(File, Source, Side);
    Source.SetPixelFormat(pf24bit);
    return TPairComposer().ScaleToHeight(Source, Height);
}

TBytes Photo(int W, int H, bool Progressive = false) { return pairlume::testing::PhotoJpeg(W, H, Progressive); }

using DecodeToHeight = TStereoFolderTest;

} // namespace

// Rows handed over in uneven runs, as a decoder does, give ResizeIntegral's
// bytes: reductions by odd factors, enlargements, one-pixel results.
TEST(IntegralBandResize, RowsFedInRunsGiveTheWholePicturesResult)
{
    const struct {
        int SrcW, SrcH, NewW, NewH;
    } Cases[] = {{601, 401, 13, 9},   {1203, 800, 451, 300}, {97, 61, 150, 97}, {300, 10, 900, 30},
                 {33, 1000, 10, 300}, {17, 17, 5, 1},        {401, 3, 133, 1},  {50, 30, 1, 1},
                 {640, 427, 449, 300}, {7, 5, 7, 4}};
    const int Runs[] = {7, 1, 16, 3, 11, 2, 16, 5};
    for (const auto& C : Cases) {
        SCOPED_TRACE(::testing::Message() << C.SrcW << "x" << C.SrcH << " -> " << C.NewW << "x" << C.NewH);
        TBitmap Source;
        Source.Allocate(pf24bit, C.SrcW, C.SrcH);
        const TBytes Samples = pairlume::testing::TestSamples(C.SrcW, C.SrcH, 3);
        for (int Y = 0; Y < C.SrcH; ++Y)
            std::copy_n(Samples.begin() + std::ptrdiff_t(Y) * C.SrcW * 3, C.SrcW * 3, Source.ScanLine(Y));
        TIntegralBandResize Band(C.SrcW, C.SrcH, C.NewW, C.NewH);
        for (int Run = 0; Band.NextRow() < C.SrcH; ++Run) {
            const int Room = Band.Room();
            ASSERT_GE(Room, 1);
            const int Count = std::min(Room, Runs[Run % 8]);
            for (int I = 0; I < Count; ++I) {
                const int Y = Band.NextRow() + I;
                std::copy_n(Source.ScanLine(Y), C.SrcW * 3, Band.Row(Y));
            }
            Band.Written(Count);
        }
        EXPECT_EQ(Band.Room(), 0);
        const auto Expected = ResizeIntegral(Source, C.NewW, C.NewH, false);
        EXPECT_EQ(PictureDifference(*Band.TakeResult(), *Expected), "");
    }
}

// The table covers odd heights, enlargement, a one-row result, a height that
// is no multiple of the file's 16-row MCU, progressive files, a narrow
// strip and a file cut short (the decoder fills in its missing rows).
TEST_F(DecodeToHeight, GivesTheBytesOfTheWholePictureScaled)
{
    const TBytes Cut = [] {
        TBytes B = Photo(320, 200);
        B.resize(B.size() * 3 / 5);
        return B;
    }();
    const TBytes Cmyk = pairlume::testing::WriteJpeg({.Width = 120, .Height = 90, .Components = 4, .InSpace = JCS_CMYK},
                                                     pairlume::testing::TestSamples(120, 90, 4));
    const struct {
        const char* Name;
        TBytes File;
        int Height;
        bool Band = true; // false: only the window's way, alongside the whole picture
    } Cases[] = {
        {"a.jpg", Photo(640, 427), 300},      {"b.JPEG", Photo(333, 250), 101},
        {"c.jpg", Photo(97, 61), 150},        {"d.jpg", Photo(250, 131), 77},
        {"e.jpg", Photo(1000, 40), 1},        {"f.jpg", Photo(40, 1000), 300},
        {"g.jpg", Photo(1200, 900, true), 300}, {"h.jpg", Photo(250, 131, true), 131 * 2 + 1},
        {"cut.jpg", Cut, 59},                 {"cmyk.jpg", Cmyk, 31, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(::testing::Message() << C.Name << " at " << C.Height);
        const std::string File = Write(C.Name, C.File);
        const auto Expected = WholeThenScaled(File, ssLeft, C.Height);
        const auto Made = LoadImageFileToHeight(File, ssLeft, C.Height);
        ASSERT_EQ(bool(Made), C.Band);
        if (Made)
            EXPECT_EQ(PictureDifference(*Made, *Expected), "");
        // The window's way: the whole source kept, its scaled picture made alongside.
        TBitmap Whole, ExpectedWhole;
        LoadImageFile(File, ExpectedWhole);
        std::unique_ptr<TBitmap> Alongside;
        ASSERT_TRUE(LoadImageFileAndScaled(File, ssLeft, C.Height, nullptr, Whole, Alongside));
        ASSERT_TRUE(Alongside);
        EXPECT_EQ(PictureDifference(*Alongside, *Expected), "");
        EXPECT_EQ(PictureDifference(Whole, ExpectedWhole), "");
    }
}

TEST_F(DecodeToHeight, MpoViewsOneByOneAndBothAtOnce)
{
    const TBytes Left = Photo(400, 300), Right = Photo(380, 290, true);
    const std::string File = Write("pair.mpo", MakeTestMpo({{Left, MpRepresentative | MpDisparity}, {Right, MpDisparity}}));
    for (const int Height : {150, 99, 451}) {
        SCOPED_TRACE(Height);
        const auto ExpectedLeft = WholeThenScaled(File, ssLeft, Height);
        const auto ExpectedRight = WholeThenScaled(File, ssRight, Height);
        const auto OneLeft = LoadImageFileToHeight(File, ssLeft, Height);
        const auto OneRight = LoadImageFileToHeight(File, ssRight, Height);
        ASSERT_TRUE(OneLeft && OneRight);
        EXPECT_EQ(PictureDifference(*OneLeft, *ExpectedLeft), "");
        EXPECT_EQ(PictureDifference(*OneRight, *ExpectedRight), "");
        std::unique_ptr<TBitmap> L, R;
        ASSERT_TRUE(LoadStereoFileToHeight(File, Height, L, R));
        EXPECT_EQ(PictureDifference(*L, *ExpectedLeft), "");
        EXPECT_EQ(PictureDifference(*R, *ExpectedRight), "");
        // Through the pair loader, as the command line uses it (sources
        // never made) and as the window does (sources kept).
        TBitmap WholeLeft, WholeRight;
        LoadStereoFile(File, WholeLeft, WholeRight);
        for (const bool Keep : {false, true}) {
            SCOPED_TRACE(Keep);
            TImagePairLoader Loader(File, File, true, TSplitLayout::None, Height, Keep);
            TBitmap SourceL, SourceR;
            Loader.TakeLeft(SourceL);
            Loader.TakeRight(SourceR);
            const TBitmap Nothing;
            EXPECT_EQ(PictureDifference(SourceL, Keep ? WholeLeft : Nothing), "");
            EXPECT_EQ(PictureDifference(SourceR, Keep ? WholeRight : Nothing), "");
            const auto ScaledLeft = Loader.TakeScaled(ssLeft);
            const auto ScaledRight = Loader.TakeScaled(ssRight);
            ASSERT_TRUE(ScaledLeft && ScaledRight);
            EXPECT_EQ(PictureDifference(*ScaledLeft, *ExpectedLeft), "");
            EXPECT_EQ(PictureDifference(*ScaledRight, *ExpectedRight), "");
        }
    }
}

// Kept as the bytes that were read (as the window keeps a side it opened),
// a view decodes later to the whole picture loading the file gives, even
// once the file was replaced.
TEST_F(DecodeToHeight, AKeptViewDecodesLaterToTheWholePicture)
{
    TBytes Cut = Photo(320, 200);
    Cut.resize(Cut.size() * 3 / 5);
    const std::string Mpo =
        Write("pair.mpo", MakeTestMpo({{Photo(400, 300), MpRepresentative | MpDisparity}, {Photo(380, 290, true), MpDisparity}}));
    const struct {
        const char* Name;
        std::string Left, Right;
    } Cases[] = {
        {"two files", Write("a.jpg", Photo(640, 427)), Write("b.jpg", Photo(333, 250, true))},
        {"a file cut short", Write("cut.jpg", Cut), Write("c.jpg", Photo(97, 61))},
        {"an MPO pair", Mpo, Mpo},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TBitmap Expected[2];
        LoadImageFile(C.Left, Expected[0], ssLeft);
        LoadImageFile(C.Right, Expected[1], ssRight);
        TImagePairLoader Loader(C.Left, C.Right, true, TSplitLayout::None, 150, true, true);
        TBitmap Taken[2];
        Loader.TakeLeft(Taken[0]);
        Loader.TakeRight(Taken[1]);
        const std::unique_ptr<TKeptJpeg> Kept[2] = {Loader.TakeKept(ssLeft), Loader.TakeKept(ssRight)};
        for (const std::string& File : {C.Left, C.Right})
            WriteBytes(File, Photo(50, 50));
        for (int I = 0; I < 2; ++I) {
            SCOPED_TRACE(I);
            Expected[I].SetPixelFormat(pf24bit);
            ASSERT_TRUE(Kept[I]);
            EXPECT_TRUE(Taken[I].Empty());
            EXPECT_EQ(Kept[I]->Width(), Expected[I].Width());
            EXPECT_EQ(Kept[I]->Height(), Expected[I].Height());
            TBitmap Whole;
            Kept[I]->Decode(Whole);
            EXPECT_EQ(PictureDifference(Whole, Expected[I]), "");
        }
    }
}

// Where the source must be whole first, nothing is made and the pair loader
// gives the whole picture, exactly as without the height.
TEST_F(DecodeToHeight, DeclinesWhatNeedsTheWholePicture)
{
    const std::string Turned = Write("turned.jpg", Photo(64, 48));
    ExifTool("-q -overwrite_original -n -Orientation=6 '" + Turned + "'");
    const struct {
        std::string File;
        int Height;
    } Cases[] = {
        {Write("gray.jpg", pairlume::testing::WriteJpeg({.Width = 50, .Height = 40, .Components = 1, .InSpace = JCS_GRAYSCALE},
                                                        pairlume::testing::TestSamples(50, 40, 1))),
         20},
        {Turned, 20},
        {Write("same.jpg", Photo(64, 48)), 48},                 // the size stays: the composer copies
        {Write("strip.jpg", Photo(3, 900)), 250},               // no column left: the composer refuses
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.File);
        TBitmap Expected;
        LoadImageFile(C.File, Expected);
        Expected.SetPixelFormat(pf24bit);
        EXPECT_FALSE(LoadImageFileToHeight(C.File, ssLeft, C.Height));
        for (const bool Keep : {false, true}) {
            TImagePairLoader Loader(C.File, C.File, true, TSplitLayout::None, C.Height, Keep);
            TBitmap Left;
            Loader.TakeLeft(Left);
            EXPECT_FALSE(Loader.TakeScaled(ssLeft));
            EXPECT_TRUE(SamePicture(Left, Expected));
        }
    }
}

// A broken file gives the message it gives when loaded whole, and so does an
// MPO without a pair named for both sides.
TEST_F(DecodeToHeight, BrokenFilesGiveTheirUsualMessages)
{
    TBytes Broken = Photo(200, 150);
    std::fill(Broken.begin() + 2, Broken.begin() + 200, std::uint8_t(0x55));
    const std::string Good = Write("good.jpg", Photo(200, 150));
    for (const std::string& File : {Write("broken.jpg", Broken), Write("empty.jpg", {}), Write("text.jpg", {'h', 'i'}),
                                    Write("broken.mpo", {0xFF, 0xD8, 0xFF})}) {
        SCOPED_TRACE(File);
        EXPECT_FALSE(LoadImageFileToHeight(File, ssLeft, 100));
        const auto Message = [&](int Height, bool LeftSide) {
            TImagePairLoader Loader(LeftSide ? File : Good, LeftSide ? Good : File, true, TSplitLayout::None, Height);
            TBitmap Picture;
            Loader.TakeLeft(Picture);
            return ErrorOf([&] { Loader.TakeRight(Picture); });
        };
        EXPECT_EQ(Message(100, false), Message(0, false));
        TBitmap Untouched;
        std::unique_ptr<TBitmap> Scaled;
        EXPECT_FALSE(LoadImageFileAndScaled(File, ssLeft, 100, nullptr, Untouched, Scaled));
        EXPECT_TRUE(Untouched.Empty() && !Scaled);
        EXPECT_NE(Message(0, false), "");
        TImagePairLoader Loader(File, Good, true, TSplitLayout::None, 100);
        TImagePairLoader Whole(File, Good, true);
        TBitmap Picture;
        EXPECT_EQ(ErrorOf([&] { Loader.TakeLeft(Picture); }), ErrorOf([&] { Whole.TakeLeft(Picture); }));
    }
    const std::string One = Write("one.mpo", MakeTestMpo({{Photo(60, 40), MpRepresentative | MpDisparity}}));
    TImagePairLoader Loader(One, One, true, TSplitLayout::None, 20);
    TBitmap Picture;
    EXPECT_EQ(ErrorOf([&] { Loader.TakeLeft(Picture); }),
              "この MPO ファイルには画像が 1 枚しかないため、左右の画像として開けません。\r\n" + One);
}
