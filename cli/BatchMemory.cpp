#include "cli/BatchMemory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/ExifOrientation.h"
#include "engine/HeicFile.h"
#include "engine/JpegSegments.h"
#include "engine/MpoFile.h"
#include "engine/PictureCodecs.h"
#include "platform/FileNames.h"
#include "platform/ReadFileBytes.h"

namespace pairlume {

namespace {

// Enough of a file for the headers of nearly every picture; a header that
// lies further in is found in the whole file.
constexpr std::size_t HeadBytes = 256 * 1024;

// Up to Limit bytes from the start of a regular file, and the file's size;
// nothing when it cannot be read.
std::vector<std::uint8_t> ReadHead(const std::string& Path, std::size_t Limit, std::uint64_t& FileSize)
{
    FileSize = 0;
    std::vector<std::uint8_t> Bytes;
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (Fd < 0)
        return Bytes;
    struct stat St;
    if (::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode)) {
        FileSize = std::uint64_t(St.st_size);
        Bytes.resize(std::size_t(std::min<std::uint64_t>(FileSize, Limit)));
        const ssize_t N = ::pread(Fd, Bytes.data(), Bytes.size(), 0);
        Bytes.resize(N > 0 ? std::size_t(N) : 0);
    }
    ::close(Fd);
    return Bytes;
}

struct TView {
    std::uint64_t Width = 0;
    std::uint64_t Height = 0;
    bool Turned = false;  // its Exif orientation makes a turned copy
    bool Sideways = false; // and that copy is turned a quarter: width and height exchanged
};

// The size a JPEG's frame header states, looked for before the first scan.
bool ReadJpegView(const std::uint8_t* Bytes, std::size_t Size, TView& View)
{
    for (const std::uint8_t Marker : {0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF}) {
        const TJpegSegment Frame = FindJpegSegment(Bytes, Size, Marker, "", 0);
        if (!Frame.Data || Frame.Size < 5)
            continue;
        View.Height = (std::uint64_t(Frame.Data[1]) << 8) | Frame.Data[2];
        View.Width = (std::uint64_t(Frame.Data[3]) << 8) | Frame.Data[4];
        const int Orientation = ReadExifOrientation(Bytes, Size);
        View.Turned = Orientation >= 2;
        View.Sideways = Orientation >= 5;
        return true;
    }
    return false;
}

// The Windows bitmap's size from its info header (a core header holds
// 16-bit sizes, the others 32-bit ones, the height negative for top-down rows).
bool ReadBmpView(const std::vector<std::uint8_t>& B, TView& View)
{
    const auto U32 = [&](std::size_t At) {
        return std::uint32_t(B[At]) | std::uint32_t(B[At + 1]) << 8 | std::uint32_t(B[At + 2]) << 16 |
               std::uint32_t(B[At + 3]) << 24;
    };
    if (B.size() < 26 || B[0] != 'B' || B[1] != 'M')
        return false;
    if (U32(14) == 12) {
        View.Width = B[18] | B[19] << 8;
        View.Height = B[20] | B[21] << 8;
        return true;
    }
    const auto Height = std::int32_t(U32(22));
    View.Width = U32(18) & 0x7FFFFFFF;
    View.Height = std::uint64_t(Height < 0 ? -std::int64_t(Height) : Height);
    return true;
}

// One file's part: its bytes, held while it is decoded, and its views.
struct TCost {
    std::uint64_t Total = 0;
    std::uint64_t LargestView = 0;
    // The views as the composer gets them (upright), for the stages.
    std::vector<TView> Views;
};

TCost FileMemory(const std::string& Path, bool BothViews)
{
    std::uint64_t FileSize = 0;
    std::vector<std::uint8_t> Head = ReadHead(Path, HeadBytes, FileSize);
    const std::string Ext = LowerCaseExtension(FileNameOf(Path));
    TCost Cost{FileSize, 0, {}};
    const auto Add = [&Cost](const TView& View, int Copies) {
        const std::uint64_t Bytes = PictureBytes(View.Width, View.Height);
        Cost.Total += Bytes * std::uint64_t(Copies + (View.Turned ? 1 : 0));
        Cost.LargestView = std::max(Cost.LargestView, Bytes);
        TView Upright = View;
        if (View.Sideways)
            std::swap(Upright.Width, Upright.Height);
        // A side-by-side file gives two views of half its width.
        if (Copies == 2)
            Upright.Width /= 2;
        for (int I = 0; I < Copies; ++I)
            Cost.Views.push_back(Upright);
    };
    const auto AddStated = [&Cost](const TStatedPicture& P) {
        const std::uint64_t Bytes = PictureBytes(std::uint64_t(P.Width), std::uint64_t(P.Height));
        Cost.Total += Bytes + P.Extra;
        Cost.LargestView = std::max(Cost.LargestView, Bytes);
        Cost.Views.push_back(TView{std::uint64_t(P.Width), std::uint64_t(P.Height), false, false});
    };
    if (Ext == ".heic" || Ext == ".heif") {
        // The boxes that state the sizes may lie anywhere in the file.
        try {
            if (Head.size() < FileSize)
                Head = ReadFileBytes(Path);
        } catch (...) {
            return Cost;
        }
        for (const TStatedPicture& P : StatedHeicPictures(Head.data(), Head.size(), BothViews))
            AddStated(P);
        return Cost;
    }
    const auto Stated = Ext == ".png"                    ? StatedPngPicture
                        : Ext == ".tif" || Ext == ".tiff" ? StatedTiffPicture
                        : Ext == ".webp"                  ? StatedWebpPicture
                                                          : nullptr;
    if (Stated) {
        std::optional<TStatedPicture> P = Stated(Head.data(), Head.size());
        // A TIFF's first directory may come after its pictures.
        if (!P && Head.size() < FileSize) {
            try {
                Head = ReadFileBytes(Path);
            } catch (...) {
                return Cost;
            }
            P = Stated(Head.data(), Head.size());
        }
        if (P)
            AddStated(*P);
        return Cost;
    }
    TView First;
    if (Ext == ".bmp") {
        if (ReadBmpView(Head, First))
            Add(First, 1);
        return Cost;
    }
    if (!ReadJpegView(Head.data(), Head.size(), First) && Head.size() < FileSize) {
        try {
            Head = ReadFileBytes(Path);
        } catch (...) {
            return Cost;
        }
        if (!ReadJpegView(Head.data(), Head.size(), First))
            return Cost;
    }
    if (Ext == ".jps") {
        // Decoded whole, then cut into its two halves.
        Add(First, 2);
        return Cost;
    }
    if (Ext != ".mpo" || !BothViews) {
        Add(First, 1);
        return Cost;
    }
    // The views are wherever the index says (after a primary image, in a
    // phone's file); a file without two of them is refused before it is
    // decoded.
    try {
        if (Head.size() < FileSize)
            Head = ReadFileBytes(Path);
        const std::vector<TMpoImage> Images = ReadMpoImages(Head.data(), Head.size());
        for (std::size_t I = 0; I < 2 && Images.size() >= 2; ++I) {
            TView View;
            if (ReadJpegView(Head.data() + Images[I].Offset, Images[I].Size, View))
                Add(View, 1);
        }
    } catch (...) {
    }
    return Cost;
}

TCost PairCost(const TBatchPair& Pair)
{
    TCost Cost = FileMemory(Pair.Left, Pair.Right.empty() && Pair.Split == TSplitLayout::None);
    // One picture cut into its views: the halves beside the whole.
    if (Pair.Split != TSplitLayout::None) {
        Cost.Total += Cost.LargestView;
        if (Cost.Views.size() == 1) {
            TView Half = Cost.Views[0];
            if (Pair.Split == TSplitLayout::TopBottom)
                Half.Height /= 2;
            else
                Half.Width /= 2;
            Cost.Views.assign(2, Half);
        }
    }
    if (!Pair.Right.empty()) {
        const TCost Right = FileMemory(Pair.Right, false);
        Cost.Total += Right.Total;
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
    const TCost Cost = PairCost(Pair);
    // The correction holds at most one more copy of a view.
    return Cost.Total + (Aligned ? Cost.LargestView : 0);
}

std::uint64_t StageMemory(const TBatchPair& Pair, const TComposeSettings& Settings)
{
    if (!Pair.Problem.Empty() || Settings.ImageHeight <= 0)
        return 0;
    const std::uint64_t Height = std::uint64_t(Settings.ImageHeight);
    std::uint64_t Total = 0;
    std::uint64_t Widths = 0;
    std::uint64_t CommonWidth = UINT64_MAX;
    std::uint64_t CommonHeight = UINT64_MAX;
    const std::vector<TView> Views = PairCost(Pair).Views;
    for (std::size_t I = 0; I < Views.size() && I < 2; ++I) {
        const TView& View = Views[I];
        if (View.Width == 0 || View.Height == 0)
            continue;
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
    if (Widths == 0)
        return Total;
    std::uint64_t Pixels = CommonWidth * CommonHeight;
    switch (Settings.Layout) {
    case TViewLayout::SideBySide:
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
    Total += Pixels * (KeepsFullColourResolution(Settings.Layout) ? 6 : 3);
    return Total;
}

bool TBatchMemory::Start(std::size_t Index, std::uint64_t Bytes, const std::atomic<bool>& Stop)
{
    std::unique_lock<std::mutex> Guard(FLock);
    while (Index != FNext || !FitsAlongside(FRunning, Bytes, FBudget)) {
        if (Stop.load(std::memory_order_relaxed))
            return false;
        FChanged.wait_for(Guard, std::chrono::milliseconds(100));
    }
    ++FNext;
    FRunning += Bytes;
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
