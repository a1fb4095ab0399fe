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
#include "engine/PairSession.h"
#include "OpenedPictures.h"
#include "engine/Resample.h"

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

// What the composition makes of a side opened whole.
std::unique_ptr<TBitmap> WholeThenScaled(const std::string& File, TFileView Side, int Height)
{
    TBitmap Source;
    LoadImageFile(File, Source, Side);
    return ScaleToHeight(Source, Height);
}

// A side opened as the session opens it where nothing needs the whole picture.
TSource AtHeight(const std::string& File, TFileView Side, int Height)
{
    TOpenHints Hints;
    Hints.ScaleHeight = Height;
    return OpenSource(File, Side, Hints);
}

// The failure of opening a side, as the window shows it.
std::string OpeningError(const std::string& File, int Height)
{
    return ErrorOf([&] { AtHeight(File, TFileView::Left, Height); });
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
        bool Band = true; // false: made alongside the whole picture, which is kept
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
        const auto Expected = WholeThenScaled(File, TFileView::Left, C.Height);
        const TSource Source = AtHeight(File, TFileView::Left, C.Height);
        EXPECT_EQ(Source->Kept(), C.Band);
        const auto Made = Source->MadeAtHeight(C.Height);
        ASSERT_TRUE(Made);
        EXPECT_EQ(PictureDifference(*Made, *Expected), "");
        EXPECT_FALSE(Source->MadeAtHeight(C.Height + 1));
        // The whole picture, decoded later from the kept bytes or at once.
        TBitmap ExpectedWhole;
        LoadImageFile(File, ExpectedWhole);
        EXPECT_EQ(PictureDifference(Source->Picture(), ExpectedWhole), "");
    }
}

TEST_F(DecodeToHeight, MpoViewsOneByOneAndBothAtOnce)
{
    const TBytes Left = Photo(400, 300), Right = Photo(380, 290, true);
    const std::string File = Write("pair.mpo", MakeTestMpo({{Left, MpRepresentative | MpDisparity}, {Right, MpDisparity}}));
    TBitmap WholeLeft, WholeRight;
    LoadStereoFile(File, WholeLeft, WholeRight);
    for (const int Height : {150, 99, 451}) {
        SCOPED_TRACE(Height);
        const auto ExpectedLeft = WholeThenScaled(File, TFileView::Left, Height);
        const auto ExpectedRight = WholeThenScaled(File, TFileView::Right, Height);
        const TSource OneLeft = AtHeight(File, TFileView::Left, Height);
        const TSource OneRight = AtHeight(File, TFileView::Right, Height);
        ASSERT_TRUE(OneLeft->MadeAtHeight(Height) && OneRight->MadeAtHeight(Height));
        EXPECT_EQ(PictureDifference(*OneLeft->MadeAtHeight(Height), *ExpectedLeft), "");
        EXPECT_EQ(PictureDifference(*OneRight->MadeAtHeight(Height), *ExpectedRight), "");
        TOpenHints Hints;
        Hints.ScaleHeight = Height;
        TSource L, R;
        OpenStereoPair(File, Hints, L, R);
        ASSERT_TRUE(L->Kept() && R->Kept());
        EXPECT_EQ(PictureDifference(*L->MadeAtHeight(Height), *ExpectedLeft), "");
        EXPECT_EQ(PictureDifference(*R->MadeAtHeight(Height), *ExpectedRight), "");
        // Through the session, as the command line and the window open a pair.
        TPairSession Session;
        TPairSettings Settings;
        Settings.ImageHeight = Height;
        Settings.Crop = false;
        Session.SetSettings(Settings);
        Session.OpenFiles(File, File);
        EXPECT_TRUE(Session.SourceKept(TPairSide::Left) && Session.SourceKept(TPairSide::Right));
        Session.Compose();
        EXPECT_EQ(PictureDifference(Session.Scaled(TPairSide::Left), *ExpectedLeft), "");
        EXPECT_EQ(PictureDifference(Session.Scaled(TPairSide::Right), *ExpectedRight), "");
        // Nothing needed the whole pictures.
        EXPECT_TRUE(Session.SourceKept(TPairSide::Left) && Session.SourceKept(TPairSide::Right));
        EXPECT_EQ(PictureDifference(SidePicture(Session, TPairSide::Left), WholeLeft), "");
        EXPECT_EQ(PictureDifference(SidePicture(Session, TPairSide::Right), WholeRight), "");
    }
}

