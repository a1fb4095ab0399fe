/*
 * Lends the owner a painter for the length of one paint event: paintEvent creates it, and the
 * owner's Paint handler draws with it through Canvas().
 */
#include "ui/PaintBox.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <stdexcept>

namespace pairlume {

TPaintBox::TPaintBox(QWidget* Parent) : QWidget(Parent)
{
    // The owner covers every pixel, so Qt need not clear the area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QPainter& TPaintBox::Canvas()
{
    if (!FCanvas)
        throw std::logic_error("TPaintBox::Canvas outside a paint event");
    return *FCanvas;
}

void TPaintBox::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    FCanvas = &Painter;
    // Declared after Painter and so destroyed before it, even when a handler throws.
    struct TReset {
        QPainter*& P;
        ~TReset() { P = nullptr; }
    } Reset{FCanvas};
    emit Paint(this);
}

void TPaintBox::contextMenuEvent(QContextMenuEvent* Event)
{
    if (FPopupMenu)
        FPopupMenu->popup(Event->globalPos());
    else
        QWidget::contextMenuEvent(Event);
}

} // namespace pairlume
