// JPEG decoding and encoding against libjpeg-turbo's own tools on the same
// pictures, in the same run. The pictures are made here and written to a
// temporary folder that is removed at the end.
//
//   LoadImageFile/24MP         vs  DjpegFloat/24MP      (djpeg -dct float)
//   EncodeDecodeComposite      vs  CjpegDjpegComposite  (cjpeg -progressive -dct float -quality 80,
//                                                        then djpeg -dct float)
//
// The tools are started as processes, so their times include process start
// (about a millisecond); the output of djpeg goes to /dev/null.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "lib/OxImgLoad/OxImgLoad.h"
#include "platform/Bitmap.h"
#include "platform/JPEGImage.h"

extern char** environ;

using namespace pairlume;

namespace {

// Smooth shapes with fine grain, roughly what a photograph costs a codec.
void Paint(TBitmap& B, int W, int H, unsigned Seed)
{
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    std::mt19937 Random(Seed);
    std::uniform_int_distribution<int> Grain(-12, 12);
    for (int Y = 0; Y < H; ++Y) {
        std::uint8_t* Row = B.ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            const double U = double(X) / W, V = double(Y) / H;
            const double Base[3] = {128 + 100 * std::sin(9 * U + 4 * V), 128 + 90 * std::cos(7 * V - 3 * U * U),
                                    128 + 110 * std::sin(13 * U * V + 1)};
            for (int C = 0; C < 3; ++C)
                Row[3 * X + C] = std::uint8_t(std::clamp(int(Base[C]) + Grain(Random), 0, 255));
        }
    }
}

struct TFixture {
    std::filesystem::path Dir;
    std::string Photo;      // 6000 x 4000 baseline JPEG, quality 90
    std::string CompositePpm;
    std::string CompositeOut;
    TBitmap Composite;      // 4500 x 1500, display format, like the pair composer's

    TFixture()
    {
        Dir = std::filesystem::temp_directory_path() / ("pairlume-jpeg-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);

        TBitmap Picture;
        Paint(Picture, 6000, 4000, 1);
        TJPEGImage Jpeg;
        Jpeg.Assign(Picture);
        Jpeg.SetCompressionQuality(90);
        Jpeg.Compress();
        Photo = (Dir / "photo.jpg").string();
        Jpeg.SaveToFile(Photo);

        // Two pictures side by side with a black gap, as composed.
        TBitmap Side;
        Paint(Side, 2200, 1500, 2);
        Composite.SetSize(4500, 1500);
        Composite.Canvas().Brush.Color = clBlack;
        Composite.Canvas().FillRect({0, 0, 4500, 1500});
        Composite.Canvas().Draw(0, 0, Side);
        Composite.Canvas().Draw(2300, 0, Side);

        CompositePpm = (Dir / "composite.ppm").string();
        CompositeOut = (Dir / "composite.jpg").string();
        std::ofstream Ppm(CompositePpm, std::ios::binary);
        Ppm << "P6\n4500 1500\n255\n";
        std::vector<char> Row(4500 * 3);
        for (int Y = 0; Y < 1500; ++Y) {
            const std::uint8_t* P = Composite.ScanLine(Y);
            for (int X = 0; X < 4500; ++X) {
                Row[3 * X] = char(P[4 * X + 2]);
                Row[3 * X + 1] = char(P[4 * X + 1]);
                Row[3 * X + 2] = char(P[4 * X]);
            }
            Ppm.write(Row.data(), std::streamsize(Row.size()));
        }
    }
    ~TFixture() { std::filesystem::remove_all(Dir); }
};

TFixture& Fixture()
{
    static TFixture F;
    return F;
}

void Run(std::vector<std::string> Args)
{
    std::vector<char*> Argv;
    for (std::string& A : Args)
        Argv.push_back(A.data());
    Argv.push_back(nullptr);
    pid_t Pid;
    if (posix_spawnp(&Pid, Argv[0], nullptr, nullptr, Argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + Args[0]);
    int Status = 0;
    if (waitpid(Pid, &Status, 0) < 0 || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        throw std::runtime_error(Args[0] + " failed");
}

void LoadImageFile24MP(benchmark::State& State)
{
    const std::string& Photo = Fixture().Photo;
    for (auto _ : State) {
        TBitmap B;
        LoadImageFile(Photo, B);
        benchmark::DoNotOptimize(B.ScanLine(0));
    }
}
BENCHMARK(LoadImageFile24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void DjpegFloat24MP(benchmark::State& State)
{
    const std::string& Photo = Fixture().Photo;
    for (auto _ : State)
        Run({"djpeg", "-dct", "float", "-outfile", "/dev/null", Photo});
}
BENCHMARK(DjpegFloat24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void EncodeDecodeComposite(benchmark::State& State)
{
    const TBitmap& Composite = Fixture().Composite;
    std::size_t Bytes = 0;
    for (auto _ : State) {
        // What the JPEG page does for every quality change.
        TJPEGImage Jpeg;
        Jpeg.Assign(Composite);
        Jpeg.SetProgressiveEncoding(true);
        Jpeg.SetCompressionQuality(80);
        Jpeg.Compress();
        TJPEGImage Read;
        Read.LoadFromMemory(Jpeg.Data().data(), Jpeg.DataSize());
        TBitmap Preview;
        Read.DecodeTo(Preview);
        Bytes = Jpeg.DataSize();
        benchmark::DoNotOptimize(Preview.ScanLine(0));
    }
    State.counters["bytes"] = double(Bytes);
}
BENCHMARK(EncodeDecodeComposite)->Unit(benchmark::kMillisecond)->UseRealTime();

void CjpegDjpegComposite(benchmark::State& State)
{
    const TFixture& F = Fixture();
    for (auto _ : State) {
        Run({"cjpeg", "-progressive", "-dct", "float", "-quality", "80", "-outfile", F.CompositeOut, F.CompositePpm});
        Run({"djpeg", "-dct", "float", "-outfile", "/dev/null", F.CompositeOut});
    }
    State.counters["bytes"] = double(std::filesystem::file_size(F.CompositeOut));
}
BENCHMARK(CjpegDjpegComposite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
