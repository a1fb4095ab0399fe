#include "app/Application.h"
#include "app/Unit1.h"
#include "lib/OxRegIni/OxRegIni.h"
#include "lib/OxVista/OxVista.h"

int main(int argc, char** argv)
{
    pairlume::TApplication Application(argc, argv);
    pairlume::TApplication::SetTitle(QStringLiteral("Pairlume"));
    // The first-start question comes before the main window is on screen, so
    // it has a taskbar entry of its own.
    pairlume::TOxIniFile2::AskIniStyle = [](const std::string& Message) {
        return pairlume::VistaMessageDlg(Message, pairlume::dkConfirmation,
                                         pairlume::DlgButtons({pairlume::dbYes, pairlume::dbNo}), true);
    };
    pairlume::TForm1 Form1;
    Form1.show();
    return Application.exec();
}
