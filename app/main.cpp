#include "app/Application.h"
#include "app/Unit1.h"

int main(int argc, char** argv)
{
    pairlume::TApplication Application(argc, argv);
    pairlume::TApplication::SetTitle(QStringLiteral("Pairlume"));
    pairlume::TForm1 Form1;
    Form1.show();
    return Application.exec();
}
