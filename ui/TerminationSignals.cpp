#include "ui/TerminationSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace pairlume {

namespace {

// A signal handler may do almost nothing: it writes one byte into a pipe
// whose other end the event loop watches.
int GPipe[2] = {-1, -1};

extern "C" void OnTerminationSignal(int)
{
    const int Saved = errno;
    const char Byte = 1;
    [[maybe_unused]] const ssize_t Ignored = ::write(GPipe[1], &Byte, 1);
    errno = Saved;
}

void SetHandler(int Signal, void (*Handler)(int))
{
    struct sigaction Action = {};
    Action.sa_handler = Handler;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    sigaction(Signal, &Action, nullptr);
}

} // namespace

TTerminationSignals::TTerminationSignals(std::function<void()> OnSignal, QObject* Parent)
    : QObject(Parent), FOnSignal(std::move(OnSignal))
{
    if (GPipe[0] >= 0 || ::pipe2(GPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    FNotifier = new QSocketNotifier(GPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { Drain(); });
    SetHandler(SIGTERM, OnTerminationSignal);
    SetHandler(SIGINT, OnTerminationSignal);
}

TTerminationSignals::~TTerminationSignals()
{
    if (!FNotifier)
        return;
    // From here on a signal ends the program as it normally would.
    SetHandler(SIGTERM, SIG_DFL);
    SetHandler(SIGINT, SIG_DFL);
    delete FNotifier;
    ::close(GPipe[0]);
    ::close(GPipe[1]);
    GPipe[0] = GPipe[1] = -1;
}

void TTerminationSignals::Drain()
{
    char Bytes[64];
    bool Any = false;
    while (::read(GPipe[0], Bytes, sizeof Bytes) > 0)
        Any = true;
    if (Any && FOnSignal)
        FOnSignal();
}

} // namespace pairlume
