#pragma once
// One count of busy threads for the whole process. Work that could use more
// than the thread that asks for it (the resampler's rows, a layout's lower
// half, the second file of a pair, a second pair of a batch, OpenCV's loops)
// takes extra threads from here and gives them back when done; when none is
// free it runs on the asking thread. So however the pieces nest (two pairs
// at once, each decoding two files, each resampling), no more threads are
// busy than the machine has cores: the budget holds the cores minus one,
// the one being whichever thread started the run.
#include <thread>
#include <utility>

namespace pairlume {

// The cores this process may run on (its CPU affinity), at least 1.
unsigned CoresForThreads() noexcept;

// The extra threads of the whole budget: CoresForThreads() - 1.
unsigned ExtraThreadsInBudget() noexcept;

// Takes up to Wanted extra threads, as many as are free (perhaps none), and
// says how many it took. Each is given back with GiveBackThreads.
unsigned TakeThreads(unsigned Wanted) noexcept;
void GiveBackThreads(unsigned Count) noexcept;

// The most extra threads held at once since the process started.
unsigned MostThreadsHeld() noexcept;

// Extra threads held for the time of one piece of work, given back when it
// ends; Start runs a body on one of them.
class TExtraThreads {
public:
    explicit TExtraThreads(unsigned Wanted) noexcept : FCount(TakeThreads(Wanted)) {}
    ~TExtraThreads() { GiveBackThreads(FCount); }
    TExtraThreads(const TExtraThreads&) = delete;
    TExtraThreads& operator=(const TExtraThreads&) = delete;

    unsigned Count() const noexcept { return FCount; }

    // Body on a thread of its own, one of those held; a thread that is not
    // joinable when the system cannot start one (no thread or no memory left
    // for it), and the caller does that work itself.
    template <class F>
    static std::thread Start(F&& Body) noexcept
    {
        try {
            return std::thread(std::forward<F>(Body));
        } catch (...) {
            return std::thread();
        }
    }

private:
    unsigned FCount;
};

} // namespace pairlume
