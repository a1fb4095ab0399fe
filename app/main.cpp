/*
 * Tries the command line first, then loads the window module; an exception there becomes one line
 * of text and exit status 1.
 */
#include <exception>
#include <optional>

#include "cli/CommandLineMain.h"
#include "engine/LoadedModules.h"
#include "platform/Exception.h"
#include "platform/QuietStderr.h"

#include <unistd.h>

int main(int argc, char** argv)
{
    // Tests presence, not value: a status of 0 also ends the program here.
    if (const std::optional<int> Status = pairlume::RunWithoutWindow(argc, argv))
        return *Status;
    // Qt and the window are loaded only for the window (ui/ProgramMain.cpp).
    try {
        using TRunWindow = int (*)(int*, char**);
        // The cast is unchecked, so this type must match the module's exported function.
        const auto Run = reinterpret_cast<TRunWindow>(pairlume::LoadModule("duplora-window.so", "pairlume_run_window"));
        return Run(&argc, argv);
    } catch (...) {
        const std::string Line = "duplora: " + pairlume::LineText(pairlume::ErrorOf(std::current_exception())) + "\n";
        [[maybe_unused]] const ssize_t Written = ::write(pairlume::MessageDescriptor(), Line.data(), Line.size());
        return 1;
    }
}
