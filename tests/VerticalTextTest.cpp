#include "platform/VerticalText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace pairlume;

namespace {

void FillBlack(TBitmap& B, int W, int H, TPixelFormat F = pfDevice)
{
    B.SetPixelFormat(F);
    B.SetSize(W, H);
    B.Canvas().Brush.Color = clBlack;
    B.Canvas().FillRect(TRect{0, 0, W, H});
}

// The white drawn onto a black picture: its box and its coverage-weighted
// centre, in pixel-edge coordinates.
struct TInk {
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1; // Right and Bottom exclusive
    double CentreX = 0, CentreY = 0;
    long long Mass = 0;
};

TInk InkOf(const TBitmap& B)
{
    TInk I;
    double SX = 0, SY = 0;
    for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = 0; X < B.Width(); ++X) {
            const int V = GetRValue(B.Pixel(X, Y));
            if (V == 0)
                continue;
            I.Left = std::min(I.Left, X);
            I.Right = std::max(I.Right, X + 1);
            I.Top = std::min(I.Top, Y);
            I.Bottom = std::max(I.Bottom, Y + 1);
            I.Mass += V;
            SX += V * (X + 0.5);
            SY += V * (Y + 0.5);
        }
    if (I.Mass) {
        I.CentreX = SX / double(I.Mass);
        I.CentreY = SY / double(I.Mass);
    }
    return I;
}

} // namespace

TEST(VerticalText, PunctuationTakesItsVerticalFormInTheUpperRightOfItsCell)
{
    // Set horizontally, 。 and 、 sit low at the left of their square; in a
    // column they move to the upper right.
    for (const char* Family : {"IPAMincho", "ＭＳ Ｐ明朝", "IPAGothic"})
        for (const char* Mark : {"。", "、"}) {
            const TVerticalText T(Mark, Family, 40);
            ASSERT_FALSE(T.Empty()) << Family;
            EXPECT_FLOAT_EQ(T.Width(), 40.0f) << Family; // the IPA fonts' line is one em
            TBitmap B;
            FillBlack(B, 80, 80);
            T.Draw(B, 60.0f, 20.0f); // the cell is x 20..60, y 20..60
            const TInk I = InkOf(B);
            ASSERT_GT(I.Mass, 0) << Family << Mark;
            EXPECT_GT(I.CentreX, 40.0) << Family << Mark;
            EXPECT_LT(I.CentreY, 40.0) << Family << Mark;
            EXPECT_GE(I.Left, 20);
            EXPECT_LE(I.Right, 60);
            EXPECT_GE(I.Top, 20);
        }
}

TEST(VerticalText, LongVowelMarkEllipsisAndBracketsAreTurnedForTheColumn)
{
    // Set horizontally ー and … are wide and 「」 tall; in a column it is the
    // other way round.
    const struct {
        const char* Mark;
        bool Tall;
    } Cases[] = {{"ー", true}, {"…", true}, {"「", false}, {"」", false}};
    for (const auto& C : Cases) {
        const TVerticalText T(C.Mark, "IPAMincho", 40);
        TBitmap B;
        FillBlack(B, 80, 80);
        T.Draw(B, 60.0f, 20.0f);
        const TInk I = InkOf(B);
        ASSERT_GT(I.Mass, 0) << C.Mark;
        const int W = I.Right - I.Left, H = I.Bottom - I.Top;
        if (C.Tall)
            EXPECT_GT(H, 2 * W) << C.Mark;
        else
            EXPECT_GT(W, 2 * H) << C.Mark;
    }
}

