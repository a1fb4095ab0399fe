#include "engine/StereoAlignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>

#include "AlignTestPairs.h"

namespace pairlume {

std::ostream& operator<<(std::ostream& Out, const TStereoAlignment& A)
{
    return Out << "aligned " << A.Aligned << " vertical " << A.VerticalPx << " rotation " << A.RotationDeg << " scale "
               << A.Scale << " residual " << A.ResidualPx << " matches " << A.Matches << " corner uncertainty "
               << A.CornerUncertaintyPx;
}

namespace test {

void PrintTo(const TAlignCase& C, std::ostream* Out)
{
    *Out << C.Width << "x" << C.Height << " vertical " << C.VerticalPx << " rotation " << C.RotationDeg << " scale "
         << C.Scale << " disparity " << C.Disparity;
}

} // namespace test
} // namespace pairlume

using namespace pairlume;
using namespace pairlume::test;

namespace {

// The tolerances asked of the measurement: vertical offset within 0.5 px, rotation within
// 0.03 degrees, scale within 0.1 %, residual under 0.5 px.
constexpr double VerticalTolerance = 0.5;
constexpr double RotationTolerance = 0.03;
constexpr double ScaleTolerance = 0.001;

void ExpectNoCorrection(const TStereoAlignment& A)
{
    EXPECT_FALSE(A.Aligned) << A;
    EXPECT_EQ(A.VerticalPx, 0);
    EXPECT_EQ(A.RotationDeg, 0);
    EXPECT_EQ(A.Scale, 1);
}

} // namespace

class StereoAlignAccuracy : public testing::TestWithParam<TAlignCase> {};

