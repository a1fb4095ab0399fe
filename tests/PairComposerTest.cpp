#include "engine/PairComposer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/DrawCaption.h"
#include "platform/Exception.h"
#include "AlignTestPairs.h"
#include "TestFiles.h"

using namespace pairlume;
using pairlume::tests::PixelBytes;

namespace {

// A 24-bit picture whose pixel (x, y) is red x mod 256, green y mod 256, blue
// x div 256, so every column can be recognised after cropping.
void FillCoded(TBitmap& B, int W, int H)
{
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    for (int Y = 0; Y < H; ++Y) {
        std::uint8_t* Row = B.ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            Row[3 * X] = std::uint8_t(X / 256);
            Row[3 * X + 1] = std::uint8_t(Y);
            Row[3 * X + 2] = std::uint8_t(X);
        }
    }
}

void FillSolid(TBitmap& B, int W, int H, TColor C)
{
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    B.Canvas().Brush.Color = C;
    B.Canvas().FillRect(TRect{0, 0, W, H});
}

TComposeSettings NoCaption()
{
    TComposeSettings S;
    S.Text.clear();
    return S;
}

const std::uint16_t Glyph0[16] = {0xFFFF, 0xFFFF, 0xE7E7, 0xC3C3, 0x8181, 0xE7E7, 0xE3C7, 0xF18F,
                                  0xF89F, 0xFC7F, 0xFE3F, 0xF91F, 0xF18F, 0xE3C7, 0xFFFF, 0xFFFF};
const std::uint16_t Glyph1[16] = {0xFFFF, 0xFFFF, 0xE7E7, 0xC3C3, 0x8181, 0xE7E7, 0xE7E7, 0xE7E7,
                                  0xE7E7, 0xE7E7, 0xE7E7, 0xE7E7, 0xE7E7, 0xE7E7, 0xFFFF, 0xFFFF};

} // namespace

TEST(IconStrip, FileIsTheOneBitStripOfBothGlyphs)
{
    std::ifstream In(std::string(PAIRLUME_TEST_DATA) + "/../../resources/IconStrip.bmp", std::ios::binary);
    const std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Bytes.size(), 126u);

    TPairComposer C;
    const TBitmap& Strip = C.IconStrip();
    ASSERT_EQ(Strip.Width(), 32);
    ASSERT_EQ(Strip.Height(), 16);
    EXPECT_EQ(Strip.PixelFormat(), pf1bit);
    EXPECT_EQ(Strip.Palette(), (std::vector<TRGBQuad>{TRGBQuad{255, 255, 255, 0}, TRGBQuad{0, 0, 0, 0}}));
    for (int Row = 0; Row < 16; ++Row)
        for (int X = 0; X < 16; ++X) {
            const bool Black0 = (Glyph0[Row] >> (15 - X)) & 1;
            const bool Black1 = (Glyph1[Row] >> (15 - X)) & 1;
            EXPECT_EQ(Strip.Pixel(X, Row), Black0 ? clBlack : clWhite) << "glyph 0 row " << Row << " x " << X;
            EXPECT_EQ(Strip.Pixel(16 + X, Row), Black1 ? clBlack : clWhite) << "glyph 1 row " << Row;
        }
}

TEST(ScaleToHeight, ScalesByAreaToTheTargetHeight)
{
    TPairComposer C;
    TBitmap Source;
    FillSolid(Source, 4000, 3000, RGB(200, 100, 50));
    auto Scaled = C.ScaleToHeight(Source, 300);
    EXPECT_EQ(Scaled->Width(), 400);
    EXPECT_EQ(Scaled->Height(), 300);
    EXPECT_EQ(Scaled->Pixel(399, 299), RGB(200, 100, 50));

    TBitmap Empty;
    auto None = C.ScaleToHeight(Empty, 300);
    EXPECT_TRUE(None->Empty());
    EXPECT_EQ(None->PixelFormat(), pf24bit);

    // Already the right height: an exact copy, not a resampling.
    TBitmap Exact;
    FillCoded(Exact, 37, 300);
    auto Copy = C.ScaleToHeight(Exact, 300);
    for (int X = 0; X < 37; ++X)
        EXPECT_EQ(Copy->Pixel(X, 123), Exact.Pixel(X, 123));
}

TEST(CropToSquare, OffsetPlacesTheSquare)
{
    struct Case {
        int W, H, Offset;
        int Size, FirstColumn, FirstRow;
    } Cases[] = {
        {400, 300, 50, 300, 50, 0},   {400, 300, 0, 300, 0, 0},    {400, 300, 100, 300, 100, 0},
        {200, 300, 50, 200, 0, 50},   {200, 300, 100, 200, 0, 100}, {250, 250, 30, 250, 0, 0},
        {401, 300, 50, 300, 50, 0}, // 101 * 50 div 100 = 50, toward the left
    };
    TPairComposer C;
    for (const Case& K : Cases) {
        TBitmap Source;
        FillCoded(Source, K.W, K.H);
        auto Square = C.CropToSquare(Source, true, K.Offset);
        ASSERT_EQ(Square->Width(), K.Size);
        ASSERT_EQ(Square->Height(), K.Size);
        EXPECT_EQ(Square->PixelFormat(), pf24bit);
        EXPECT_EQ(Square->Pixel(0, 0), Source.Pixel(K.FirstColumn, K.FirstRow)) << K.W << "x" << K.H << " " << K.Offset;
        EXPECT_EQ(Square->Pixel(K.Size - 1, K.Size - 1),
                  Source.Pixel(K.FirstColumn + K.Size - 1, K.FirstRow + K.Size - 1));
    }
}

