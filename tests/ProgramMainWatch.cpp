// Loaded into the built program by ProgramMainTest (LD_PRELOAD) to see its
// start-up from inside, as a user sees it on screen: each message dialog's
// title, text and buttons, written to the file $PAIRLUME_WATCH_LOG, one
// "key<TAB>value" line each (a line break in a value as "\n"). A question
// with いいえ is answered いいえ, any other dialog with its last button (the
// left/right question's 右). The main window is closed, as its close box
// does, once no dialog is open and a menu item holds the text
// $PAIRLUME_WATCH_CLOSE_WHEN (at once when that is empty). Only Qt's own
// interfaces are used: nothing of the program is linked in.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

void Log(const char* Key, QString Value)
{
    Value.replace(QLatin1Char('\r'), QLatin1String("\\n")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    if (FILE* File = std::fopen(std::getenv("PAIRLUME_WATCH_LOG"), "a")) {
        std::fprintf(File, "%s\t%s\n", Key, Value.toUtf8().constData());
        std::fclose(File);
    }
}

// A dialog's buttons from left to right.
QList<QPushButton*> ButtonsInRow(QWidget* Dialog)
{
    QList<QPushButton*> Buttons = Dialog->findChildren<QPushButton*>();
    std::stable_sort(Buttons.begin(), Buttons.end(), [](QPushButton* A, QPushButton* B) { return A->x() < B->x(); });
    return Buttons;
}

void StartWatching()
{
    if (!std::getenv("PAIRLUME_WATCH_LOG") || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* Timer = new QTimer(qApp);
    auto* Waited = new int(0);
    QObject::connect(Timer, &QTimer::timeout, [Waited] {
        for (QWidget* W : QApplication::topLevelWidgets()) {
            auto* Message = W->isVisible() && W->inherits("QDialog") ? W->findChild<QLabel*>(QStringLiteral("Message"))
                                                                     : nullptr;
            if (!Message)
                continue;
            const QList<QPushButton*> Buttons = ButtonsInRow(W);
            if (Buttons.isEmpty())
                continue;
            auto No = std::find_if(Buttons.begin(), Buttons.end(),
                                   [](QPushButton* B) { return B->text() == QStringLiteral("いいえ(&N)"); });
            if (No != Buttons.end()) {
                QStringList Texts;
                for (QPushButton* B : Buttons)
                    Texts << B->text();
                Log("question-title", W->windowTitle());
                Log("question-text", Message->text());
                Log("question-buttons", Texts.join(QLatin1Char('|')));
                (*No)->click();
            } else {
                Log("message", Message->text());
                Buttons.back()->click();
            }
            return;
        }
        const QString CloseWhen = QString::fromUtf8(std::getenv("PAIRLUME_WATCH_CLOSE_WHEN"));
        for (QWidget* W : QApplication::topLevelWidgets()) {
            auto* Window = qobject_cast<QMainWindow*>(W);
            if (!Window || !Window->isVisible() || QApplication::activeModalWidget())
                continue;
            const QList<QAction*> Actions = Window->findChildren<QAction*>();
            const bool Ready = CloseWhen.isEmpty() || std::any_of(Actions.begin(), Actions.end(), [&](QAction* A) {
                                   return A->text().contains(CloseWhen);
                               });
            // Very many ticks end a run that would otherwise hang.
            if (Ready || ++*Waited > 1500) {
                Log("closed", Ready ? QStringLiteral("ready") : QStringLiteral("waited too long"));
                Window->close();
            }
        }
    });
    Timer->start(20);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartWatching)
