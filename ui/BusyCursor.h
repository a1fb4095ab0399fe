#pragma once
// Shows the busy cursor for the lifetime of the object, also when the work it
// covers ends with an exception.
#include <QGuiApplication>

namespace pairlume {

class TBusyCursor {
public:
    TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

} // namespace pairlume
