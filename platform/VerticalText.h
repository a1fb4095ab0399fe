#pragma once
// A line of text laid out as one vertical column, read top to bottom, and
// drawn opaque white with grey-scale anti-aliasing onto a bitmap.
//
// Full-width characters stand upright and take the font's vertical forms
// (punctuation, the long-vowel mark, brackets); Latin letters, digits and
// other half-width characters lie on their side, turned 90 degrees clockwise,
// as Japanese vertical text sets them.
//
// Characters the family lacks are drawn from the font that stands in for it
// (TFontLibrary::FallbackFont), so a Latin family still shows Japanese text;
// a family that has every character draws it alone.
#include <memory>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/FontLibrary.h"

namespace pairlume {

class TVerticalText {
public:
    // Lays Text (UTF-8) out in the family Family at EmSize pixels. A family
    // that cannot be had or a size out of range leaves the column empty.
    TVerticalText(const std::string& Text, const std::string& Family, int EmSize);

    // True when there is nothing to draw.
    bool Empty() const { return FGlyphs.empty(); }
    // The column's box: the width of one line of the font, the height the sum
    // of the characters' advances.
    float Width() const { return FWidth; }
    float Height() const { return FHeight; }

    // Draws the column with its box's right edge at Right and its top at Top,
    // clipped to the bitmap. Every covered pixel moves toward white by its
    // coverage; nothing else changes.
    void Draw(TBitmap& Target, float Right, float Top) const;

private:
    struct TPlacedGlyph {
        unsigned Id = 0;
        unsigned Font = 0; // index into FFonts
        bool Sideways = false;
        // The glyph's origin in 26.6 pixels: across from the column's middle
        // line (right positive), down from the column's top.
        long long X = 0;
        long long Y = 0;
    };

    // The family's own font first, then those standing in for it.
    std::vector<std::shared_ptr<TFontLibrary::TSizedFont>> FFonts;
    std::vector<TPlacedGlyph> FGlyphs;
    float FWidth = 0;
    float FHeight = 0;
};

} // namespace pairlume