TEST(VerticalText, LatinRunsLieOnTheirSideTurnedClockwise)
{
    const TVerticalText Abc("ABCDEF", "IPAMincho", 40);
    EXPECT_GT(Abc.Height(), 2 * Abc.Width());
    TBitmap B;
    FillBlack(B, 80, 200);
    Abc.Draw(B, 60.0f, 20.0f);
    const TInk I = InkOf(B);
    EXPECT_GT(I.Bottom - I.Top, 2 * (I.Right - I.Left));
    // Letters lie across the middle line, not beside it.
    EXPECT_NEAR((I.Left + I.Right) / 2.0, 40.0, 3.0);

    // "L" turned clockwise is a bar along the top with a leg down the left:
    // its lower right quarter stays empty, its upper right does not.
    const TVerticalText L("L", "IPAGothic", 40);
    FillBlack(B, 80, 80);
    L.Draw(B, 60.0f, 10.0f);
    const TInk Box = InkOf(B);
    const int MidX = (Box.Left + Box.Right) / 2, MidY = (Box.Top + Box.Bottom) / 2;
    long long UpperRight = 0, LowerRight = 0;
    for (int Y = Box.Top; Y < Box.Bottom; ++Y)
        for (int X = MidX + 1; X < Box.Right; ++X)
            (Y < MidY ? UpperRight : LowerRight) += GetRValue(B.Pixel(X, Y));
    EXPECT_GT(UpperRight, 0);
    EXPECT_EQ(LowerRight, 0);

    // Full-width letters stand upright like kana: one em each.
    const TVerticalText Wide("ＡＢＣ", "IPAMincho", 40);
    EXPECT_FLOAT_EQ(Wide.Height(), 120.0f);
}

TEST(VerticalText, BlendsWhiteByCoverageOnEveryByteFormat)
{
    const std::string Text = "覗きABC";
    const TVerticalText T(Text, "IPAPGothic", 23);
    TBitmap Black;
    FillBlack(Black, 40, 120);
    T.Draw(Black, 31.3f, 4.6f);
    // Over black a pixel's value is its coverage.
    int Partial = 0;
    for (int Y = 0; Y < 120; ++Y)
        for (int X = 0; X < 40; ++X) {
            const TColor C = Black.Pixel(X, Y);
            ASSERT_EQ(GetRValue(C), GetGValue(C));
            ASSERT_EQ(GetRValue(C), GetBValue(C));
            Partial += GetRValue(C) > 0 && GetRValue(C) < 255;
        }
    EXPECT_GT(Partial, 50);

    // Over colour each channel moves toward white by that coverage, rounded
    // to nearest; the fourth byte of 32-bit pixels is left alone.
    for (TPixelFormat F : {pfDevice, pf32bit, pf24bit, pf16bit}) {
        TBitmap B;
        B.SetPixelFormat(F);
        B.SetSize(40, 120);
        for (int Y = 0; Y < 120; ++Y)
            for (int X = 0; X < 40; ++X)
                B.SetPixel(X, Y, RGB(std::uint8_t(X * 6), std::uint8_t(Y * 2), 200));
        if (F == pf32bit)
            for (int Y = 0; Y < 120; ++Y)
                for (int X = 0; X < 40; ++X)
                    B.ScanLine(Y)[4 * X + 3] = 0x5A;
        TBitmap Before;
        Before.Assign(B);
        T.Draw(B, 31.3f, 4.6f);
        for (int Y = 0; Y < 120; ++Y)
            for (int X = 0; X < 40; ++X) {
                const unsigned Cov = GetRValue(Black.Pixel(X, Y));
                const TColor D = Before.Pixel(X, Y);
                auto Expect = [&](unsigned V) { return V + ((255 - V) * Cov + 127) / 255; };
                const TColor Want = RGB(std::uint8_t(Expect(GetRValue(D))), std::uint8_t(Expect(GetGValue(D))),
                                        std::uint8_t(Expect(GetBValue(D))));
                if (F == pf16bit) {
                    // 5 bits a channel: compare what the format can hold.
                    TBitmap One;
                    One.SetPixelFormat(pf16bit);
                    One.SetSize(1, 1);
                    One.SetPixel(0, 0, Want);
                    ASSERT_EQ(B.Pixel(X, Y), One.Pixel(0, 0)) << X << "," << Y;
                } else {
                    ASSERT_EQ(B.Pixel(X, Y), Want) << F << " " << X << "," << Y;
                }
                if (F == pf32bit || F == pfDevice) {
                    ASSERT_EQ(B.ScanLine(Y)[4 * X + 3], F == pf32bit ? 0x5A : 0xFF);
                }
            }
    }
}

