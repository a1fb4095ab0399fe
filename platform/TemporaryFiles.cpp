#include "platform/TemporaryFiles.h"

#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace pairlume {

namespace {

// A slot holds one file's name. Claimed: a thread is creating the file and
// the name may not be read; Owned: the file is there under that name.
enum TSlotState : int { Free, Claimed, Owned };

struct TSlot {
    std::atomic<int> State{Free};
    char Path[PATH_MAX];
};

// Far more than the writes the program ever has under way at once; a write
// beyond them still works, only without the clean-up.
constexpr int SlotCount = 64;
TSlot Slots[SlotCount];
std::atomic<bool> Ending{false};

// Every signal waits while a file is created and its slot marked, so that a
// handler never finds this thread half-way.
class TSignalsHeld {
public:
    TSignalsHeld()
    {
        sigset_t All;
        sigfillset(&All);
        pthread_sigmask(SIG_BLOCK, &All, &FOld);
    }
    ~TSignalsHeld() { pthread_sigmask(SIG_SETMASK, &FOld, nullptr); }
    TSignalsHeld(const TSignalsHeld&) = delete;
    TSignalsHeld& operator=(const TSignalsHeld&) = delete;

private:
    sigset_t FOld;
};

} // namespace

int TTemporaryFile::Create(const std::string& Path, mode_t Mode)
{
    Forget();
    FPath = Path;
    const int Flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    TSignalsHeld Held;
    int Slot = -1;
    if (Path.size() < PATH_MAX) {
        for (int I = 0; I < SlotCount && Slot < 0; ++I) {
            int Expected = Free;
            if (Slots[I].State.compare_exchange_strong(Expected, Claimed))
                Slot = I;
        }
    }
    // Once the program is ending, no file is made: the handler that removes
    // them either sees this slot claimed and waits, or has already said so.
    if (Ending.load()) {
        if (Slot >= 0)
            Slots[Slot].State.store(Free);
        errno = EINTR;
        return -1;
    }
    if (Slot >= 0)
        std::memcpy(Slots[Slot].Path, Path.c_str(), Path.size() + 1);
    const int Fd = ::open(Path.c_str(), Flags, Mode);
    if (Slot >= 0) {
        const int Saved = errno;
        Slots[Slot].State.store(Fd >= 0 ? Owned : Free);
        errno = Saved;
    }
    if (Fd >= 0) {
        FSlot = Slot;
        FCreated = true;
    }
    return Fd;
}

void TTemporaryFile::Forget()
{
    if (FSlot >= 0)
        Slots[FSlot].State.store(Free);
    FSlot = -1;
    FCreated = false;
}

void TTemporaryFile::Remove()
{
    if (FCreated) {
        const int Saved = errno;
        ::unlink(FPath.c_str());
        errno = Saved;
    }
    Forget();
}

TTemporaryFile::~TTemporaryFile() { Remove(); }

void RemoveTemporaryFilesNow()
{
    const int Saved = errno;
    Ending.store(true);
    for (TSlot& Slot : Slots) {
        int State;
        // A thread between claiming a slot and creating its file is done
        // within a system call; it holds every signal meanwhile, so it is
        // never the one waiting here.
        while ((State = Slot.State.load()) == Claimed)
            sched_yield();
        if (State == Owned)
            ::unlink(Slot.Path);
    }
    errno = Saved;
}

} // namespace pairlume
