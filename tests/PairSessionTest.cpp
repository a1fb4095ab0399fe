#include "engine/PairSession.h"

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

TPairSettings NoCaption()
{
    TPairSettings S;
    S.Text.clear();
    return S;
}

// A side's picture as a test draws it.
void Put(TPairSession& S, TPairSide Side, const std::function<void(TBitmap&)>& Draw)
{
    TBitmap Picture;
    Draw(Picture);
    S.SetPicture(Side, Picture, Side == TPairSide::Left ? "left.bmp" : "right.bmp");
}

void PutCoded(TPairSession& S, TPairSide Side, int W, int H)
{
    Put(S, Side, [&](TBitmap& B) { FillCoded(B, W, H); });
}

void PutSolid(TPairSession& S, TPairSide Side, int W, int H, TColor C)
{
    Put(S, Side, [&](TBitmap& B) { FillSolid(B, W, H, C); });
}

void PutPair(TPairSession& S, const test::TAlignCase& Case)
{
    TBitmap L, R;
    test::MakeStereoPair(Case, L, R);
    S.SetPicture(TPairSide::Left, L, "left.bmp");
    S.SetPicture(TPairSide::Right, R, "right.bmp");
}

void PutScenes(TPairSession& S, int W, int H, std::uint32_t LeftSeed, std::uint32_t RightSeed)
{
    Put(S, TPairSide::Left, [&](TBitmap& B) { test::MakeScene(B, W, H, LeftSeed); });
    Put(S, TPairSide::Right, [&](TBitmap& B) { test::MakeScene(B, W, H, RightSeed); });
}

void Compose(TPairSession& S, const TPairSettings& Settings)
{
    S.SetSettings(Settings);
    S.Compose();
}

