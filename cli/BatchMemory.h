#pragma once
// How much of the machine's memory a batch lets its pairs take. One pair's
// decoded pictures are the only large cost of a batch: a second pair runs
// beside the first (keeping both cores busy) only while both pairs' pictures
// fit in a budget, worked out from the headers of their files before either
// is decoded. A pair too large for the budget runs alone.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "cli/BatchPairing.h"
#include "engine/PairSession.h"
#include "engine/PictureFormats.h"

namespace pairlume {

// The budget: 1 GiB, room for two pairs of 24-megapixel photos, while a pair
// of the largest pictures the readers accept (1.5 GiB) runs alone.
constexpr std::uint64_t BatchMemoryBudget = std::uint64_t(1) << 30;

// The most memory making Pair takes at once, from its files' sizes and
// headers (what each format's row of engine/PictureFormats.h states of its
// file), a second copy where a --split picture is cut, and with Aligned one
// more copy of the larger view.
std::uint64_t PairMemory(const TBatchPair& Pair, bool Aligned);

// What making the picture takes on top of that, at the heights the command
// line allows (up to a view's full height, where the stages are as large as
// the decoded views): each side scaled, its square when cropping, the
// composite in its layout and the progressive JPEG encoder's buffer of all
// its coefficients; from the same headers.
std::uint64_t StageMemory(const TBatchPair& Pair, const TPairSettings& Settings);

// Whether a pair needing Next bytes may start while pairs needing Running
// bytes are under way.
constexpr bool FitsAlongside(std::uint64_t Running, std::uint64_t Next, std::uint64_t Budget = BatchMemoryBudget)
{
    return Running == 0 || Running + Next <= Budget;
}

// The pairs' starts, in the batch's order, each once FitsAlongside lets it.
class TBatchMemory {
public:
    explicit TBatchMemory(std::uint64_t Budget = BatchMemoryBudget) : FBudget(Budget) {}

    // Waits until pair Index (0, 1, 2, ..., each once) may start with Bytes.
    // False, without starting it, once Stop is set (a signal handler sets it,
    // so it is looked at every few tenths of a second).
    bool Start(std::size_t Index, std::uint64_t Bytes, const std::atomic<bool>& Stop);
    // The pair that started with Bytes is done.
    void Finish(std::uint64_t Bytes);

private:
    const std::uint64_t FBudget;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::size_t FNext = 0;
    std::uint64_t FRunning = 0;
};

} // namespace pairlume
