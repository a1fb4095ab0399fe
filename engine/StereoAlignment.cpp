#include "engine/StereoAlignment.h"
#include "engine/LoadedModules.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace pairlume {

// The measurement and the resampling are OpenCV's, in the alignment module.
TStereoAlignment MeasureStereoAlignment(const TBitmap& Left, const TBitmap& Right, double MaxCornerUncertainty)
{
    return AlignModule().Measure(Left, Right, MaxCornerUncertainty);
}

std::unique_ptr<TBitmap> AlignedView(const TBitmap& Left, const TBitmap& Right, const TStereoAlignment& Alignment,
                                     bool RightSide, int TargetHeight)
{
    return AlignModule().View(Left, Right, Alignment, RightSide, TargetHeight);
}

TAlignedSize AlignedViewSize(const TBitmap& Left, const TBitmap& Right, const TStereoAlignment& Alignment,
                             int TargetHeight)
{
    // Asked of every pair, aligned or not: only an aligned one needs the module.
    if (!Alignment.Aligned || Left.Empty() || Right.Empty())
        return TAlignedSize();
    return AlignModule().Size(Left, Right, Alignment, TargetHeight);
}

std::string FixedDecimals(double Value, int Decimals)
{
    // Not printf: the window's locale may write a decimal comma.
    char Digits[64];
    const auto End = std::to_chars(Digits, Digits + sizeof Digits, Value, std::chars_format::fixed, Decimals);
    return End.ec == std::errc() ? std::string(Digits, End.ptr) : std::string("0");
}

TMessage DescribeAlignment(const TStereoAlignment& Alignment)
{
    if (!Alignment.Aligned)
        return TMsg::CannotAlign;
    // The sign is that of the number as shown, so nothing reads "−0.00".
    auto Signed = [](double Value, int Decimals) {
        const std::string Digits = FixedDecimals(std::abs(Value), Decimals);
        const bool Zero = Digits.find_first_not_of("0.") == std::string::npos;
        return std::string(Value < 0 && !Zero ? "\u2212" : "+") + Digits;
    };
    return Msg(TMsg::AlignmentCorrection, Signed(Alignment.VerticalPx, 0), Signed(Alignment.RotationDeg, 2),
               FixedDecimals(Alignment.Scale * 100, 1));
}

} // namespace pairlume
