// Reading and writing the settings stores with hostile and ordinary files:
// INI files up to the 64 MiB cap of the kinds that once took quadratic time,
// values files with tens of thousands of values, and one settings pass to the
// per-user store. Each row reports the process's peak memory so far
// ("peak_MiB"); run one row per process (--benchmark_filter) to read a row's
// own peak.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/MemIniFile.h"
#include "platform/Registry.h"

using namespace pairlume;
namespace fs = std::filesystem;

namespace {

constexpr size_t Cap = TMemIniFile::MaxFileSize;

fs::path Scratch()
{
    static const fs::path P = [] {
        std::string Template = (fs::temp_directory_path() / "settings-bench-XXXXXX").string();
        return fs::path(::mkdtemp(Template.data()));
    }();
    return P;
}

// Synced, so that the disk is not still taking the file in while a row
// reads it: a settings file is read at start, long after it was written.
void Write(const fs::path& Path, const std::string& Data)
{
    const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (Fd < 0)
        std::abort();
    for (size_t Done = 0; Done < Data.size();) {
        const ssize_t N = ::write(Fd, Data.data() + Done, Data.size() - Done);
        if (N <= 0)
            std::abort();
        Done += static_cast<size_t>(N);
    }
    if (::fsync(Fd) != 0 || ::close(Fd) != 0)
        std::abort();
}

// A line repeated up to the cap after a [Preferences] header.
std::string Repeated(const std::string& Line)
{
    std::string S = "[Preferences]\r\n";
    S.reserve(Cap);
    while (S.size() + Line.size() <= Cap)
        S += Line;
    return S;
}

std::string IniOfKind(int Kind)
{
    switch (Kind) {
    case 0:  // the same key again and again
        return Repeated("Zoom=50\r\n");
    case 1: {  // distinct keys
        std::string S = "[Preferences]\r\n";
        for (unsigned I = 0; S.size() + 16 <= Cap; ++I)
            S += "k" + std::to_string(I) + "=1\r\n";
        return S;
    }
    case 2:  // one 60 MB line
        return "[Preferences]\r\nText=" + std::string(60u << 20, 'x') + "\r\nZoom=50\r\n";
    case 3:  // bytes that are never Shift-JIS
        return "[Preferences]\r\nText=" + std::string(Cap - 64, '\xFF') + "\r\n";
    case 4:  // half-width katakana: each byte becomes three in UTF-8
        return Repeated("Text=\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\r\n");
    case 5:  // sections, one per line
        return Repeated("[S]\n");
    case 6:  // two keys taking turns, in half-width katakana
        return Repeated("Zoom=\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\r\nText=\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\r\n");
    case 7:  // UTF-8 with its mark, a bad byte on every line
        return "\xEF\xBB\xBF" + Repeated("Text=\xE6\x97\xA5\xE6\x9C\xAC\xFF\r\n");
    default: {  // distinct keys that start with a half-width katakana
        std::string S = "[Preferences]\r\n";
        for (unsigned I = 0; S.size() + 16 <= Cap; ++I)
            S += "\xB1" + std::to_string(I) + "=1\r\n";
        return S;
    }
    }
}

void SetPeak(benchmark::State& State)
{
    rusage Usage{};
    ::getrusage(RUSAGE_SELF, &Usage);
    State.counters["peak_MiB"] = double(Usage.ru_maxrss) / 1024.0;
}

// Kinds: 0 duplicate keys, 1 distinct keys, 2 a 60 MB line, 3 invalid
// Shift-JIS, 4 half-width katakana, 5 sections only, 6 two katakana keys
// taking turns, 7 damaged UTF-8, 8 distinct katakana keys; each file is
// 64 MiB.
void BM_IniLoad(benchmark::State& State)
{
    const fs::path Path = Scratch() / ("kind" + std::to_string(State.range(0)) + ".ini");
    Write(Path, IniOfKind(int(State.range(0))));
    for (auto _ : State) {
        TMemIniFile Ini(Path.string());
        benchmark::DoNotOptimize(Ini.ReadInteger("Preferences", "Zoom", 0));
        for (int I = 1; I <= 100; ++I)
            benchmark::DoNotOptimize(Ini.ReadString("RecentFiles", "File" + std::to_string(I), ""));
    }
    SetPeak(State);
}

std::string ValuesFile(int Count)
{
    std::string S;
    for (int I = 0; I < Count; ++I)
        S += "\"Value" + std::to_string(I) + "\"=dword:0000000a\n";
    return S;
}

// A key with that many values: open it and read the program's 34 values.
void BM_RegLoad(benchmark::State& State)
{
    const fs::path Config = Scratch() / ("config" + std::to_string(State.range(0)));
    fs::create_directories(Config / "Velmora/duplora/Preferences");
    Write(Config / "Velmora/duplora/Preferences/values.reg", ValuesFile(int(State.range(0))));
    ::setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
    for (auto _ : State) {
        TRegistry Reg;
        Reg.OpenKey("\\Software\\Velmora\\duplora\\Preferences", false);
        for (int I = 0; I < 34; ++I)
            benchmark::DoNotOptimize(Reg.ValueExists("Value" + std::to_string(I)) && Reg.ReadInteger("Value" + std::to_string(I)));
    }
    SetPeak(State);
}

// The values of one settings pass (34 values, 20 recent pairs) written to the
// per-user store: one replacement of each key's file.
void BM_RegSavePass(benchmark::State& State)
{
    const fs::path Config = Scratch() / "save";
    fs::create_directories(Config);
    ::setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
    for (auto _ : State) {
        TRegistry Reg;
        Reg.OpenKey("\\Software\\Velmora\\duplora\\Preferences", true);
        for (int I = 0; I < 34; ++I)
            Reg.WriteInteger("Value" + std::to_string(I), I);
        Reg.OpenKey("\\Software\\Velmora\\duplora\\RecentFiles", true);
        for (int I = 1; I <= 20; ++I)
            Reg.WriteString("File" + std::to_string(I), "/home/user/写真/left" + std::to_string(I) + ".jpg");
        Reg.CloseKey();
    }
}

} // namespace

BENCHMARK(BM_IniLoad)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RegLoad)->Arg(34)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegSavePass)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::error_code Ignored;
    fs::remove_all(Scratch(), Ignored);
    return 0;
}