TEST(CropToSquare, OffOrEmptyGivesACopy)
{
    TPairComposer C;
    TBitmap Source;
    FillCoded(Source, 40, 30);
    auto Copy = C.CropToSquare(Source, false, 50);
    EXPECT_EQ(Copy->Width(), 40);
    EXPECT_EQ(Copy->Pixel(39, 29), Source.Pixel(39, 29));
    TBitmap Empty;
    EXPECT_TRUE(C.CropToSquare(Empty, true, 50)->Empty());
}

TEST(Recompose, LandscapePairWithCropAndIcon)
{
    TPairComposer C;
    FillCoded(C.LeftSource(), 4000, 3000);
    FillSolid(C.RightSource(), 300, 300, RGB(0, 0, 255));
    TComposeSettings S = NoCaption();
    S.Icon = 1;
    C.Recompose(Rebuild::FromSource, Rebuild::FromSource, S);
    EXPECT_EQ(C.LeftScaled().Width(), 400);
    EXPECT_EQ(C.LeftCropped().Width(), 300);
    const TBitmap& Out = C.Composite();
    EXPECT_EQ(Out.PixelFormat(), pfDevice);
    ASSERT_EQ(Out.Width(), 300 + 10 + 300);
    ASSERT_EQ(Out.Height(), 300);
    // Columns 50 to 349 of the scaled picture: the cropped square starts at its column 50.
    EXPECT_EQ(Out.Pixel(100, 150), C.LeftScaled().Pixel(150, 150));
    EXPECT_EQ(Out.Pixel(305, 200), clBlack);            // the gap below the icon
    EXPECT_EQ(Out.Pixel(609, 299), RGB(0, 0, 255));      // right picture
    // Glyph 0 covers x = LW - 3 to LW + 12, three columns into each picture.
    for (int Row = 0; Row < 16; ++Row)
        for (int X = 0; X < 16; ++X) {
            const bool Black = (Glyph0[Row] >> (15 - X)) & 1;
            EXPECT_EQ(Out.Pixel(297 + X, Row), Black ? clBlack : clWhite) << Row << "," << X;
        }
    EXPECT_EQ(Out.Pixel(313, 3), RGB(0, 0, 255)); // just right of the glyph
}

TEST(Recompose, PortraitSquareLeavesBlackBelow)
{
    TPairComposer C;
    FillCoded(C.LeftSource(), 200, 300);
    C.Recompose(Rebuild::FromSource, Rebuild::Nothing, NoCaption());
    const TBitmap& Out = C.Composite();
    ASSERT_EQ(Out.Width(), 200 + 10);
    EXPECT_EQ(Out.Pixel(10, 0), C.LeftSource().Pixel(10, 50));
    EXPECT_EQ(Out.Pixel(10, 199), C.LeftSource().Pixel(10, 249));
    EXPECT_EQ(Out.Pixel(10, 200), clBlack);
    EXPECT_EQ(Out.Pixel(199, 299), clBlack);
}

TEST(Recompose, IconPositionUsesTruncatingDivision)
{
    struct Case {
        int Gap, Icon, GlyphX; // where glyph column 0 lands, or none
    } Cases[] = {{5, 2, -5}, {10, 1, -3}, {0, 2, -8}, {16, 2, 0}, {10, 0, 999}, {10, -1, 999}};
    for (const Case& K : Cases) {
        TPairComposer C;
        TComposeSettings S = NoCaption();
        S.Space = K.Gap;
        S.Icon = K.Icon;
        FillSolid(C.RightSource(), 50, 300, RGB(255, 0, 0)); // red, so the glyph's white and black show
        C.Recompose(Rebuild::FromSource, Rebuild::FromSource, S);
        const TBitmap& Out = C.Composite();
        ASSERT_EQ(Out.Width(), K.Gap + 50);
        bool AnyWhite = false;
        for (int Y = 0; Y < Out.Height(); ++Y)
            for (int X = 0; X < Out.Width(); ++X)
                AnyWhite |= Out.Pixel(X, Y) == clWhite;
        if (K.GlyphX == 999) {
            EXPECT_FALSE(AnyWhite) << "gap " << K.Gap << " icon " << K.Icon;
            continue;
        }
        // Row 4 of both glyphs reads .oooooo..oooooo. from the glyph's column 0.
        for (int X = 0; X < 16; ++X) {
            const int At = K.GlyphX + X;
            if (At < 0 || At >= Out.Width())
                continue;
            const bool White = X != 0 && X != 7 && X != 8 && X != 15;
            EXPECT_EQ(Out.Pixel(At, 4), White ? clWhite : clBlack) << "gap " << K.Gap << " x " << X;
        }
    }
}

TEST(Recompose, BothSourcesEmpty)
{
    TPairComposer C;
    TComposeSettings S = NoCaption();
    C.Recompose(Rebuild::FromSource, Rebuild::FromSource, S);
    EXPECT_EQ(C.Composite().Width(), 10);
    EXPECT_EQ(C.Composite().Height(), 300);
    EXPECT_EQ(C.Composite().Pixel(0, 4), clWhite); // glyph 1 at x = -3: its column 3 is white in row 4
    EXPECT_EQ(C.Composite().Pixel(5, 100), clBlack);
    S.Space = 0;
    C.Recompose(Rebuild::FromSource, Rebuild::FromSource, S);
    EXPECT_TRUE(C.Composite().Empty());
}

