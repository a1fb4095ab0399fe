#include "cli/CommandLineMain.h"

#include <iostream>

#include "cli/BatchCommand.h"
#include "cli/CommandLine.h"
#include "cli/MeasureAlignmentCommand.h"
#include "platform/ProcessStart.h"
#include "platform/QuietStderr.h"

namespace pairlume {

std::optional<int> RunWithoutWindow(int& Argc, char** Argv)
{
    PrepareProcess();
    // The program's own messages keep a way to the terminal while a decoder
    // silences descriptor 2 (after PrepareProcess, which opens a closed one).
    KeepStderrForMessages();
    // The commands that only make files or print run before any application
    // object exists, so they need no display.
    if (const std::optional<int> Status = RunBatchCommand(Argc, Argv))
        return *Status;
    if (const std::optional<int> Status = RunMeasureAlignmentCommand(Argc, Argv))
        return *Status;
    // Help, version and a mistyped option are answered before anything needs
    // a display.
    const TCommandLine Line = ParseCommandLine(Argc, Argv);
    if (const int Status = RunInformationCommand(Line, "/proc/self/exe", std::cout, std::cerr); Status >= 0)
        return Status;
    return std::nullopt;
}

} // namespace pairlume
