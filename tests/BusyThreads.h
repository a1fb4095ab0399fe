#pragma once
// How many threads of a process are busy at once, as the kernel sees them:
// a sampler reads the state of each of its threads ('R', running or ready to
// run, in /proc/PID/task/TID/stat) over and over while the work goes on.
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pairlume::tests {

// The threads of Process now running or waiting only for a core, leaving out
// the threads Except.
inline int RunnableThreads(pid_t Process, const std::vector<pid_t>& Except = {})
{
    int Count = 0;
    std::error_code Gone;
    for (const auto& Task : std::filesystem::directory_iterator("/proc/" + std::to_string(Process) + "/task", Gone)) {
        const pid_t Id = pid_t(std::stol(Task.path().filename().string()));
        if (std::find(Except.begin(), Except.end(), Id) != Except.end())
            continue;
        std::ifstream Stat(Task.path() / "stat");
        std::string Line;
        std::getline(Stat, Line);
        // "TID (name) STATE ...": the name may hold anything, so the state
        // follows its last parenthesis.
        const std::size_t Close = Line.rfind(')');
        if (Close != std::string::npos && Close + 2 < Line.size() && Line[Close + 2] == 'R')
            ++Count;
    }
    return Count;
}

// What the samples saw.
struct TBusySamples {
    int Samples = 0; // with at least one thread busy
    int Most = 0;    // the most threads busy in one sample
    int Over = 0;    // samples with more threads busy than Limit

    void Add(int Busy, int Limit)
    {
        if (Busy == 0)
            return;
        ++Samples;
        Most = std::max(Most, Busy);
        Over += Busy > Limit;
    }
    // A thread that has just given its place back may still be on its way
    // out while the next one starts: such a moment is no busy thread too
    // many. More threads than cores kept busy shows in most samples.
    bool KeptWithin() const { return Samples > 0 && Over * 50 <= Samples; }
};

} // namespace pairlume::tests