TEST(Recompose, EachSideRebuildsOnlyTheStagesAfterItsStart)
{
    TPairComposer C;
    FillCoded(C.LeftSource(), 600, 300);
    FillCoded(C.RightSource(), 300, 600);
    TComposeSettings S = NoCaption();
    C.Recompose(Rebuild::FromSource, Rebuild::FromSource, S);
    const TBitmap* LeftScaled = &C.LeftScaled();
    const TBitmap* RightCropped = &C.RightCropped();
    const int Width = C.Composite().Width();

    // Leaving both sides alone changes nothing, not even the composite.
    S.Space = 40;
    C.Recompose(Rebuild::Nothing, Rebuild::Nothing, S);
    EXPECT_EQ(C.Composite().Width(), Width);

    // CompositeOnly rebuilds only the composite.
    C.Recompose(Rebuild::CompositeOnly, Rebuild::CompositeOnly, S);
    EXPECT_EQ(C.Composite().Width(), Width + 30);
    EXPECT_EQ(&C.LeftScaled(), LeftScaled);
    EXPECT_EQ(&C.RightCropped(), RightCropped);

    // FromScaled keeps the scaled picture and cuts a new square.
    S.CropOffset = 0;
    C.Recompose(Rebuild::FromScaled, Rebuild::Nothing, S);
    EXPECT_EQ(&C.LeftScaled(), LeftScaled);
    EXPECT_EQ(C.Composite().Pixel(0, 0), C.LeftScaled().Pixel(0, 0));
    EXPECT_EQ(&C.RightCropped(), RightCropped);

    // Crop off: the scaled pictures are placed uncut.
    S.Crop = false;
    C.Recompose(Rebuild::FromScaled, Rebuild::FromScaled, S);
    EXPECT_EQ(C.Composite().Width(), 600 + 40 + 150);
}

TEST(Recompose, SwapExchangesSourcesAndScaledPictures)
{
    TPairComposer C;
    FillSolid(C.LeftSource(), 40, 300, RGB(255, 0, 0));
    FillSolid(C.RightSource(), 60, 300, RGB(0, 255, 0));
    TComposeSettings S = NoCaption();
    S.Crop = false;
    C.Recompose(Rebuild::FromSource, Rebuild::FromSource, S);
    const TBitmap* OldLeftScaled = &C.LeftScaled();
    C.SwapSides();
    C.Recompose(Rebuild::FromScaled, Rebuild::FromScaled, S);
    EXPECT_EQ(&C.RightScaled(), OldLeftScaled);
    EXPECT_EQ(C.Composite().Pixel(0, 100), RGB(0, 255, 0));
    EXPECT_EQ(C.Composite().Pixel(60 + 10, 100), RGB(255, 0, 0));
}

TEST(Recompose, FailedScalingEmptiesThatSideAndRecovers)
{
    TPairComposer C;
    FillSolid(C.LeftSource(), 100, 300, RGB(255, 0, 0));
    FillSolid(C.RightSource(), 1, 400, RGB(0, 255, 0)); // 1 * 300 div 400 = 0 columns
    TComposeSettings S = NoCaption();
    C.Recompose(Rebuild::FromSource, Rebuild::Nothing, S);
    const int Width = C.Composite().Width();
    EXPECT_EQ(tests::ErrorOf([&] { C.Recompose(Rebuild::FromSource, Rebuild::FromSource, S); }), "画像の幅が狭すぎるため縮小できません");
    EXPECT_TRUE(C.RightScaled().Empty());
    EXPECT_TRUE(C.RightCropped().Empty());
    EXPECT_EQ(C.Composite().Width(), Width); // the composite keeps its last picture
    FillSolid(C.RightSource(), 30, 300, RGB(0, 255, 0));
    C.Recompose(Rebuild::Nothing, Rebuild::FromSource, S);
    EXPECT_EQ(C.Composite().Width(), 100 + 10 + 30);
}

TEST(Recompose, AFailingSideLeavesNoStaleStageOnEitherSide)
{
    // Both sources replaced, one of them unscalable: whichever side fails,
    // the other side's stages are those of its new source, the failed side's
    // are empty, and the next composition (a new gap) shows exactly that.
    for (const bool LeftFails : {false, true}) {
        TPairComposer C;
        TComposeSettings S = NoCaption();
        FillSolid(C.LeftSource(), 400, 300, RGB(255, 0, 0));
        FillSolid(C.RightSource(), 400, 300, RGB(255, 0, 0));
        C.Recompose(Rebuild::FromSource, Rebuild::FromSource, S);

        TBitmap& Good = LeftFails ? C.RightSource() : C.LeftSource();
        TBitmap& Bad = LeftFails ? C.LeftSource() : C.RightSource();
        FillSolid(Good, 200, 300, RGB(0, 0, 255));
        FillSolid(Bad, 1, 400, RGB(0, 255, 0));
        EXPECT_EQ(tests::ErrorOf([&] { C.Recompose(Rebuild::FromSource, Rebuild::FromSource, S); }), "画像の幅が狭すぎるため縮小できません");
        const TBitmap& GoodScaled = LeftFails ? C.RightScaled() : C.LeftScaled();
        const TBitmap& GoodCropped = LeftFails ? C.RightCropped() : C.LeftCropped();
        EXPECT_EQ(GoodScaled.Width(), 200) << LeftFails;
        EXPECT_EQ(GoodCropped.Width(), 200) << LeftFails;
        EXPECT_EQ(GoodCropped.Pixel(199, 199), RGB(0, 0, 255)) << LeftFails;
        EXPECT_TRUE((LeftFails ? C.LeftScaled() : C.RightScaled()).Empty()) << LeftFails;
        EXPECT_TRUE((LeftFails ? C.LeftCropped() : C.RightCropped()).Empty()) << LeftFails;

        S.Space = 20;
        C.Recompose(Rebuild::CompositeOnly, Rebuild::CompositeOnly, S);
        EXPECT_EQ(C.Composite().Width(), 200 + 20) << LeftFails;
        EXPECT_EQ(C.Composite().Pixel(LeftFails ? 20 : 0, 100), RGB(0, 0, 255)) << LeftFails;
        EXPECT_EQ(C.Composite().Pixel(LeftFails ? 219 : 199, 199), RGB(0, 0, 255)) << LeftFails;
    }
}

