// Stereo files through the program's file loading: an MPO's two images and a
// JPS's two halves become the left and right views, each upright, from files
// made of drawn pictures; what cannot be split is refused with a message and
// changes nothing.
#include <gtest/gtest.h>

#include <jerror.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "JpegTestFiles.h"
#include "StereoTestFiles.h"
#include "TestFiles.h"
#include "engine/MpoFile.h"
#include "OpenedPictures.h"
#include "platform/Exception.h"

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

class Stereo : public TStereoFolderTest {
protected:
    std::unique_ptr<TBitmap> Load(const std::string& Path, TFileView Side = TFileView::Left)
    {
        auto B = std::make_unique<TBitmap>();
        LoadImageFile(Path, *B, Side);
        return B;
    }

    // The file is a pair whose views are those pictures, both at once and
    // one side at a time.
    void ExpectViews(const std::string& File, const TBitmap& ExpectedLeft, const TBitmap& ExpectedRight)
    {
        EXPECT_EQ(CountStereoViews(File), 2);
        TBitmap Left, Right;
        LoadStereoFile(File, Left, Right);
        EXPECT_TRUE(SamePicture(Left, ExpectedLeft));
        EXPECT_TRUE(SamePicture(Right, ExpectedRight));
        EXPECT_TRUE(SamePicture(*Load(File, TFileView::Left), ExpectedLeft));
        EXPECT_TRUE(SamePicture(*Load(File, TFileView::Right), ExpectedRight));
    }
};

// Columns [Left, Left + Width) of a 24-bit picture.
std::unique_ptr<TBitmap> Columns(const TBitmap& Whole, int Left, int Width)
{
    auto Part = std::make_unique<TBitmap>();
    Part->Allocate(pf24bit, Width, Whole.Height());
    for (int Y = 0; Y < Whole.Height(); ++Y)
        for (int X = 0; X < Width; ++X)
            Part->SetPixel(X, Y, Whole.Pixel(Left + X, Y));
    return Part;
}

} // namespace

TEST_F(Stereo, NamesOfStereoFiles)
{
    for (const char* Name : {"a.mpo", "B.MPO", "c.Jps", "/x.jpg/d.mpo"})
        EXPECT_TRUE(IsStereoFileName(Name)) << Name;
    for (const char* Name : {"a.jpg", "b.mpo.jpg", "c.mp", "/x.mpo/photo", "mpo", ".jpsx"})
        EXPECT_FALSE(IsStereoFileName(Name)) << Name;
}

TEST_F(Stereo, AnMpoGivesItsFirstImageLeftAndItsSecondRightEachUpright)
{
    TBitmap LeftDrawn, RightDrawn;
    DrawMarked(LeftDrawn, 30, 20, RGB(200, 50, 50));
    DrawMarked(RightDrawn, 30, 20, RGB(50, 50, 200));
    const std::string LeftJpeg = Write("left.jpg", EncodeJpeg(LeftDrawn));
    // The right view's camera was upside down: its own Exif block says so.
    const TBytes RightStored = EncodeJpeg(RightDrawn, 90, true);
    const std::string RightJpeg = Write("right.jpg", RightStored);
    ExifTool("-q -overwrite_original -n -Orientation=3 '" + RightJpeg + "'");
    const std::string Mpo = Write("pair.MPO", MakeMpo(ReadBytes(LeftJpeg), ReadBytes(RightJpeg)));
    const auto ExpectedLeft = Load(LeftJpeg), ExpectedRight = Load(RightJpeg);
    // The turn shows: the right view's bottom-right mark (yellow) is now top left.
    EXPECT_EQ(ExpectedRight->Pixel(1, 1), Load(Write("right-stored.jpg", RightStored))->Pixel(28, 18));

    ExpectViews(Mpo, *ExpectedLeft, *ExpectedRight);
    // A plain load gives the left view.
    TBitmap Plain;
    LoadImageFile(Mpo, Plain);
    EXPECT_TRUE(SamePicture(Plain, *ExpectedLeft));

    // The session reads the file once for both sides, 24-bit.
    TPairSession Session;
    Session.OpenFiles(Mpo, Mpo);
    EXPECT_TRUE(SamePicture(SidePicture(Session, TPairSide::Left), *ExpectedLeft));
    EXPECT_TRUE(SamePicture(SidePicture(Session, TPairSide::Right), *ExpectedRight));
}

