// The layouts other than side by side, pixel by pixel against their formulas
// worked out here in double precision, on small pairs of different sizes.
#include "engine/ViewLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ReferenceResize.h"
#include "engine/PairSession.h"

using namespace pairlume;

namespace {

// A 24-bit picture of random pixels, with the extremes 0 and 255 in it.
void FillRandom(TBitmap& B, int W, int H, unsigned Seed)
{
    std::mt19937 Random(Seed);
    B.Allocate(pf24bit, W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < 3 * W; ++X) {
            const unsigned V = Random() % 300;
            B.ScanLine(Y)[X] = std::uint8_t(V >= 280 ? 255 : V >= 256 ? 0 : V);
        }
}

struct TRgb {
    double R, G, B;
};

TRgb PixelOf(const TBitmap& B, int X, int Y)
{
    const std::uint8_t* P = B.ScanLine(Y) + 3 * X;
    return {double(P[2]), double(P[1]), double(P[0])};
}

// Rounding half away from zero; a value within 1e-9 of a half counts as the
// half, since the decimal coefficients are not exact in binary.
double RoundHalfAway(double V)
{
    const double A = std::fabs(V);
    return std::copysign(std::floor(A + 0.5 + 1e-9), V);
}

int Clip(double V)
{
    return int(std::clamp(V, 0.0, 255.0));
}

// Red, green, blue of a composite pixel, whatever its pixel format.
std::array<int, 3> Out(const TBitmap& B, int X, int Y)
{
    const TColor C = B.Pixel(X, Y);
    return {GetRValue(C), GetGValue(C), GetBValue(C)};
}

// The common area worked out from the stated rule: the smaller part of the
// difference cut at the left or top.
struct TOffsets {
    int W, H, LX, LY, RX, RY;
};
TOffsets Offsets(const TBitmap& L, const TBitmap& R)
{
    const int W = std::min(L.Width(), R.Width());
    const int H = std::min(L.Height(), R.Height());
    return {W, H, (L.Width() - W) / 2, (L.Height() - H) / 2, (R.Width() - W) / 2, (R.Height() - H) / 2};
}

const double ML[3][3] = {{0.437, 0.449, 0.164}, {-0.062, -0.062, -0.024}, {-0.048, -0.050, -0.017}};
const double MR[3][3] = {{-0.011, -0.032, -0.007}, {0.377, 0.761, 0.009}, {-0.026, -0.093, 1.234}};

} // namespace

// Left 9 x 4 and right 12 x 5: the right view loses one column on its left
// and two on its right, no row on top and one at the bottom. The larger pair
// is made on two cores.
TEST(ViewLayout, AnaglyphsFollowTheirFormulasOnTheViewsCommonArea)
{
    struct TCase {
        int LW, LH, RW, RH;
        std::array<int, 6> Area; // width, height, left x, left y, right x, right y
    } const Cases[] = {{9, 4, 12, 5, {9, 4, 0, 0, 1, 0}}, {703, 421, 700, 418, {700, 418, 1, 1, 0, 0}}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(::testing::Message() << C.LW << "x" << C.LH << " / " << C.RW << "x" << C.RH);
        TBitmap Left, Right;
        FillRandom(Left, C.LW, C.LH, 1);
        FillRandom(Right, C.RW, C.RH, 2);
        const TCommonArea A = CommonViewArea(Left, Right);
        EXPECT_EQ((std::array{A.Width, A.Height, A.LeftX, A.LeftY, A.RightX, A.RightY}), C.Area);
        const TOffsets O = Offsets(Left, Right);

        TBitmap Colour, Gray;
        ComposeViewLayout(TViewLayout::Anaglyph, Left, Right, Colour);
        ComposeViewLayout(TViewLayout::AnaglyphGray, Left, Right, Gray);
        ASSERT_EQ(Colour.Width(), O.W);
        ASSERT_EQ(Colour.Height(), O.H);
        ASSERT_EQ(Gray.Width(), O.W);
        ASSERT_EQ(Gray.Height(), O.H);
        int Wrong = 0;
        for (int Y = 0; Y < O.H; ++Y)
            for (int X = 0; X < O.W; ++X) {
                const TRgb L = PixelOf(Left, O.LX + X, O.LY + Y);
                const TRgb R = PixelOf(Right, O.RX + X, O.RY + Y);
                const double Lv[3] = {L.R, L.G, L.B};
                const double Rv[3] = {R.R, R.G, R.B};
                std::array<int, 3> Expected{};
                for (int K = 0; K < 3; ++K) {
                    double V = 0;
                    for (int I = 0; I < 3; ++I)
                        V += ML[K][I] * Lv[I] + MR[K][I] * Rv[I];
                    Expected[K] = Clip(RoundHalfAway(V));
                }
                const int LeftLuma = Clip(RoundHalfAway(0.299 * L.R + 0.587 * L.G + 0.114 * L.B));
                const int RightLuma = Clip(RoundHalfAway(0.299 * R.R + 0.587 * R.G + 0.114 * R.B));
                const std::array<int, 3> ExpectedGray{LeftLuma, RightLuma, RightLuma};
                if (Out(Colour, X, Y) != Expected || Out(Gray, X, Y) != ExpectedGray) {
                    if (Wrong++ == 0) {
                        ADD_FAILURE() << "first at x " << X << " y " << Y;
                        EXPECT_EQ(Out(Colour, X, Y), Expected);
                        EXPECT_EQ(Out(Gray, X, Y), ExpectedGray);
                    }
                }
            }
        EXPECT_EQ(Wrong, 0);
    }
}