// The failure of a call: its message's code and the file it names.
std::pair<TMsg, std::string> FailureOf(const std::function<void()>& Call)
{
    try {
        Call();
    } catch (const Exception& E) {
        return {E.Code(), E.File()};
    }
    return {TMsg::None, {}};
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

    TPairSession C;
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
    TBitmap Source;
    FillSolid(Source, 4000, 3000, RGB(200, 100, 50));
    auto Scaled = ScaleToHeight(Source, 300);
    EXPECT_EQ(Scaled->Width(), 400);
    EXPECT_EQ(Scaled->Height(), 300);
    EXPECT_EQ(Scaled->Pixel(399, 299), RGB(200, 100, 50));

    TBitmap Empty;
    auto None = ScaleToHeight(Empty, 300);
    EXPECT_TRUE(None->Empty());
    EXPECT_EQ(None->PixelFormat(), pf24bit);

    // Already the right height: an exact copy, not a resampling.
    TBitmap Exact;
    FillCoded(Exact, 37, 300);
    auto Copy = ScaleToHeight(Exact, 300);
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
    for (const Case& K : Cases) {
        TBitmap Source;
        FillCoded(Source, K.W, K.H);
        auto Square = CropToSquare(Source, true, K.Offset);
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
    TBitmap Source;
    FillCoded(Source, 40, 30);
    auto Copy = CropToSquare(Source, false, 50);
    EXPECT_EQ(Copy->Width(), 40);
    EXPECT_EQ(Copy->Pixel(39, 29), Source.Pixel(39, 29));
    TBitmap Empty;
    EXPECT_TRUE(CropToSquare(Empty, true, 50)->Empty());
}

TEST(Compose, LandscapePairWithCropAndIcon)
{
    TPairSession C;
    PutCoded(C, TPairSide::Left, 4000, 3000);
    PutSolid(C, TPairSide::Right, 300, 300, RGB(0, 0, 255));
    TPairSettings S = NoCaption();
    S.Icon = 1;
    Compose(C, S);
    EXPECT_EQ(C.Scaled(TPairSide::Left).Width(), 400);
    EXPECT_EQ(C.Square(TPairSide::Left).Width(), 300);
    const TBitmap& Out = C.Composite();
    EXPECT_EQ(Out.PixelFormat(), pfDevice);
    ASSERT_EQ(Out.Width(), 300 + 10 + 300);
    ASSERT_EQ(Out.Height(), 300);
    // Columns 50 to 349 of the scaled picture: the cropped square starts at its column 50.
    EXPECT_EQ(Out.Pixel(100, 150), C.Scaled(TPairSide::Left).Pixel(150, 150));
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

TEST(Compose, PortraitSquareLeavesBlackBelow)
{
    TPairSession C;
    TBitmap Source;
    FillCoded(Source, 200, 300);
    PutCoded(C, TPairSide::Left, 200, 300);
    Compose(C, NoCaption());
    const TBitmap& Out = C.Composite();
    ASSERT_EQ(Out.Width(), 200 + 10);
    EXPECT_EQ(Out.Pixel(10, 0), Source.Pixel(10, 50));
    EXPECT_EQ(Out.Pixel(10, 199), Source.Pixel(10, 249));
    EXPECT_EQ(Out.Pixel(10, 200), clBlack);
    EXPECT_EQ(Out.Pixel(199, 299), clBlack);
}

TEST(Compose, IconPositionUsesTruncatingDivision)
{
    struct Case {
        int Gap, Icon, GlyphX; // where glyph column 0 lands, or none
    } Cases[] = {{5, 2, -5}, {10, 1, -3}, {0, 2, -8}, {16, 2, 0}, {10, 0, 999}, {10, -1, 999}};
    for (const Case& K : Cases) {
        TPairSession C;
        TPairSettings S = NoCaption();
        S.Space = K.Gap;
        S.Icon = K.Icon;
        PutSolid(C, TPairSide::Right, 50, 300, RGB(255, 0, 0)); // red, so the glyph's white and black show
        Compose(C, S);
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

TEST(Compose, BothSourcesEmpty)
{
    TPairSession C;
    TPairSettings S = NoCaption();
    Compose(C, S);
    EXPECT_EQ(C.Composite().Width(), 10);
    EXPECT_EQ(C.Composite().Height(), 300);
    EXPECT_EQ(C.Composite().Pixel(0, 4), clWhite); // glyph 1 at x = -3: its column 3 is white in row 4
    EXPECT_EQ(C.Composite().Pixel(5, 100), clBlack);
    S.Space = 0;
    Compose(C, S);
    EXPECT_TRUE(C.Composite().Empty());
    // Nothing to encode: no JPEG and no preview, and nothing fails.
    EXPECT_TRUE(C.Output(TOutputFormat::Jpeg).empty());
    EXPECT_TRUE(C.JpegPreview().Empty());
}

// Each stage is made again exactly when what it is made from changed: the
// caller only changes settings and asks for the composite.
TEST(Compose, EachStageIsMadeAgainOnlyWhenWhatItIsMadeFromChanged)
{
    TPairSession C;
    PutCoded(C, TPairSide::Left, 600, 300);
    PutCoded(C, TPairSide::Right, 300, 600);
    TPairSettings S = NoCaption();
    Compose(C, S);
    const auto Stages = [&] {
        return std::vector<const TBitmap*>{&C.Scaled(TPairSide::Left), &C.Scaled(TPairSide::Right),
                                           &C.Square(TPairSide::Left), &C.Square(TPairSide::Right)};
    };
    const std::vector<const TBitmap*> First = Stages();
    const int Width = C.Composite().Width();

    // The gap, the icon and the caption: only the composite.
    S.Space = 40;
    S.Icon = 1;
    S.Text = "立体";
    Compose(C, S);
    EXPECT_EQ(C.Composite().Width(), Width + 30);
    EXPECT_EQ(Stages(), First);

    // The crop offset: the squares, not the scaled pictures.
    S.CropOffset = 0;
    Compose(C, S);
    EXPECT_EQ(Stages()[0], First[0]);
    EXPECT_EQ(Stages()[1], First[1]);
    EXPECT_NE(Stages()[2], First[2]);
    EXPECT_EQ(C.Composite().Pixel(0, 0), C.Scaled(TPairSide::Left).Pixel(0, 0));

    // The layout: the composite only.
    const std::vector<const TBitmap*> Squared = Stages();
    S.Layout = TViewLayout::OverUnder;
    Compose(C, S);
    EXPECT_EQ(Stages(), Squared);
    EXPECT_EQ(C.CompositeLayout(), TViewLayout::OverUnder);
    S.Layout = TViewLayout::SideBySide;

    // Crop off: the scaled pictures are placed uncut, and are the squares.
    S.Crop = false;
    Compose(C, S);
    EXPECT_EQ(C.Composite().Width(), 600 + 40 + 150);
    EXPECT_EQ(Stages()[0], First[0]);
    EXPECT_EQ(&C.Square(TPairSide::Left), &C.Scaled(TPairSide::Left));

    // The height: everything from the sources.
    S.ImageHeight = 150;
    Compose(C, S);
    EXPECT_NE(Stages()[0], First[0]);
    EXPECT_EQ(C.Composite().Width(), 300 + 40 + 75);

    // A new picture on one side: that side only.
    const std::vector<const TBitmap*> Before = Stages();
    PutCoded(C, TPairSide::Right, 200, 200);
    Compose(C, S);
    EXPECT_EQ(Stages()[0], Before[0]);
    EXPECT_NE(Stages()[1], Before[1]);
    EXPECT_EQ(C.Composite().Width(), 300 + 40 + 150);

    // The quality and the metadata: the outputs only.
    const std::vector<const TBitmap*> Composed = Stages();
    const std::vector<std::uint8_t> At80 = C.Output(TOutputFormat::Jpeg);
    S.JpegQuality = 50;
    C.SetSettings(S);
    const std::vector<std::uint8_t> At50 = C.Output(TOutputFormat::Jpeg);
    EXPECT_LT(At50.size(), At80.size());
    EXPECT_EQ(Stages(), Composed);
}

TEST(Compose, SwapExchangesSourcesAndScaledPictures)
{
    TPairSession C;
    PutSolid(C, TPairSide::Left, 40, 300, RGB(255, 0, 0));
    PutSolid(C, TPairSide::Right, 60, 300, RGB(0, 255, 0));
    TPairSettings S = NoCaption();
    S.Crop = false;
    Compose(C, S);
    const TBitmap* OldLeftScaled = &C.Scaled(TPairSide::Left);
    C.Swap();
    C.Compose();
    EXPECT_EQ(&C.Scaled(TPairSide::Right), OldLeftScaled);
    EXPECT_EQ(C.Composite().Pixel(0, 100), RGB(0, 255, 0));
    EXPECT_EQ(C.Composite().Pixel(60 + 10, 100), RGB(255, 0, 0));
}

TEST(Compose, FailedScalingEmptiesThatSideAndRecovers)
{
    TPairSession C;
    PutSolid(C, TPairSide::Left, 100, 300, RGB(255, 0, 0));
    TPairSettings S = NoCaption();
    Compose(C, S);
    const int Width = C.Composite().Width();
    PutSolid(C, TPairSide::Right, 1, 400, RGB(0, 255, 0)); // 1 * 300 div 400 = 0 columns
    EXPECT_EQ(FailureOf([&] { C.Compose(); }), std::pair(TMsg::TooNarrowToScale, std::string("right.bmp")));
    EXPECT_TRUE(C.Scaled(TPairSide::Right).Empty());
    EXPECT_TRUE(C.Square(TPairSide::Right).Empty());
    EXPECT_EQ(C.Composite().Width(), Width); // the composite keeps its last picture
    PutSolid(C, TPairSide::Right, 30, 300, RGB(0, 255, 0));
    C.Compose();
    EXPECT_EQ(C.Composite().Width(), 100 + 10 + 30);
}

TEST(Compose, AFailingSideLeavesNoStaleStageOnEitherSide)
{
    // Both sources replaced, one of them unscalable: whichever side fails,
    // the other side's stages are those of its new source, the failed side's
    // are empty (and its file is named), and the next composition (a new
    // gap) shows exactly that.
    for (const bool LeftFails : {false, true}) {
        TPairSession C;
        TPairSettings S = NoCaption();
        PutSolid(C, TPairSide::Left, 400, 300, RGB(255, 0, 0));
        PutSolid(C, TPairSide::Right, 400, 300, RGB(255, 0, 0));
        Compose(C, S);

        const TPairSide Good = LeftFails ? TPairSide::Right : TPairSide::Left;
        const TPairSide Bad = LeftFails ? TPairSide::Left : TPairSide::Right;
        PutSolid(C, Good, 200, 300, RGB(0, 0, 255));
        PutSolid(C, Bad, 1, 400, RGB(0, 255, 0));
        EXPECT_EQ(FailureOf([&] { C.Compose(); }),
                  std::pair(TMsg::TooNarrowToScale, std::string(LeftFails ? "left.bmp" : "right.bmp")));
        EXPECT_EQ(C.Scaled(Good).Width(), 200) << LeftFails;
        EXPECT_EQ(C.Square(Good).Width(), 200) << LeftFails;
        EXPECT_EQ(C.Square(Good).Pixel(199, 199), RGB(0, 0, 255)) << LeftFails;
        EXPECT_TRUE(C.Scaled(Bad).Empty()) << LeftFails;
        EXPECT_TRUE(C.Square(Bad).Empty()) << LeftFails;

        S.Space = 20;
        Compose(C, S);
        EXPECT_EQ(C.Composite().Width(), 200 + 20) << LeftFails;
        EXPECT_EQ(C.Composite().Pixel(LeftFails ? 20 : 0, 100), RGB(0, 0, 255)) << LeftFails;
        EXPECT_EQ(C.Composite().Pixel(LeftFails ? 219 : 199, 199), RGB(0, 0, 255)) << LeftFails;
    }
}

TEST(ScaleToHeight, WidthsBeyondWhatCanBeMadeAreRefused)
{
    // Strips whose scaled width wraps a 32-bit product (into a negative or a
    // wrong small width) or exceeds what a JPEG file can hold, and one too
    // narrow to keep a single column.
    struct TCase {
        int W, H, Height;
        const char* Message; // the start of its text
    } const Cases[] = {
        {7158279, 1, 300, "画像が大きすぎます (2147483700×300 ピクセル)"},
        {14316558, 1, 300, "画像が大きすぎます (4294967400×300 ピクセル)"},
        {8000, 1, 300, "画像が大きすぎます (2400000×300 ピクセル)"},
        {8000, 2, 1500, "画像が大きすぎます (6000000×1500 ピクセル)"},
        {65501, 300, 300, "画像が大きすぎます (65501×300 ピクセル)"},
        {1, 400, 300, "画像の幅が狭すぎるため縮小できません"},
        {3, 1000, 300, "画像の幅が狭すぎるため縮小できません"},
    };
    for (const TCase& K : Cases) {
        TBitmap Source;
        Source.Allocate(pf24bit, K.W, K.H);
        try {
            ScaleToHeight(Source, K.Height);
            ADD_FAILURE() << K.W << "x" << K.H << " was scaled";
        } catch (const Exception& E) {
            const std::string Text = MessageText(E.Message());
            EXPECT_EQ(Text.rfind(K.Message, 0), 0u) << K.W << "x" << K.H << ": " << Text;
        }
    }
    // The widest that can be made is made.
    TBitmap Widest;
    Widest.Allocate(pf24bit, 65500, 2);
    EXPECT_EQ(ScaleToHeight(Widest, 2)->Width(), 65500);
}

TEST(Compose, ACompositeBeyondWhatCanBeSavedIsRefusedAndKeepsItsPicture)
{
    TPairSession C;
    TPairSettings S = NoCaption();
    S.Crop = false;
    S.ImageHeight = 10;
    PutSolid(C, TPairSide::Left, 30, 10, RGB(255, 0, 0));
    Compose(C, S);
    ASSERT_EQ(C.Composite().Width(), 40);
    // Each side fits alone; together with the gap they do not.
    PutSolid(C, TPairSide::Left, 40000, 10, RGB(255, 0, 0));
    PutSolid(C, TPairSide::Right, 25491, 10, RGB(0, 255, 0));
    try {
        C.Compose();
        ADD_FAILURE() << "composed";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Code(), TMsg::PictureTooLargeToMake);
        EXPECT_EQ(E.File(), ""); // no one side's fault
        EXPECT_EQ(MessageText(E.Message()).rfind("画像が大きすぎます (65501×10 ピクセル)", 0), 0u);
    }
    EXPECT_EQ(C.Composite().Width(), 40);
    EXPECT_EQ(C.Square(TPairSide::Left).Width(), 40000);
    PutSolid(C, TPairSide::Right, 25490, 10, RGB(0, 255, 0));
    C.Compose();
    EXPECT_EQ(C.Composite().Width(), 65500);
}

TEST(Compose, CaptionIsDrawnLastDownTheMiddleOfTheGap)
{
    // Dark pictures on both sides: the caption (18 pixels wide in a gap of 10)
    // reaches over the edges of both pictures.
    TPairSession C;
    PutSolid(C, TPairSide::Left, 300, 300, RGB(20, 20, 20));
    PutSolid(C, TPairSide::Right, 300, 300, RGB(20, 20, 20));
    TPairSettings S;
    S.Text = "ふろくのビュアーで覗きましょう";
    S.Icon = 0;
    Compose(C, S);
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

TEST(Compose, CompositeIsTheOneOfFillingBlackAndDrawingOnTop)
{
    // The composite, written once into reused memory, against the plain
    // steps on a new bitmap: size, fill everything black, draw both squares,
    // copy the glyph, draw the caption. Sides of different shapes leave black
    // below the lower square; the settings change size both ways between
    // compositions, so the memory is reused larger and smaller.
    TPairSession C;
    PutCoded(C, TPairSide::Left, 420, 300);
    PutCoded(C, TPairSide::Right, 200, 310);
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
        TPairSettings S = NoCaption();
        S.ImageHeight = K.Height;
        S.Crop = K.Crop;
        S.Space = K.Space;
        S.Icon = K.Icon;
        S.Text = K.Text;
        Compose(C, S);

        const TBitmap& LeftSquare = C.Square(TPairSide::Left);
        const TBitmap& RightSquare = C.Square(TPairSide::Right);
        const int LW = LeftSquare.Width();
        const int RW = RightSquare.Width();
        TBitmap Plain;
        Plain.SetSize(LW + K.Space + RW, K.Height);
        Plain.Canvas().Brush.Color = clBlack;
        Plain.Canvas().FillRect(TRect{0, 0, Plain.Width(), Plain.Height()});
        Plain.Canvas().Draw(0, 0, &LeftSquare);
        Plain.Canvas().Draw(LW + K.Space, 0, &RightSquare);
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
        EXPECT_EQ(&LeftSquare == &C.Scaled(TPairSide::Left), !K.Crop);
    }
}

// ---------------------------------------------------------------------------
// The alignment stage between the sources and the scaled pictures

namespace {

TPairSettings Aligning(bool On)
{
    TPairSettings S = NoCaption();
    S.ImageHeight = 200;
    S.AutoAlign = On;
    return S;
}

} // namespace

TEST(ComposeAligned, CorrectionIsMeasuredOnceAndKeptWithTheSources)
{
    TPairSession C;
    PutPair(C, test::TAlignCase{900, 600, 9, 1, 1.01, 20, 21});
    TPairSettings S = Aligning(true);
    Compose(C, S);
    ASSERT_TRUE(C.Alignment().Aligned);
    EXPECT_TRUE(C.StagesAligned());
    EXPECT_EQ(C.Measurements(), 1);
    EXPECT_NEAR(C.Alignment().VerticalPx, 9, 0.5);
    // Both sides are cut to the same rectangle, so they scale alike.
    EXPECT_EQ(C.Scaled(TPairSide::Left).Width(), C.Scaled(TPairSide::Right).Width());
    EXPECT_EQ(C.Scaled(TPairSide::Left).Height(), 200);

    // Gap, icon, caption, crop offset, crop and height: no new measurement.
    const TBitmap* Scaled = &C.Scaled(TPairSide::Left);
    S.Space = 30;
    Compose(C, S);
    S.CropOffset = 20;
    Compose(C, S);
    EXPECT_EQ(&C.Scaled(TPairSide::Left), Scaled);
    S.Crop = false;
    Compose(C, S);
    S.ImageHeight = 120;
    Compose(C, S);
    EXPECT_EQ(C.Measurements(), 1);
    EXPECT_EQ(C.Scaled(TPairSide::Left).Height(), 120);
    EXPECT_EQ(C.Composite().Width(), C.Scaled(TPairSide::Left).Width() + 30 + C.Scaled(TPairSide::Right).Width());

    // Swapping the sides measures the exchanged pair: the inverse correction.
    const double Vertical = C.Alignment().VerticalPx;
    C.Swap();
    C.Compose();
    EXPECT_EQ(C.Measurements(), 2);
    EXPECT_NEAR(C.Alignment().RotationDeg, -1, 0.05);
    EXPECT_NEAR(C.Alignment().VerticalPx, -Vertical / 1.01, 0.5);
    EXPECT_TRUE(C.StagesAligned());

    // A new picture on one side rebuilds both: the cut depends on both.
    TBitmap L, R;
    test::MakeStereoPair(test::TAlignCase{900, 600, -5, 0, 1, 20, 22}, L, R);
    C.SetPicture(TPairSide::Left, L, "left.bmp");
    C.Compose();
    const TBitmap* OldLeft = &C.Scaled(TPairSide::Left);
    C.SetPicture(TPairSide::Right, R, "right.bmp");
    C.Compose();
    EXPECT_EQ(C.Measurements(), 4);
    EXPECT_NE(&C.Scaled(TPairSide::Left), OldLeft);
    EXPECT_NEAR(C.Alignment().VerticalPx, -5, 0.5);
}

// Off, the stages are those of a session that never aligned, also after it
// was on; a pair that cannot be aligned is composed unaligned.
TEST(ComposeAligned, OffOrUnalignableGivesTheUnalignedComposite)
{
    TPairSession Plain, Toggled, Unrelated, PlainUnrelated;
    for (TPairSession* C : {&Plain, &Toggled})
        PutPair(*C, test::TAlignCase{900, 600, 9, 1, 1.01, 20, 23});
    Compose(Plain, Aligning(false));
    Compose(Toggled, Aligning(true));
    ASSERT_TRUE(Toggled.StagesAligned());
    EXPECT_NE(PixelBytes(Toggled.Composite()), PixelBytes(Plain.Composite()));
    Compose(Toggled, Aligning(false));
    EXPECT_FALSE(Toggled.StagesAligned());
    EXPECT_EQ(PixelBytes(Toggled.Composite()), PixelBytes(Plain.Composite()));
    EXPECT_EQ(Toggled.Measurements(), 1);

    for (TPairSession* C : {&Unrelated, &PlainUnrelated})
        PutScenes(*C, 900, 600, 24, 25);
    Compose(PlainUnrelated, Aligning(false));
    Compose(Unrelated, Aligning(true));
    EXPECT_FALSE(Unrelated.Alignment().Aligned);
    EXPECT_FALSE(Unrelated.StagesAligned());
    EXPECT_EQ(PixelBytes(Unrelated.Composite()), PixelBytes(PlainUnrelated.Composite()));
}

// Swapping a pair that cannot be aligned measures again, and keeps the
// exchanged scaled pictures as they are.
TEST(ComposeAligned, SwappingAnUnalignablePairKeepsTheExchangedPictures)
{
    TPairSession C;
    Put(C, TPairSide::Left, [](TBitmap& B) { test::MakeScene(B, 600, 400, 26); });
    PutSolid(C, TPairSide::Right, 300, 400, RGB(90, 90, 90));
    Compose(C, Aligning(true));
    const TBitmap* Left = &C.Scaled(TPairSide::Left);
    C.Swap();
    C.Compose();
    EXPECT_EQ(C.Measurements(), 2);
    EXPECT_EQ(&C.Scaled(TPairSide::Right), Left);
    EXPECT_EQ(C.Scaled(TPairSide::Left).Width(), 150);
}

// ---------------------------------------------------------------------------
// The stereo window

namespace {

TPairSettings Windowed(bool Align, bool Auto, int Shift = 0)
{
    TPairSettings S = NoCaption();
    S.ImageHeight = 300;
    S.Crop = false;
    S.AutoAlign = Align;
    S.AutoWindow = Auto;
    S.WindowShift = Shift;
    return S;
}

// The parallax of the views as composed over the generated scene's nearest
// and farthest rows (the lowest and the top fifth), by a matcher of the test's own.
double NearOnOutput(const TPairSession& C)
{
    const int H = C.Square(TPairSide::Left).Height();
    return test::ProbeParallax(C.Square(TPairSide::Left), C.Square(TPairSide::Right), H * 85 / 100, H * 97 / 100, 40);
}
double FarOnOutput(const TPairSession& C)
{
    const int H = C.Square(TPairSide::Left).Height();
    return test::ProbeParallax(C.Square(TPairSide::Left), C.Square(TPairSide::Right), H * 3 / 100, H * 15 / 100, 40);
}

void ExpectNoBlankEdge(const TPairSession& C)
{
    for (const TBitmap* View : {&C.Square(TPairSide::Left), &C.Square(TPairSide::Right)})
        for (const int X : {0, 1, View->Width() - 2, View->Width() - 1})
            EXPECT_GT(test::ColumnBrightness(*View, X), 25) << "column " << X;
}

} // namespace

// The near point goes to the frame, a shift then moves the whole depth by
// its pixels, with and without the correction; the views keep picture up to
// every edge, and a shift neither measures nor corrects the pair again.
TEST(ComposeWindow, AutomaticWindowPutsTheNearPointAtTheFrameAndAShiftMovesIt)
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
        TPairSession C;
        PutPair(C, Case.Case);
        Compose(C, Windowed(Case.Align, false));
        const double Width = C.Square(TPairSide::Left).Width();
        // 300 of the scene's 1000 rows (less what the correction cuts).
        EXPECT_LT(NearOnOutput(C), -24 * 0.3 + 1);
        EXPECT_EQ(C.AutoWindowState(), TAutoWindow::Off);

        Compose(C, Windowed(Case.Align, true));
        EXPECT_EQ(C.AutoWindowState(), TAutoWindow::Placed);
        EXPECT_NEAR(NearOnOutput(C), 0, 0.01 * Width);
        EXPECT_GE(NearOnOutput(C), -1);
        ExpectNoBlankEdge(C);
        ASSERT_TRUE(C.DepthBudget().Known);
        EXPECT_NEAR(C.DepthBudget().NearPercent, 0, 0.3);
        EXPECT_NEAR(C.DepthBudget().FarPercent, FarOnOutput(C) / C.Square(TPairSide::Left).Width() * 100, 0.3);
        EXPECT_EQ(C.Measurements(), 1);

        for (const int Shift : {12, -5}) {
            SCOPED_TRACE(Shift);
            const double Near = NearOnOutput(C);
            Compose(C, Windowed(Case.Align, true, Shift));
            EXPECT_NEAR(NearOnOutput(C) - Near, Shift, 1);
            EXPECT_NEAR(C.DepthBudget().NearPercent, NearOnOutput(C) / C.Square(TPairSide::Left).Width() * 100, 0.3);
            ExpectNoBlankEdge(C);
            EXPECT_EQ(C.Measurements(), 1);
            // Made from the kept stages, the picture is the one a new
            // session makes from the sources.
            TPairSession Fresh;
            PutPair(Fresh, Case.Case);
            Compose(Fresh, Windowed(Case.Align, true, Shift));
            EXPECT_EQ(PixelBytes(C.Composite()), PixelBytes(Fresh.Composite()));
            // Back to the shift before: the cut from before.
            Compose(C, Windowed(Case.Align, true));
        }
    }
}

// The cut on pictures whose every column and row can be recognised: a
// positive shift drops the left view's first columns (everything moves
// back), a negative one the right view's; a nudge moves the right view up;
// both views keep the same size. A move beyond a quarter of the picture is
// refused with its message, and the window stays where it was.
TEST(ComposeWindow, ShiftAndNudgeCutTheViewsToTheirCommonArea)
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
        TPairSession C;
        PutCoded(C, TPairSide::Left, 400, 300);
        PutCoded(C, TPairSide::Right, 400, 300);
        // The rows left are scaled back to the height: the nudge in pixels
        // of the views as composed is the cut one's when the height gives room.
        TPairSettings S = Windowed(false, false);
        S.ImageHeight = Case.Height;
        C.SetSettings(S);
        C.MoveWindow(Case.Shift, Case.Nudge);
        ASSERT_EQ(C.Scaled(TPairSide::Left).Width(), Case.Width);
        ASSERT_EQ(C.Scaled(TPairSide::Right).Width(), Case.Width);
        ASSERT_EQ(C.Scaled(TPairSide::Left).Height(), Case.Height);
        auto At = [](const TBitmap& B, int X, int Y) {
            const std::uint8_t* P = B.ScanLine(Y) + 3 * X;
            return std::pair<int, int>(P[0] * 256 + P[2], P[1]);
        };
        EXPECT_EQ(At(C.Scaled(TPairSide::Left), 0, 0), std::pair(Case.LeftX, Case.LeftY));
        EXPECT_EQ(At(C.Scaled(TPairSide::Right), 0, 0), std::pair(Case.RightX, Case.RightY));
    }

    TPairSession C;
    PutCoded(C, TPairSide::Left, 400, 300);
    PutCoded(C, TPairSide::Right, 400, 300);
    C.SetSettings(Windowed(false, false));
    C.MoveWindow(100, 0);
    const std::vector<std::uint8_t> Before = PixelBytes(C.Composite());
    for (const auto& [Shift, Nudge] : {std::pair(1, 0), std::pair(-500, 0), std::pair(-100, 150), std::pair(-100, -300)}) {
        EXPECT_EQ(FailureOf([&] { C.MoveWindow(Shift, Nudge); }), std::pair(TMsg::WindowShiftTooLarge, std::string()));
        EXPECT_EQ(C.MovedShift(), 100);
        EXPECT_EQ(C.MovedNudge(), 0);
        EXPECT_EQ(PixelBytes(C.Composite()), Before);
    }
    // So is a shift the command line gives: the composite keeps its picture,
    // and the next composition that can be made is made whole.
    TPairSettings Far = Windowed(false, false, 1);
    C.SetSettings(Far);
    EXPECT_EQ(FailureOf([&] { C.Compose(); }), std::pair(TMsg::WindowShiftTooLarge, std::string()));
    EXPECT_EQ(PixelBytes(C.Composite()), Before);
    C.SetSettings(Windowed(false, false));
    C.Compose();
    EXPECT_EQ(PixelBytes(C.Composite()), Before);
}

