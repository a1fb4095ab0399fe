/*
 * Works out which rectangle of each view survives a shift and a nudge, copies such a rectangle
 * out, and words the depth range. WindowCut asks WindowCutFits first, reckons in the left view's
 * pixels and converts to the right view's own only at the end. CutView checks no range, so its
 * Area must lie within the picture.
 */
#include "engine/StereoWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/StereoAlignment.h"
#include "platform/Exception.h"

namespace pairlume {

namespace {

// The right view's extent at the left's height, in the left's pixels.
double AtLeftHeight(int RightPixels, int LH, int RH)
{
    return double(RightPixels) * LH / RH;
}

int ToRight(double LeftPixels, int LH, int RH)
{
    return int(std::lround(LeftPixels * RH / LH));
}

} // namespace

bool WindowCutFits(int LW, int LH, int RW, int RH, double Shift, double Nudge)
{
    // Empty views allow no cut; refusing them here also keeps WindowCut from dividing by a zero
    // height.
    if (LW <= 0 || LH <= 0 || RW <= 0 || RH <= 0)
        return Shift == 0 && Nudge == 0;
    const double Width = std::min<double>(LW, AtLeftHeight(RW, LH, RH));
    const double Height = LH;
    return std::abs(Shift) <= MaxWindowCutFraction * Width && std::abs(Nudge) <= MaxWindowCutFraction * Height;
}

TWindowCut WindowCut(int LW, int LH, int RW, int RH, int Shift, int Nudge)
{
    TWindowCut Cut;
    if (Shift == 0 && Nudge == 0)
        return Cut;
    if (!WindowCutFits(LW, LH, RW, RH, Shift, Nudge))
        throw Exception(TMsg::WindowShiftTooLarge);
    // Adding Shift to every parallax: the left view loses Shift columns at
    // its left edge, or the right view -Shift columns at its left edge; both
    // then keep the width they have in common. Likewise the rows.
    const double RightW = AtLeftHeight(RW, LH, RH);
    const int LeftX = std::max(Shift, 0);
    const int RightX = std::max(-Shift, 0);
    // Rounded down so that the width never runs past the right view. Views of 1000x800 and
    // 1200x960 with Shift 30 and Nudge -10 give Left (30, 10, 1000, 800) and Right (0, 0, 1164,
    // 948).
    const int Width = int(std::floor(std::min<double>(LW - LeftX, RightW - RightX)));
    const int LeftY = std::max(-Nudge, 0);
    const int RightY = std::max(Nudge, 0);
    const int Height = std::min(LH - LeftY, LH - RightY);
    Cut.Active = true;
    Cut.Left = TRect{LeftX, LeftY, LeftX + Width, LeftY + Height};
    // Rounding to a much smaller right view could leave nothing or overhang its edge: these limits
    // keep at least one pixel, inside the view.
    const int RX = std::min(ToRight(RightX, LH, RH), RW - 1);
    const int RY = std::min(ToRight(RightY, LH, RH), RH - 1);
    Cut.Right = TRect{RX, RY, std::min(RW, RX + std::max(1, ToRight(Width, LH, RH))),
                      std::min(RH, RY + std::max(1, ToRight(Height, LH, RH)))};
    return Cut;
}

std::unique_ptr<TBitmap> CutView(const TBitmap& Picture, const TRect& Area)
{
    // Source may point at Holder, which must therefore live until the last row is copied.
    const TBitmap* Source = &Picture;
    TBitmap Holder;
    if (Picture.PixelFormat() != pf24bit) {
        Holder.Assign(Picture);
        Holder.SetPixelFormat(pf24bit);
        Source = &Holder;
    }
    auto Result = std::make_unique<TBitmap>();
    Result->Allocate(pf24bit, Area.Width(), Area.Height());
    for (int Y = 0; Y < Area.Height(); ++Y)
        std::memcpy(Result->ScanLine(Y), Source->ScanLine(Area.Top + Y) + 3 * std::size_t(Area.Left),
                    3 * std::size_t(Area.Width()));
    return Result;
}

bool Uncomfortable(const TDepthBudget& Budget)
{
    // At one decimal -0.04 shows as +0.0 and is let pass; beyond -0.05 the number shows as -0.1 or
    // less.
    return Budget.Known && (Budget.NearPercent < -0.05 || Budget.FarPercent > ComfortableFarFraction * 100);
}

TMessage DescribeDepthBudget(const TDepthBudget& Budget)
{
    if (!Budget.Known)
        return TMsg::DepthUnmeasurable;
    // The sign is that of the number as shown, so nothing reads "−0.0%".
    auto Signed = [](double Value) {
        const std::string Digits = FixedDecimals(std::abs(Value), 1);
        const bool Zero = Digits.find_first_not_of("0.") == std::string::npos;
        return std::string(Value < 0 && !Zero ? "\u2212" : "+") + Digits;
    };
    // The limits are those of Uncomfortable and must change with them; in front of the frame wins
    // over too deep.
    const TMsg Words = Budget.NearPercent < -0.05                           ? TMsg::DepthBudgetInFront
                       : Budget.FarPercent > ComfortableFarFraction * 100 ? TMsg::DepthBudgetTooDeep
                                                                          : TMsg::DepthBudget;
    return Msg(Words, Signed(Budget.NearPercent), Signed(Budget.FarPercent));
}

} // namespace pairlume
