/*
 * Checks the about box's text, the dialog that shows it and the opening of the web site. The
 * dialog test arms a repeating timer before it calls ShowAboutBox; the timer fires while the
 * dialog is up, copies what it shows into a TAboutBox and closes it with a key press. The web site
 * test routes http and https addresses to a slot of its own, so the address is recorded and no
 * browser is started.
 */
#include "ui/AboutBox.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "platform/Exception.h"
#include "ui/Application.h"
#include "ui/MessageDialogs.h"

using namespace pairlume;

namespace {

// AboutText parts its lines with carriage returns; an empty line between two of them is kept as an
// empty entry.
QStringList Lines(const std::string& Text) { return QString::fromStdString(Text).split('\r'); }

// What the about box showed when it came up.
struct TAboutBox {
    // Stays 0 when no dialog was caught, which tells that case from a dialog with empty texts.
    int Count = 0;
    QString Title;
    QString Text;
    QImage Icon;
    QStringList Buttons;
    bool Owned = false;
};

// Records the next message dialog and closes it with the key given.
void CatchMessageDialog(TAboutBox& Box, Qt::Key Close)
{
    // The timer has no parent and deletes itself once it has caught a dialog. Box is held by
    // reference, so it must live until then.
    auto* Timer = new QTimer;
    QObject::connect(Timer, &QTimer::timeout, [Timer, &Box, Close] {
        auto* Form = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget());
        // Not up yet: the next tick, 10 ms later, looks again.
        if (!Form || !Form->isVisible())
            return;
        // Stopped before the key is sent, so that no later tick records a dialog twice. The
        // deletion is deferred because this runs inside the timer's own signal.
        Timer->stop();
        Timer->deleteLater();
        ++Box.Count;
        // Everything is copied out before the key press, which may end the dialog.
        Box.Title = Form->windowTitle();
        Box.Text = Form->MessageLabel()->text();
        Box.Icon = Form->IconImage()->pixmap().toImage();
        for (QWidget* W : Form->Components())
            if (auto* B = qobject_cast<QPushButton*>(W))
                Box.Buttons << B->text();
        Box.Owned = Form->parentWidget() != nullptr;
        QKeyEvent Press(QEvent::KeyPress, Close, Qt::NoModifier);
        QApplication::sendEvent(Form->focusWidget() ? Form->focusWidget() : Form, &Press);
    });
    Timer->start(10);
}

// Qt calls Open by its name, so it must remain a slot, and the class needs the moc file included
// at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    void Open(const QUrl& Url) { Urls << Url; }
};

} // namespace

TEST(AboutBox, AboutTextHasThreeLines)
{
    TVersionStrings Rec;
    Rec.ProductName = "Pairlume";
    Rec.ProductVersion = "1.2.3";
    Rec.LegalCopyright = "Copyright (C) 2026 Velmora";
    EXPECT_EQ(Lines(AboutText(Rec)),
              QStringList({"Pairlume version1.2.3", "Copyright (C) 2026 Velmora", PAIRLUME_SITE_URL}));
    // Comments stand right before the product name.
    Rec.Comments = "Stereo ";
    EXPECT_EQ(Lines(AboutText(Rec)).front(), "Stereo Pairlume version1.2.3");
    // Without any version strings.
    EXPECT_EQ(AboutText({}), std::string(" version\r\r") + PAIRLUME_SITE_URL);
}

TEST(AboutBox, AboutBoxOfAProgramWithoutVersionStrings)
{
    // This test program carries no version strings: the short text.
    for (Qt::Key Close : {Qt::Key_Return, Qt::Key_Escape}) {
        TAboutBox Box;
        CatchMessageDialog(Box, Close);
        ShowAboutBox();
        ASSERT_EQ(Box.Count, 1);
        EXPECT_EQ(Box.Title, "Pairlumeについて");
        // The carriage returns of AboutText arrive in the label as line feeds.
        EXPECT_EQ(Box.Text, QString(" version\n\n") + PAIRLUME_SITE_URL);
        EXPECT_EQ(Box.Buttons, QStringList({"OK"}));
        EXPECT_EQ(Box.Icon, QGuiApplication::windowIcon().pixmap(32, 32).toImage());
        EXPECT_FALSE(Box.Icon.isNull());
    }
}

TEST(AboutBox, WebSiteOpensTheAddressTheAboutBoxShows)
{
    UrlCatcher Catcher;
    QDesktopServices::setUrlHandler("https", &Catcher, "Open");
    QDesktopServices::setUrlHandler("http", &Catcher, "Open");
    OpenWebSite();
    // Unset before the first assertion that can leave the test, so no handler outlives Catcher.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
    ASSERT_EQ(Catcher.Urls.size(), 1);
    EXPECT_EQ(Catcher.Urls[0].toString(), PAIRLUME_SITE_URL);
    EXPECT_EQ(Lines(AboutText({})).back(), Catcher.Urls[0].toString());
}

#include "AboutBoxTest.moc"
