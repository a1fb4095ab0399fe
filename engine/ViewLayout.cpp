#include "engine/ViewLayout.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/Resample.h"
#include "platform/PictureSize.h"
#include "platform/TryStartThread.h"

namespace pairlume {

namespace {

constexpr std::string_view LayoutIds[] = {"sbs", "anaglyph", "anaglyph-gray", "over-under", "half-sbs"};

// Dubois' least-squares red-cyan matrices in thousandths (rows give red,
// green, blue; columns take red, green, blue). Every coefficient has three
// decimals, so integer sums are the exact values, ties included.
constexpr int DuboisLeft[3][3] = {{437, 449, 164}, {-62, -62, -24}, {-48, -50, -17}};
constexpr int DuboisRight[3][3] = {{-11, -32, -7}, {377, 761, 9}, {-26, -93, 1234}};

// A value in thousandths rounded half away from zero to a whole number and
// clipped to a byte (a negative value clips to 0 whichever way it rounds).
inline std::uint8_t RoundThousandths(int Value)
{
    if (Value <= 0)
        return 0;
    return std::uint8_t(std::min(255, (Value + 500) / 1000));
}

// The luma of a blue-green-red pixel, 0.299 R + 0.587 G + 0.114 B, rounded.
inline std::uint8_t Luma(const std::uint8_t* Bgr)
{
    return RoundThousandths(299 * Bgr[2] + 587 * Bgr[1] + 114 * Bgr[0]);
}

// A 24-bit view as it is, or a 24-bit copy of a view in another format.
const TBitmap& As24Bit(const TBitmap& View, std::unique_ptr<TBitmap>& Copy)
{
    if (View.PixelFormat() == pf24bit || View.Empty())
        return View;
    Copy = std::make_unique<TBitmap>();
    Copy->Assign(View);
    Copy->SetPixelFormat(pf24bit);
    return *Copy;
}

// Writes the pixels of one layout into a target whose pixels are 3 or 4
// bytes (the fourth 0xFF for the display format, else 0).
class TTargetRows {
public:
    explicit TTargetRows(TBitmap& Target)
        : FTarget(Target), FBytes(Target.PixelFormat() == pf24bit ? 3 : 4),
          FFourth(Target.PixelFormat() == pfDevice ? 0xFF : 0)
    {
    }
    std::uint8_t* Row(int Y) { return FTarget.ScanLine(Y); }
    int Bytes() const { return FBytes; }
    std::uint8_t Fourth() const { return FFourth; }
    // Width pixels of a 24-bit row (or black when Source is null) at X of row Y.
    void Put(int X, int Y, const std::uint8_t* Source, int Width)
    {
        std::uint8_t* Out = Row(Y) + std::ptrdiff_t(X) * FBytes;
        if (FBytes == 3) {
            if (Source)
                std::memcpy(Out, Source, std::size_t(Width) * 3);
            else
                std::memset(Out, 0, std::size_t(Width) * 3);
            return;
        }
        for (int I = 0; I < Width; ++I, Out += 4) {
            Out[0] = Source ? Source[3 * I] : 0;
            Out[1] = Source ? Source[3 * I + 1] : 0;
            Out[2] = Source ? Source[3 * I + 2] : 0;
            Out[3] = FFourth;
        }
    }

private:
    TBitmap& FTarget;
    int FBytes;
    std::uint8_t FFourth;
};

// The pixel at (X, Y) of a view's common area; null for a missing view.
inline const std::uint8_t* AreaRow(const TBitmap& View, int X, int Y)
{
    return View.Empty() ? nullptr : View.ScanLine(Y) + std::ptrdiff_t(X) * 3;
}

// One row of an anaglyph: Width pixels of both views (24-bit) into a row of
// the target, Bytes bytes a pixel.
template <bool Gray, int Bytes>
void AnaglyphRow(const std::uint8_t* L, const std::uint8_t* R, std::uint8_t* P, int Width, std::uint8_t Fourth)
{
    for (int X = 0; X < Width; ++X, L += 3, R += 3, P += Bytes) {
        if constexpr (Gray) {
            const std::uint8_t RightLuma = Luma(R);
            P[0] = RightLuma;
            P[1] = RightLuma;
            P[2] = Luma(L);
        } else {
            // Blue, green, red as stored; the matrices take red, green, blue.
            const int Lr = L[2], Lg = L[1], Lb = L[0];
            const int Rr = R[2], Rg = R[1], Rb = R[0];
            const auto Channel = [&](const int* ML, const int* MR) {
                return RoundThousandths(ML[0] * Lr + ML[1] * Lg + ML[2] * Lb + MR[0] * Rr + MR[1] * Rg + MR[2] * Rb);
            };
            P[2] = Channel(DuboisLeft[0], DuboisRight[0]);
            P[1] = Channel(DuboisLeft[1], DuboisRight[1]);
            P[0] = Channel(DuboisLeft[2], DuboisRight[2]);
        }
        if constexpr (Bytes == 4)
            P[3] = Fourth;
    }
}

void Anaglyph(bool Gray, const TBitmap& Left, const TBitmap& Right, const TCommonArea& A, TTargetRows& Out)
{
    using TRow = void (*)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, int, std::uint8_t);
    const TRow Row = Gray ? (Out.Bytes() == 4 ? &AnaglyphRow<true, 4> : &AnaglyphRow<true, 3>)
                          : (Out.Bytes() == 4 ? &AnaglyphRow<false, 4> : &AnaglyphRow<false, 3>);
    // A missing view is a black row, the same for every row.
    const std::vector<std::uint8_t> Black(Left.Empty() || Right.Empty() ? std::size_t(A.Width) * 3 : 0);
    const auto Rows = [&](int From, int To) {
        for (int Y = From; Y < To; ++Y) {
            const std::uint8_t* L = Left.Empty() ? Black.data() : AreaRow(Left, A.LeftX, A.LeftY + Y);
            const std::uint8_t* R = Right.Empty() ? Black.data() : AreaRow(Right, A.RightX, A.RightY + Y);
            Row(L, R, Out.Row(Y), A.Width, Out.Fourth());
        }
    };
    // A large picture's lower half on a second core when the process has one
    // free; each row is the same whichever thread makes it.
    constexpr std::int64_t SharedFrom = 1 << 18;
    std::thread Helper;
    const int Half = std::int64_t(A.Width) * A.Height >= SharedFrom ? A.Height / 2 : A.Height;
    if (Half < A.Height)
        Helper = TryStartThread([&] { Rows(Half, A.Height); });
    Rows(0, Half);
    if (Helper.joinable())
        Helper.join();
    else if (Half < A.Height)
        Rows(Half, A.Height);
}

// One view's common area placed at (X, Y) of the target.
void PlaceArea(const TBitmap& View, int ViewX, int ViewY, int Width, int Height, TTargetRows& Out, int X, int Y)
{
    for (int Row = 0; Row < Height; ++Row)
        Out.Put(X, Y + Row, AreaRow(View, ViewX, ViewY + Row), Width);
}

// One view's common area squeezed to Half columns by area averaging, the
// resampler the scaling stage uses, placed at column X.
void PlaceHalf(const TBitmap& View, int ViewX, int ViewY, const TCommonArea& A, int Half, TTargetRows& Out, int X)
{
    if (View.Empty()) {
        PlaceArea(View, 0, 0, Half, A.Height, Out, X, 0);
        return;
    }
    std::unique_ptr<TBitmap> Cut;
    const TBitmap* Area = &View;
    if (View.Width() != A.Width || View.Height() != A.Height) {
        Cut = std::make_unique<TBitmap>();
        Cut->Allocate(pf24bit, A.Width, A.Height);
        for (int Row = 0; Row < A.Height; ++Row)
            std::memcpy(Cut->ScanLine(Row), AreaRow(View, ViewX, ViewY + Row), std::size_t(A.Width) * 3);
        Area = Cut.get();
    }
    const std::unique_ptr<TBitmap> Squeezed = ResizeBitmap(*Area, Half, A.Height, rmIntegral, false);
    Cut.reset();
    PlaceArea(*Squeezed, 0, 0, Half, A.Height, Out, X, 0);
}

} // namespace

