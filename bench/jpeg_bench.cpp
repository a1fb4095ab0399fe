// JPEG decoding and encoding against libjpeg-turbo's own tools on the same
// pictures, in the same run. The pictures are made here and written to a
// temporary folder that is removed at the end.
//
//   LoadImageFile/24MP         vs  DjpegFloat/24MP      (djpeg -dct float)
//   LoadImageFile24MPProgressive vs DjpegFloat24MPProgressive (the same picture, progressive)
//   EncodeDecodeComposite      vs  CjpegDjpegComposite  (cjpeg -progressive -dct float -quality 80,
//                                                        then djpeg -dct float)
//
// And how soon files that only claim a large picture are refused, with the
// memory they cost (peak resident size of the process, in the counters):
//   RefuseTinyProgressive16384      639 bytes claiming 16384 x 16384 in colour
//   RefuseScanHeavyProgressive      5.6 KB, 270 scans over 4096 x 2048 in gray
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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "JpegTestFiles.h"
#include "engine/PictureFormats.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/JPEGImage.h"

extern char** environ;

using namespace pairlume;

namespace {

// A picture file opened whole, as a side is.
void LoadImageFile(const std::string& File, TBitmap& Picture)
{
    Picture.Assign(OpenSource(File, TFileView::Left)->Picture());
}

} // namespace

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

// A small file whose frame header claims W x H.
std::vector<std::uint8_t> ClaimSize(std::vector<std::uint8_t> File, int W, int H)
{
    for (std::size_t I = 2; I + 8 < File.size(); ++I)
        if (File[I] == 0xFF && (File[I + 1] == 0xC0 || File[I + 1] == 0xC2)) {
            File[I + 5] = std::uint8_t(H >> 8);
            File[I + 6] = std::uint8_t(H & 0xFF);
            File[I + 7] = std::uint8_t(W >> 8);
            File[I + 8] = std::uint8_t(W & 0xFF);
            break;
        }
    return File;
}

std::string WriteBytes(const std::filesystem::path& Path, const std::vector<std::uint8_t>& Bytes)
{
    std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    return Path.string();
}

struct TFixture {
    std::filesystem::path Dir;
    std::string Photo;      // 6000 x 4000 baseline JPEG, quality 90
    std::string ProgressivePhoto; // the same picture, progressive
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
        Jpeg.Assign(Picture);
        Jpeg.SetProgressiveEncoding(true);
        Jpeg.Compress();
        ProgressivePhoto = (Dir / "photo-progressive.jpg").string();
        Jpeg.SaveToFile(ProgressivePhoto);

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

// Small files that claim large pictures; kept apart from the photos so that
// the memory their rows report is not the photos'.
struct THostileFiles {
    std::filesystem::path Dir;
    std::string TinyProgressive;
    std::string ScanHeavy;

    THostileFiles()
    {
        Dir = std::filesystem::temp_directory_path() / ("pairlume-jpeg-bench-hostile-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);
        namespace T = pairlume::testing;
        TinyProgressive = WriteBytes(
            Dir / "tiny.jpg",
            ClaimSize(T::WriteJpeg({.Width = 8, .Height = 8, .Progressive = true}, T::TestSamples(8, 8, 3)), 16384, 16384));
        const auto Gray = T::WriteJpeg({.Width = 8, .Height = 8, .Components = 1, .InSpace = JCS_GRAYSCALE, .Progressive = true},
                                       T::TestSamples(8, 8, 1));
        ScanHeavy = WriteBytes(Dir / "scans.jpg",
                               T::RepeatLastScan(ClaimSize(Gray, 4096, 2048), 270 - T::ReadMarkers(Gray).Scans));
    }
    ~THostileFiles() { std::filesystem::remove_all(Dir); }
};

THostileFiles& Hostile()
{
    static THostileFiles F;
    return F;
}

// Loading a file that must be refused, and the peak resident size of the
// process so far: these rows are registered first, before any photo.
void Refuse(benchmark::State& State, const std::string& File)
{
    for (auto _ : State) {
        TBitmap B;
        try {
            LoadImageFile(File, B);
            State.SkipWithError("the file was not refused");
        } catch (const Exception&) {
        }
    }
    rusage Usage{};
    ::getrusage(RUSAGE_SELF, &Usage);
    State.counters["peak_MB"] = double(Usage.ru_maxrss) / 1024;
}

void RefuseTinyProgressive16384(benchmark::State& State) { Refuse(State, Hostile().TinyProgressive); }
BENCHMARK(RefuseTinyProgressive16384)->Unit(benchmark::kMillisecond)->UseRealTime();
void RefuseScanHeavyProgressive(benchmark::State& State) { Refuse(State, Hostile().ScanHeavy); }
BENCHMARK(RefuseScanHeavyProgressive)->Unit(benchmark::kMillisecond)->UseRealTime();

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

void LoadImageFile24MPProgressive(benchmark::State& State)
{
    const std::string& Photo = Fixture().ProgressivePhoto;
    for (auto _ : State) {
        TBitmap B;
        LoadImageFile(Photo, B);
        benchmark::DoNotOptimize(B.ScanLine(0));
    }
}
BENCHMARK(LoadImageFile24MPProgressive)->Unit(benchmark::kMillisecond)->UseRealTime();

void DjpegFloat24MPProgressive(benchmark::State& State)
{
    const std::string& Photo = Fixture().ProgressivePhoto;
    for (auto _ : State)
        Run({"djpeg", "-dct", "float", "-outfile", "/dev/null", Photo});
}
BENCHMARK(DjpegFloat24MPProgressive)->Unit(benchmark::kMillisecond)->UseRealTime();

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
