#pragma once
// Running a piece of the engine where the system refuses every new thread:
// in a child process whose user may start no more processes (RLIMIT_NPROC,
// which does not bind root, so a root test first becomes "nobody").
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <thread>

namespace pairlume::tests {

// What Step gave in such a child: "ok" when it returned true, "wrong" when
// false, the text of an exception it raised, "abort" when the child was
// killed (std::terminate), or "skip" when threads could not be refused here.
template <class F>
std::string WithoutThreads(F&& Step)
{
    int Pipe[2];
    if (::pipe(Pipe) != 0)
        return "skip";
    const pid_t Child = ::fork();
    if (Child < 0)
        return "skip";
    if (Child == 0) {
        ::close(Pipe[0]);
        auto Say = [&](const std::string& Text) {
            (void)!::write(Pipe[1], Text.data(), Text.size());
            ::_exit(0);
        };
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            Say("skip");
        const rlimit None{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &None) != 0)
            Say("skip");
        try {
            std::thread([] {}).join();
            Say("skip"); // threads still start: nothing to learn here
        } catch (...) {
        }
        try {
            Say(Step() ? "ok" : "wrong");
        } catch (const std::exception& E) {
            Say(E.what());
        } catch (...) {
            Say("unknown exception");
        }
    }
    ::close(Pipe[1]);
    std::string Text;
    char Buffer[256];
    for (ssize_t N; (N = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
        Text.append(Buffer, size_t(N));
    ::close(Pipe[0]);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    return WIFSIGNALED(Status) ? "abort" : Text;
}

} // namespace pairlume::tests
