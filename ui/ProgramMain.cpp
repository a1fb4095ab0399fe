#include "ui/ProgramMain.h"

#include <QSessionManager>
#include <QTimer>
#include <filesystem>
#include <system_error>

#include "cli/CommandLine.h"
#include "engine/SettingsStore.h"
#include "ui/Application.h"
#include "ui/MainWindow.h"
#include "ui/MessageDialogs.h"
#include "ui/TerminationSignals.h"

namespace pairlume {

int RunWindow(int& Argc, char** Argv)
{
    const TCommandLine Line = ParseCommandLine(Argc, Argv);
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