// Pairs without a depth to measure: the automatic window says so and the
// pair composes exactly as without it; a move by hand still works. Nothing
// crashes, whatever the sizes.
TEST(ComposeWindow, PairsThatCannotBeMeasuredComposeUnshifted)
{
    struct {
        const char* Name;
        std::function<void(TPairSession&)> Make;
    } const Cases[] = {
        {"flat",
         [](TPairSession& S) {
             Put(S, TPairSide::Left, [](TBitmap& B) { test::MakeFeatureless(B, 900, 600); });
             Put(S, TPairSide::Right, [](TBitmap& B) { test::MakeFeatureless(B, 900, 600); });
         }},
        {"unrelated", [](TPairSession& S) { PutScenes(S, 900, 600, 41, 42); }},
        {"a view much smaller",
         [](TPairSession& S) {
             PutPair(S, test::TAlignCase{900, 600, 0, 0, 1, 0, 43, true, -10, 10});
             Put(S, TPairSide::Right, [](TBitmap& B) { test::MakeScene(B, 45, 30, 43); });
         }},
        {"one side empty",
         [](TPairSession& S) { Put(S, TPairSide::Left, [](TBitmap& B) { test::MakeScene(B, 900, 600, 44); }); }},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TPairSession Plain, Auto;
        Case.Make(Plain);
        Case.Make(Auto);
        Compose(Plain, Windowed(false, false));
        for (const bool Align : {false, true}) {
            Compose(Auto, Windowed(Align, true));
            EXPECT_EQ(Auto.AutoWindowState(), TAutoWindow::CannotMeasure);
            EXPECT_FALSE(Auto.DepthBudget().Known);
            EXPECT_EQ(PixelBytes(Auto.Composite()), PixelBytes(Plain.Composite()));
            Auto.MoveWindow(5, 2);
            if (Auto.HasPicture(TPairSide::Right)) {
                // Alike to a pixel of the smaller view.
                EXPECT_EQ(Auto.Scaled(TPairSide::Left).Height(), Auto.Scaled(TPairSide::Right).Height());
                EXPECT_NEAR(Auto.Scaled(TPairSide::Left).Width(), Auto.Scaled(TPairSide::Right).Width(),
                            300.0 / 30 + 1);
            }
            Auto.ResetWindowMove();
        }
    }
}