std::string_view ViewLayoutId(TViewLayout Layout)
{
    return LayoutIds[std::size_t(Layout)];
}

std::optional<TViewLayout> ViewLayoutOfId(std::string_view Id)
{
    for (TViewLayout Layout : AllViewLayouts)
        if (ViewLayoutId(Layout) == Id)
            return Layout;
    return std::nullopt;
}

TViewLayout StoredViewLayout(std::string_view Id)
{
    return ViewLayoutOfId(Id).value_or(TViewLayout::SideBySide);
}

TCommonArea CommonViewArea(const TBitmap& Left, const TBitmap& Right)
{
    TCommonArea A;
    if (Left.Empty() && Right.Empty())
        return A;
    const TBitmap& L = Left.Empty() ? Right : Left;
    const TBitmap& R = Right.Empty() ? Left : Right;
    A.Width = std::min(L.Width(), R.Width());
    A.Height = std::min(L.Height(), R.Height());
    // The smaller half of an odd difference is cut at the left or top.
    if (!Left.Empty()) {
        A.LeftX = (Left.Width() - A.Width) / 2;
        A.LeftY = (Left.Height() - A.Height) / 2;
    }
    if (!Right.Empty()) {
        A.RightX = (Right.Width() - A.Width) / 2;
        A.RightY = (Right.Height() - A.Height) / 2;
    }
    return A;
}