// Exact halves go up, where ties to even would give the lower value; each
// case has one, worked out by hand in the comment.
TEST(ViewLayout, AnaglyphsRoundExactHalvesAwayFromZero)
{
    struct TCase {
        std::array<std::uint8_t, 3> Left, Right; // red, green, blue
        std::array<int, 3> Colour;
        std::array<int, 3> Gray;
    } const Cases[] = {
        // red (0.437 + 0.449 + 0.164) x 50 = 52.5; green -7.4, blue -5.75
        {{50, 50, 50}, {0, 0, 0}, {53, 0, 0}, {50, 0, 0}},
        // green 0.761 x 50 + 0.009 x 50 = 38.5; red -1.95, blue 57.05; luma 35.05
        {{0, 0, 0}, {0, 50, 50}, {0, 39, 57}, {0, 35, 35}},
        // blue -0.093 x 60 + 1.234 x 120 = 142.5; green 46.74; luma 48.9
        {{0, 0, 0}, {0, 60, 120}, {0, 47, 143}, {0, 49, 49}},
        // luma 0.114 x 250 = 28.5; red 0.164 x 250 = 41
        {{0, 0, 250}, {0, 0, 0}, {41, 0, 0}, {29, 0, 0}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(::testing::PrintToString(C.Left) + " / " + ::testing::PrintToString(C.Right));
        TBitmap Left, Right, Colour, Gray;
        Left.Allocate(pf24bit, 1, 1);
        Right.Allocate(pf24bit, 1, 1);
        Left.SetPixel(0, 0, RGB(C.Left[0], C.Left[1], C.Left[2]));
        Right.SetPixel(0, 0, RGB(C.Right[0], C.Right[1], C.Right[2]));
        ComposeViewLayout(TViewLayout::Anaglyph, Left, Right, Colour);
        ComposeViewLayout(TViewLayout::AnaglyphGray, Left, Right, Gray);
        EXPECT_EQ(Out(Colour, 0, 0), C.Colour);
        EXPECT_EQ(Out(Gray, 0, 0), C.Gray);
    }
}

// Over-under stacks the common areas without a gap; half width squeezes each
// by area averaging to half its width, rounded up for an odd width.
TEST(ViewLayout, OverUnderAndHalfWidthPlaceTheCommonAreas)
{
    struct TCase {
        int LW, LH, RW, RH;
    } const Cases[] = {
        {9, 4, 12, 5}, // odd common width 9: halves of 5, 10 columns in all
        {8, 3, 8, 3},  // even and equal: halves of 4, one view wide
        {1, 2, 4, 2},  // one column: halves of 1
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(::testing::Message() << C.LW << "x" << C.LH << " / " << C.RW << "x" << C.RH);
        TBitmap Left, Right;
        FillRandom(Left, C.LW, C.LH, 3);
        FillRandom(Right, C.RW, C.RH, 4);
        const TOffsets O = Offsets(Left, Right);

        TBitmap OverUnder;
        ComposeViewLayout(TViewLayout::OverUnder, Left, Right, OverUnder);
        ASSERT_EQ(OverUnder.Width(), O.W);
        ASSERT_EQ(OverUnder.Height(), 2 * O.H);
        for (int Y = 0; Y < O.H; ++Y)
            for (int X = 0; X < O.W; ++X) {
                EXPECT_EQ(OverUnder.Pixel(X, Y), Left.Pixel(O.LX + X, O.LY + Y));
                EXPECT_EQ(OverUnder.Pixel(X, O.H + Y), Right.Pixel(O.RX + X, O.RY + Y));
            }

        TBitmap Half;
        ComposeViewLayout(TViewLayout::HalfSideBySide, Left, Right, Half);
        const int HalfWidth = (O.W + 1) / 2;
        ASSERT_EQ(Half.Width(), 2 * HalfWidth);
        ASSERT_EQ(Half.Height(), O.H);
        const auto Squeezed = [&](const TBitmap& View, int X0, int Y0) {
            TBitmap Cut;
            Cut.Allocate(pf24bit, O.W, O.H);
            for (int Y = 0; Y < O.H; ++Y)
                for (int X = 0; X < O.W; ++X)
                    Cut.SetPixel(X, Y, View.Pixel(X0 + X, Y0 + Y));
            return reference::Integral(Cut, HalfWidth, O.H);
        };
        const auto LeftHalf = Squeezed(Left, O.LX, O.LY);
        const auto RightHalf = Squeezed(Right, O.RX, O.RY);
        for (int Y = 0; Y < O.H; ++Y)
            for (int X = 0; X < HalfWidth; ++X) {
                EXPECT_EQ(Half.Pixel(X, Y), LeftHalf->Pixel(X, Y));
                EXPECT_EQ(Half.Pixel(HalfWidth + X, Y), RightHalf->Pixel(X, Y));
            }
    }
}

// One view alone stands beside black of its size; none gives no picture.
TEST(ViewLayout, AMissingViewIsBlack)
{
    TBitmap View, None;
    View.Allocate(pf24bit, 4, 2);
    View.Canvas().Brush.Color = RGB(200, 100, 50);
    View.Canvas().FillRect(TRect{0, 0, 4, 2});
    TBitmap Target;
    ComposeViewLayout(TViewLayout::OverUnder, None, View, Target);
    ASSERT_EQ(Target.Width(), 4);
    ASSERT_EQ(Target.Height(), 4);
    EXPECT_EQ(Target.Pixel(3, 1), clBlack);
    EXPECT_EQ(Target.Pixel(3, 2), RGB(200, 100, 50));
    ComposeViewLayout(TViewLayout::AnaglyphGray, View, None, Target);
    ASSERT_EQ(Target.Width(), 4);
    EXPECT_EQ(Target.Pixel(0, 0), RGB(124, 0, 0)); // 59.8 + 58.7 + 5.7
    ComposeViewLayout(TViewLayout::HalfSideBySide, None, None, Target);
    EXPECT_TRUE(Target.Empty());
}

TEST(ViewLayout, WordsNameTheLayoutsAndAnUnknownStoredWordIsSideBySide)
{
    for (TViewLayout Layout : AllViewLayouts)
        EXPECT_EQ(ViewLayoutOfId(ViewLayoutId(Layout)), Layout);
    EXPECT_EQ(ViewLayoutId(TViewLayout::AnaglyphGray), "anaglyph-gray");
    EXPECT_EQ(ViewLayoutOfId("Anaglyph"), std::nullopt);
    EXPECT_EQ(StoredViewLayout("half-sbs"), TViewLayout::HalfSideBySide);
    for (const char* Word : {"", "bogus", "SBS", " over-under", "3"})
        EXPECT_EQ(StoredViewLayout(Word), TViewLayout::SideBySide) << Word;
}
