/*
 * Builds the about box from the version resource of the running executable, and opens the web site
 * through the desktop. The address shown at the end of the about text and the one OpenWebSite
 * opens both come from WebSiteUrl, so they stay the same.
 */
#include "ui/OxCommonUi.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <memory>

#include "ui/OxVista.h"

namespace pairlume {

const char* WebSiteUrl() { return PAIRLUME_SITE_URL; }

std::string AboutText(const TOxCVersionResourceRec& Rec)
{
    // Lines end in a bare carriage return; the message dialog shows them as
    // line breaks.
    return Rec.Comments + Rec.ProductName + " version" + Rec.ProductVersion + "\r" + Rec.LegalCopyright + "\r"
         + WebSiteUrl();
}

void ShowAboutBox()
{
    TOxCVersionResourceRec Rec;
    GetVersionResource(QCoreApplication::applicationFilePath().toStdString(), Rec);
    std::unique_ptr<TOxVistaMessageForm> Dialog(
        CreateVistaMessageDialog(AboutText(Rec), dkInformation, DlgButtons({dbOK}), false));
    Dialog->setWindowTitle(VistaApplicationTitle() + QStringLiteral("について"));
    if (QLabel* Image = Dialog->IconImage())
        Image->setPixmap(QGuiApplication::windowIcon().pixmap(32, 32));
    // Ownership is handed over here, so the title and icon have to be set before this line.
    ExecuteVistaDialog(std::move(Dialog));
}

void OpenWebSite()
{
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(WebSiteUrl())));
}

} // namespace pairlume
