/*
 * Polls from a repeating timer, because exec() blocks the code that opened the box while its
 * nested event loop still delivers timeouts. The findings go into a struct that the test owns and
 * that must outlive the catcher. Later boxes are caught too: each raises the count and overwrites
 * the other fields.
 */
#pragma once
// Closes the next modal message box that appears, after recording what it
// showed, so that a test can run code that opens one.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

struct TCaughtBox {
    int Count = 0;
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Buttons;
    QRect Geometry;
    QRect ScreenArea;
    bool ParentIsSet = false;
};

class TMessageBoxCatcher {
public:
    explicit TMessageBoxCatcher(TCaughtBox& Result) : FResult(Result)
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!Box || !Box->isVisible())
                return;
            ++FResult.Count;
            FResult.Title = Box->windowTitle();
            FResult.Text = Box->text();
            FResult.Icon = Box->icon();
            FResult.Buttons.clear();
            for (QAbstractButton* B : Box->buttons())
                FResult.Buttons << B->text();
            FResult.Geometry = Box->geometry();
            FResult.ScreenArea = Box->screen()->availableGeometry();
            FResult.ParentIsSet = Box->parentWidget() != nullptr;
            // Comes last, since the click can end the box's modal loop and let its owner destroy
            // it.
            Box->buttons().front()->click();
        });
        FTimer.start(5);
    }

private:
    TCaughtBox& FResult;
    QTimer FTimer;
};