TEST(VerticalText, PositionsKeepTheirFractionOfAPixel)
{
    // Glyphs are kept rasterised between drawings; that must never snap a
    // column to whole pixels or hand back another position's image.
    const TVerticalText T("立体写真ABC", "IPAPGothic", 17);
    auto Pixels = [&](float Right, float Top, int ShiftX, int ShiftY) {
        TBitmap B;
        FillBlack(B, 40, 160);
        T.Draw(B, Right, Top);
        std::vector<TColor> V;
        for (int Y = 20; Y < 140; ++Y)
            for (int X = 5; X < 35; ++X)
                V.push_back(B.Pixel(X + ShiftX, Y + ShiftY));
        return V;
    };
    const auto First = Pixels(25.0f, 10.25f, 0, 0);
    EXPECT_EQ(Pixels(25.0f, 10.25f, 0, 0), First);
    EXPECT_EQ(Pixels(26.0f, 12.25f, 1, 2), First);
    EXPECT_NE(Pixels(25.5f, 10.25f, 0, 0), First);
    EXPECT_NE(Pixels(25.0f, 10.75f, 0, 0), First);
}

TEST(VerticalText, DrawsOnlyInsideThePicture)
{
    const TVerticalText T("はみ出す文字列です", "IPAMincho", 30);
    for (const auto& [Right, Top] : {std::pair{15.0f, -100.0f}, {200.0f, 50.0f}, {10.0f, 0.0f}, {-5.0f, 0.0f}}) {
        TBitmap B;
        FillBlack(B, 60, 120);
        T.Draw(B, Right, Top); // must neither crash nor write outside
    }
    TBitmap Empty;
    T.Draw(Empty, 10.0f, 10.0f);
    EXPECT_TRUE(Empty.Empty());

    // Far past the picture: nothing at all.
    TBitmap B;
    FillBlack(B, 60, 120);
    T.Draw(B, 1e9f, -1e9f);
    T.Draw(B, -1e9f, 1e9f);
    EXPECT_EQ(InkOf(B).Mass, 0);
}

TEST(VerticalText, NothingToLayOut)
{
    EXPECT_TRUE(TVerticalText("", "IPAMincho", 18).Empty());
    EXPECT_TRUE(TVerticalText("字", "NoSuchFamily", 18).Empty());
    EXPECT_TRUE(TVerticalText("字", "IPAMincho", 0).Empty());
    EXPECT_TRUE(TVerticalText("字", "IPAMincho", 2001).Empty());
    const TVerticalText None("字", "NoSuchFamily", 18);
    EXPECT_EQ(None.Width(), 0.0f);
    EXPECT_EQ(None.Height(), 0.0f);
    TBitmap B;
    FillBlack(B, 20, 20);
    None.Draw(B, 10, 0);
    EXPECT_EQ(InkOf(B).Mass, 0);
}

TEST(VerticalText, FontsWithEveryGlyphDrawAsTheyAlwaysHave)
{
    // Captions whose characters all lie in the chosen font: their pixels are
    // those of the drawing before other fonts could stand in, byte for byte
    // (FNV-1a over the rows).
    const struct {
        const char* Text;
        const char* Family;
        int Size;
        std::uint64_t Hash;
    } Cases[] = {
        {"ふろくのビュアーで覗きましょう", "ＭＳ Ｐ明朝", 18, 10542519203260310257ull},
        {"立体写真「交差法」、Stereo 3D。ー…", "IPAGothic", 23, 5971573375021609702ull},
        {"ＡＢＣ abc 123 ©±×", "IPAPGothic", 31, 13595759143903630970ull},
        {"か\u3099き゚ 葛\U000E0100城", "IPAMincho", 40, 7081265814484133243ull},
    };
    for (const auto& C : Cases) {
        const TVerticalText T(C.Text, C.Family, C.Size);
        TBitmap B;
        FillBlack(B, 3 * C.Size, int(T.Height()) + 20, pf24bit);
        T.Draw(B, 2.3f * float(C.Size), 9.7f);
        std::uint64_t H = 14695981039346656037ull;
        for (int Y = 0; Y < B.Height(); ++Y)
            for (int X = 0; X < 3 * B.Width(); ++X)
                H = (H ^ B.ScanLine(Y)[X]) * 1099511628211ull;
        EXPECT_EQ(H, C.Hash) << C.Text << " " << C.Family;
    }
}