TEST(ScaleToHeight, WidthsBeyondWhatCanBeMadeAreRefusedInWords)
{
    // Strips whose scaled width wraps a 32-bit product (into a negative or a
    // wrong small width) or exceeds what a JPEG file can hold, and one too
    // narrow to keep a single column.
    struct TCase {
        int W, H, Height;
        const char* Message; // the start of it
    } Cases[] = {
        {7158279, 1, 300, "画像が大きすぎます (2147483700×300 ピクセル)"},
        {14316558, 1, 300, "画像が大きすぎます (4294967400×300 ピクセル)"},
        {8000, 1, 300, "画像が大きすぎます (2400000×300 ピクセル)"},
        {8000, 2, 1500, "画像が大きすぎます (6000000×1500 ピクセル)"},
        {65501, 300, 300, "画像が大きすぎます (65501×300 ピクセル)"},
        {1, 400, 300, "画像の幅が狭すぎるため縮小できません"},
        {3, 1000, 300, "画像の幅が狭すぎるため縮小できません"},
    };
    TPairComposer C;
    for (const TCase& K : Cases) {
        TBitmap Source;
        Source.Allocate(pf24bit, K.W, K.H);
        const std::string Message = tests::ErrorOf([&] { C.ScaleToHeight(Source, K.Height); });
        EXPECT_EQ(Message.rfind(K.Message, 0), 0u) << K.W << "x" << K.H << ": " << Message;
    }
    // The widest that can be made is made.
    TBitmap Widest;
    Widest.Allocate(pf24bit, 65500, 2);
    EXPECT_EQ(C.ScaleToHeight(Widest, 2)->Width(), 65500);
}

TEST(Recompose, ACompositeBeyondWhatCanBeSavedIsRefusedAndKeepsItsPicture)
{
    TPairComposer C;
    TComposeSettings S = NoCaption();
    S.Crop = false;
    S.ImageHeight = 10;
    FillSolid(C.LeftSource(), 30, 10, RGB(255, 0, 0));
    C.Recompose(Rebuild::FromSource, Rebuild::FromSource, S);
    ASSERT_EQ(C.Composite().Width(), 40);
    // Each side fits alone; together with the gap they do not.
    FillSolid(C.LeftSource(), 40000, 10, RGB(255, 0, 0));
    FillSolid(C.RightSource(), 25491, 10, RGB(0, 255, 0));
    EXPECT_EQ(tests::ErrorOf([&] { C.Recompose(Rebuild::FromSource, Rebuild::FromSource, S); }).rfind("画像が大きすぎます (65501×10 ピクセル)", 0), 0u);
    EXPECT_EQ(C.Composite().Width(), 40);
    EXPECT_EQ(C.LeftCropped().Width(), 40000);
    FillSolid(C.RightSource(), 25490, 10, RGB(0, 255, 0));
    C.Recompose(Rebuild::Nothing, Rebuild::FromSource, S);
    EXPECT_EQ(C.Composite().Width(), 65500);
}

TEST(Recompose, CaptionIsDrawnLastDownTheMiddleOfTheGap)
{
    // Dark pictures on both sides: the caption (18 pixels wide in a gap of 10)
    // reaches over the edges of both pictures.
    TPairComposer C;
    FillSolid(C.LeftSource(), 300, 300, RGB(20, 20, 20));
    FillSolid(C.RightSource(), 300, 300, RGB(20, 20, 20));
    TComposeSettings S;
    S.Text = "ふろくのビュアーで覗きましょう";
    S.Icon = 0;
    C.Recompose(Rebuild::FromSource, Rebuild::FromSource, S);
    const TBitmap& Out = C.Composite();
    ASSERT_EQ(Out.Width(), 610);
    int Left = 610, Right = -1, Top = 300, Bottom = -1;
    bool OverLeft = false, OverRight = false;
    for (int Y = 0; Y < 300; ++Y)
        for (int X = 0; X < 610; ++X) {
            const TColor Under = (X < 300 || X >= 310) ? RGB(20, 20, 20) : clBlack;
            const TColor P = Out.Pixel(X, Y);
            if (P == Under)
                continue;
            ASSERT_GT(GetRValue(P), GetRValue(Under)) << "only lighter, toward white";
            Left = std::min(Left, X);
            Right = std::max(Right, X + 1);
            Top = std::min(Top, Y);
            Bottom = std::max(Bottom, Y + 1);
            OverLeft |= X < 300;
            OverRight |= X >= 310;
        }
    EXPECT_NEAR((Left + Right) / 2.0, 305.0, 1.0);
    EXPECT_TRUE(OverLeft);
    EXPECT_TRUE(OverRight);
    EXPECT_GT(Top, 10);
    EXPECT_LT(Bottom, 290);
    EXPECT_NEAR(Top, 300 - Bottom, 10);
}

