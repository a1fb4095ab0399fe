#include "app/ProgramMain.h"

#include <QSessionManager>
#include <optional>

#include "app/Application.h"
#include "app/BatchCommand.h"
#include "app/MeasureAlignmentCommand.h"
#include "app/TerminationSignals.h"
#include "app/Unit1.h"
#include "lib/OxRegIni/OxRegIni.h"
#include "lib/OxVista/OxVista.h"

namespace pairlume {

int ProgramMain(int& Argc, char** Argv)
{
    // The commands that only make files or print run before any application
    // object exists, so they need no display.
    if (const std::optional<int> Status = RunBatchCommand(Argc, Argv))
        return *Status;
    if (const std::optional<int> Status = RunMeasureAlignmentCommand(Argc, Argv))
        return *Status;
    TApplication Application(Argc, Argv);
    TApplication::SetTitle(QStringLiteral("Pairlume"));
    // The first-start question comes before the main window is on screen, so
    // it has a taskbar entry of its own.
    TOxIniFile2::AskIniStyle = [](const std::string& Message) {
        return VistaMessageDlg(Message, dkConfirmation, DlgButtons({dbYes, dbNo}), true);
    };
    TForm1 Form1;
    // Ending the session, from a signal or from the session manager, closes
    // the window as its close box does, so the settings are saved on the way out.
    TTerminationSignals Signals([&Form1] {
        // A dialog left open would keep its own loop running and the window
        // from closing.
        for (int Open = 0; Open < 16 && QApplication::activeModalWidget(); ++Open)
            QApplication::activeModalWidget()->close();
        Form1.close();
    });
    QObject::connect(&Application, &QGuiApplication::saveStateRequest, &Form1,
                     [&Form1](QSessionManager&) { Guarded([&Form1] { Form1.SaveSettings(); }); });
    Form1.show();
    return Application.exec();
}

} // namespace pairlume
