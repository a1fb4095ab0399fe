/*
 * Redirects descriptor 2 to /dev/null while TQuietStderr objects live, and keeps a separate copy
 * for messages. A count under a mutex lets objects overlap across threads: the first saves and
 * redirects, the last restores.
 */
#include "platform/QuietStderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace pairlume {

namespace {

int Kept = -1;
std::mutex Lock;
int Quiet = 0;
int Saved = -1;

} // namespace

void KeepStderrForMessages()
{
#ifndef PAIRLUME_KEEP_STDERR
    if (Kept < 0)
        Kept = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
#endif
}

int MessageDescriptor()
{
    return Kept >= 0 ? Kept : STDERR_FILENO;
}

TQuietStderr::TQuietStderr()
{
#ifndef PAIRLUME_KEEP_STDERR
    std::lock_guard<std::mutex> Guard(Lock);
    if (Quiet++ > 0)
        return;
    std::fflush(stderr);
    Saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int Null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (Saved >= 0 && Null >= 0)
        ::dup2(Null, STDERR_FILENO);
    if (Null >= 0)
        ::close(Null);
#endif
}

TQuietStderr::~TQuietStderr()
{
#ifndef PAIRLUME_KEEP_STDERR
    std::lock_guard<std::mutex> Guard(Lock);
    if (--Quiet > 0 || Saved < 0)
        return;
    // Flushed before the restore, so that text still buffered from the quiet period does not reach
    // the real stderr.
    std::fflush(stderr);
    ::dup2(Saved, STDERR_FILENO);
    ::close(Saved);
    Saved = -1;
#endif
}

} // namespace pairlume