TEST(Recompose, CompositeIsTheOneOfFillingBlackAndDrawingOnTop)
{
    // The composite, written once into reused memory, against the plain
    // steps on a new bitmap: size, fill everything black, draw both squares,
    // copy the glyph, draw the caption. Sides of different shapes leave black
    // below the lower square; the settings change size both ways between
    // compositions, so the memory is reused larger and smaller.
    TPairComposer C;
    FillCoded(C.LeftSource(), 420, 300);
    FillCoded(C.RightSource(), 200, 310);
    struct TCase {
        int Height;
        bool Crop;
        int Space, Icon;
        const char* Text;
    };
    const TCase Cases[] = {{300, false, 10, 2, "ふろくのビュアーで覗きましょう"}, {300, true, 10, 1, ""},
                           {150, true, 0, 2, "立体"},                             {310, false, 5, 1, "テスト"},
                           {300, true, 100, 0, "ふろく"},                        {90, false, 16, -1, ""}};
    for (const TCase& K : Cases) {
        TComposeSettings S = NoCaption();
        S.ImageHeight = K.Height;
        S.Crop = K.Crop;
        S.Space = K.Space;
        S.Icon = K.Icon;
        S.Text = K.Text;
        C.Recompose(Rebuild::FromSource, Rebuild::FromSource, S);

        const int LW = C.LeftCropped().Width();
        const int RW = C.RightCropped().Width();
        TBitmap Plain;
        Plain.SetSize(LW + K.Space + RW, K.Height);
        Plain.Canvas().Brush.Color = clBlack;
        Plain.Canvas().FillRect(TRect{0, 0, Plain.Width(), Plain.Height()});
        Plain.Canvas().Draw(0, 0, C.LeftCropped());
        Plain.Canvas().Draw(LW + K.Space, 0, C.RightCropped());
        if (K.Icon > 0) {
            TBitmap Strip;
            Strip.Assign(C.IconStrip());
            const int X = LW + (K.Space - 16) / 2;
            Plain.Canvas().CopyRect(TRect{X, 0, X + 16, 16}, Strip.Canvas(),
                                    TRect{16 * (K.Icon - 1), 0, 16 * K.Icon, 16});
        }
        DrawCaption(Plain.Canvas(), LW + K.Space / 2, K.Height, S.Text, S.TextFont, S.TextSize);

        const TBitmap& Out = C.Composite();
        ASSERT_EQ(Out.Width(), Plain.Width());
        ASSERT_EQ(Out.Height(), Plain.Height());
        ASSERT_EQ(Out.PixelFormat(), pfDevice);
        for (int Y = 0; Y < Out.Height(); ++Y)
            ASSERT_EQ(std::memcmp(Out.ScanLine(Y), Plain.ScanLine(Y), size_t(Out.RowBytes())), 0)
                << "height " << K.Height << " gap " << K.Space << " row " << Y;
        // Uncropped, the square is the scaled picture itself.
        EXPECT_EQ(&C.LeftCropped() == &C.LeftScaled(), !K.Crop);
    }
}

// ---------------------------------------------------------------------------
// The alignment stage between the sources and the scaled pictures

namespace {

TComposeSettings Aligning(bool On)
{
    TComposeSettings S = NoCaption();
    S.ImageHeight = 200;
    S.AutoAlign = On;
    return S;
}

} // namespace

TEST(RecomposeAligned, CorrectionIsMeasuredOnceAndKeptWithTheSources)
{
    TPairComposer C;
    test::MakeStereoPair(test::TAlignCase{900, 600, 9, 1, 1.01, 20, 21}, C.LeftSource(), C.RightSource());
    TComposeSettings S = Aligning(true);
    C.Recompose(Rebuild::FromSource, Rebuild::FromSource, S);
    ASSERT_TRUE(C.Alignment().Aligned);
    EXPECT_TRUE(C.StagesAligned());
    EXPECT_EQ(C.Measurements(), 1);
    EXPECT_NEAR(C.Alignment().VerticalPx, 9, 0.5);
    // Both sides are cut to the same rectangle, so they scale alike.
    EXPECT_EQ(C.LeftScaled().Width(), C.RightScaled().Width());
    EXPECT_EQ(C.LeftScaled().Height(), 200);

    // Gap, icon, caption, crop offset, crop and height: no new measurement.
    const TBitmap* Scaled = &C.LeftScaled();
    S.Space = 30;
    C.Recompose(Rebuild::CompositeOnly, Rebuild::CompositeOnly, S);
    S.CropOffset = 20;
    C.Recompose(Rebuild::FromScaled, Rebuild::FromScaled, S);
    EXPECT_EQ(&C.LeftScaled(), Scaled);
    S.Crop = false;
    C.Recompose(Rebuild::FromSource, Rebuild::FromSource, S);
    S.ImageHeight = 120;
    C.Recompose(Rebuild::FromSource, Rebuild::FromSource, S);
    EXPECT_EQ(C.Measurements(), 1);
    EXPECT_EQ(C.LeftScaled().Height(), 120);
    EXPECT_EQ(C.Composite().Width(), C.LeftScaled().Width() + 30 + C.RightScaled().Width());

    // Swapping the sides measures the exchanged pair: the inverse correction.
    const double Vertical = C.Alignment().VerticalPx;
    C.SwapSides();
    C.Recompose(Rebuild::FromScaled, Rebuild::FromScaled, S);
    EXPECT_EQ(C.Measurements(), 2);
    EXPECT_NEAR(C.Alignment().RotationDeg, -1, 0.05);
    EXPECT_NEAR(C.Alignment().VerticalPx, -Vertical / 1.01, 0.5);
    EXPECT_TRUE(C.StagesAligned());

    // A new picture on one side rebuilds both: the cut depends on both.
    test::MakeStereoPair(test::TAlignCase{900, 600, -5, 0, 1, 20, 22}, C.LeftSource(), C.RightSource());
    const TBitmap* OldLeft = &C.LeftScaled();
    C.Recompose(Rebuild::Nothing, Rebuild::FromSource, S);
    EXPECT_EQ(C.Measurements(), 3);
    EXPECT_NE(&C.LeftScaled(), OldLeft);
    EXPECT_NEAR(C.Alignment().VerticalPx, -5, 0.5);
}

