#pragma once
// A slider that reports changes the way the window's handlers expect: once for
// every position set from code that differs from the current one, and once for
// every move by the user, also a move that keeps the position (a click against
// an end, the end of a drag).
#include <QSlider>

namespace pairlume {

class TTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TTrackBar(QWidget* Parent = nullptr);

signals:
    // The handler reads value(), which already holds the new position.
    void Change();
};

} // namespace pairlume
