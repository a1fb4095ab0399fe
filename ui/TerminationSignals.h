#pragma once
// SIGTERM and SIGINT (logout, `kill`, Ctrl+C in the terminal) become a call
// on the event loop's thread, so the program can close its window the way
// the close box does and save what the user changed.
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace pairlume {

class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; OnSignal runs on the event loop for each signal
    // that arrives from then on, including one that arrived before the loop ran.
    explicit TTerminationSignals(std::function<void()> OnSignal, QObject* Parent = nullptr);
    ~TTerminationSignals() override;
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

private:
    void Drain();

    std::function<void()> FOnSignal;
    QSocketNotifier* FNotifier = nullptr;
};

} // namespace pairlume
