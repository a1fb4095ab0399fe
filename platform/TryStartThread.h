#pragma once
// Starting a thread that only speeds work up: the work never depends on it.
#include <exception>
#include <thread>
#include <utility>

#include "platform/ThreadBudget.h"

namespace pairlume {

// Body on a thread of its own, one of the process's extra threads
// (platform/ThreadBudget.h), given back when Body ends; or, when none is free
// or the system cannot start one (no thread or no memory left for it), a
// thread that is not joinable, and the caller does the work itself. A
// refused start never ends the program.
template <class F>
std::thread TryStartThread(F&& Body) noexcept
{
    if (TakeThreads(1) == 0)
        return std::thread();
    try {
        return std::thread([Run = std::forward<F>(Body)]() mutable {
            struct TGiveBack {
                ~TGiveBack() { GiveBackThreads(1); }
            } GiveBack;
            Run();
        });
    } catch (...) {
        GiveBackThreads(1);
        return std::thread();
    }
}

// The two halves of a pair's work at the same time: Second on a thread of
// its own (or after First, when no thread starts and First succeeded),
// First on the calling thread. Both are over on return; First's failure is
// raised before Second's, as when the halves run one after the other.
template <class F, class G>
void RunBothAtOnce(F&& First, G&& Second)
{
    std::exception_ptr SecondFailure;
    auto RunSecond = [&] {
        try {
            Second();
        } catch (...) {
            SecondFailure = std::current_exception();
        }
    };
    std::thread Thread = TryStartThread(RunSecond);
    std::exception_ptr FirstFailure;
    try {
        First();
    } catch (...) {
        FirstFailure = std::current_exception();
    }
    if (Thread.joinable())
        Thread.join();
    else if (!FirstFailure)
        RunSecond();
    if (FirstFailure)
        std::rethrow_exception(FirstFailure);
    if (SecondFailure)
        std::rethrow_exception(SecondFailure);
}

} // namespace pairlume
