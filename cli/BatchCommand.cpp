#include "cli/BatchCommand.h"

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
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/BatchMemory.h"
#include "cli/BatchOptions.h"
#include "cli/BatchPairing.h"
#include "cli/BatchProgress.h"
#include "cli/StoredSettings.h"
#include "engine/CompositeJpeg.h"
#include "engine/MpoFile.h"
#include "engine/PairComposer.h"
#include "engine/PictureFiles.h"
#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/FileNames.h"
#include "platform/FontLibrary.h"
#include "platform/JPEGImage.h"
#include "platform/QuietStderr.h"
#include "platform/TemporaryFiles.h"
#include "platform/TryStartThread.h"
#include "platform/Utf8.h"

namespace pairlume {

namespace fs = std::filesystem;

namespace {

constexpr int StatusFailed = 1;
constexpr int StatusUsage = 2;
constexpr int StatusInterrupted = 130;

// Ctrl+C (or SIGTERM) asks the batch to stop once the pairs under way are
// written; a second one ends the program at once, as usual, and so does the
// terminal going away (SIGHUP). Every file is written under a temporary name
// and renamed whole into place, and before the program ends that way the
// files still being written are removed: no output is ever half there.
std::atomic<bool> StopAsked{false};
std::atomic<int> StopSignals{0};

extern "C" void AskToStop(int Signal)
{
    if (Signal != SIGHUP && StopSignals.fetch_add(1) == 0) {
        StopAsked.store(true, std::memory_order_relaxed);
        return;
    }
    RemoveTemporaryFilesNow();
    // Ends the program by this signal once the handler returns, as if it had
    // never been caught.
    ::signal(Signal, SIG_DFL);
    ::raise(Signal);
}

void CatchStopSignals()
{
    StopAsked.store(false);
    StopSignals.store(0);
    struct sigaction Action {};
    Action.sa_handler = AskToStop;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the program was started to ignore (nohup, a background
        // job) stays ignored.
        struct sigaction Old {};
        if (sigaction(Signal, nullptr, &Old) == 0 && Old.sa_handler == SIG_IGN)
            continue;
        sigaction(Signal, &Action, nullptr);
    }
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
    const std::string Line = "duplora: " + PrintableLines(Text) + "\n";
    // Not descriptor 2 itself: a decoder on another thread may have it
    // pointed at /dev/null for the moment.
    [[maybe_unused]] const ssize_t Ignored = ::write(MessageDescriptor(), Line.data(), Line.size());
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

// Puts Data at Path, replacing what is there only with Overwrite: otherwise
// an existing file is never replaced, not even one that appears while the
// picture is being made. A failure raises the message with its reason.
TWritten WriteOutput(const std::string& Path, const std::vector<std::uint8_t>& Data, bool Overwrite)
{
    const std::string_view Bytes(reinterpret_cast<const char*>(Data.data()), Data.size());
    if (Overwrite ? WriteFileAtomic(Path, Bytes) : WriteNewFileAtomic(Path, Bytes))
        return TWritten::Written;
    if (!Overwrite && errno == EEXIST)
        return TWritten::AlreadyThere;
    throw Exception(CannotCreateMessage(Path, errno));
}

struct TPairResult {
    enum TKind { Composed, Skipped, Failed } Kind = Composed;
    std::string Message; // why, naming the file at fault
    // Composed without the correction that --align asked for.
    bool Unaligned = false;
    // Composed, but without the automatic window asked for: why.
    std::string Warning;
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

// What the program writes for an output name: the composite as a JPEG, or
// the two squares of the composition as an MPO (the window's MPO type).
enum class TOutputType { Jpeg, Mpo };

std::optional<TOutputType> OutputTypeOf(const std::string& Path)
{
    const std::string Ext = LowerCaseExtension(FileNameOf(Path));
    if (Ext == ".jpg" || Ext == ".jpeg")
        return TOutputType::Jpeg;
    if (Ext == ".mpo")
        return TOutputType::Mpo;
    return std::nullopt;
}

// What the user is told of a pair --align could not align: its files, which
// a batch's progress and summary do not otherwise name.
std::string UnalignedWarning(const TBatchPair& Pair)
{
    const std::string Files = Pair.Right.empty() ? Pair.Left : Pair.Left + " と " + Pair.Right;
    return Files + " は位置合わせできないため、位置を合わせずに作成しました";
}

TPairResult Failure(const std::string& File, const std::string& Message)
{
    return {TPairResult::Failed, AboutFile(File, Message)};
}

// One pair from its files to its picture, as the window makes it: both files
// decoded at once and turned into 24-bit pictures, the composite built from
// the sources, encoded as the JPEG page encodes it (or the squares as the
// window's MPO save type does), with the files' metadata as the settings
// allow: the left file's in a JPEG, each side's own in an MPO's views. Swap
// exchanges the views (and their metadata) first.
TPairResult ComposePair(const TBatchPair& Pair, const TStoredSettings& Settings, bool Overwrite, bool Swap,
                        TOutputType Type = TOutputType::Jpeg)
{
    if (!Pair.Problem.empty())
        return Failure(Pair.Left, Pair.Problem);
    if (!Overwrite && Exists(Pair.Output))
        return {TPairResult::Skipped, {}};
    if (SameFile(Pair.Output, Pair.Left) || SameFile(Pair.Output, Pair.Right))
        return Failure(Pair.Output, "出力ファイルが入力ファイルと同じです。入力ファイルは上書きしません。");
    std::vector<std::uint8_t> Bytes;
    bool Unaligned = false;
    std::string Current = Pair.Left;
    std::string Warning;
    try {
        // The sources and every stage go once the file's bytes are made, so a
        // batch never holds more than the pairs under way.
        TPairComposer Composer;
        // Without the correction or a stereo window a source serves only to
        // be scaled: a side that can be is decoded straight to the height,
        // never held whole.
        const TComposeSettings& C = Settings.Compose;
        const bool SourcesNeeded = C.AutoAlign || C.AutoWindow || C.WindowShift != 0 || C.WindowNudge != 0;
        const int ScaleHeight = SourcesNeeded ? 0 : C.ImageHeight;
        // A stereo file is named for both sides and read once.
        TImagePairLoader Loader(Pair.Left, Pair.Right.empty() ? Pair.Left : Pair.Right, true, Pair.Split, ScaleHeight);
        Loader.TakeLeft(Composer.LeftSource(), &Composer.LeftMetadata());
        if (!Pair.Right.empty())
            Current = Pair.Right;
        Loader.TakeRight(Composer.RightSource(), &Composer.RightMetadata());
        Current = Pair.Left;
        const auto Level = [&](TStereoSide Side, TPairSide Which) {
            std::unique_ptr<TBitmap> Scaled = Loader.TakeScaled(Side);
            if (!Scaled)
                return Rebuild::FromSource;
            Composer.SetScaled(Which, std::move(Scaled));
            return Rebuild::FromScaled;
        };
        Rebuild LeftLevel = Level(ssLeft, TPairSide::Left);
        Rebuild RightLevel = Level(ssRight, TPairSide::Right);
        // As the window's swap: the views (and what was made of them) change
        // places before any stage.
        if (Swap) {
            Composer.SwapSides();
            std::swap(LeftLevel, RightLevel);
        }
        try {
            Composer.Recompose(LeftLevel, RightLevel, Settings.Compose);
        } catch (...) {
            // A picture that cannot be scaled or cut is its own file's fault.
            const TPairSide Failed = Composer.FailedSide();
            if (Failed != TPairSide::Both && (Failed == TPairSide::Right) != Swap && !Pair.Right.empty())
                Current = Pair.Right;
            throw;
        }
        Unaligned = Settings.Compose.AutoAlign && !Composer.StagesAligned();
        Warning = AutoWindowWarning(Composer.AutoWindowState());
        if (Type == TOutputType::Mpo) {
            Bytes = StereoMpo(Composer.LeftCropped(), Composer.RightCropped(), Settings.JpegQuality,
                              Composer.LeftMetadata(), Composer.RightMetadata(), Settings.Metadata);
        } else {
            TJPEGImage Jpeg;
            EncodeComposite(Jpeg, Composer.Composite(), Settings.JpegQuality, Composer.CompositeLayout(),
                            Composer.LeftMetadata(), Settings.Metadata);
            Bytes = Jpeg.Data();
        }
    } catch (const EMissingPart& E) {
        return Failure({}, E.Message());
    } catch (...) {
        return Failure(Current, MessageOf(std::current_exception()));
    }
    try {
        if (WriteOutput(Pair.Output, Bytes, Overwrite) == TWritten::AlreadyThere)
            return {TPairResult::Skipped, {}};
    } catch (...) {
        // The message names the file.
        return Failure({}, MessageOf(std::current_exception()));
    }
    TPairResult Made;
    Made.Unaligned = Unaligned;
    Made.Warning = Warning;
    return Made;
}

// Pairs worked on at once: each worker takes a whole pair (both decodings,
// the composite, the JPEG, the file), so two keep two cores busy while no
// more than two pairs' pictures are ever in memory, and the second only
// while both fit in the memory budget (cli/BatchMemory.h).
unsigned WorkerCount(std::size_t Pairs)
{
    const unsigned Cores = CoresForThreads();
    return unsigned(std::min<std::size_t>({2u, Cores, std::max<std::size_t>(Pairs, 1)}));
}

int RunPairs(const std::vector<TBatchPair>& Pairs, const TStoredSettings& Settings, bool Overwrite, bool Swap)
{
    TBatchProgress Progress(MessageDescriptor(), ::isatty(MessageDescriptor()) == 1, Pairs.size(),
                            Settings.Compose.AutoAlign);
    struct TEvent {
        std::size_t Index;
        bool Started;
        TPairResult Result;
    };
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<TEvent> Events;
    std::atomic<std::size_t> Next{0};
    TBatchMemory Memory;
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
            std::uint64_t Bytes = 0;
            try {
                Bytes = PairMemory(Pairs[I], Settings.Compose.AutoAlign) + StageMemory(Pairs[I], Settings.Compose);
            } catch (...) {
                // Without an estimate the pair counts for nothing, as a
                // broken file does; its own reading tells what is wrong.
            }
            if (!Memory.Start(I, Bytes, StopAsked))
                break;
            Post({I, true, {}});
            TPairResult Result;
            try {
                Result = ComposePair(Pairs[I], Settings, Overwrite, Swap);
            } catch (...) {
                Result = Failure(Pairs[I].Left, MessageOf(std::current_exception()));
            }
            Memory.Finish(Bytes);
            Post({I, false, std::move(Result)});
        }
        std::lock_guard<std::mutex> Guard(Lock);
        --Running;
        Changed.notify_one();
    };
    std::vector<std::thread> Threads;
    for (unsigned I = 1; I < Workers; ++I) {
        // A worker beyond the first is one of the process's extra threads
        // (platform/ThreadBudget.h); without one free, one worker fewer: the
        // pairs are still all made.
        if (std::thread T = TryStartThread(Work); T.joinable()) {
            Threads.push_back(std::move(T));
        } else {
            std::lock_guard<std::mutex> Guard(Lock);
            --Running;
        }
    }
    // The first worker is a thread too, so this one stays free to report; it
    // stands for this thread, which only waits, so it takes nothing from the
    // budget.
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
                    Progress.Note(Pair.Left + ": " + E.Result.Warning);
                if (E.Result.Unaligned)
                    Progress.ComposedUnaligned(Pair.Output, UnalignedWarning(Pair));
                else
                    Progress.Composed(Pair.Output);
            } else if (E.Result.Kind == TPairResult::Skipped)
                Progress.Skipped(Pair.Output);
            else
                Progress.Failed({}, E.Result.Message);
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

// Why the name after -o cannot take the picture, said before anything is
// read: a folder, a pipe or a device, a type the program does not write, one
// of the inputs. Empty when it can.
std::string UnusableOutput(const TBatchOptions& Options)
{
    const std::string& Output = Options.Output;
    struct stat St;
    // As the writer does, through a link to what it names.
    if (::stat(Output.c_str(), &St) == 0 && !S_ISREG(St.st_mode)) {
        if (S_ISDIR(St.st_mode))
            return Format("出力先 %s はフォルダーです。作るファイルの名前を指定してください。", Output.c_str());
        const char* Kind = S_ISFIFO(St.st_mode)                         ? "名前付きパイプ"
                           : S_ISCHR(St.st_mode) || S_ISBLK(St.st_mode) ? "デバイス"
                           : S_ISSOCK(St.st_mode)                       ? "ソケット"
                                                                        : "特殊なファイル";
        return Format("出力先 %s は%sで、通常のファイルではありません。作るファイルの名前を指定してください。",
                      Output.c_str(), Kind);
    }
    if (!OutputTypeOf(Output))
        return Format("出力ファイル %s の種類では書き出せません。名前の最後を .jpg か .jpeg (JPEG)、"
                      "または .mpo (MPO) にしてください。",
                      Output.c_str());
    for (const std::string& Input : Options.Inputs)
        if (SameFile(Output, Input))
            return Format("出力ファイル %s は入力ファイルと同じです。入力ファイルは上書きしません。", Output.c_str());
    return {};
}

int RunCompose(const TBatchOptions& Options, const TStoredSettings& Settings)
{
    const TBatchPair Pair{Options.Inputs[0], Options.Stereo() ? std::string() : Options.Inputs[1], Options.Output, {},
                          Options.Split};
    if (const std::string Problem = UnusableOutput(Options); !Problem.empty()) {
        PrintError(Problem);
        return StatusUsage;
    }
    const auto AlreadyThere = [&] {
        PrintError(Format("出力ファイル %s は既にあります。上書きするには --overwrite を指定してください。",
                          Pair.Output.c_str()));
        return StatusFailed;
    };
    if (!Options.Overwrite && Exists(Pair.Output))
        return AlreadyThere();
    const TPairResult Result =
        ComposePair(Pair, Settings, Options.Overwrite, Options.Swap, *OutputTypeOf(Pair.Output));
    if (Result.Kind == TPairResult::Failed) {
        PrintError(Result.Message);
        return StatusFailed;
    }
    if (Result.Kind == TPairResult::Skipped)
        return AlreadyThere();
    if (Result.Unaligned)
        PrintError(UnalignedWarning(Pair));
    if (!Result.Warning.empty())
        PrintError(Pair.Left + ": " + Result.Warning);
    return 0;
}

int RunBatch(const TBatchOptions& Options, const TStoredSettings& Settings)
{
    std::vector<TBatchPair> Pairs;
    try {
        if (Options.Split != TSplitLayout::None)
            Pairs = SplitFolderPairs(Options.Inputs[0], Options.Output, Options.Split);
        else
            Pairs = Options.Stereo() ? StereoFolderPairs(Options.Inputs[0], Options.Output)
                                     : PairFolders(Options.Inputs[0], Options.Inputs[1], Options.Output);
    } catch (const Exception& E) {
        PrintError(E.Message());
        return StatusUsage;
    }
    if (const std::string Problem = OutputOverInput(Pairs); !Problem.empty()) {
        PrintError(Problem);
        return StatusUsage;
    }
    std::error_code Error;
    const bool Made = fs::create_directories(Options.Output, Error);
    if (!fs::is_directory(Options.Output, Error)) {
        PrintError(Format("出力フォルダー %s を作れません。", Options.Output.c_str()));
        return StatusUsage;
    }
    // A folder that takes no file would fail every pair, one after the other.
    if (!FolderTakesNewFiles(Options.Output)) {
        const int Why = errno;
        if (Made)
            ::rmdir(Options.Output.c_str());
        PrintError(Format("出力フォルダー %s にファイルを書き込めません（%s）", Options.Output.c_str(),
                          FileErrorText(Why).c_str()));
        return StatusUsage;
    }
    if (Pairs.empty())
        PrintError(Format("%s に画像がありません。", Options.Inputs[0].c_str()));
    return RunPairs(Pairs, Settings, Options.Overwrite, Options.Swap);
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
            PrintError(Format("フォント「%s」が見つからないため、文字は入りません。",
                              Settings.Compose.TextFont.c_str()));
        CatchStopSignals();
        return Options->Kind == TBatchCommandKind::Compose ? RunCompose(*Options, Settings)
                                                           : RunBatch(*Options, Settings);
    } catch (...) {
        PrintError(MessageOf(std::current_exception()));
        return StatusFailed;
    }
}

} // namespace pairlume
