/*
 * Estimates a pair's memory from what its files state, and holds back pairs until their bytes fit
 * the budget. PairMemory and StageMemory both rest on PairCost, the first for the decoded
 * pictures, the second for the scaled views, composite and encoder. TBatchMemory shares FNext and
 * FRunning between threads under FLock: Start admits pairs strictly by index, and a started pair
 * must be followed by Finish with the same byte count.
 */
#include "cli/BatchMemory.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/PictureFormats.h"

namespace pairlume {

namespace {

TStatedFile PairCost(const TBatchPair& Pair)
{
    TStatedFile Cost = StatedFile(Pair.Left, Pair.Right.empty() && Pair.Split == TSplitLayout::None);
    // One picture cut into its views: the halves beside the whole.
    if (Pair.Split != TSplitLayout::None) {
        Cost.Bytes += Cost.LargestView;
        // A 4000 x 3000 picture cut side by side is listed as two views of 2000 x 3000, so
        // StageMemory sees the views and not the whole.
        if (Cost.Views.size() == 1) {
            TStatedView Half = Cost.Views[0];
            if (Pair.Split == TSplitLayout::TopBottom)
                Half.Height /= 2;
            else
                Half.Width /= 2;
            Cost.Views.assign(2, Half);
        }
    }
    if (!Pair.Right.empty()) {
        const TStatedFile Right = StatedFile(Pair.Right, false);
        // Both files are held together, so their bytes add up, while the correction copies one
        // view, so only the larger counts.
        Cost.Bytes += Right.Bytes;
        Cost.LargestView = std::max(Cost.LargestView, Right.LargestView);
        Cost.Views.insert(Cost.Views.end(), Right.Views.begin(), Right.Views.end());
    }
    return Cost;
}

} // namespace

std::uint64_t PairMemory(const TBatchPair& Pair, bool Aligned)
{
    if (!Pair.Problem.Empty())
        return 0;
    const TStatedFile Cost = PairCost(Pair);
    // The correction holds at most one more copy of a view.
    return Cost.Bytes + (Aligned ? Cost.LargestView : 0);
}

std::uint64_t StageMemory(const TBatchPair& Pair, const TPairSettings& Settings)
{
    // A negative height must stop here, as the unsigned cast below would make it enormous.
    if (!Pair.Problem.Empty() || Settings.ImageHeight <= 0)
        return 0;
    const std::uint64_t Height = std::uint64_t(Settings.ImageHeight);
    std::uint64_t Total = 0;
    std::uint64_t Widths = 0;
    std::uint64_t CommonWidth = UINT64_MAX;
    std::uint64_t CommonHeight = UINT64_MAX;
    const std::vector<TStatedView> Views = PairCost(Pair).Views;
    for (std::size_t I = 0; I < Views.size() && I < 2; ++I) {
        const TStatedView& View = Views[I];
        if (View.Width == 0 || View.Height == 0)
            continue;
        // Multiplied before dividing to keep the proportions: 6000 x 4000 at height 1000 gives
        // 1500, where dividing first would give 1000.
        const std::uint64_t Width = View.Width * Height / View.Height;
        Total += PictureBytes(Width, Height);
        std::uint64_t SquareWidth = Width;
        std::uint64_t SquareHeight = Height;
        if (Settings.Crop) {
            SquareWidth = SquareHeight = std::min(Width, Height);
            Total += PictureBytes(SquareWidth, SquareHeight);
        }
        Widths += SquareWidth;
        CommonWidth = std::min(CommonWidth, SquareWidth);
        CommonHeight = std::min(CommonHeight, SquareHeight);
    }
    // With no usable view the common sizes are still UINT64_MAX and must not be multiplied.
    if (Widths == 0)
        return Total;
    std::uint64_t Pixels = CommonWidth * CommonHeight;
    switch (Settings.Layout) {
    case TViewLayout::SideBySide:
        // Two views 1500 wide with a gap of 20 at height 1000 make 3020 x 1000 pixels; a negative
        // gap counts as none.
        Pixels = (Widths + std::uint64_t(std::max(Settings.Space, 0))) * Height;
        break;
    case TViewLayout::Anaglyph:
    case TViewLayout::AnaglyphGray:
        break;
    case TViewLayout::OverUnder:
        Pixels *= 2;
        break;
    case TViewLayout::HalfSideBySide:
        // The two squeezed halves are made before they are placed.
        Pixels = 2 * std::uint64_t(HalfViewWidth(int(CommonWidth))) * CommonHeight;
        Total += 2 * PictureBytes(std::uint64_t(HalfViewWidth(int(CommonWidth))), CommonHeight);
        break;
    }
    // The composite in the display's 4 bytes a pixel, and the progressive
    // encoder's buffer of every coefficient: 128 bytes for each 8 x 8 block
    // of each component, the colour's two at a quarter of the pixels unless
    // an anaglyph keeps them whole.
    Total += Pixels * 4;
    // 128 bytes for 64 pixels is 2 a component: 3 x 2 = 6 at full colour, 2 + 2 x 2 / 4 = 3
    // otherwise.
    Total += Pixels * (KeepsFullColourResolution(Settings.Layout) ? 6 : 3);
    return Total;
}

bool TBatchMemory::Start(std::size_t Index, std::uint64_t Bytes, const std::atomic<bool>& Stop)
{
    std::unique_lock<std::mutex> Guard(FLock);
    while (Index != FNext || !FitsAlongside(FRunning, Bytes, FBudget)) {
        if (Stop.load(std::memory_order_relaxed))
            return false;
        // The wait is timed because a signal handler cannot notify a condition variable.
        FChanged.wait_for(Guard, std::chrono::milliseconds(100));
    }
    ++FNext;
    FRunning += Bytes;
    // Waiters hold different indexes, so waking just one could miss the pair whose turn it now is.
    FChanged.notify_all();
    return true;
}

void TBatchMemory::Finish(std::uint64_t Bytes)
{
    std::lock_guard<std::mutex> Guard(FLock);
    FRunning -= Bytes;
    FChanged.notify_all();
}

} // namespace pairlume
