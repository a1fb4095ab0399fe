#pragma once
// Starting a thread that only speeds work up: the work never depends on it.
#include <thread>
#include <utility>

namespace pairlume {

// Body on a thread of its own; or, when the system cannot start one (no
// thread or no memory left for it), a thread that is not joinable, and the
// caller does the work itself. A refused start never ends the program.
template <class F>
std::thread TryStartThread(F&& Body) noexcept
{
    try {
        return std::thread(std::forward<F>(Body));
    } catch (...) {
        return std::thread();
    }
}

} // namespace pairlume
