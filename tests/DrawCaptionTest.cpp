/*
 * Checks DrawCaption by drawing onto a 32-bit picture and looking at what changed. The fixture
 * paints a fresh black 610 x 300 picture before each test, and a test that needs another size, or
 * a clean surface between two drawings, calls Make again. Results are then judged in two ways: Ink
 * gives the bounds and count of the non-black pixels, for questions of place, and Bytes copies the
 * raw rows, for questions of exact equality. Both read the picture as it stands, so they must be
 * called before the next Make.
 */
#include "engine/DrawCaption.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "platform/VerticalText.h"

using namespace pairlume;

namespace {

const std::string DefaultFont = "ＭＳ Ｐ明朝";
const std::string DefaultCaption = "ふろくのビュアーで覗きましょう";

// A composite-sized black picture in the display format.
struct Composite : ::testing::Test {
    TBitmap B;
    void Make(int W, int H)
    {
        B.SetSize(W, H);
        B.Canvas().Brush.Color = clBlack;
        B.Canvas().FillRect(TRect{0, 0, W, H});
    }
    void SetUp() override { Make(610, 300); }

    struct TInk {
        // With nothing drawn, Left stays INT_MAX and Right stays -1, so tests check Pixels before
        // trusting the bounds. Exclusive ends make the centre a plain mean: ink in columns 296 to
        // 313 gives (296 + 314) / 2 = 305.
        int Left = INT_MAX, Top = INT_MAX, Right = -1, Bottom = -1; // Right and Bottom exclusive
        long long Pixels = 0;
    };
    TInk Ink() const
    {
        TInk I;
        for (int Y = 0; Y < B.Height(); ++Y)
            for (int X = 0; X < B.Width(); ++X)
                if (B.Pixel(X, Y) != clBlack) {
                    I.Left = std::min(I.Left, X);
                    I.Right = std::max(I.Right, X + 1);
                    I.Top = std::min(I.Top, Y);
                    I.Bottom = std::max(I.Bottom, Y + 1);
                    ++I.Pixels;
                }
        return I;
    }
    // Includes the fourth byte of each pixel, which Ink doesn't look at.
    std::vector<std::uint8_t> Bytes() const
    {
        std::vector<std::uint8_t> V;
        for (int Y = 0; Y < B.Height(); ++Y)
            V.insert(V.end(), B.ScanLine(Y), B.ScanLine(Y) + B.RowBytes());
        return V;
    }
};

using DrawCaptionTest = Composite;

} // namespace

TEST_F(DrawCaptionTest, EmptyCaptionChangesNothing)
{
    // A varied background shows up a stray fill that would go unnoticed on black.
    for (int Y = 0; Y < 300; ++Y)
        for (int X = 0; X < 610; ++X)
            B.SetPixel(X, Y, RGB(std::uint8_t(X), std::uint8_t(Y), std::uint8_t(X + Y)));
    const auto Before = Bytes();
    DrawCaption(B.Canvas(), 305, 300, "", DefaultFont, 18);
    EXPECT_EQ(Bytes(), Before);
}

TEST_F(DrawCaptionTest, ColumnIsCentredOnTheGapAndOnTheHeight)
{
    // Ideographs fill their squares evenly, so the ink's extent shows the
    // column's place on both axes.
    const struct {
        // CenterX is often not the middle of the picture (123 of 400), so centring on the width
        // instead would fail.
        int Width, Height, CenterX, Size;
        const char* Font;
    } Cases[] = {
        {610, 300, 305, 18, "ＭＳ Ｐ明朝"}, {610, 301, 300, 18, "ＭＳ Ｐ明朝"}, {400, 250, 123, 24, "IPAGothic"},
        {200, 120, 100, 11, "IPAMincho"},
    };
    for (const auto& C : Cases) {
        Make(C.Width, C.Height);
        DrawCaption(B.Canvas(), C.CenterX, C.Height, "国田中国", C.Font, C.Size);
        const TInk I = Ink();
        ASSERT_GT(I.Pixels, 0) << C.Font;
        // The two spare pixels allow for soft edges; a second column would add about a whole Size.
        EXPECT_LE(I.Right - I.Left, C.Size + 2) << "one column";
        EXPECT_NEAR((I.Left + I.Right) / 2.0, C.CenterX, 1.0) << C.Font << " " << C.Size;
        EXPECT_NEAR((I.Top + I.Bottom) / 2.0, C.Height / 2.0, 1.0) << C.Font << " " << C.Size;
        // Four stacked characters of size 18 span about 72 rows, over the limit of 54; written
        // sideways they would span about 18.
        EXPECT_GT(I.Bottom - I.Top, 3 * C.Size) << "top to bottom";
    }
}