// Off, the stages are those of a composer that never aligned, also after it
// was on; a pair that cannot be aligned is composed unaligned.
TEST(RecomposeAligned, OffOrUnalignableGivesTheUnalignedComposite)
{
    TPairComposer Plain, Toggled, Unrelated, PlainUnrelated;
    for (TPairComposer* C : {&Plain, &Toggled})
        test::MakeStereoPair(test::TAlignCase{900, 600, 9, 1, 1.01, 20, 23}, C->LeftSource(), C->RightSource());
    Plain.Recompose(Rebuild::FromSource, Rebuild::FromSource, Aligning(false));
    Toggled.Recompose(Rebuild::FromSource, Rebuild::FromSource, Aligning(true));
    ASSERT_TRUE(Toggled.StagesAligned());
    EXPECT_NE(PixelBytes(Toggled.Composite()), PixelBytes(Plain.Composite()));
    Toggled.Recompose(Rebuild::FromSource, Rebuild::FromSource, Aligning(false));
    EXPECT_FALSE(Toggled.StagesAligned());
    EXPECT_EQ(PixelBytes(Toggled.Composite()), PixelBytes(Plain.Composite()));
    EXPECT_EQ(Toggled.Measurements(), 1);

    for (TPairComposer* C : {&Unrelated, &PlainUnrelated}) {
        test::MakeScene(C->LeftSource(), 900, 600, 24);
        test::MakeScene(C->RightSource(), 900, 600, 25);
    }
    PlainUnrelated.Recompose(Rebuild::FromSource, Rebuild::FromSource, Aligning(false));
    Unrelated.Recompose(Rebuild::FromSource, Rebuild::FromSource, Aligning(true));
    EXPECT_FALSE(Unrelated.Alignment().Aligned);
    EXPECT_FALSE(Unrelated.StagesAligned());
    EXPECT_EQ(PixelBytes(Unrelated.Composite()), PixelBytes(PlainUnrelated.Composite()));
}

// Swapping a pair that cannot be aligned measures again, and keeps the
// exchanged scaled pictures as they are.
TEST(RecomposeAligned, SwappingAnUnalignablePairKeepsTheExchangedPictures)
{
    TPairComposer C;
    test::MakeScene(C.LeftSource(), 600, 400, 26);
    FillSolid(C.RightSource(), 300, 400, RGB(90, 90, 90));
    C.Recompose(Rebuild::FromSource, Rebuild::FromSource, Aligning(true));
    const TBitmap* Left = &C.LeftScaled();
    C.SwapSides();
    C.Recompose(Rebuild::FromScaled, Rebuild::FromScaled, Aligning(true));
    EXPECT_EQ(C.Measurements(), 2);
    EXPECT_EQ(&C.RightScaled(), Left);
    EXPECT_EQ(C.LeftScaled().Width(), 150);
}

// ---------------------------------------------------------------------------
// The stereo window

namespace {

TComposeSettings Windowed(bool Align, bool Auto, int Shift = 0, int Nudge = 0)
{
    TComposeSettings S = NoCaption();
    S.ImageHeight = 300;
    S.Crop = false;
    S.AutoAlign = Align;
    S.AutoWindow = Auto;
    S.WindowShift = Shift;
    S.WindowNudge = Nudge;
    return S;
}

// The parallax of the views as composed over the generated scene's nearest
// and farthest rows (the lowest and the top fifth), by a matcher of the test's own.
double NearOnOutput(const TPairComposer& C)
{
    const int H = C.LeftCropped().Height();
    return test::ProbeParallax(C.LeftCropped(), C.RightCropped(), H * 85 / 100, H * 97 / 100, 40);
}
double FarOnOutput(const TPairComposer& C)
{
    const int H = C.LeftCropped().Height();
    return test::ProbeParallax(C.LeftCropped(), C.RightCropped(), H * 3 / 100, H * 15 / 100, 40);
}

void ExpectNoBlankEdge(const TPairComposer& C)
{
    for (const TBitmap* View : {&C.LeftCropped(), &C.RightCropped()})
        for (const int X : {0, 1, View->Width() - 2, View->Width() - 1})
            EXPECT_GT(test::ColumnBrightness(*View, X), 25) << "column " << X;
}

} // namespace