// The depth is always that of the sources shown: pictures replaced while
// nothing was measured are measured when the depth is asked for.
TEST(ComposeWindow, TheDepthIsMeasuredOnThePicturesShown)
{
    TPairSession C;
    PutPair(C, test::TAlignCase{900, 600, 0, 0, 1, 0, 46, true, -30, 0});
    Compose(C, Windowed(true, false));
    EXPECT_EQ(C.Measurements(), 1);
    Compose(C, Windowed(false, false));
    PutPair(C, test::TAlignCase{900, 600, 0, 0, 1, 0, 47, true, 6, 20});
    C.Compose();
    EXPECT_EQ(C.Measurements(), 1);
    C.MoveWindow(10, 0);
    EXPECT_EQ(C.Measurements(), 1);
    EXPECT_FALSE(C.DepthBudget().Known);
    // 6 source pixels at half their size, and the shift.
    C.MeasureDepth();
    ASSERT_TRUE(C.DepthBudget().Known);
    EXPECT_EQ(C.Measurements(), 2);
    EXPECT_NEAR(C.DepthBudget().NearPercent, (3.0 + 10) / C.Square(TPairSide::Left).Width() * 100, 0.2);
    C.ResetWindowMove();
    Compose(C, Windowed(false, true));
    EXPECT_EQ(C.Measurements(), 2);
    EXPECT_NEAR(NearOnOutput(C), 0, 1);
}

