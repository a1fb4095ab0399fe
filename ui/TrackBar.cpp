#include "ui/TrackBar.h"

namespace pairlume {

TTrackBar::TTrackBar(QWidget* Parent) : QSlider(Qt::Horizontal, Parent)
{
    setTickPosition(QSlider::TicksBelow);
    connect(this, &QSlider::valueChanged, this, &TTrackBar::Change);
    // A user action arrives here before its position is applied. When it will
    // change the value, valueChanged reports it; otherwise this is the only
    // report it gets.
    connect(this, &QSlider::actionTriggered, this, [this] {
        if (sliderPosition() == value())
            emit Change();
    });
    connect(this, &QSlider::sliderReleased, this, &TTrackBar::Change);
}

} // namespace pairlume
