/*
 * Turns a bitmap into a QImage, borrowing its rows where Qt knows the pixel layout and converting
 * pixel by pixel otherwise, and paints through that image.
 */
#include "ui/BitmapImage.h"

#include <QPainter>

namespace pairlume {

QImage BitmapImage(const TBitmap& Bitmap)
{
    if (Bitmap.Empty())
        return QImage();
    const int W = Bitmap.Width();
    const int H = Bitmap.Height();
    switch (Bitmap.PixelFormat()) {
    case pfDevice:
        // Qt finds row Y at ScanLine(0) plus Y times RowBytes, so the rows must lie top to bottom
        // in one block.
        return QImage(Bitmap.ScanLine(0), W, H, qsizetype(Bitmap.RowBytes()), QImage::Format_RGB32);
    case pf24bit:
        return QImage(Bitmap.ScanLine(0), W, H, qsizetype(Bitmap.RowBytes()), QImage::Format_BGR888);
    default:
        break;
    }
    QImage Copy(W, H, QImage::Format_RGB32);
    for (int Y = 0; Y < H; ++Y) {
        auto* Row = reinterpret_cast<QRgb*>(Copy.scanLine(Y));
        for (int X = 0; X < W; ++X) {
            const TColor C = Bitmap.Pixel(X, Y);
            Row[X] = qRgb(GetRValue(C), GetGValue(C), GetBValue(C));
        }
    }
    return Copy;
}

void StretchDraw(QPainter& Painter, const QRect& Rect, const TBitmap& Picture)
{
    if (Rect.width() <= 0 || Rect.height() <= 0 || Picture.Empty())
        return;
    // May only borrow Picture's rows, so it must not outlive this call.
    const QImage Image = BitmapImage(Picture);
    Painter.save();
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    Painter.drawImage(Rect, Image);
    Painter.restore();
}

} // namespace pairlume
