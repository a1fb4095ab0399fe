#pragma once
// The program's command line: `duplora [FILE...]`, `--help` and `--version`.
// Parsing is a pure function of the arguments; the batch commands are
// dispatched before it and never reach it. Nothing here needs a display.
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace pairlume {

struct TCommandLine {
    // The files to open, as given.
    std::vector<std::string> Files;
    bool Help = false;
    bool Version = false;
    // Not empty when the arguments are not understood: the message's text,
    // shown above the usage.
    std::string UsageError;
};

// Parses the arguments after the program's name. The windowing options that
// Qt takes for itself (-platform NAME, -style=NAME, -session ID, ...) are
// passed over so the application object still sees them; after "--" every
// argument is a file.
TCommandLine ParseCommandLine(const std::vector<std::string>& Args);
TCommandLine ParseCommandLine(int Argc, char** Argv);

// Path made absolute against Folder, without resolving links (a link keeps
// its own name in the recent-pairs entry); "." components are dropped.
std::string AbsoluteFileName(const std::string& Path, const std::string& Folder);

// The texts --help and --version print, as the terminal shows them. The version is read
// from the version strings embedded in ProgramPath.
std::string HelpText();
std::string UsageText();
std::string VersionText(const std::string& ProgramPath);

// The line that says standard output could not take a text (a full disk, a
// closed pipe): Error is the errno of the failed write, 0 when unknown.
std::string CannotWriteOutputText(int Error);

// An error as one line of the command line's messages, the file at fault
// first. An error that came with its file but does not name it is the
// sentence the window shows above the file, full stop and all; one that
// came without a file is about Reading, the file being read when it
// happened (none when empty).
std::string ErrorLine(const Exception& Error, const std::string& Reading = {});

// Handles --help, --version and a usage error before any window exists:
// prints to Out or Err and returns the exit status. Returns -1 when the
// program is to start its window with Line.Files.
int RunInformationCommand(const TCommandLine& Line, const std::string& ProgramPath, std::ostream& Out,
                          std::ostream& Err);

} // namespace pairlume