TEST_F(DrawCaptionTest, DefaultCaptionIsOneWhiteColumnOfGreyEdges)
{
    DrawCaption(B.Canvas(), 305, 300, DefaultCaption, DefaultFont, 18);
    const TInk I = Ink();
    ASSERT_GT(I.Pixels, 0);
    EXPECT_NEAR((I.Left + I.Right) / 2.0, 305.0, 1.0);
    EXPECT_LE(I.Right - I.Left, 20);
    // Fifteen characters of about one em each, centred on the height.
    const TVerticalText Column(DefaultCaption, DefaultFont, 18);
    // Were the column 270 high, Top would be 15: ink must then start in rows 14 to 23 and end
    // between 277 and 287.
    const double Top = (300 - double(Column.Height())) / 2;
    EXPECT_GT(Column.Height(), 200.0f);
    EXPECT_GE(I.Top, int(Top) - 1);
    EXPECT_LE(I.Bottom, int(Top + Column.Height()) + 2);
    EXPECT_LT(I.Top, Top + 9);
    EXPECT_GT(I.Bottom, Top + Column.Height() - 9);

    int White = 0, Grey = 0;
    for (int Y = 0; Y < 300; ++Y)
        for (int X = 0; X < 610; ++X) {
            const TColor C = B.Pixel(X, Y);
            // Equal channels rule out coloured subpixel edges.
            ASSERT_TRUE(GetRValue(C) == GetGValue(C) && GetGValue(C) == GetBValue(C)) << X << "," << Y;
            White += GetRValue(C) == 255;
            Grey += GetRValue(C) > 0 && GetRValue(C) < 255;
            ASSERT_EQ(B.ScanLine(Y)[4 * X + 3], 0xFF);
        }
    // Thin strokes of an unhinted Mincho at 18 pixels: mostly grey, some full white.
    EXPECT_GT(White, 0);
    EXPECT_GT(Grey, 300);
}

TEST_F(DrawCaptionTest, CaptionLongerThanTheHeightIsCutEquallyAtBothEnds)
{
    const std::string Long = "国立国会図書館で立体写真を覗きましょう国";
    // Adding 2 * Margin rows moves the centre by exactly Margin, from 60 to 260, a whole number,
    // so glyphs land on the same fractions of a pixel and the bytes can match.
    const int Short = 120, Margin = 200;
    Make(60, Short);
    DrawCaption(B.Canvas(), 30, Short, Long, DefaultFont, 18);
    const TInk Cut = Ink();
    EXPECT_EQ(Cut.Top, 0);
    EXPECT_EQ(Cut.Bottom, Short);
    const auto CutBytes = Bytes();

    // The same caption with room to spare: its middle rows are the cut picture.
    Make(60, Short + 2 * Margin);
    DrawCaption(B.Canvas(), 30, Short + 2 * Margin, Long, DefaultFont, 18);
    const TInk Whole = Ink();
    EXPECT_GT(Whole.Top, 0);
    EXPECT_LT(Whole.Bottom, Short + 2 * Margin);
    // The caption begins and ends with the same character, so the gaps above and below can be
    // compared.
    EXPECT_NEAR(Whole.Top, Short + 2 * Margin - Whole.Bottom, 1);
    std::vector<std::uint8_t> Middle;
    for (int Y = Margin; Y < Margin + Short; ++Y)
        Middle.insert(Middle.end(), B.ScanLine(Y), B.ScanLine(Y) + B.RowBytes());
    EXPECT_EQ(Middle, CutBytes);
}

TEST_F(DrawCaptionTest, UnknownFamilyOrBadSizeDrawsNothing)
{
    const struct {
        const char* Font;
        int Size;
    } Cases[] = {
        {"NoSuchFamily", 18}, {"", 18},        {"IPAP Mincho", 18}, {"ＭＳ Ｐ明朝", 0},
        {"ＭＳ Ｐ明朝", -18}, {"ＭＳ Ｐ明朝", 2001}, {"ＭＳ Ｐ明朝", INT_MAX}, {"ＭＳ Ｐ明朝", INT_MIN},
    };
    // One snapshot serves all cases, since none may leave a mark.
    const auto Before = Bytes();
    for (const auto& C : Cases) {
        EXPECT_NO_THROW(DrawCaption(B.Canvas(), 305, 300, DefaultCaption, C.Font, C.Size));
        EXPECT_EQ(Bytes(), Before) << C.Font << " " << C.Size;
    }
}

TEST_F(DrawCaptionTest, FamilyNamesChooseTheirFonts)
{
    // The default name draws exactly what its IPA counterpart draws, and
    // proportional kana differ from the fixed-width family.
    auto Draw = [&](const std::string& Font) {
        Make(610, 300);
        DrawCaption(B.Canvas(), 305, 300, DefaultCaption, Font, 18);
        // Two blank pictures would also compare equal, so each drawing must first show ink.
        EXPECT_GT(Ink().Pixels, 0) << Font;
        return Bytes();
    };
    const auto Default = Draw(DefaultFont);
    EXPECT_EQ(Draw("MS PMincho"), Default);
    EXPECT_EQ(Draw("IPAPMincho"), Default);
    EXPECT_EQ(Draw("ipapmincho"), Default);
    EXPECT_NE(Draw("IPAMincho"), Default);
    EXPECT_NE(Draw("ＭＳ Ｐゴシック"), Default);
}

TEST_F(DrawCaptionTest, LargestSizeStillDraws)
{
    // The em square far exceeds the picture, reaching from about column -695 to 1305, so this also
    // exercises clipping on all four sides.
    DrawCaption(B.Canvas(), 305, 300, "国", DefaultFont, 2000);
    EXPECT_GT(Ink().Pixels, 0);
}
