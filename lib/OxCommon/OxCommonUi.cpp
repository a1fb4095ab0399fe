#include "lib/OxCommon/OxCommonUi.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <memory>

#include "app/Application.h"
#include "lib/OxVista/OxVista.h"

namespace pairlume {

const char* WebSiteUrl() { return PAIRLUME_SITE_URL; }

std::string AboutText(const TOxCVersionResourceRec& Rec)
{
    // The label breaks lines at "\n" only (a carriage return would show as a
    // blank), so the lines are joined with it.
    return Rec.Comments + Rec.ProductName + " version" + Rec.ProductVersion + "\n" + Rec.LegalCopyright + "\n"
         + WebSiteUrl();
}

void ShowAboutBox()
{
    TOxCVersionResourceRec Rec;
    GetVersionResource(QCoreApplication::applicationFilePath().toStdString(), Rec);
    std::unique_ptr<TOxVistaMessageForm> Dialog(
        CreateVistaMessageDialog(AboutText(Rec), dkInformation, DlgButtons({dbOK}), false));
    // Should the owner go away while the box runs, it takes the box with it.
    QPointer<TOxVistaMessageForm> Guard(Dialog.get());
    struct TRelease {
        std::unique_ptr<TOxVistaMessageForm>& Dialog;
        QPointer<TOxVistaMessageForm>& Guard;
        ~TRelease()
        {
            if (!Guard)
                (void)Dialog.release();
        }
    } Release{Dialog, Guard};
    Dialog->setWindowTitle(TApplication::Title() + QStringLiteral("について"));
    if (QLabel* Image = Dialog->IconImage())
        Image->setPixmap(QGuiApplication::windowIcon().pixmap(32, 32));
    Dialog->exec();
}

void OpenWebSite()
{
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(WebSiteUrl())));
}

} // namespace pairlume
