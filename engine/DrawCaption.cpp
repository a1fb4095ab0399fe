#include "engine/DrawCaption.h"

#include "platform/VerticalText.h"

namespace pairlume {

void DrawCaption(TCanvas& Canvas, int CenterX, int Height, const std::string& Text, const std::string& FontName,
                 int EmSize)
{
    if (Text.empty())
        return;
    try {
        const TVerticalText Column(Text, FontName, EmSize);
        if (Column.Empty())
            return;
        const float BW = Column.Width();
        const float BH = Column.Height();
        // Worked out in extended precision and kept as single, so the column's
        // place does not depend on how the compiler keeps intermediates.
        const float X = float(static_cast<long double>(CenterX) + static_cast<long double>(BW) / 2.0L);
        const float Y = float((static_cast<long double>(Height) - static_cast<long double>(BH)) / 2.0L);
        Column.Draw(Canvas.Target(), X, Y);
    } catch (...) {
        // A caption is decoration: running out of memory while drawing it
        // leaves the composite without one rather than failing the composition.
    }
}

} // namespace pairlume
