#pragma once
// Automatic alignment of the two views of a stereo pair: how far the right
// view sits higher or lower than the left, how far it is turned and how much
// larger it is, measured from features both views share, and the right view
// resampled so that only horizontal disparity (the depth) is left.
//
// Coordinates are those of the left source, with pixel centres on whole
// numbers. A right source of another height is first taken at the left's
// height, as the composer shows it; the correction is about the centre of
// the picture, and the horizontal offset is left as it is.
#include <memory>
#include <string>

#include "platform/Bitmap.h"
#include "platform/Messages.h"

namespace pairlume {

struct TStereoAlignment {
    // False when the views cannot be aligned (too few features match, or the
    // best fit is no plausible correction); the other fields are then those
    // of no correction, with no matches.
    bool Aligned = false;
    // Vertical shift of the right view's centre against the left, in pixels
    // of the left source: positive when the right view's content lies lower
    // (so the correction moves it up).
    double VerticalPx = 0;
    // The turn the correction gives the right view about its centre, in
    // degrees, positive counter-clockwise as seen on screen.
    double RotationDeg = 0;
    // Left size / right size: the factor the correction scales the right view by.
    double Scale = 1;
    // Median vertical disparity left between matched features after the
    // correction, in pixels of the left source.
    double ResidualPx = 0;
    // Matched features the fit rests on.
    int Matches = 0;
    // The depth range, from the same matches: the parallax of a feature is
    // its x in the right view minus its x in the left, in pixels of the left
    // source (the right view taken at the left's height); the near point is
    // the 2nd percentile over the matches, the far point the 98th, so a few
    // false matches do not move them. Positive lies behind the frame,
    // negative in front of it. Once through the correction:
    double NearParallaxPx = 0;
    double FarParallaxPx = 0;
    // and as the views stand, for a pair composed without the correction.
    double UncorrectedNearPx = 0;
    double UncorrectedFarPx = 0;
    // How far the corrected corners may lie from where they belong, judged
    // from the scatter of those matches: the standard error of the fitted
    // vertical position at the picture's worst corner, in pixels of the left
    // source.
    double CornerUncertaintyPx = 0;
};

// The largest corrections taken as plausible; a fit beyond them is "cannot
// align", never a wild transform.
constexpr double MaxAlignRotationDeg = 10;
constexpr double MinAlignScale = 0.8;
constexpr double MaxAlignScale = 1.25;
// Of the picture's height.
constexpr double MaxAlignVerticalFraction = 0.25;
// The largest corner uncertainty taken as a measurement, of the picture's
// height. A fit resting on few matches scattered by pixels (a small picture
// blown up, dark and grainy) can be confidently wrong; calibrated on such
// pairs (bench/align_calibrate) so that no accepted fit leaves a corner
// more than 0.2 % of the height off.
constexpr double MaxAlignCornerUncertainty = 0.0003;
// The views of a pair have nearly the same shape: a right view more than
// this many times wider or narrower for its height than the left is no
// partner for it (a strip cut from a picture, say) and is not measured.
constexpr double MaxAlignShapeRatio = 2;

// Measures the correction that maps the right view onto the left. Empty,
// featureless or unrelated pictures, and fits less certain than
// MaxCornerUncertainty (of the height), give Aligned false. Deterministic:
// the same pair always gives the same numbers.
TStereoAlignment MeasureStereoAlignment(const TBitmap& Left, const TBitmap& Right,
                                        double MaxCornerUncertainty = MaxAlignCornerUncertainty);

// The correction in words, as the window shows it: AlignmentCorrection with
// the numbers signed (a minus sign, not a hyphen), or CannotAlign.
TMessage DescribeAlignment(const TStereoAlignment& Alignment);
// A number with that many decimals and a decimal point, whatever the locale.
std::string FixedDecimals(double Value, int Decimals);

// One side of the aligned pair: the left view cut, or the right view
// resampled through the correction (bicubic) and cut, to the largest
// rectangle that both views cover, so no blank edge appears. Both sides come
// out the same size. To keep the work in step with what is shown, the views
// are first reduced by a whole factor while they stay at least twice
// TargetHeight high (a TargetHeight of 0 keeps the sources' resolution).
// Alignment must be Aligned and both sources non-empty.
std::unique_ptr<TBitmap> AlignedView(const TBitmap& Left, const TBitmap& Right, const TStereoAlignment& Alignment,
                                     bool RightSide, int TargetHeight);

// The size AlignedView gives both sides, and the whole factor the left
// source is reduced by on the way, without making either side.
struct TAlignedSize {
    int Width = 0;
    int Height = 0;
    int LeftFactor = 1;
};
TAlignedSize AlignedViewSize(const TBitmap& Left, const TBitmap& Right, const TStereoAlignment& Alignment,
                             int TargetHeight);

} // namespace pairlume