// Exchanging the sides with a window on cuts each side as its new place
// asks: the picture of a session given the exchanged sources.
TEST(ComposeWindow, SwappingTheSidesCutsEachAsItsNewSide)
{
    const test::TAlignCase Case{900, 600, 0, 0, 1, 0, 45, true, -10, 12};
    for (const bool Align : {false, true}) {
        SCOPED_TRACE(Align);
        TPairSession C, Swapped;
        PutPair(C, Case);
        TBitmap L, R;
        test::MakeStereoPair(Case, L, R);
        Swapped.SetPicture(TPairSide::Right, L, "left.bmp");
        Swapped.SetPicture(TPairSide::Left, R, "right.bmp");
        const TPairSettings S = Windowed(Align, false, 15);
        Compose(C, S);
        C.MoveWindow(0, 3);
        C.Swap();
        C.Compose();
        Compose(Swapped, S);
        Swapped.MoveWindow(0, 3);
        EXPECT_EQ(PixelBytes(C.Composite()), PixelBytes(Swapped.Composite()));
    }
}

// A height of its own keeps the window moved by hand where it is in the
// picture; a new picture starts without it.
TEST(ComposeWindow, TheWindowMovedByHandBelongsToThePair)
{
    TPairSession C;
    PutCoded(C, TPairSide::Left, 400, 300);
    PutCoded(C, TPairSide::Right, 400, 300);
    TPairSettings S = Windowed(false, false);
    C.SetSettings(S);
    C.MoveWindow(10, -4);
    S.ImageHeight = 150;
    C.SetSettings(S);
    EXPECT_EQ(C.MovedShift(), 5);
    EXPECT_EQ(C.MovedNudge(), -2);
    PutCoded(C, TPairSide::Right, 400, 300);
    EXPECT_EQ(C.MovedShift(), 0);
    EXPECT_EQ(C.MovedNudge(), 0);
    // Nothing moves without both pictures.
    TPairSession One;
    PutCoded(One, TPairSide::Left, 400, 300);
    One.MoveWindow(10, 0);
    EXPECT_EQ(One.MovedShift(), 0);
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
