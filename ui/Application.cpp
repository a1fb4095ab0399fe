#include "ui/Application.h"

#include <QDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QPushButton>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/Exception.h"
#include "ui/MessageDialogs.h"
#include "ui/StdMessageDlg.h"

static void InitResources()
{
    Q_INIT_RESOURCE(duplora);
}

namespace pairlume {

namespace {

QString& TitleStore()
{
    static QString Title = QStringLiteral("Pairlume");
    return Title;
}

TApplication::TErrorBoxHook& HookStore()
{
    static TApplication::TErrorBoxHook Hook;
    return Hook;
}

// The code point that ends a UTF-8 text (0 for an empty one).
char32_t LastCodePoint(const std::string& Text)
{
    if (Text.empty())
        return 0;
    std::size_t Start = Text.size() - 1;
    while (Start > 0 && (static_cast<unsigned char>(Text[Start]) & 0xC0) == 0x80)
        --Start;
    const QString Last = QString::fromUtf8(Text.data() + Start, qsizetype(Text.size() - Start));
    const QList<uint> Points = Last.toUcs4();
    return Points.isEmpty() ? char32_t(static_cast<unsigned char>(Text.back())) : char32_t(Points.back());
}

} // namespace

TApplication::TApplication(int& Argc, char** Argv) : QApplication(Argc, Argv)
{
    InitResources();
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    FTranslator = std::make_unique<QTranslator>();
    if (FTranslator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(FTranslator.get());
    QIcon Icon;
    for (int Size : {16, 32, 48, 64, 128, 256})
        Icon.addFile(QStringLiteral(":/icons/duplora-%1.png").arg(Size), QSize(Size, Size));
    setWindowIcon(Icon);
    setApplicationName(QStringLiteral("duplora"));
    setOrganizationName(QStringLiteral("Velmora"));
    SetMessageDialogTitle(Title());
}

TApplication::~TApplication()
{
    if (FTranslator)
        removeTranslator(FTranslator.get());
}

QString TApplication::Title() { return TitleStore(); }

void TApplication::SetTitle(const QString& Value)
{
    TitleStore() = Value;
    SetMessageDialogTitle(Value);
}

std::string TApplication::ErrorBoxText(const std::string& Message)
{
    if (!Message.empty() && LastCodePoint(Message) > U'.')
        return Message + ".";
    return Message;
}

void TApplication::ShowException(const Exception& Error)
{
    const std::string Text = ErrorBoxText(BoxText(Error));
    if (const TErrorBoxHook& Hook = HookStore()) {
        Hook(Text);
        return;
    }
    // Right after a file dialog closes no window is active yet; the box still
    // belongs to the main window rather than getting a taskbar entry.
    QWidget* Owner = QApplication::activeWindow();
    if (!Owner)
        Owner = TProgramWindow::FirstProgramWindow();
    StdMessageDlg(Owner, QMessageBox::Critical, Title(), QString::fromStdString(Text));
}

void TApplication::HandleException(std::exception_ptr Error) noexcept
{
    try {
        // The standard library's own texts are English and name its
        // internals; they tell the user nothing.
        ShowException(ErrorOf(Error));
    } catch (...) {
        // The box itself failed (out of memory); there is nothing left to tell
        // the user with, and the program must go on.
    }
}

TApplication::TErrorBoxHook TApplication::SetErrorBoxHook(TErrorBoxHook Hook)
{
    TErrorBoxHook Previous = std::move(HookStore());
    HookStore() = std::move(Hook);
    return Previous;
}

bool TApplication::notify(QObject* Receiver, QEvent* Event)
{
    try {
        // Enter on a focused push button presses that button, also one that
        // is not the dialog's default: otherwise the dialog would hand the
        // key to its default button (OK) behind the user's back.
        if (Event->type() == QEvent::KeyPress) {
            const auto* Key = static_cast<QKeyEvent*>(Event);
            auto* Button = qobject_cast<QPushButton*>(Receiver);
            if (Button && (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) &&
                (Key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && Button->hasFocus() &&
                Button->isEnabled() && qobject_cast<QDialog*>(Button->window())) {
                Button->click();
                return true;
            }
        }
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

} // namespace pairlume
