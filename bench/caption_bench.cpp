// The caption's share of a composition: the default caption drawn into the
// gap of a 610 x 300 composite, with fonts already open as they are after the
// first composition.
#include <benchmark/benchmark.h>

#include "engine/DrawCaption.h"
#include "engine/PairSession.h"

using namespace pairlume;

namespace {

void BM_DrawCaptionDefault(benchmark::State& State)
{
    TBitmap Composite;
    Composite.SetSize(610, 300);
    Composite.Canvas().Brush.Color = clBlack;
    Composite.Canvas().FillRect(TRect{0, 0, 610, 300});
    const std::string Text = "ふろくのビュアーで覗きましょう";
    const std::string Font = "ＭＳ Ｐ明朝";
    DrawCaption(Composite.Canvas(), 305, 300, Text, Font, 18);
    for (auto _ : State) {
        DrawCaption(Composite.Canvas(), 305, 300, Text, Font, 18);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawCaptionDefault)->Unit(benchmark::kMicrosecond);

// The same caption in a family without Japanese: every character is looked
// up and drawn from the font standing in for it.
void BM_DrawCaptionStandingInFont(benchmark::State& State)
{
    TBitmap Composite;
    Composite.SetSize(610, 300);
    Composite.Canvas().Brush.Color = clBlack;
    Composite.Canvas().FillRect(TRect{0, 0, 610, 300});
    const std::string Text = "ふろくのビュアーで覗きましょう";
    const std::string Font = "DejaVu Sans";
    DrawCaption(Composite.Canvas(), 305, 300, Text, Font, 18);
    for (auto _ : State) {
        DrawCaption(Composite.Canvas(), 305, 300, Text, Font, 18);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawCaptionStandingInFont)->Unit(benchmark::kMicrosecond);

// The composite rebuilt from the cropped squares (what a change of gap, icon
// or caption costs), without (0) and with (1) the default caption.
void BM_RecomposeCompositeOnly(benchmark::State& State)
{
    TPairSession C;
    for (const TPairSide Side : {TPairSide::Left, TPairSide::Right}) {
        TBitmap B;
        B.SetPixelFormat(pf24bit);
        B.SetSize(400, 300);
        B.Canvas().Brush.Color = RGB(40, 80, 120);
        B.Canvas().FillRect(TRect{0, 0, 400, 300});
        C.SetPicture(Side, B, "");
    }
    TPairSettings S;
    S.Text = State.range(0) ? "ふろくのビュアーで覗きましょう" : "";
    C.SetSettings(S);
    C.Compose();
    // A gap of one pixel more or less each time: the composite alone is made again.
    for (auto _ : State) {
        S.Space = S.Space == 10 ? 11 : 10;
        C.SetSettings(S);
        C.Compose();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RecomposeCompositeOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
