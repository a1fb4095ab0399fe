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
#include "cli/CommandLine.h"
#include "engine/OutputFormats.h"
#include "engine/PairSession.h"
#include "engine/StoredSettings.h"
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

void PrintError(const TMessage& Message)
{
    PrintError(MessageText(Message));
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
    throw CannotCreateError(Path, errno);
}

struct TPairResult {
    enum TKind { Composed, Skipped, Failed } Kind = Composed;
    std::optional<Exception> Error; // why, naming the file at fault
    // Composed without the correction that --align asked for.
    bool Unaligned = false;
    // Composed, but without the automatic window asked for: why.
    TMessage Warning;
};

// What the user is told when the automatic window could not be placed: the
// picture is made, without it.
TMessage AutoWindowWarning(TAutoWindow State)
{
    if (State == TAutoWindow::CannotMeasure)
        return TMsg::AutoWindowUnmeasurable;
    if (State == TAutoWindow::TooDeep)
        return TMsg::AutoWindowTooDeep;
    return {};
}

// What the user is told of a pair --align could not align: its files, which
// a batch's progress and summary do not otherwise name.
TMessage UnalignedWarning(const TBatchPair& Pair)
{
    const TMessage Files =
        Pair.Right.empty() ? TMessage::Verbatim(Pair.Left) : Msg(TMsg::PairFiles, Pair.Left, Pair.Right);
    return Msg(TMsg::PairNotAligned, Files);
}

// A pair that failed: the error, naming File where it names no file of its
// own (a failure of the pair as a whole is told as its left file's).
TPairResult Failure(Exception Error, const std::string& File)
{
    if (!File.empty())
        Error.SetFileIfNone(File, TFileNaming::Reading);
    TPairResult Result;
    Result.Kind = TPairResult::Failed;
    Result.Error = std::move(Error);
    return Result;
}

TPairResult AlreadyMade()
{
    TPairResult Result;
    Result.Kind = TPairResult::Skipped;
    return Result;
}

