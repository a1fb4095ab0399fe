#pragma once
// The stereo window: where the scene lies against the picture's frame. A
// horizontal shift of one view against the other adds the same amount to
// every parallax (right x minus left x): positive moves the scene back,
// behind the frame. It is applied by cutting columns, and a vertical nudge
// of the right view by cutting rows, so that both views keep only the area
// they have in common and no blank strip appears at any edge.
#include <memory>
#include <string>

#include "platform/Bitmap.h"
#include "platform/Messages.h"

namespace pairlume {

// A shift or a nudge may take no more than this part of a view's width or
// height: beyond it too little of the picture would be left.
constexpr double MaxWindowCutFraction = 0.25;
// Far parallax beyond this part of the picture's width strains the eyes.
constexpr double ComfortableFarFraction = 1.0 / 30;

// The parts of the two views that the window keeps, each in its own view's
// pixels. Inactive (nothing to cut) when there is neither a shift nor a
// nudge: the views then go on whole.
struct TWindowCut {
    bool Active = false;
    TRect Left;
    TRect Right;
    bool operator==(const TWindowCut&) const = default;
};

// The cut for views of LW x LH and RW x RH pixels, the right view taken at
// the left's height as the composer shows it. Shift and Nudge are in pixels
// of the left view: Shift is added to every parallax, Nudge moves the right
// view up (a negative one down). Raises an Exception with the user's message
// when either would take more than MaxWindowCutFraction of the picture.
TWindowCut WindowCut(int LW, int LH, int RW, int RH, int Shift, int Nudge);
// Whether the shift and nudge leave enough of views of these sizes.
bool WindowCutFits(int LW, int LH, int RW, int RH, double Shift, double Nudge);

// The part Area of Picture, as a 24-bit picture of its own.
std::unique_ptr<TBitmap> CutView(const TBitmap& Picture, const TRect& Area);

// The depth range of the pair as composed, in percent of a view's width.
struct TDepthBudget {
    bool Known = false;
    double NearPercent = 0;
    double FarPercent = 0;
};

// Something in front of the frame, or the far point deeper than
// ComfortableFarFraction of the width.
bool Uncomfortable(const TDepthBudget& Budget);
// The depth range in words, as the window shows it (DepthBudget with the
// numbers signed, "−0.4"), with what is wrong when it is uncomfortable to view.
TMessage DescribeDepthBudget(const TDepthBudget& Budget);

} // namespace pairlume