// Each pair is measured, corrected, and the corrected pair measured again: it
// must then show no vertical offset, turn or size difference.
TEST_P(StereoAlignAccuracy, RecoversTheKnownErrorAndLeavesNoVerticalDisparity)
{
    const TAlignCase& Case = GetParam();
    TBitmap Left, Right;
    MakeStereoPair(Case, Left, Right);
    const TStereoAlignment A = MeasureStereoAlignment(Left, Right);
    SCOPED_TRACE(testing::Message() << A);
    ASSERT_TRUE(A.Aligned);
    EXPECT_NEAR(A.VerticalPx, Case.VerticalPx, VerticalTolerance);
    EXPECT_NEAR(A.RotationDeg, Case.RotationDeg, RotationTolerance);
    EXPECT_NEAR(A.Scale, Case.Scale, ScaleTolerance * Case.Scale);
    EXPECT_LT(A.ResidualPx, 0.5);
    EXPECT_GE(A.Matches, 100);

    const auto LeftCut = AlignedView(Left, Right, A, false, 0);
    const auto RightCut = AlignedView(Left, Right, A, true, 0);
    ASSERT_EQ(LeftCut->Width(), RightCut->Width());
    ASSERT_EQ(LeftCut->Height(), RightCut->Height());
    EXPECT_GT(std::int64_t(LeftCut->Width()) * LeftCut->Height(), std::int64_t(Left.Width()) * Left.Height() / 2);
    const TStereoAlignment After = MeasureStereoAlignment(*LeftCut, *RightCut);
    SCOPED_TRACE(testing::Message() << "after " << After);
    ASSERT_TRUE(After.Aligned);
    EXPECT_NEAR(After.VerticalPx, 0, VerticalTolerance);
    EXPECT_NEAR(After.RotationDeg, 0, RotationTolerance);
    EXPECT_NEAR(After.Scale, 1, ScaleTolerance);
    EXPECT_LT(After.ResidualPx, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    GeneratedPairs, StereoAlignAccuracy,
    testing::Values(TAlignCase{1500, 1000, 0, 0, 1, 30, 1},         // already aligned
                    TAlignCase{1500, 1000, 20, 0, 1, 40, 2},        // right view lower
                    TAlignCase{1500, 1000, -20, 2, 1.02, 25, 3},    // higher, turned, larger
                    TAlignCase{1500, 1000, 7.3, -2, 0.98, 45, 4},   // turned the other way, smaller
                    TAlignCase{1000, 1500, -11.6, 0.7, 1.004, 30, 5}, // portrait
                    TAlignCase{6000, 4000, -80, 1.9, 0.985, 160, 7})); // a 24-megapixel camera's pair

// A right view taken darker (or brighter) than the left is measured as
// finely as one of the same exposure: the corners within 0.005 % of the
// height of the known correction, the residual a small fraction of a pixel. The
// same holds for a right view of another size, which is measured on the
// working copies alone.
TEST(StereoAlign, ADifferentExposureCostsNoAccuracy)
{
    const TAlignCase Case{1500, 1000, -12, 0.9, 1.008, 30, 14};
    TBitmap Left, Right;
    MakeStereoPair(Case, Left, Right);
    struct {
        double Gain;
        bool Larger; // the right view enlarged to 2250 x 1500
    } const Exposures[] = {{1, false}, {0.85, false}, {0.5, false}, {1.3, false}, {0.5, true}};
    for (const auto& E : Exposures) {
        SCOPED_TRACE(testing::Message() << "right view at " << E.Gain * 100 << " %" << (E.Larger ? ", larger" : ""));
        TBitmap Exposed;
        if (E.Larger)
            Enlarge(Right, 2250, 1500, Exposed);
        else
            Exposed.Assign(Right);
        Expose(Exposed, E.Gain, 0, 1);
        const TStereoAlignment A = MeasureStereoAlignment(Left, Exposed);
        EXPECT_TRUE(A.Aligned) << A;
        EXPECT_LT(CornerErrorPercent(Case, A), 0.005) << A;
        EXPECT_LT(A.ResidualPx, 0.2) << A;
    }
}

// Small pictures blown up to a camera's size, taken dark and grainy, give
// few matches scattered by pixels, and a fit on them can be confidently
// wrong. The measurement refuses such a pair or gets it right: no corner
// more than 0.2 % of the height off the known correction. The first two
// once came out 0.40 % and 0.35 % off; the third rests on two dozen matches
// scattered by more than a pixel, a fit too uncertain to be applied.
TEST(StereoAlign, HardPairsAreRefusedRatherThanWronglyCorrected)
{
    struct {
        THardPair Pair;
        bool Refused;
    } const Cases[] = {
        {{{600, 400, 2.13, -0.61, 0.9946, 10.6, 317}, 3000, 2000, 0.75, 1.01, 3.7}, false},
        {{{640, 480, -1.96, -0.92, 1.023, 12.1, 371}, 3000, 2250, 0.73, 0.97, 7.1}, false},
        {{{600, 400, -11.83, -0.74, 0.9935, 15.9, 82}, 3000, 2000, 0.36, 0.41, 15.9}, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << "pair " << C.Pair.Case.Seed);
        TBitmap Left, Right;
        MakeHardPair(C.Pair, Left, Right);
        const TStereoAlignment A = MeasureStereoAlignment(Left, Right);
        EXPECT_EQ(A.Aligned, !C.Refused) << A;
        if (A.Aligned)
            EXPECT_LE(CornerErrorPercent(MeasuredCase(C.Pair), A), 0.2) << A;
    }
}

TEST(StereoAlign, SwappedSidesGiveTheInverseCorrection)
{
    TBitmap Left, Right;
    MakeStereoPair(TAlignCase{1500, 1000, 15, 1.2, 1.01, 30, 8}, Left, Right);
    const TStereoAlignment Forward = MeasureStereoAlignment(Left, Right);
    const TStereoAlignment Back = MeasureStereoAlignment(Right, Left);
    ASSERT_TRUE(Forward.Aligned);
    ASSERT_TRUE(Back.Aligned);
    EXPECT_NEAR(Back.RotationDeg, -Forward.RotationDeg, RotationTolerance);
    EXPECT_NEAR(Back.Scale, 1 / Forward.Scale, ScaleTolerance);
    // Moving the right view's centre up by V and scaling it by S moves the
    // left's centre down by V / S, near enough for a small turn.
    EXPECT_NEAR(Back.VerticalPx, -Forward.VerticalPx / Forward.Scale, VerticalTolerance);
}

TEST(StereoAlign, PicturesWithoutACommonSceneCannotBeAligned)
{
    TBitmap Flat, Scene1, Scene2, Empty;
    MakeFeatureless(Flat, 1500, 1000);
    MakeScene(Scene1, 1500, 1000, 11);
    MakeScene(Scene2, 1500, 1000, 12);
    {
        SCOPED_TRACE("featureless");
        ExpectNoCorrection(MeasureStereoAlignment(Flat, Flat));
    }
    {
        SCOPED_TRACE("featureless against a scene");
        ExpectNoCorrection(MeasureStereoAlignment(Scene1, Flat));
    }
    {
        SCOPED_TRACE("unrelated scenes");
        ExpectNoCorrection(MeasureStereoAlignment(Scene1, Scene2));
    }
    {
        SCOPED_TRACE("an empty side");
        ExpectNoCorrection(MeasureStereoAlignment(Scene1, Empty));
    }
    {
        SCOPED_TRACE("tiny pictures");
        TBitmap Tiny1, Tiny2;
        MakeScene(Tiny1, 12, 9, 1);
        MakeScene(Tiny2, 12, 9, 1);
        ExpectNoCorrection(MeasureStereoAlignment(Tiny1, Tiny2));
    }
}

// A turn of 30 degrees is no stereo pair's error: refused, not corrected.
TEST(StereoAlign, ImplausibleCorrectionsAreRefused)
{
    TBitmap Left, Right;
    MakeStereoPair(TAlignCase{1500, 1000, 0, 30, 1, 10, 9}, Left, Right);
    ExpectNoCorrection(MeasureStereoAlignment(Left, Right));
    MakeStereoPair(TAlignCase{1500, 1000, 0, 0, 1.5, 10, 9}, Left, Right);
    ExpectNoCorrection(MeasureStereoAlignment(Left, Right));
}

TEST(StereoAlign, MeasuringIsRepeatable)
{
    TBitmap Left, Right;
    MakeStereoPair(TAlignCase{1500, 1000, 5, 0.5, 1.005, 30, 10}, Left, Right);
    const TStereoAlignment A = MeasureStereoAlignment(Left, Right);
    const TStereoAlignment B = MeasureStereoAlignment(Left, Right);
    EXPECT_EQ(A.VerticalPx, B.VerticalPx);
    EXPECT_EQ(A.RotationDeg, B.RotationDeg);
    EXPECT_EQ(A.Scale, B.Scale);
    EXPECT_EQ(A.Matches, B.Matches);
}

// The views are worked at the smallest whole reduction that keeps them at
// least twice the target height, and the right source may be of another size
// than the left.
TEST(StereoAlign, AlignedViewsAreReducedForTheTargetHeightAndMatchInSize)
{
    TBitmap Left, Right, RightLarger;
    MakeStereoPair(TAlignCase{1500, 1000, 10, 1, 1.01, 30, 13}, Left, Right);
    const TStereoAlignment A = MeasureStereoAlignment(Left, Right);
    ASSERT_TRUE(A.Aligned);
    const auto Full = AlignedView(Left, Right, A, false, 0);
    const auto Reduced = AlignedView(Left, Right, A, false, 250);
    const auto ReducedRight = AlignedView(Left, Right, A, true, 250);
    EXPECT_NEAR(Reduced->Height(), Full->Height() / 2.0, 2);
    EXPECT_EQ(Reduced->Width(), ReducedRight->Width());
    EXPECT_EQ(Reduced->Height(), ReducedRight->Height());
    // The same right view at twice the size measures the same correction in
    // the left's pixels.
    RightLarger.Allocate(pf24bit, 3000, 2000);
    for (int Y = 0; Y < 2000; ++Y)
        for (int X = 0; X < 3000; ++X)
            std::memcpy(RightLarger.ScanLine(Y) + 3 * X, Right.ScanLine(Y / 2) + 3 * (X / 2), 3);
    const TStereoAlignment B = MeasureStereoAlignment(Left, RightLarger);
    ASSERT_TRUE(B.Aligned);
    EXPECT_NEAR(B.VerticalPx, A.VerticalPx, 0.5);
    EXPECT_NEAR(B.RotationDeg, A.RotationDeg, 0.05);
    EXPECT_NEAR(B.Scale, A.Scale, 0.002);
    const auto L2 = AlignedView(Left, RightLarger, B, false, 0);
    const auto R2 = AlignedView(Left, RightLarger, B, true, 0);
    EXPECT_EQ(L2->Width(), R2->Width());
    EXPECT_EQ(L2->Height(), R2->Height());
}

TEST(StereoAlign, CorrectionInWords)
{
    struct {
        TStereoAlignment A;
        const char* Words;
    } const Cases[] = {
        {{true, 12.3, -0.4, 1.003, 0.1, 200}, "上下 +12 px 回転 −0.40° 倍率 100.3%"},
        {{true, -7.6, 1.256, 0.9871, 0.1, 200}, "上下 −8 px 回転 +1.26° 倍率 98.7%"},
        {{true, -0.4, -0.004, 1, 0.1, 200}, "上下 +0 px 回転 +0.00° 倍率 100.0%"},
        {{false, 0, 0, 1, 0, 3}, "位置合わせできません"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(MessageText(DescribeAlignment(C.A)), C.Words);
}

// The depth range comes from the same matches: on pairs whose near and far
// parallax are known by construction, the 2nd and 98th percentiles are those
// values, whatever correction the right view needs.
TEST(StereoAlign, NearAndFarParallaxAreTheSceneKnownDepthRange)
{
    struct {
        const char* Name;
        TAlignCase Case;
        bool CorrectionMovesX; // a turn or a size changes the x of the views as they stand
    } const Cases[] = {
        {"behind and in front of the frame", {1500, 1000, 0, 0, 1, 0, 21, true, -12, 35}, false},
        {"right view lower", {1500, 1000, 14, 0, 1, 0, 22, true, -30, -4}, false},
        {"all behind, turned and larger", {1500, 1000, -9, 1.5, 1.015, 0, 23, true, 6, 48}, true},
        {"portrait, smaller", {1000, 1500, 5, -0.6, 0.99, 0, 24, true, -20, 20}, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TBitmap Left, Right;
        MakeStereoPair(C.Case, Left, Right);
        const TStereoAlignment A = MeasureStereoAlignment(Left, Right);
        ASSERT_TRUE(A.Aligned) << A;
        EXPECT_NEAR(A.NearParallaxPx, C.Case.NearPx, 0.5);
        EXPECT_NEAR(A.FarParallaxPx, C.Case.FarPx, 0.5);
        if (!C.CorrectionMovesX) {
            EXPECT_NEAR(A.UncorrectedNearPx, C.Case.NearPx, 0.5);
            EXPECT_NEAR(A.UncorrectedFarPx, C.Case.FarPx, 0.5);
        } else {
            // A turn moves x by up to half the height times its sine.
            EXPECT_GT(std::abs(A.UncorrectedNearPx - A.NearParallaxPx) +
                          std::abs(A.UncorrectedFarPx - A.FarParallaxPx), 1);
        }
    }
}