namespace {

// The column drawn on black with its middle line at x = 40.
std::vector<TColor> DrawnColumn(const TVerticalText& T, int Height)
{
    TBitmap B;
    FillBlack(B, 80, Height);
    T.Draw(B, 40.0f + T.Width() / 2.0f, 10.0f);
    std::vector<TColor> V;
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < 80; ++X)
            V.push_back(B.Pixel(X, Y));
    return V;
}

} // namespace

TEST(VerticalText, CharactersTheFamilyLacksAreDrawnFromAFontThatHasThem)
{
    // DejaVu Sans has no kana or kanji. Its column of them is drawn exactly
    // as one of the Japanese fonts draws it, on the same middle line, instead
    // of a row of empty boxes.
    const std::string Caption = "ふろくのビュアーで覗きましょう";
    const TVerticalText Latin(Caption, "DejaVu Sans", 24);
    ASSERT_FALSE(Latin.Empty());
    const auto Drawn = DrawnColumn(Latin, 420);
    int Same = 0;
    for (const char* Japanese : {"IPAMincho", "IPAPMincho", "IPAGothic", "IPAPGothic"}) {
        const TVerticalText Own(Caption, Japanese, 24);
        if (Own.Height() == Latin.Height() && DrawnColumn(Own, 420) == Drawn)
            ++Same;
    }
    EXPECT_EQ(Same, 1);
    // Boxes would make every character the same picture.
    EXPECT_NE(DrawnColumn(TVerticalText("立", "DejaVu Sans", 24), 60),
              DrawnColumn(TVerticalText("体", "DejaVu Sans", 24), 60));

    // Characters the family has keep its own glyphs beside those it lacks:
    // the Latin run above the kanji is drawn as without them.
    const TVerticalText Mixed("Stereo 立体写真", "DejaVu Sans", 24);
    const TVerticalText Head("Stereo ", "DejaVu Sans", 24);
    EXPECT_EQ(Mixed.Width(), Head.Width());
    EXPECT_GT(Mixed.Height(), Head.Height() + 3 * 20);
    const auto Both = DrawnColumn(Mixed, 300);
    const auto Alone = DrawnColumn(Head, 300);
    const std::size_t HeadRows = std::size_t(10 + Head.Height());
    EXPECT_TRUE(std::equal(Alone.begin(), Alone.begin() + 80 * HeadRows, Both.begin()));
    EXPECT_TRUE(std::all_of(Alone.begin() + 80 * HeadRows, Alone.end(), [](TColor C) { return C == clBlack; }));
    EXPECT_FALSE(std::all_of(Both.begin() + 80 * (HeadRows + 2), Both.end(), [](TColor C) { return C == clBlack; }));

    // Letters a Japanese font lacks lie on their side across the middle line
    // like its own, in the band of the font they come from.
    const TVerticalText Accented("ệệệệ", "IPAMincho", 40);
    TBitmap B;
    FillBlack(B, 80, 260);
    Accented.Draw(B, 40.0f + Accented.Width() / 2.0f, 10.0f);
    const TInk I = InkOf(B);
    ASSERT_GT(I.Mass, 0);
    EXPECT_NEAR((I.Left + I.Right) / 2.0, 40.0, 3.0);
    EXPECT_GT(I.Bottom - I.Top, 2 * (I.Right - I.Left));
    EXPECT_GT(Accented.Height(), 4 * 20.0f);

    // A character no installed font has still takes its place in the column.
    const TVerticalText Unknown("字\U0010FFFD字", "DejaVu Sans", 24);
    EXPECT_GT(Unknown.Height(), TVerticalText("字字", "DejaVu Sans", 24).Height());
}