void ComposeViewLayout(TViewLayout Layout, const TBitmap& LeftView, const TBitmap& RightView, TBitmap& Target)
{
    std::unique_ptr<TBitmap> LeftCopy, RightCopy;
    const TBitmap& Left = As24Bit(LeftView, LeftCopy);
    const TBitmap& Right = As24Bit(RightView, RightCopy);
    const TCommonArea A = CommonViewArea(Left, Right);
    std::int64_t Width = A.Width;
    std::int64_t Height = A.Height;
    if (Layout == TViewLayout::OverUnder)
        Height *= 2;
    else if (Layout == TViewLayout::HalfSideBySide)
        Width = 2 * std::int64_t(HalfViewWidth(A.Width));
    // Refused before anything changes: the composite keeps its last picture.
    CheckMadePictureSize(Width, Height);
    TPixelFormat Format = Target.PixelFormat();
    if (Format != pf24bit && Format != pf32bit && Format != pfDevice)
        Format = pfDevice;
    if (Width == 0 || Height == 0) {
        Target.SetPixelFormat(Format);
        Target.SetSize(0, 0);
        return;
    }
    // Every pixel is written below: the old memory, reshaped, will do.
    if (Target.Width() != Width || Target.Height() != Height || Target.PixelFormat() != Format)
        Target.Reshape(Format, int(Width), int(Height));
    TTargetRows Out(Target);
    switch (Layout) {
    case TViewLayout::Anaglyph:
    case TViewLayout::AnaglyphGray:
        Anaglyph(Layout == TViewLayout::AnaglyphGray, Left, Right, A, Out);
        break;
    case TViewLayout::OverUnder:
        PlaceArea(Left, A.LeftX, A.LeftY, A.Width, A.Height, Out, 0, 0);
        PlaceArea(Right, A.RightX, A.RightY, A.Width, A.Height, Out, 0, A.Height);
        break;
    case TViewLayout::HalfSideBySide: {
        const int Half = HalfViewWidth(A.Width);
        PlaceHalf(Left, A.LeftX, A.LeftY, A, Half, Out, 0);
        PlaceHalf(Right, A.RightX, A.RightY, A, Half, Out, Half);
        break;
    }
    case TViewLayout::SideBySide:
        break; // the composer's own composition
    }
}

} // namespace pairlume
