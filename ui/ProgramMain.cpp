#include "ui/ProgramMain.h"

#include <QSessionManager>
#include <QTimer>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>

#include "cli/BatchCommand.h"
#include "cli/CommandLine.h"
#include "cli/MeasureAlignmentCommand.h"
#include "engine/SettingsStore.h"
#include "platform/ProcessStart.h"
#include "platform/QuietStderr.h"
#include "ui/Application.h"
#include "ui/MainWindow.h"
#include "ui/MessageDialogs.h"
#include "ui/TerminationSignals.h"

namespace pairlume {

int ProgramMain(int& Argc, char** Argv)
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
    // The recent-pairs entry must reopen from any folder.
    std::vector<std::string> Files;
    std::error_code NoFolder;
    const std::string Folder = std::filesystem::current_path(NoFolder).string();
    for (const std::string& File : Line.Files)
        Files.push_back(AbsoluteFileName(File, Folder));

    TApplication Application(Argc, Argv);
    TApplication::SetTitle(QStringLiteral("Pairlume"));
    // Lets a Wayland desktop match the window to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("duplora"));
    // The first-start question comes before the main window is on screen, so
    // it has a taskbar entry of its own.
    TSettingsStore::AskIniStyle = [](const std::string& Message) {
        return ShowMessageDialog(Message, dkConfirmation, DlgButtons({dbYes, dbNo}), true);
    };
    MainWindow Window;
    // Ending the session, from a signal or from the session manager, closes
    // the window as its close box does, so the settings are saved on the way out.
    TTerminationSignals Signals([&Window] {
        // A dialog left open would keep its own loop running and the window
        // from closing.
        for (int Open = 0; Open < 16 && QApplication::activeModalWidget(); ++Open)
            QApplication::activeModalWidget()->close();
        Window.close();
    });
    QObject::connect(&Application, &QGuiApplication::saveStateRequest, &Window,
                     [&Window](QSessionManager&) { Guarded([&Window] { Window.SaveSettings(); }); });
    Window.show();
    // The files open once the loop runs, with the window and its settings up,
    // so their questions and messages belong to the window.
    if (!Files.empty())
        QTimer::singleShot(0, &Window, [&Window, Files] { Guarded([&] { Window.OpenFiles(Files); }); });
    return Application.exec();
}

} // namespace pairlume
