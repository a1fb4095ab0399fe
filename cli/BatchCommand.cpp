#include "cli/BatchCommand.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/BatchOptions.h"
#include "cli/BatchPairing.h"
#include "cli/BatchProgress.h"
#include "cli/StoredSettings.h"
#include "engine/CompositeJpeg.h"
#include "engine/PairComposer.h"
#include "engine/PictureFiles.h"
#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/FileNames.h"
#include "platform/FontLibrary.h"
#include "platform/JPEGImage.h"

namespace pairlume {

namespace fs = std::filesystem;

namespace {

constexpr int StatusFailed = 1;
constexpr int StatusUsage = 2;
constexpr int StatusInterrupted = 130;

// Ctrl+C (or SIGTERM) asks the batch to stop once the pairs under way are
// written; a second one ends the program at once, as usual. Every file is
// written under another name and renamed whole into place, so even then no
// output is ever half there.
std::atomic<bool> StopAsked{false};

extern "C" void AskToStop(int)
{
    StopAsked.store(true, std::memory_order_relaxed);
}

void CatchStopSignals()
{
    StopAsked.store(false);
    struct sigaction Action {};
    Action.sa_handler = AskToStop;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &Action, nullptr);
    sigaction(SIGTERM, &Action, nullptr);
}

// Every pair allocates pictures of tens of megabytes, on threads that come
// and go, and frees them at its end. Kept in the program's one heap instead
// of being handed back to the system, they are reused by the next pair
// rather than mapped, zeroed and faulted in again: a batch of photos then
// takes about a third less processor time. The heap keeps at most what the
// two pairs under way needed.
void KeepPictureMemory()
{
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

void PrintError(const std::string& Text)
{
    const std::string Line = "duplora: " + Text + "\n";
    [[maybe_unused]] const ssize_t Ignored = ::write(STDERR_FILENO, Line.data(), Line.size());
}

bool Exists(const std::string& Path)
{
    struct stat St;
    return ::lstat(Path.c_str(), &St) == 0;
}

bool SameFile(const std::string& A, const std::string& B)
{
    std::error_code Error;
    return !B.empty() && fs::equivalent(A, B, Error);
}

enum class TWritten { Written, AlreadyThere };

// Puts Data at Path only when nothing is there, so an existing file is never
// replaced, not even one that appears while the picture is being made: the
// bytes go whole to a file of their own beside it, which then takes the name
// only if the name is free.
TWritten WriteNewFile(const std::string& Path, const std::vector<std::uint8_t>& Data)
{
    const std::size_t Slash = Path.rfind('/');
    const std::string Folder = Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
    static thread_local std::mt19937_64 Random{std::random_device{}()};
    // Short, so that even the longest output name leaves room for it.
    const std::string Temp = Folder + ".duplora-" + std::to_string(Random() % 1000000000u) + ".part";
    const auto CannotWrite = [&] { return Exception(Format("ファイル %s を作成できません", Path.c_str())); };
    if (!WriteFileAtomic(Temp, std::string_view(reinterpret_cast<const char*>(Data.data()), Data.size())))
        throw CannotWrite();
    const auto Done = [&](TWritten Result) {
        if (Result == TWritten::AlreadyThere) {
            ::unlink(Temp.c_str());
        } else {
            // The new name itself is made durable, as the window's saves do.
            const int Dir = ::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (Dir >= 0) {
                ::fsync(Dir);
                ::close(Dir);
            }
        }
        return Result;
    };
    if (::renameat2(AT_FDCWD, Temp.c_str(), AT_FDCWD, Path.c_str(), RENAME_NOREPLACE) == 0)
        return Done(TWritten::Written);
    if (errno == EEXIST)
        return Done(TWritten::AlreadyThere);
    // A file system without that kind of rename: a new hard link cannot
    // replace a file either.
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        if (::link(Temp.c_str(), Path.c_str()) == 0) {
            ::unlink(Temp.c_str());
            return Done(TWritten::Written);
        }
        if (errno == EEXIST)
            return Done(TWritten::AlreadyThere);
        // Nor hard links (a memory card's FAT): look, then rename.
        if (Exists(Path))
            return Done(TWritten::AlreadyThere);
        if (::rename(Temp.c_str(), Path.c_str()) == 0)
            return Done(TWritten::Written);
    }
    ::unlink(Temp.c_str());
    throw CannotWrite();
}

struct TPairResult {
    enum TKind { Composed, Skipped, Failed } Kind = Composed;
    std::string File;    // the file the failure is about
    std::string Message; // why
    std::string Warning; // made, but not quite as asked
};

// What the user is told when the automatic window could not be placed: the
// picture is made, without it.
std::string AutoWindowWarning(TAutoWindow State)
{
    if (State == TAutoWindow::CannotMeasure)
        return "奥行きを測れないため、ウィンドウを自動調整せずに作りました。";
    if (State == TAutoWindow::TooDeep)
        return "ウィンドウの自動調整に必要なずらし量が大きすぎるため、自動調整せずに作りました。";
    return {};
}

TPairResult Failure(std::string File, std::string Message)
{
    return {TPairResult::Failed, std::move(File), std::move(Message)};
}

// One pair from its files to its JPEG, as the window makes it: both files
// decoded at once and turned into 24-bit pictures, the composite built from
// the sources, encoded as the JPEG page encodes it.
TPairResult ComposePair(const TBatchPair& Pair, const TStoredSettings& Settings, bool Overwrite)
{
    if (!Pair.Problem.empty())
        return Failure(Pair.Left, Pair.Problem);
    if (!Overwrite && Exists(Pair.Output))
        return {TPairResult::Skipped, {}, {}};
    if (SameFile(Pair.Output, Pair.Left) || SameFile(Pair.Output, Pair.Right))
        return Failure(Pair.Output, "出力ファイルが入力ファイルと同じです。入力ファイルは上書きしません。");
    TJPEGImage Jpeg;
    std::string Current = Pair.Left;
    std::string Warning;
    try {
        // The sources and every stage go once the JPEG is made, so a batch
        // never holds more than the pairs under way.
        TPairComposer Composer;
        // A stereo file is named for both sides and read once.
        TImagePairLoader Loader(Pair.Left, Pair.Right.empty() ? Pair.Left : Pair.Right, true);
        Loader.TakeLeft(Composer.LeftSource());
        if (!Pair.Right.empty())
            Current = Pair.Right;
        Loader.TakeRight(Composer.RightSource());
        Current = Pair.Left;
        try {
            Composer.Recompose(Rebuild::FromSource, Rebuild::FromSource, Settings.Compose);
        } catch (...) {
            // A picture that cannot be scaled or cut is its own file's fault.
            if (Composer.FailedSide() == TPairSide::Right && !Pair.Right.empty())
                Current = Pair.Right;
            throw;
        }
        EncodeComposite(Jpeg, Composer.Composite(), Settings.JpegQuality);
        Warning = AutoWindowWarning(Composer.AutoWindowState());
    } catch (...) {
        return Failure(Current, MessageOf(std::current_exception()));
    }
    try {
        if (Overwrite)
            Jpeg.SaveToFile(Pair.Output);
        else if (WriteNewFile(Pair.Output, Jpeg.Data()) == TWritten::AlreadyThere)
            return {TPairResult::Skipped, {}, {}};
    } catch (...) {
        return Failure(Pair.Output, MessageOf(std::current_exception()));
    }
    return {TPairResult::Composed, Pair.Left, {}, Warning};
}

// Pairs worked on at once: each worker takes a whole pair (both decodings,
// the composite, the JPEG, the file), so two keep two cores busy while no
// more than two pairs' pictures are ever in memory.
unsigned WorkerCount(std::size_t Pairs)
{
    const unsigned Cores = std::max(1u, std::thread::hardware_concurrency());
    return unsigned(std::min<std::size_t>({2u, Cores, std::max<std::size_t>(Pairs, 1)}));
}

int RunPairs(const std::vector<TBatchPair>& Pairs, const TStoredSettings& Settings, bool Overwrite)
{
    TBatchProgress Progress(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1, Pairs.size());
    struct TEvent {
        std::size_t Index;
        bool Started;
        TPairResult Result;
    };
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<TEvent> Events;
    std::atomic<std::size_t> Next{0};
    const unsigned Workers = WorkerCount(Pairs.size());
    unsigned Running = Workers;
    const auto Post = [&](TEvent Event) {
        std::lock_guard<std::mutex> Guard(Lock);
        Events.push_back(std::move(Event));
        Changed.notify_one();
    };
    const auto Work = [&] {
        for (;;) {
            if (StopAsked.load(std::memory_order_relaxed))
                break;
            const std::size_t I = Next.fetch_add(1);
            if (I >= Pairs.size())
                break;
            Post({I, true, {}});
            TPairResult Result;
            try {
                Result = ComposePair(Pairs[I], Settings, Overwrite);
            } catch (...) {
                Result = Failure(Pairs[I].Left, MessageOf(std::current_exception()));
            }
            Post({I, false, std::move(Result)});
        }
        std::lock_guard<std::mutex> Guard(Lock);
        --Running;
        Changed.notify_one();
    };
    std::vector<std::thread> Threads;
    for (unsigned I = 1; I < Workers; ++I) {
        try {
            Threads.emplace_back(Work);
        } catch (...) {
            // One worker fewer: the pairs are still all made.
            std::lock_guard<std::mutex> Guard(Lock);
            --Running;
        }
    }
    // The first worker is a thread too, so this one stays free to report.
    std::thread First;
    try {
        First = std::thread(Work);
    } catch (...) {
        // Without a thread of its own the work is done here and reported at
        // its end.
        Work();
    }
    bool StopNoted = false;
    for (;;) {
        std::deque<TEvent> Batch;
        bool AllDone = false;
        {
            std::unique_lock<std::mutex> Guard(Lock);
            Changed.wait_for(Guard, std::chrono::milliseconds(250), [&] { return !Events.empty() || Running == 0; });
            Batch.swap(Events);
            AllDone = Running == 0;
        }
        for (const TEvent& E : Batch) {
            const TBatchPair& Pair = Pairs[E.Index];
            if (E.Started)
                Progress.Started(FileNameOf(Pair.Left));
            else if (E.Result.Kind == TPairResult::Composed) {
                if (!E.Result.Warning.empty())
                    Progress.Note(E.Result.File + ": " + E.Result.Warning);
                Progress.Composed(Pair.Output);
            }
            else if (E.Result.Kind == TPairResult::Skipped)
                Progress.Skipped(Pair.Output);
            else
                Progress.Failed(E.Result.File, E.Result.Message);
        }
        if (StopAsked.load(std::memory_order_relaxed) && !StopNoted && !AllDone) {
            StopNoted = true;
            Progress.Note("中断します。作成中の画像を書き終えるまでお待ちください。");
        }
        if (AllDone)
            break;
        Progress.Refresh();
    }
    for (std::thread& T : Threads)
        T.join();
    if (First.joinable())
        First.join();
    const bool Interrupted = Progress.ComposedCount() + Progress.SkippedCount() + Progress.FailedCount() < Pairs.size();
    Progress.Finish(Interrupted);
    if (Interrupted)
        return StatusInterrupted;
    return Progress.FailedCount() > 0 ? StatusFailed : 0;
}

int RunCompose(const TBatchOptions& Options, const TStoredSettings& Settings)
{
    const TBatchPair Pair{Options.Inputs[0], Options.Stereo() ? std::string() : Options.Inputs[1], Options.Output, {}};
    if (!Options.Overwrite && Exists(Pair.Output)) {
        PrintError(Format("出力ファイル %s は既にあります。上書きするには --overwrite を指定してください。",
                          Pair.Output.c_str()));
        return StatusFailed;
    }
    const TPairResult Result = ComposePair(Pair, Settings, Options.Overwrite);
    if (Result.Kind == TPairResult::Failed) {
        PrintError(Result.File + ": " + Result.Message);
        return StatusFailed;
    }
    if (!Result.Warning.empty())
        PrintError(Result.File + ": " + Result.Warning);
    if (Result.Kind == TPairResult::Skipped) {
        PrintError(Format("出力ファイル %s は既にあります。上書きするには --overwrite を指定してください。",
                          Pair.Output.c_str()));
        return StatusFailed;
    }
    return 0;
}

int RunBatch(const TBatchOptions& Options, const TStoredSettings& Settings)
{
    std::vector<TBatchPair> Pairs;
    try {
        Pairs = Options.Stereo() ? StereoFolderPairs(Options.Inputs[0], Options.Output)
                                 : PairFolders(Options.Inputs[0], Options.Inputs[1], Options.Output);
    } catch (const Exception& E) {
        PrintError(E.Message());
        return StatusUsage;
    }
    std::error_code Error;
    fs::create_directories(Options.Output, Error);
    if (!fs::is_directory(Options.Output, Error)) {
        PrintError(Format("出力フォルダー %s を作れません。", Options.Output.c_str()));
        return StatusUsage;
    }
    if (Pairs.empty())
        PrintError(Format("%s に画像がありません。", Options.Inputs[0].c_str()));
    return RunPairs(Pairs, Settings, Options.Overwrite);
}

} // namespace

