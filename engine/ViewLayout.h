#pragma once
// The last composition stage: how the two views are laid out in the one
// picture that is shown, copied and saved. Side by side (with the gap, icon
// and caption) is the composer's own composition; the other layouts are made
// here, with no gap, icon or caption.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/Bitmap.h"

namespace pairlume {

enum class TViewLayout : std::uint8_t {
    SideBySide,     // the views side by side with gap, icon and caption
    Anaglyph,       // red-cyan, in colour (Dubois' least-squares matrices)
    AnaglyphGray,   // red-cyan from the views' luma
    OverUnder,      // left view above the right one
    HalfSideBySide, // both views squeezed to half width, one view wide in all
};

// The layouts in the order the window lists them.
inline constexpr TViewLayout AllViewLayouts[] = {TViewLayout::SideBySide, TViewLayout::Anaglyph,
                                                 TViewLayout::AnaglyphGray, TViewLayout::OverUnder,
                                                 TViewLayout::HalfSideBySide};

// The word that names a layout on the command line and in the stored
// settings ("sbs", "anaglyph", "anaglyph-gray", "over-under", "half-sbs"),
// and the layout a word names (nothing for any other word).
std::string_view ViewLayoutId(TViewLayout Layout);
std::optional<TViewLayout> ViewLayoutOfId(std::string_view Id);
// The layout a stored word names; side by side for a word it does not know.
TViewLayout StoredViewLayout(std::string_view Id);

// Whether the layout's JPEG keeps the colour at full resolution: an
// anaglyph's depth lives in its colours, and halving their resolution would
// blur the two views into each other.
constexpr bool KeepsFullColourResolution(TViewLayout Layout)
{
    return Layout == TViewLayout::Anaglyph || Layout == TViewLayout::AnaglyphGray;
}

// The part of both views that the layouts other than side by side use: the
// views' common width and height, each view cut around its middle. Where a
// view is larger by an odd number of columns or rows, the extra one is cut
// from its right or bottom edge (the square crop at its middle does the
// same). A missing (empty) view stands as black of the other's size.
struct TCommonArea {
    int Width = 0;
    int Height = 0;
    int LeftX = 0, LeftY = 0;   // where the area starts in the left view
    int RightX = 0, RightY = 0; // and in the right view
};
TCommonArea CommonViewArea(const TBitmap& Left, const TBitmap& Right);

// The width of each half of a half-width side-by-side picture of views
// Width columns wide: half the width, rounded up, so both views are squeezed
// alike and an odd width gives a picture one column wider than a view.
constexpr int HalfViewWidth(int Width) { return (Width + 1) / 2; }

// Lays the two 24-bit views out into Target (any layout but SideBySide),
// which keeps its pixel format and reuses its memory. Each pixel of the
// anaglyphs is computed exactly in integers and rounded half away from zero:
//   anaglyph:      RGB = clip(round(ML·left + MR·right)) with Dubois' matrices
//   anaglyph-gray: red = luma of the left pixel, green = blue = luma of the
//                  right pixel, luma = round(0.299 R + 0.587 G + 0.114 B).
// Both views empty give an empty picture.
void ComposeViewLayout(TViewLayout Layout, const TBitmap& Left, const TBitmap& Right, TBitmap& Target);

} // namespace pairlume
