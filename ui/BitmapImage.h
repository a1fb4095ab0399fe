#pragma once
// The bridge from the program's bitmaps to Qt's painting.
#include <QImage>

#include "platform/Bitmap.h"

class QPainter;
class QRect;

namespace pairlume {

// A QImage over the bitmap's own rows for pfDevice (Format_RGB32) and pf24bit
// (Format_BGR888): no copy, valid while the bitmap keeps its pixels. Other
// formats come back as a converted copy. An empty bitmap gives a null image.
QImage BitmapImage(const TBitmap& Bitmap);

// The picture scaled into Rect, each target pixel taking one source pixel
// (never smoothed). Nothing is drawn for an empty picture or rectangle.
void StretchDraw(QPainter& Painter, const QRect& Rect, const TBitmap& Picture);

} // namespace pairlume