// The near point goes to the frame, a shift then moves the whole depth by
// its pixels, with and without the correction; the views keep picture up to
// every edge, and a shift neither measures nor corrects the pair again.
TEST(RecomposeWindow, AutomaticWindowPutsTheNearPointAtTheFrameAndAShiftMovesIt)
{
    struct {
        const char* Name;
        bool Align;
        test::TAlignCase Case;
    } const Cases[] = {
        {"as taken", false, {1500, 1000, 0, 0, 1, 0, 31, true, -24, 30}},
        {"aligned", true, {1500, 1000, 7, 0.6, 1.01, 0, 32, true, -24, 30}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TPairComposer C;
        test::MakeStereoPair(Case.Case, C.LeftSource(), C.RightSource());
        C.Recompose(Rebuild::FromSource, Rebuild::FromSource, Windowed(Case.Align, false));
        const double Width = C.LeftCropped().Width();
        // 300 of the scene's 1000 rows (less what the correction cuts).
        EXPECT_LT(NearOnOutput(C), -24 * 0.3 + 1);
        EXPECT_EQ(C.AutoWindowState(), TAutoWindow::Off);

        C.Recompose(Rebuild::FromSource, Rebuild::FromSource, Windowed(Case.Align, true));
        EXPECT_EQ(C.AutoWindowState(), TAutoWindow::Placed);
        EXPECT_NEAR(NearOnOutput(C), 0, 0.01 * Width);
        EXPECT_GE(NearOnOutput(C), -1);
        ExpectNoBlankEdge(C);
        ASSERT_TRUE(C.DepthBudget().Known);
        EXPECT_NEAR(C.DepthBudget().NearPercent, 0, 0.3);
        EXPECT_NEAR(C.DepthBudget().FarPercent, FarOnOutput(C) / C.LeftCropped().Width() * 100, 0.3);
        EXPECT_EQ(C.Measurements(), 1);

        for (const int Shift : {12, -5}) {
            SCOPED_TRACE(Shift);
            const double Near = NearOnOutput(C);
            C.Recompose(Rebuild::FromWindow, Rebuild::FromWindow, Windowed(Case.Align, true, Shift));
            EXPECT_NEAR(NearOnOutput(C) - Near, Shift, 1);
            EXPECT_NEAR(C.DepthBudget().NearPercent, NearOnOutput(C) / C.LeftCropped().Width() * 100, 0.3);
            ExpectNoBlankEdge(C);
            EXPECT_EQ(C.Measurements(), 1);
            // Made from the kept stages, the picture is the one a new
            // composer makes from the sources.
            TPairComposer Fresh;
            test::MakeStereoPair(Case.Case, Fresh.LeftSource(), Fresh.RightSource());
            Fresh.Recompose(Rebuild::FromSource, Rebuild::FromSource, Windowed(Case.Align, true, Shift));
            EXPECT_EQ(PixelBytes(C.Composite()), PixelBytes(Fresh.Composite()));
            // Back to the shift before: the cut from before.
            C.Recompose(Rebuild::FromWindow, Rebuild::FromWindow, Windowed(Case.Align, true));
        }
    }
}

// The cut on pictures whose every column and row can be recognised: a
// positive shift drops the left view's first columns (everything moves
// back), a negative one the right view's; a nudge moves the right view up;
// both views keep the same size. A shift or a nudge beyond a quarter of the
// picture is refused in words, and the composite keeps its picture.
TEST(RecomposeWindow, ShiftAndNudgeCutTheViewsToTheirCommonArea)
{
    struct {
        int Shift, Nudge;
        int LeftX, RightX, LeftY, RightY, Width, Height;
    } const Cases[] = {
        {20, 0, 20, 0, 0, 0, 380, 300},
        {-20, 0, 0, 20, 0, 0, 380, 300},
        {0, 6, 0, 0, 0, 6, 400, 294},
        {0, -6, 0, 0, 6, 0, 400, 294},
        {-100, 0, 0, 100, 0, 0, 300, 300},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Shift << " " << Case.Nudge);
        TPairComposer C;
        FillCoded(C.LeftSource(), 400, 300);
        FillCoded(C.RightSource(), 400, 300);
        // The rows left are scaled back to the height: the nudge in pixels
        // of the views as composed is the cut one's when the height gives room.
        TComposeSettings S = Windowed(false, false, Case.Shift, Case.Nudge);
        S.ImageHeight = Case.Height;
        C.Recompose(Rebuild::FromSource, Rebuild::FromSource, S);
        ASSERT_EQ(C.LeftScaled().Width(), Case.Width);
        ASSERT_EQ(C.RightScaled().Width(), Case.Width);
        ASSERT_EQ(C.LeftScaled().Height(), Case.Height);
        auto At = [](const TBitmap& B, int X, int Y) {
            const std::uint8_t* P = B.ScanLine(Y) + 3 * X;
            return std::pair<int, int>(P[0] * 256 + P[2], P[1]);
        };
        EXPECT_EQ(At(C.LeftScaled(), 0, 0), std::pair(Case.LeftX, Case.LeftY));
        EXPECT_EQ(At(C.RightScaled(), 0, 0), std::pair(Case.RightX, Case.RightY));
    }

    TPairComposer C;
    FillCoded(C.LeftSource(), 400, 300);
    FillCoded(C.RightSource(), 400, 300);
    C.Recompose(Rebuild::FromSource, Rebuild::FromSource, Windowed(false, false, 100));
    const std::vector<std::uint8_t> Before = PixelBytes(C.Composite());
    for (const auto& [Shift, Nudge] : {std::pair(101, 0), std::pair(-400, 0), std::pair(0, 150), std::pair(0, -300)}) {
        EXPECT_EQ(tests::ErrorOf([&] {
                      C.Recompose(Rebuild::FromWindow, Rebuild::FromWindow, Windowed(false, false, Shift, Nudge));
                  }),
                  "ずらす量が大きすぎます。左右は画像の幅の、上下は高さの 4 分の 1 までです");
        EXPECT_EQ(PixelBytes(C.Composite()), Before);
    }
    // The next composition that can be made is made whole.
    C.Recompose(Rebuild::CompositeOnly, Rebuild::CompositeOnly, Windowed(false, false, 100));
    EXPECT_EQ(PixelBytes(C.Composite()), Before);
}

