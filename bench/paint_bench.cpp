// One repaint of the preview, as the window's paint handler does it: black
// ground, then the picture centred and scaled to the zoom without smoothing.
// The picture is a composite of two 2250 x 1500 pictures (4510 x 1500, the
// display format) or its decoded JPEG preview (24-bit), the box 1200 x 800,
// painted into an image of the format a window's backing store has; the
// zoom runs over the bar's range in percent. A frame is 16 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdint>

#include "platform/Bitmap.h"
#include "ui/BitmapImage.h"

using namespace pairlume;

namespace {

constexpr int BoxWidth = 1200;
constexpr int BoxHeight = 800;

const TBitmap& Picture(TPixelFormat Format)
{
    static TBitmap* Composite = [] {
        auto* B = new TBitmap;
        B->SetSize(4510, 1500);
        for (int Y = 0; Y < B->Height(); ++Y) {
            std::uint8_t* Row = B->ScanLine(Y);
            for (int X = 0; X < B->Width(); ++X) {
                Row[4 * X] = std::uint8_t(X ^ Y);
                Row[4 * X + 1] = std::uint8_t(X + 2 * Y);
                Row[4 * X + 2] = std::uint8_t(3 * X - Y);
            }
        }
        return B;
    }();
    static TBitmap* Preview = [] {
        auto* B = new TBitmap;
        B->Assign(*Composite);
        B->SetPixelFormat(pf24bit);
        return B;
    }();
    return Format == pfDevice ? *Composite : *Preview;
}

// The paint handler's steps, with the zoom's truncating arithmetic.
void Paint(QImage& Box, const TBitmap& Picture, int Zoom)
{
    QPainter Canvas(&Box);
    Canvas.fillRect(Box.rect(), Qt::black);
    const int W = Zoom == 100 ? Picture.Width() : int(std::int64_t(Picture.Width()) * Zoom / 100);
    const int H = Zoom == 100 ? Picture.Height() : int(std::int64_t(Picture.Height()) * Zoom / 100);
    StretchDraw(Canvas, QRect((BoxWidth - W) / 2, (BoxHeight - H) / 2, W, H), Picture);
}

void BM_Repaint(benchmark::State& State, TPixelFormat Format, QImage::Format BoxFormat)
{
    const TBitmap& P = Picture(Format);
    QImage Box(BoxWidth, BoxHeight, BoxFormat);
    for (auto _ : State) {
        Paint(Box, P, int(State.range(0)));
        benchmark::DoNotOptimize(Box.constBits());
    }
}

void Zooms(benchmark::internal::Benchmark* B)
{
    for (const int Z : {10, 25, 50, 100, 150, 200})
        B->Arg(Z);
    B->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK_CAPTURE(BM_Repaint, Composite_ARGB32P, pfDevice, QImage::Format_ARGB32_Premultiplied)->Apply(Zooms);
BENCHMARK_CAPTURE(BM_Repaint, Composite_RGB32, pfDevice, QImage::Format_RGB32)->Apply(Zooms);
BENCHMARK_CAPTURE(BM_Repaint, JpegPreview_ARGB32P, pf24bit, QImage::Format_ARGB32_Premultiplied)->Apply(Zooms);
BENCHMARK_MAIN();
