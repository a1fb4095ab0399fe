// Alignment of a 24-megapixel pair: measuring the correction, and measuring
// and correcting both views as the window does at its default height of
// 300 rows (and at the largest, 1500), against the goal of 0.3 s for the
// pair. The full-resolution correction is timed apart: the window never
// needs it, as it works at no more than twice the height it shows.
#include <benchmark/benchmark.h>

#include "AlignTestPairs.h"
#include "engine/StereoAlignment.h"

using namespace pairlume;

namespace {

struct TPair {
    TBitmap Left, Right;
    TPair() { test::MakeStereoPair(test::TAlignCase{6000, 4000, 40, 0.8, 1.01, 120, 3}, Left, Right); }
};

const TPair& Pair()
{
    static const TPair P;
    return P;
}

void BM_Measure24MP(benchmark::State& State)
{
    const TPair& P = Pair();
    for (auto _ : State) {
        const TStereoAlignment A = MeasureStereoAlignment(P.Left, P.Right);
        if (!A.Aligned)
            State.SkipWithError("cannot align");
        benchmark::DoNotOptimize(A);
    }
}
BENCHMARK(BM_Measure24MP)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(5);

// The argument is the height the window shows; 0 corrects at full resolution.
void BM_MeasureAndCorrect24MP(benchmark::State& State)
{
    const TPair& P = Pair();
    const int Height = int(State.range(0));
    for (auto _ : State) {
        const TStereoAlignment A = MeasureStereoAlignment(P.Left, P.Right);
        if (!A.Aligned) {
            State.SkipWithError("cannot align");
            break;
        }
        auto L = AlignedView(P.Left, P.Right, A, false, Height);
        auto R = AlignedView(P.Left, P.Right, A, true, Height);
        benchmark::DoNotOptimize(L->ScanLine(0));
        benchmark::DoNotOptimize(R->ScanLine(0));
    }
}
BENCHMARK(BM_MeasureAndCorrect24MP)->Arg(300)->Arg(1500)->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