// Pairs without a depth to measure: the automatic window says so and the
// pair composes exactly as without it; a shift by hand still works. Nothing
// crashes, whatever the sizes.
TEST(RecomposeWindow, PairsThatCannotBeMeasuredComposeUnshifted)
{
    struct {
        const char* Name;
        std::function<void(TBitmap&, TBitmap&)> Make;
    } const Cases[] = {
        {"flat", [](TBitmap& L, TBitmap& R) { test::MakeFeatureless(L, 900, 600); test::MakeFeatureless(R, 900, 600); }},
        {"unrelated", [](TBitmap& L, TBitmap& R) { test::MakeScene(L, 900, 600, 41); test::MakeScene(R, 900, 600, 42); }},
        {"a view much smaller",
         [](TBitmap& L, TBitmap& R) {
             test::MakeStereoPair(test::TAlignCase{900, 600, 0, 0, 1, 0, 43, true, -10, 10}, L, R);
             test::MakeScene(R, 45, 30, 43);
         }},
        {"one side empty", [](TBitmap& L, TBitmap&) { test::MakeScene(L, 900, 600, 44); }},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TPairComposer Plain, Auto;
        Case.Make(Plain.LeftSource(), Plain.RightSource());
        Case.Make(Auto.LeftSource(), Auto.RightSource());
        Plain.Recompose(Rebuild::FromSource, Rebuild::FromSource, Windowed(false, false));
        for (const bool Align : {false, true}) {
            Auto.Recompose(Rebuild::FromSource, Rebuild::FromSource, Windowed(Align, true));
            EXPECT_EQ(Auto.AutoWindowState(), TAutoWindow::CannotMeasure);
            EXPECT_FALSE(Auto.DepthBudget().Known);
            EXPECT_EQ(PixelBytes(Auto.Composite()), PixelBytes(Plain.Composite()));
            Auto.Recompose(Rebuild::FromWindow, Rebuild::FromWindow, Windowed(Align, true, 5, 2));
            if (!Auto.RightSource().Empty()) {
                // Alike to a pixel of the smaller view.
                EXPECT_EQ(Auto.LeftScaled().Height(), Auto.RightScaled().Height());
                EXPECT_NEAR(Auto.LeftScaled().Width(), Auto.RightScaled().Width(),
                            300.0 / Auto.RightSource().Height() + 1);
            }
        }
    }
}

// The depth is always that of the sources shown: pictures replaced while
// nothing was measured are measured when the window needs them.
TEST(RecomposeWindow, TheWindowMeasuresThePicturesShown)
{
    TPairComposer C;
    test::MakeStereoPair(test::TAlignCase{900, 600, 0, 0, 1, 0, 46, true, -30, 0}, C.LeftSource(), C.RightSource());
    C.Recompose(Rebuild::FromSource, Rebuild::FromSource, Windowed(true, false));
    EXPECT_EQ(C.Measurements(), 1);
    C.Recompose(Rebuild::FromSource, Rebuild::FromSource, Windowed(false, false));
    test::MakeStereoPair(test::TAlignCase{900, 600, 0, 0, 1, 0, 47, true, 6, 20}, C.LeftSource(), C.RightSource());
    C.Recompose(Rebuild::FromSource, Rebuild::FromSource, Windowed(false, false));
    EXPECT_FALSE(C.DepthBudget().Known);
    TComposeSettings S = Windowed(false, false, 10);
    S.MeasureDepth = true;
    C.Recompose(Rebuild::FromWindow, Rebuild::FromWindow, S);
    EXPECT_EQ(C.Measurements(), 2);
    // 6 source pixels at half their size, and the shift.
    ASSERT_TRUE(C.DepthBudget().Known);
    EXPECT_NEAR(C.DepthBudget().NearPercent, (3.0 + 10) / C.LeftCropped().Width() * 100, 0.2);
    C.Recompose(Rebuild::FromWindow, Rebuild::FromWindow, Windowed(false, true));
    EXPECT_EQ(C.Measurements(), 2);
    EXPECT_NEAR(NearOnOutput(C), 0, 1);
}

// Exchanging the sides with a window on cuts each side as its new place
// asks: the picture of a composer given the exchanged sources.
TEST(RecomposeWindow, SwappingTheSidesCutsEachAsItsNewSide)
{
    const test::TAlignCase Case{900, 600, 0, 0, 1, 0, 45, true, -10, 12};
    for (const bool Align : {false, true}) {
        SCOPED_TRACE(Align);
        TPairComposer C, Swapped;
        test::MakeStereoPair(Case, C.LeftSource(), C.RightSource());
        test::MakeStereoPair(Case, Swapped.RightSource(), Swapped.LeftSource());
        const TComposeSettings S = Windowed(Align, false, 15, 3);
        C.Recompose(Rebuild::FromSource, Rebuild::FromSource, S);
        C.SwapSides();
        C.Recompose(Rebuild::FromScaled, Rebuild::FromScaled, S);
        Swapped.Recompose(Rebuild::FromSource, Rebuild::FromSource, S);
        EXPECT_EQ(PixelBytes(C.Composite()), PixelBytes(Swapped.Composite()));
    }
}

TEST(DepthBudget, InWordsMarkedWhenUncomfortable)
{
    struct {
        TDepthBudget Budget;
        const char* Words;
    } const Cases[] = {
        {{true, 0.04, 2.14}, "手前 +0.0% 奥 +2.1%"},
        {{true, -0.4, 2.1}, "手前 −0.4% 奥 +2.1% ⚠ 枠より手前に出ています"},
        {{true, 0.2, 3.4}, "手前 +0.2% 奥 +3.4% ⚠ 奥が深すぎます"},
        {{true, 0, 3.3}, "手前 +0.0% 奥 +3.3%"},
        {{false, 0, 0}, "奥行きを測れません"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(MessageText(DescribeDepthBudget(C.Budget)), C.Words);
        EXPECT_EQ(Uncomfortable(C.Budget), std::string(C.Words).find("⚠") != std::string::npos) << C.Words;
    }
}