std::optional<int> RunBatchCommand(int Argc, char** Argv)
{
    std::vector<std::string> Args;
    for (int I = 1; I < Argc; ++I)
        Args.emplace_back(Argv[I]);
    std::optional<TBatchOptions> Options;
    try {
        Options = ParseBatchOptions(Args);
    } catch (const EBatchUsage& E) {
        PrintError(E.Message());
        PrintError("使い方は duplora --help で確かめられます。");
        return StatusUsage;
    }
    if (!Options)
        return std::nullopt;
    KeepPictureMemory();
    try {
        std::string Warning;
        const TStoredSettings Settings = ApplyBatchOptions(*Options, LoadStoredSettings(&Warning));
        if (!Warning.empty())
            PrintError("保存された設定の一部を読めないため、既定値を使います: " + Warning);
        if (!Settings.Compose.Text.empty() && TFontLibrary::Instance().ResolveFamily(Settings.Compose.TextFont).empty())
            PrintError(Format("フォント「%s」が見つからないため、文字は入りません。", Settings.Compose.TextFont.c_str()));
        CatchStopSignals();
        return Options->Kind == TBatchCommandKind::Compose ? RunCompose(*Options, Settings)
                                                           : RunBatch(*Options, Settings);
    } catch (...) {
        PrintError(MessageOf(std::current_exception()));
        return StatusFailed;
    }
}

} // namespace pairlume
