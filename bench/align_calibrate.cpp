// The pairs behind the alignment's check of its own fit: generated pairs
// with a known correction, made hard the way real files are (small pictures
// blown up to a camera's size, taken dark, with grain, the two views
// exposed differently) or left easy (photos at their own size), each
// measured without the check. One line per pair: how it was made, what the
// measurement says of itself (its residual, its matches, its corner
// uncertainty in percent of the height), whether the check accepts it, and
// how far it really is from the known correction (the corner error: the
// largest vertical error the correction leaves at a corner, in percent of
// the height). The last lines sum up, per kind, how many pairs the check
// accepts and the largest corner error among them.
//
//     align_calibrate [COUNT [FIRST]]     (200 pairs from number 1 unless told)
//
// Every pair follows from its number alone, so a line can be made again.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "AlignTestPairs.h"
#include "engine/StereoAlignment.h"

using namespace pairlume;
using namespace pairlume::test;

namespace {

// Two hard pairs for every easy one.
bool Hard(int Number)
{
    return Number % 3 != 0;
}

THardPair PairOf(int Number)
{
    std::mt19937 Random(std::uint32_t(Number) * 2654435761u + 17);
    auto Uniform = [&](double Low, double High) { return std::uniform_real_distribution<double>(Low, High)(Random); };
    THardPair P;
    if (Hard(Number)) {
        // Grain before enlarging: blobs as large as the enlargement.
        static const int Sizes[][4] = {{640, 480, 6000, 4500}, {600, 400, 6000, 4000}, {800, 600, 6000, 4500},
                                       {960, 640, 6000, 4000}, {640, 480, 3000, 2250}, {600, 400, 3000, 2000}};
        const auto& S = Sizes[Random() % 6];
        P.Case.Width = S[0];
        P.Case.Height = S[1];
        P.Width = S[2];
        P.Height = S[3];
        P.LeftGain = Uniform(0.15, 0.9);
        P.RightGain = std::min(1.2, P.LeftGain * Uniform(0.6, 1.4));
        P.Grain = Uniform(2, 18);
    } else {
        static const int Sizes[][2] = {{1500, 1000}, {1000, 1500}, {3000, 2000}, {2400, 1800}};
        const auto& S = Sizes[Random() % 4];
        P.Case.Width = S[0];
        P.Case.Height = S[1];
        P.LeftGain = Uniform(0.5, 1);
        P.RightGain = std::min(1.2, P.LeftGain * Uniform(0.7, 1.3));
        P.Grain = Uniform(0, 4);
    }
    P.Case.VerticalPx = Uniform(-0.03, 0.03) * P.Case.Height;
    P.Case.RotationDeg = Uniform(-2, 2);
    P.Case.Scale = Uniform(0.97, 1.03);
    P.Case.Disparity = Uniform(10, 40) * P.Case.Width / 1500.0;
    P.Case.Seed = std::uint32_t(Number);
    return P;
}

} // namespace

int main(int Argc, char** Argv)
{
    const int Count = Argc > 1 ? std::atoi(Argv[1]) : 200;
    const int First = Argc > 2 ? std::atoi(Argv[2]) : 1;
    struct TSum {
        int Pairs = 0, Accepted = 0, Over = 0;
        double Worst = 0;
    } HardSum, EasySum;
    std::printf("# number kind source measured left_gain right_gain grain aligned vertical_px rotation_deg scale "
                "residual_px matches uncertainty_percent accepted corner_error_percent\n");
    for (int N = First; N < First + Count; ++N) {
        const THardPair P = PairOf(N);
        const TAlignCase Measured = MeasuredCase(P);
        TBitmap Left, Right;
        MakeHardPair(P, Left, Right);
        const TStereoAlignment A = MeasureStereoAlignment(Left, Right, HUGE_VAL);
        const double Error = A.Aligned ? CornerErrorPercent(Measured, A) : 0;
        const double Uncertainty = 100 * A.CornerUncertaintyPx / Measured.Height;
        const bool Accepted = A.Aligned && A.CornerUncertaintyPx <= MaxAlignCornerUncertainty * Measured.Height;
        std::printf("%d %s %dx%d %dx%d %.2f %.2f %.1f %d %.2f %.4f %.5f %.2f %d %.4f %d %.4f\n", N,
                    Hard(N) ? "enlarged" : "photo", P.Case.Width, P.Case.Height, Measured.Width, Measured.Height,
                    P.LeftGain, P.RightGain, P.Grain, int(A.Aligned), A.VerticalPx, A.RotationDeg, A.Scale,
                    A.ResidualPx, A.Matches, Uncertainty, int(Accepted), Error);
        std::fflush(stdout);
        TSum& S = Hard(N) ? HardSum : EasySum;
        ++S.Pairs;
        if (Accepted) {
            ++S.Accepted;
            S.Over += Error > 0.2;
            S.Worst = std::max(S.Worst, Error);
        }
    }
    for (const auto& [Name, S] : {std::pair<const char*, TSum>{"enlarged", HardSum}, {"photo", EasySum}})
        std::printf("# %s: %d pairs, %d accepted, %d of them with a corner error over 0.2 %%, the largest %.4f %%\n",
                    Name, S.Pairs, S.Accepted, S.Over, S.Worst);
}
