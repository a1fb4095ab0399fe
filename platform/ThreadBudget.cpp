/*
 * Two atomics count the process's extra threads: those held now and the highest number reached.
 * Taking claims a share by compare-and-swap, then raises the peak. Giving back lowers only the
 * held count, so the peak never falls.
 */
#include "platform/ThreadBudget.h"

#include <sched.h>

#include <algorithm>
#include <atomic>

namespace pairlume {

namespace {

std::atomic<unsigned> Held{0};
std::atomic<unsigned> MostHeld{0};

} // namespace

unsigned CoresForThreads() noexcept
{
    // A process limited to some cores (taskset, a container's cpuset) has
    // only those, whatever the machine has.
    static const unsigned Cores = [] {
        cpu_set_t Set;
        CPU_ZERO(&Set);
        if (::sched_getaffinity(0, sizeof Set, &Set) == 0 && CPU_COUNT(&Set) > 0)
            return unsigned(CPU_COUNT(&Set));
        return std::max(1u, std::thread::hardware_concurrency());
    }();
    return Cores;
}

unsigned ExtraThreadsInBudget() noexcept
{
    return CoresForThreads() - 1;
}

unsigned TakeThreads(unsigned Wanted) noexcept
{
    const unsigned Budget = ExtraThreadsInBudget();
    unsigned Now = Held.load(std::memory_order_relaxed);
    for (;;) {
        // With 8 cores the budget is 7: when 5 are held, a request for 4 gets 2.
        const unsigned Taken = std::min(Wanted, Budget > Now ? Budget - Now : 0u);
        if (Taken == 0)
            return 0;
        // A failed exchange reloads Now, so the next round works from the current count.
        if (Held.compare_exchange_weak(Now, Now + Taken, std::memory_order_acq_rel)) {
            unsigned Most = MostHeld.load(std::memory_order_relaxed);
            while (Now + Taken > Most && !MostHeld.compare_exchange_weak(Most, Now + Taken, std::memory_order_relaxed)) {
            }
            return Taken;
        }
    }
}

void GiveBackThreads(unsigned Count) noexcept
{
    // More than was taken must not come back, or the unsigned count could wrap.
    if (Count > 0)
        Held.fetch_sub(Count, std::memory_order_acq_rel);
}

unsigned MostThreadsHeld() noexcept
{
    return MostHeld.load(std::memory_order_relaxed);
}

} // namespace pairlume