// One pair from its files to its picture, as the window makes it: the pair
// session opens the files (a stereo file named for both sides), exchanges
// the views first when Swap asks, and makes the output of Type with the
// files' metadata as the settings allow.
TPairResult ComposePair(const TBatchPair& Pair, const TPairSettings& Settings, bool Overwrite, bool Swap,
                        TOutputFormat Type = TOutputFormat::Jpeg)
{
    if (!Pair.Problem.Empty())
        return Failure(Exception(Pair.Problem), Pair.Left);
    if (!Overwrite && Exists(Pair.Output))
        return AlreadyMade();
    if (SameFile(Pair.Output, Pair.Left) || SameFile(Pair.Output, Pair.Right))
        return Failure(Exception(TMsg::OutputSameAsInput), Pair.Output);
    std::vector<std::uint8_t> Bytes;
    TPairResult Made;
    try {
        // The sources and every stage go once the file's bytes are made, so a
        // batch never holds more than the pairs under way.
        TPairSession Session(TSessionUse::OneSetting);
        Session.SetSettings(Settings);
        Session.OpenFiles(Pair.Left, Pair.Right.empty() ? Pair.Left : Pair.Right, Pair.Split);
        if (Swap)
            Session.Swap();
        Bytes = Session.TakeOutput(Type);
        Made.Unaligned = Settings.AutoAlign && !Session.StagesAligned();
        Made.Warning = AutoWindowWarning(Session.AutoWindowState());
    } catch (const EMissingPart& E) {
        return Failure(E, {});
    } catch (...) {
        return Failure(ErrorOf(std::current_exception()), Pair.Left);
    }
    try {
        if (WriteOutput(Pair.Output, Bytes, Overwrite) == TWritten::AlreadyThere)
            return AlreadyMade();
    } catch (...) {
        // The message names the file.
        return Failure(ErrorOf(std::current_exception()), {});
    }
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

int RunPairs(const std::vector<TBatchPair>& Pairs, const TPairSettings& Settings, bool Overwrite, bool Swap)
{
    TBatchProgress Progress(MessageDescriptor(), ::isatty(MessageDescriptor()) == 1, Pairs.size(),
                            Settings.AutoAlign);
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
                Bytes = PairMemory(Pairs[I], Settings.AutoAlign) + StageMemory(Pairs[I], Settings);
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
                Result = Failure(ErrorOf(std::current_exception()), Pairs[I].Left);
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
                if (!E.Result.Warning.Empty())
                    Progress.Note(Msg(TMsg::PairWarning, Pair.Left, E.Result.Warning));
                if (E.Result.Unaligned)
                    Progress.ComposedUnaligned(Pair.Output, UnalignedWarning(Pair));
                else
                    Progress.Composed(Pair.Output);
            } else if (E.Result.Kind == TPairResult::Skipped)
                Progress.Skipped(Pair.Output);
            else
                Progress.Failed(*E.Result.Error);
        }
        if (StopAsked.load(std::memory_order_relaxed) && !StopNoted && !AllDone) {
            StopNoted = true;
            Progress.Note(TMsg::Stopping);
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
TMessage UnusableOutput(const TBatchOptions& Options)
{
    const std::string& Output = Options.Output;
    struct stat St;
    // As the writer does, through a link to what it names.
    if (::stat(Output.c_str(), &St) == 0 && !S_ISREG(St.st_mode)) {
        if (S_ISDIR(St.st_mode))
            return Msg(TMsg::OutputIsFolder, Output);
        const TMsg Kind = S_ISFIFO(St.st_mode)                         ? TMsg::OutputKindPipe
                          : S_ISCHR(St.st_mode) || S_ISBLK(St.st_mode) ? TMsg::OutputKindDevice
                          : S_ISSOCK(St.st_mode)                       ? TMsg::OutputKindSocket
                                                                       : TMsg::OutputKindSpecial;
        return Msg(TMsg::OutputNotRegular, Output, Kind);
    }
    if (!OutputFormatOf(Output))
        return Msg(TMsg::OutputTypeUnknown, Output);
    for (const std::string& Input : Options.Inputs)
        if (SameFile(Output, Input))
            return Msg(TMsg::OutputIsInput, Output);
    return {};
}

int RunCompose(const TBatchOptions& Options, const TPairSettings& Settings)
{
    const TBatchPair Pair{Options.Inputs[0], Options.Stereo() ? std::string() : Options.Inputs[1], Options.Output, {},
                          Options.Split};
    if (const TMessage Problem = UnusableOutput(Options); !Problem.Empty()) {
        PrintError(Problem);
        return StatusUsage;
    }
    const auto AlreadyThere = [&] {
        PrintError(Msg(TMsg::OutputExists, Pair.Output));
        return StatusFailed;
    };
    if (!Options.Overwrite && Exists(Pair.Output))
        return AlreadyThere();
    const TPairResult Result =
        ComposePair(Pair, Settings, Options.Overwrite, Options.Swap, *OutputFormatOf(Pair.Output));
    if (Result.Kind == TPairResult::Failed) {
        PrintError(LineText(*Result.Error));
        return StatusFailed;
    }
    if (Result.Kind == TPairResult::Skipped)
        return AlreadyThere();
    if (Result.Unaligned)
        PrintError(UnalignedWarning(Pair));
    if (!Result.Warning.Empty())
        PrintError(Msg(TMsg::PairWarning, Pair.Left, Result.Warning));
    return 0;
}

int RunBatch(const TBatchOptions& Options, const TPairSettings& Settings)
{
    std::vector<TBatchPair> Pairs;
    try {
        if (Options.Split != TSplitLayout::None)
            Pairs = SplitFolderPairs(Options.Inputs[0], Options.Output, Options.Split);
        else
            Pairs = Options.Stereo() ? StereoFolderPairs(Options.Inputs[0], Options.Output)
                                     : PairFolders(Options.Inputs[0], Options.Inputs[1], Options.Output);
    } catch (const Exception& E) {
        PrintError(LineText(E));
        return StatusUsage;
    }
    if (const TMessage Problem = OutputOverInput(Pairs); !Problem.Empty()) {
        PrintError(Problem);
        return StatusUsage;
    }
    std::error_code Error;
    const bool Made = fs::create_directories(Options.Output, Error);
    if (!fs::is_directory(Options.Output, Error)) {
        PrintError(Msg(TMsg::OutputFolderCannotMake, Options.Output));
        return StatusUsage;
    }
    // A folder that takes no file would fail every pair, one after the other.
    if (!FolderTakesNewFiles(Options.Output)) {
        const int Why = errno;
        if (Made)
            ::rmdir(Options.Output.c_str());
        PrintError(Msg(TMsg::OutputFolderUnwritable, Options.Output, FileErrorText(Why)));
        return StatusUsage;
    }
    if (Pairs.empty())
        PrintError(Msg(TMsg::FolderHasNoPictures, Options.Inputs[0]));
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
        PrintError(LineText(E));
        PrintError(TMsg::SeeHelp);
        return StatusUsage;
    }
    if (!Options)
        return std::nullopt;
    KeepPictureMemory();
    try {
        std::optional<Exception> Warning;
        const TPairSettings Settings = ApplyBatchOptions(*Options, PairSettingsOf(LoadStoredSettings(&Warning)));
        if (Warning)
            PrintError(Msg(TMsg::StoredSettingsUnreadable, MessageText(Warning->Message(), Warning->File())));
        if (!Settings.Text.empty() && TFontLibrary::Instance().ResolveFamily(Settings.TextFont).empty())
            PrintError(Msg(TMsg::FontNotFound, Settings.TextFont));
        CatchStopSignals();
        return Options->Kind == TBatchCommandKind::Compose ? RunCompose(*Options, Settings)
                                                           : RunBatch(*Options, Settings);
    } catch (...) {
        PrintError(LineText(ErrorOf(std::current_exception())));
        return StatusFailed;
    }
}

} // namespace pairlume
