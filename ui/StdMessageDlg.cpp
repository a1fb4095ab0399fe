#include "ui/StdMessageDlg.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

namespace pairlume {

namespace {

// QMessageBox settles its size only while it is being shown; the screen
// centre is taken after that and before the box appears.
class TScreenCentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* Event) override
    {
        QMessageBox::showEvent(Event);
        QScreen* Screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (Screen) {
            const QRect Area = Screen->availableGeometry();
            move(Area.x() + (Area.width() - width()) / 2, Area.y() + (Area.height() - height()) / 2);
        }
    }
};

} // namespace

int StdMessageDlg(QWidget* Owner, QMessageBox::Icon Icon, const QString& Caption, const QString& Text)
{
    TScreenCentredBox Box(Icon, Caption, Text, QMessageBox::Ok, Owner);
    Box.setWindowModality(Qt::ApplicationModal);
    return Box.exec();
}

} // namespace pairlume
