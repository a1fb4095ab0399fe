/*
 * Builds the about box from the version strings found for the running executable, and passes the
 * web address in the box's text to the desktop when asked, so the address shown is the address
 * opened.
 */
#include "ui/AboutBox.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <memory>

#include "platform/Messages.h"
#include "ui/MessageDialogs.h"

namespace pairlume {

const char* WebSiteUrl() { return PAIRLUME_SITE_URL; }

std::string AboutText(const TVersionStrings& Rec)
{
    // Lines end in a bare carriage return; the message dialog shows them as
    // line breaks.
    return MessageText(
        Msg(TMsg::AboutText, Rec.Comments, Rec.ProductName, Rec.ProductVersion, Rec.LegalCopyright, WebSiteUrl()));
}

void ShowAboutBox()
{
    TVersionStrings Rec;
    GetVersionStrings(QCoreApplication::applicationFilePath().toStdString(), Rec);
    std::unique_ptr<TMessageDialog> Dialog(
        CreateMessageDialog(AboutText(Rec), dkInformation, DlgButtons({dbOK}), false));
    Dialog->setWindowTitle(
        QString::fromStdString(MessageText(Msg(TMsg::AboutTitle, MessageDialogTitle().toStdString()))));
    // A dialog without an icon label is left as it is.
    if (QLabel* Image = Dialog->IconImage())
        Image->setPixmap(QGuiApplication::windowIcon().pixmap(32, 32));
    // Ownership moves away here, so title and icon are set before and Dialog must not be used
    // afterwards.
    ExecuteMessageDialog(std::move(Dialog));
}

void OpenWebSite()
{
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(WebSiteUrl())));
}

} // namespace pairlume