TEST_F(Stereo, AnMpoOfOneImageIsAPlainJpeg)
{
    TBitmap Drawn;
    DrawMarked(Drawn, 12, 9, RGB(10, 160, 90));
    const TBytes Jpeg = EncodeJpeg(Drawn);
    const auto Expected = Load(Write("one.jpg", Jpeg));
    // No MP index at all, or an index that lists a single image.
    const TBytes OneListed = WithSegment(Jpeg, 0xE2,
                                         {'M', 'P', 'F', 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                          0x02, 0xB0, 7, 0, 16, 0, 0, 0, 26, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (const std::string& Mpo : {Write("plain.mpo", Jpeg), Write("listed.mpo", OneListed)}) {
        SCOPED_TRACE(Mpo);
        EXPECT_EQ(CountStereoViews(Mpo), 1);
        EXPECT_TRUE(SamePicture(*Load(Mpo, TFileView::Left), *Expected));
        EXPECT_TRUE(SamePicture(*Load(Mpo, TFileView::Right), *Expected));
        TBitmap Left, Right;
        DrawMarked(Left, 2, 2, clWhite);
        EXPECT_EQ(ErrorOf([&] { LoadStereoFile(Mpo, Left, Right); }),
                  "この MPO ファイルには画像が 1 枚しかないため、左右の画像として開けません。\r\n" + Mpo);
        EXPECT_EQ(Left.Width(), 2);
        EXPECT_TRUE(Right.Empty());
    }
}

TEST_F(Stereo, AJpsIsACrossEyedPairAndItsOddMiddleColumnBelongsToNeither)
{
    for (int Width : {41, 40, 3, 2}) {
        SCOPED_TRACE(Width);
        // Left half blue (the right eye's view), right half red, a green
        // middle column when the width is odd, marks in the corners.
        TBitmap Drawn;
        DrawMarked(Drawn, Width, 16, RGB(40, 40, 200));
        Drawn.Canvas().Brush.Color = RGB(200, 40, 40);
        Drawn.Canvas().FillRect(TRect{Width - Width / 2, 3, Width, 13});
        if (Width % 2)
            for (int Y = 0; Y < 16; ++Y)
                Drawn.SetPixel(Width / 2, Y, RGB(0, 255, 0));
        const TBytes Jpeg = EncodeJpeg(Drawn, 100);
        const auto Whole = Load(Write("whole.jpg", Jpeg));
        const std::string Jps = Write("pair.jps", Jpeg);
        const int Half = Width / 2;

        EXPECT_EQ(CountStereoViews(Jps), 2);
        TBitmap Left, Right;
        LoadStereoFile(Jps, Left, Right);
        EXPECT_TRUE(SamePicture(Left, *Columns(*Whole, Width - Half, Half)));
        EXPECT_TRUE(SamePicture(Right, *Columns(*Whole, 0, Half)));
        EXPECT_TRUE(SamePicture(*Load(Jps, TFileView::Left), Left));
        EXPECT_TRUE(SamePicture(*Load(Jps, TFileView::Right), Right));
        if (Width > 10) {
            EXPECT_GT(GetRValue(Left.Pixel(Half / 2, 8)), 150);
            EXPECT_GT(GetBValue(Right.Pixel(Half / 2, 8)), 150);
        }
    }
}

TEST_F(Stereo, WhatCannotBeSplitIsRefusedAndChangesNothing)
{
    TBitmap Drawn;
    DrawMarked(Drawn, 16, 12, RGB(120, 120, 120));
    TBitmap Column;
    Column.Allocate(pf24bit, 1, 8);
    const TBytes Narrow = EncodeJpeg(Column);
    // A JPS whose frame header claims a width of 0.
    TBytes NoWidth = Narrow;
    for (std::size_t I = 2; I + 8 < NoWidth.size(); ++I)
        if (NoWidth[I] == 0xFF && NoWidth[I + 1] == 0xC0) {
            NoWidth[I + 7] = 0;
            NoWidth[I + 8] = 0;
            break;
        }
    // An MPO whose second image lies past the end of the file.
    TBytes Lying = MakeMpo(EncodeJpeg(Drawn), EncodeJpeg(Drawn));
    const std::size_t SecondOffset = 2 + 18 + 8 + 50 + 16 + 8;
    Lying[SecondOffset] = 0x7F;
    // One whose second image the file ends in the middle of.
    TBytes Cut = MakeMpo(EncodeJpeg(Drawn), EncodeJpeg(Drawn));
    Cut.resize(Cut.size() - 40);
    // A 1 x 1 bitmap file and some text, under other names.
    const TBytes Bitmap = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24,
                           0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 0};
    const TBytes Text = {'l', 'e', 'f', 't', ' ', 'a', 'n', 'd', ' ', 'r', 'i', 'g', 'h', 't', '\n'};
    const std::string NotMpo = "このファイルは MPO ファイルでも JPEG ファイルでもありません。\r\n";
    const std::string NotJpeg = "JPEG エラー #" + std::to_string(JERR_NO_SOI) + " (JPEG ファイルではありません)";

    struct TCase {
        std::string File;
        std::string Message;
    };
    const TCase Cases[] = {
        {Write("narrow.jps", Narrow), "JPS ファイルの画像の幅 (1 ピクセル) では左右の画像に分けられません"},
        {Write("nowidth.jps", NoWidth), "JPEG エラー #"},
        {Write("lying.mpo", Lying), "MPO ファイルの画像の索引 (MP Index IFD) が壊れているため、2 枚目の画像を読み込めません"},
        {Write("cut.mpo", Cut), "MPO ファイルが途中で切れていて、2 枚目の画像が最後までないため、読み込めません"},
        {Write("empty.mpo", {}), NotMpo + (Dir / "empty.mpo").string()},
        {Write("bitmap.mpo", Bitmap), NotMpo + (Dir / "bitmap.mpo").string()},
        {Write("text.mpo", Text), NotMpo + (Dir / "text.mpo").string()},
        {Write("bitmap.jps", Bitmap), NotJpeg + "。\r\n" + (Dir / "bitmap.jps").string()},
        {Write("text.jps", Text), NotJpeg + "。\r\n" + (Dir / "text.jps").string()},
        {Write("picture.jpg", EncodeJpeg(Drawn)), "左右の画像を含むファイル (MPO、JPS) ではありません。\r\n"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.File);
        TBitmap Left, Right;
        DrawMarked(Left, 5, 4, clWhite);
        DrawMarked(Right, 6, 4, clBlack);
        TBitmap Before;
        Before.Assign(Right);
        const std::string Message = ErrorOf([&] { LoadStereoFile(C.File, Left, Right); });
        EXPECT_EQ(Message.rfind(C.Message, 0), 0u) << Message;
        // Whatever the side, and whether the file holds a pair.
        if (C.Message.starts_with(NotMpo) || C.Message.starts_with(NotJpeg))
            EXPECT_EQ(ErrorOf([&] { LoadImageFile(C.File, Left, TFileView::Left); }), C.Message);
        if (C.Message.starts_with(NotMpo))
            EXPECT_EQ(ErrorOf([&] { CountStereoViews(C.File); }), C.Message);
        EXPECT_EQ(Left.Width(), 5);
        EXPECT_TRUE(SamePicture(Right, Before));
        // The right view alone fails the same way; opened for both sides,
        // nothing of either side is taken.
        if (IsStereoFileName(C.File)) {
            EXPECT_EQ(ErrorOf([&] { LoadImageFile(C.File, Right, TFileView::Right); }).rfind(C.Message, 0), 0u);
            TPairSession Session;
            EXPECT_EQ(ErrorOf([&] { Session.OpenFiles(C.File, C.File); }).rfind(C.Message, 0), 0u);
            EXPECT_FALSE(Session.HasPicture(TPairSide::Left));
            EXPECT_FALSE(Session.HasPicture(TPairSide::Right));
        }
    }
    // The first image of the lying MPO, and of the one cut short, still
    // opens as the left view.
    EXPECT_EQ(Load((Dir / "lying.mpo").string(), TFileView::Left)->Width(), 16);
    EXPECT_EQ(Load((Dir / "cut.mpo").string(), TFileView::Left)->Width(), 16);
}

// A phone's photo with a gain map, or any MPO without two views, is a JPEG:
// either side gets its first image, and as a pair it is refused, never made
// of a photo and its gain map. The same blocks in a ".jpg" change nothing.
TEST_F(Stereo, AnMpoWithoutTwoViewsIsAPhotoAndNoPair)
{
    TBitmap Photo, GainMap;
    DrawMarked(Photo, 56, 70, RGB(200, 120, 40));
    DrawMarked(GainMap, 349, 434, RGB(90, 90, 90));
    const TBytes PhotoJpeg = EncodeJpeg(Photo);
    const auto Expected = Load(Write("photo.jpg", PhotoJpeg));
    const TBytes Apple = MakeTestMpo({{PhotoJpeg, MpRepresentative | MpBaselinePrimary}, {EncodeJpeg(GainMap), MpUndefined}});
    const TBytes OneView = MakeTestMpo({{PhotoJpeg, MpRepresentative | MpDisparity}, {EncodeJpeg(GainMap), MpLargeThumbnail}});
    for (const std::string& File : {Write("IMG_0001.MPO", Apple), Write("one-view.mpo", OneView)}) {
        SCOPED_TRACE(File);
        EXPECT_EQ(CountStereoViews(File), 1);
        EXPECT_TRUE(SamePicture(*Load(File, TFileView::Left), *Expected));
        EXPECT_TRUE(SamePicture(*Load(File, TFileView::Right), *Expected));
        const std::string NoPair =
            "この MPO ファイルには左右の画像の組 (ステレオ写真) がないため、左右の画像として開けません。\r\n" + File;
        TBitmap Left, Right;
        EXPECT_EQ(ErrorOf([&] { LoadStereoFile(File, Left, Right); }), NoPair);
        EXPECT_TRUE(Left.Empty() && Right.Empty());
        TPairSession Session;
        EXPECT_EQ(ErrorOf([&] { Session.OpenFiles(File, File); }), NoPair);
    }
    // A ".jpg" is never read for views, whatever its blocks say.
    const std::string Jpg =
        Write("phone.jpg", MakeTestMpo({{PhotoJpeg, MpRepresentative | MpDisparity}, {EncodeJpeg(GainMap), MpDisparity}}));
    EXPECT_EQ(CountStereoViews(Jpg), 1);
    EXPECT_TRUE(SamePicture(*Load(Jpg, TFileView::Right), *Expected));
}

// The views need not be the first images: a primary image before them is
// passed over on either side, as in the pair.
TEST_F(Stereo, AnMpoGivesItsViewsWhereverTheIndexListsThem)
{
    TBitmap Primary, LeftDrawn, RightDrawn;
    DrawMarked(Primary, 20, 14, RGB(40, 200, 40));
    DrawMarked(LeftDrawn, 30, 20, RGB(200, 50, 50));
    DrawMarked(RightDrawn, 30, 20, RGB(50, 50, 200));
    const auto ExpectedLeft = Load(Write("left.jpg", EncodeJpeg(LeftDrawn)));
    const auto ExpectedRight = Load(Write("right.jpg", EncodeJpeg(RightDrawn)));
    const std::string Mpo = Write("primary.mpo", MakeTestMpo({{EncodeJpeg(Primary), MpRepresentative | MpBaselinePrimary},
                                                              {EncodeJpeg(LeftDrawn), MpDisparity},
                                                              {EncodeJpeg(RightDrawn), MpDisparity}}));
    ExpectViews(Mpo, *ExpectedLeft, *ExpectedRight);
}
