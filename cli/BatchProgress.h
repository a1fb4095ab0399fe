#pragma once
// What a batch tells the user on the way: on a terminal one line that
// redraws itself (a bar, done/total, elapsed and remaining time, the current
// file) with skipped and failed pairs printed above it; elsewhere (a log
// file, a pipe) one plain line per pair. A summary ends both.
#include <chrono>
#include <cstddef>
#include <string>

#include "platform/Exception.h"

namespace pairlume {

class TBatchProgress {
public:
    // Writes to the file descriptor Fd; Terminal chooses the redrawn line.
    // Aligning: the pairs are aligned, so the summary tells how many could not be.
    TBatchProgress(int Fd, bool Terminal, std::size_t Total, bool Aligning = false);

    void Started(const std::string& File);
    void Composed(const std::string& Output);
    // Composed without the correction asked for: Warning, a line of its own
    // whatever the output, says which pair.
    void ComposedUnaligned(const std::string& Output, const TMessage& Warning);
    void Skipped(const std::string& Output);
    // The pair failed with Error; Reading is the file being read when it
    // happened, named when Error names no file (see ErrorLine).
    void Failed(const Exception& Error, const std::string& Reading = {});
    // A line of its own, above the bar.
    void Note(const TMessage& Message);
    // Redraws the bar with the time as it is now.
    void Refresh();
    // Takes the bar away and prints the summary.
    void Finish(bool Interrupted);

    std::size_t ComposedCount() const { return FComposed; }
    std::size_t SkippedCount() const { return FSkipped; }
    std::size_t FailedCount() const { return FFailed; }
    std::size_t UnalignedCount() const { return FUnaligned; }

private:
    std::size_t Done() const { return FComposed + FSkipped + FFailed; }
    void Line(const TMessage& Message);
    double Elapsed() const;

    int FFd;
    bool FTerminal;
    std::size_t FTotal;
    std::size_t FComposed = 0;
    std::size_t FSkipped = 0;
    std::size_t FFailed = 0;
    bool FAligning;
    std::size_t FUnaligned = 0;
    std::string FCurrent;
    bool FBarShown = false;
    std::chrono::steady_clock::time_point FStart;
};

// The terminal's line for that state, at most Columns - 1 columns wide (so
// the cursor never wraps): the bar ("[####------]") and ProgressBarWithFile.
std::string ProgressBarLine(std::size_t Done, std::size_t Total, const std::string& Current, double Elapsed,
                            int Columns);

// Seconds as "m:ss", or "h:mm:ss" from an hour on.
std::string FormatDuration(double Seconds);

} // namespace pairlume