// Kept as the bytes that were read (as the window keeps a side it opened),
// a view decodes later to the whole picture opening the file gives, even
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
        LoadImageFile(C.Left, Expected[0], TFileView::Left);
        LoadImageFile(C.Right, Expected[1], TFileView::Right);
        TPairSession Session;
        TPairSettings Settings;
        Settings.ImageHeight = 150;
        Session.SetSettings(Settings);
        Session.OpenFiles(C.Left, C.Right);
        for (const std::string& File : {C.Left, C.Right})
            WriteBytes(File, Photo(50, 50));
        for (const TPairSide Side : {TPairSide::Left, TPairSide::Right}) {
            const int I = Side == TPairSide::Left ? 0 : 1;
            SCOPED_TRACE(I);
            ASSERT_TRUE(Session.SourceKept(Side));
            EXPECT_EQ(Session.Source(Side)->Width(), Expected[I].Width());
            EXPECT_EQ(Session.Source(Side)->Height(), Expected[I].Height());
            EXPECT_EQ(PictureDifference(SidePicture(Session, Side), Expected[I]), "");
            EXPECT_FALSE(Session.SourceKept(Side));
        }
    }
}

// Where the source must be whole first, nothing is made straight from the
// file and the whole picture is kept, exactly as without the height.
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
        {Write("same.jpg", Photo(64, 48)), 48},                 // the size stays: the composition copies
        {Write("strip.jpg", Photo(3, 900)), 250},               // no column left: the composition refuses
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.File);
        TBitmap Expected;
        LoadImageFile(C.File, Expected);
        const std::vector<std::uint8_t> Bytes = ReadBytes(C.File);
        EXPECT_FALSE(DecodeJpegToHeight(Bytes.data(), Bytes.size(), C.Height));
        const TSource Source = AtHeight(C.File, TFileView::Left, C.Height);
        EXPECT_FALSE(Source->Kept());
        EXPECT_FALSE(Source->MadeAtHeight(C.Height));
        EXPECT_TRUE(SamePicture(Source->Picture(), Expected));
    }
}

// A broken file gives the message it gives when opened whole, and so does
// an MPO without a pair named for both sides.
TEST_F(DecodeToHeight, BrokenFilesGiveTheirUsualMessages)
{
    TBytes Broken = Photo(200, 150);
    std::fill(Broken.begin() + 2, Broken.begin() + 200, std::uint8_t(0x55));
    const std::string Good = Write("good.jpg", Photo(200, 150));
    for (const std::string& File : {Write("broken.jpg", Broken), Write("empty.jpg", {}), Write("text.jpg", {'h', 'i'}),
                                    Write("broken.mpo", {0xFF, 0xD8, 0xFF})}) {
        SCOPED_TRACE(File);
        const std::vector<std::uint8_t> Bytes = ReadBytes(File);
        EXPECT_FALSE(DecodeJpegToHeight(Bytes.data(), Bytes.size(), 100));
        EXPECT_NE(OpeningError(File, 0), "(no error)");
        EXPECT_EQ(OpeningError(File, 100), OpeningError(File, 0));
        const auto Message = [&](int Height, bool LeftSide) {
            TPairSession Session;
            TPairSettings Settings;
            Settings.ImageHeight = Height > 0 ? Height : 300;
            Settings.AutoAlign = Height == 0;
            Session.SetSettings(Settings);
            return ErrorOf([&] { Session.OpenFiles(LeftSide ? File : Good, LeftSide ? Good : File); });
        };
        EXPECT_EQ(Message(100, false), Message(0, false));
        EXPECT_EQ(Message(100, true), Message(0, true));
    }
    const std::string One = Write("one.mpo", MakeTestMpo({{Photo(60, 40), MpRepresentative | MpDisparity}}));
    TPairSession Session;
    EXPECT_EQ(ErrorOf([&] { Session.OpenFiles(One, One); }),
              "この MPO ファイルには画像が 1 枚しかないため、左右の画像として開けません。\r\n" + One);
}
