// Area integration of a 24-megapixel photo down to the composer's heights:
// the real resampler against the literal pixel-by-pixel steps.
#include <benchmark/benchmark.h>

#include <random>

#include "ReferenceResize.h"
#include "engine/Resample.h"

using namespace pairlume;

namespace {

// Both benchmarks read this one picture, so their rows compare like with like; the fixed seed
// gives the same pixels on each run.
const TBitmap& Photo()
{
    // Built on the first call and never deleted, so the reference stays valid until the process
    // ends.
    static TBitmap* B = [] {
        auto* P = new TBitmap;
        P->SetPixelFormat(pf24bit);
        P->SetSize(6000, 4000);
        std::mt19937 Rng(42);
        for (int Y = 0; Y < P->Height(); ++Y) {
            std::uint8_t* Row = P->ScanLine(Y);
            // A diagonal ramp plus 0 to 15 of noise, wrapping at 256: column 5999 of row 3999
            // gives 9998 / 16 = 624, stored as 112 before noise.
            for (int I = 0; I < 6000 * 3; ++I)
                Row[I] = std::uint8_t((I / 3 + Y) / 16 + (Rng() & 15));
        }
        return P;
    }();
    return *B;
}

void BM_Integral(benchmark::State& State)
{
    // The width keeps the 3:2 shape: 300 gives 450, 1500 gives 2250.
    const int H = int(State.range(0));
    Photo(); // made once, outside the timing
    for (auto _ : State)
        benchmark::DoNotOptimize(ResizeIntegral(Photo(), 6000 * H / 4000, H, false));
}

void BM_IntegralLiteral(benchmark::State& State)
{
    const int H = int(State.range(0));
    // A filter can make this the first benchmark to run, so it too builds the picture before
    // timing starts.
    Photo();
    for (auto _ : State)
        benchmark::DoNotOptimize(reference::Integral(Photo(), 6000 * H / 4000, H));
}

} // namespace

// Wall-clock time sets the iteration count, so work done on other threads would be counted too.
BENCHMARK(BM_Integral)->Arg(300)->Arg(1500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IntegralLiteral)->Arg(300)->Arg(1500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
