#include "platform/ProcessStart.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace pairlume {

void PrepareProcess()
{
    for (int Fd = STDIN_FILENO; Fd <= STDERR_FILENO; ++Fd) {
        if (::fcntl(Fd, F_GETFD) != -1)
            continue;
        // The lowest free number is this one, as the ones below are open.
        const int Null = ::open("/dev/null", Fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (Null >= 0 && Null != Fd) {
            ::dup2(Null, Fd);
            ::close(Null);
        }
    }
    ::signal(SIGXFSZ, SIG_IGN);
}

} // namespace pairlume
