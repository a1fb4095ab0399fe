#include "ui/MessageDialogs.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "platform/Exception.h"

namespace pairlume {

namespace {

// The first form's window. A QPointer, so that a window that is gone reads as none
// instead of leaving a dangling owner for later windows.
QPointer<QWidget> GFirstProgramWindow;
bool GFirstProgramWindowSet = false;

struct TButtonInfo {
    const char* Name;
    TMsg Caption;
    int ModalResult;
};

constexpr TButtonInfo ButtonInfos[dbHelp + 1] = {
    {"Yes", TMsg::ButtonYes, 6},
    {"No", TMsg::ButtonNo, 7},
    {"OK", TMsg::ButtonOK, 1},
    {"Cancel", TMsg::ButtonCancel, 2},
    {"Abort", TMsg::ButtonAbort, 3},
    {"Retry", TMsg::ButtonRetry, 4},
    {"Ignore", TMsg::ButtonIgnore, 5},
    {"All", TMsg::ButtonAll, 8},
    {"NoToAll", TMsg::ButtonNoToAll, 9},
    {"YesToAll", TMsg::ButtonYesToAll, 10},
    {"Help", TMsg::ButtonHelp, 0},
};

QString CaptionText(TMsg Caption)
{
    return QString::fromStdString(MessageText(Caption));
}

constexpr int ModalResultCancel = 2;
constexpr int IconSize = 32;

TMsg KindCaption(TDlgKind Kind)
{
    switch (Kind) {
    case dkWarning: return TMsg::DialogWarning;
    case dkError: return TMsg::DialogError;
    case dkInformation: return TMsg::DialogInformation;
    case dkConfirmation: return TMsg::DialogConfirmation;
    default: return TMsg::None; // the application title
    }
}

bool KindHasIcon(TDlgKind Kind)
{
    return Kind < dkCustom;
}

QStyle::StandardPixmap KindIcon(TDlgKind Kind)
{
    switch (Kind) {
    case dkWarning: return QStyle::SP_MessageBoxWarning;
    case dkError: return QStyle::SP_MessageBoxCritical;
    case dkInformation: return QStyle::SP_MessageBoxInformation;
    default: return QStyle::SP_MessageBoxQuestion;
    }
}

QString ToQt(const std::string& Text)
{
    return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

std::string ToUtf8(const QString& Text)
{
    return Text.toUtf8().toStdString();
}

QRect ScreenGeometry()
{
    if (QScreen* Screen = QGuiApplication::primaryScreen())
        return Screen->geometry();
    return QRect(0, 0, 640, 480);
}

bool IsCopyKey(const QKeyEvent* Event)
{
    return Event->key() == Qt::Key_C && Event->modifiers() == Qt::ControlModifier;
}

Qt::WindowFlags DialogHints()
{
    // A fixed dialog frame: title and close box, no minimise, maximise or resizing.
    return Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
         | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
}

// The message is drawn with exactly the flags it was measured with, so the text always
// fits the area computed for it (QLabel's own painting would choose its own flags).
class TMessageLabel : public QLabel {
public:
    TMessageLabel(QWidget* Parent, int TextFlags) : QLabel(Parent), FTextFlags(TextFlags) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter Painter(this);
        Painter.setPen(palette().color(foregroundRole()));
        Painter.drawText(contentsRect(), FTextFlags, text());
    }

private:
    int FTextFlags;
};

} // namespace

int MulDiv(int A, int B, int C)
{
    if (C == 0)
        return -1;
    const std::int64_t N = static_cast<std::int64_t>(A) * B;
    const std::int64_t AbsN = N < 0 ? -N : N;
    const std::int64_t AbsC = C < 0 ? -static_cast<std::int64_t>(C) : C;
    const std::int64_t Q = (2 * AbsN + AbsC) / (2 * AbsC);
    return static_cast<int>((N < 0) != (C < 0) ? -Q : Q);
}

TMessageDialogLayout LayoutMessageDialog(int X, int Y, const std::vector<int>& CaptionWidths,
                                     int TextWidth, int TextHeight, bool HasIcon, bool RightToLeft)
{
    TMessageDialogLayout L;
    L.HorzMargin = MulDiv(8, X, 4);
    L.VertMargin = MulDiv(8, Y, 8);
    L.HorzSpacing = MulDiv(10, X, 4);
    L.VertSpacing = MulDiv(10, Y, 8);
    L.ButtonWidth = MulDiv(50, X, 4);
    for (int W : CaptionWidths)
        L.ButtonWidth = std::max(L.ButtonWidth, W + 8);
    L.ButtonHeight = MulDiv(14, Y, 8);
    L.ButtonSpacing = MulDiv(4, X, 4);

    int IconAreaWidth = TextWidth;
    int IconAreaHeight = TextHeight;
    if (HasIcon) {
        IconAreaWidth = TextWidth + L.HorzSpacing + IconSize;
        if (TextHeight < IconSize)
            IconAreaHeight = IconSize;
    }
    const int N = static_cast<int>(CaptionWidths.size());
    const int RowWidth = N == 0 ? 0 : N * L.ButtonWidth + (N - 1) * L.ButtonSpacing;

    L.ClientWidth = std::max(IconAreaWidth, RowWidth) + 2 * L.HorzMargin;
    L.ClientHeight = IconAreaHeight + L.ButtonHeight + L.VertSpacing + 2 * L.VertMargin;

    L.IconLeft = L.HorzMargin;
    L.IconTop = L.VertMargin;
    L.TextLeft = L.HorzMargin + (HasIcon ? IconSize + L.HorzSpacing : 0);
    if (RightToLeft)
        L.TextLeft = L.ClientWidth - L.TextLeft - TextWidth;
    L.TextTop = L.VertMargin;
    L.TextWidth = TextWidth;
    L.TextHeight = TextHeight;
    L.ButtonsLeft = (L.ClientWidth - RowWidth) / 2;
    L.ButtonsTop = IconAreaHeight + L.VertMargin + L.VertSpacing;
    return L;
}

static QString& ApplicationTitleStore()
{
    static QString Title;
    return Title;
}

void SetMessageDialogTitle(const QString& Title) { ApplicationTitleStore() = Title; }

QString MessageDialogTitle()
{
    const QString& Title = ApplicationTitleStore();
    return Title.isEmpty() ? QGuiApplication::applicationDisplayName() : Title;
}

// --- TProgramWindow ---------------------------------------------------------------
//
// Qt keeps no hidden application window with a taskbar entry of its own, so nothing
// has to be removed from the taskbar before the first form appears: a window without
// a parent is the one entry, and a window with a parent is owned and has none.
//
// Minimising and restoring already act on the form's own window in Qt (there is no
// application window that would take the command), so no system-command handling is
// needed here.

TProgramWindow::TProgramWindow(QWidget* Window)
{
    if (!Window)
        return;
    if (!GFirstProgramWindowSet) {
        // The first form keeps no parent: it is the program's taskbar entry.
        GFirstProgramWindowSet = true;
        GFirstProgramWindow = Window;
        return;
    }
    QWidget* First = GFirstProgramWindow;
    if (!First || First == Window)
        return;
    // As a dialog with the first form as parent, the window stays above it and the
    // window manager gives it no taskbar entry (a plain Qt::Window with a parent would
    // get one on X11).
    const Qt::WindowFlags Hints = Window->windowFlags() & ~Qt::WindowType_Mask;
    Window->setParent(First, Hints | Qt::Dialog);
}

QWidget* TProgramWindow::FirstProgramWindow()
{
    return GFirstProgramWindow.data();
}

void TProgramWindow::ResetFirstProgramWindowForTest()
{
    GFirstProgramWindow = nullptr;
    GFirstProgramWindowSet = false;
}

// --- TMessageDialog ----------------------------------------------------------

TMessageDialog::TMessageDialog() : TMessageDialog(false) {}

TMessageDialog::TMessageDialog(bool TaskBar)
    // The taskbar dialog is a normal window without a parent: a Qt::Dialog, even one
    // without a parent, is marked transient for the application and left off the taskbar.
    : QDialog(TaskBar ? nullptr : TProgramWindow::FirstProgramWindow(),
              (TaskBar ? Qt::Window : Qt::Dialog) | DialogHints())
{
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(false);
    // The platform's message-box font; without one, the application's font.
    setFont(QApplication::font("QMessageBox"));
}

TTaskbarMessageDialog::TTaskbarMessageDialog() : TMessageDialog(true) {}

void TMessageDialog::AddComponent(QWidget* Component)
{
    FComponents.push_back(Component);
    // Every component hands its keys to the form first, so Ctrl+C works whichever
    // button has the focus.
    Component->installEventFilter(this);
}

QPushButton* TMessageDialog::Button(TDlgButton Kind) const
{
    return Kind <= dbHelp ? FButtons[Kind] : nullptr;
}

void TMessageDialog::SetButtonCaption(int Index, const std::string& Caption)
{
    const long long Component = static_cast<long long>(Index) + 2;
    if (Component < 0 || Component >= static_cast<long long>(FComponents.size()))
        throw Exception(Msg(TMsg::ButtonIndexOutOfRange, Index));
    QWidget* W = FComponents[static_cast<std::size_t>(Component)];
    if (auto* B = qobject_cast<QPushButton*>(W))
        B->setText(ToQt(Caption));
    else if (auto* L = qobject_cast<QLabel*>(W))
        L->setText(ToQt(Caption));
}

std::string TMessageDialog::DialogText() const
{
    const std::string Divider = std::string(27, '-') + "\r\n";
    std::string Buttons;
    for (QWidget* W : FComponents)
        if (auto* B = qobject_cast<QPushButton*>(W))
            Buttons += ToUtf8(B->text()) + "   ";
    std::erase(Buttons, '&');
    return Divider + ToUtf8(windowTitle()) + "\r\n" + Divider
         + (FMessage ? ToUtf8(FMessage->text()) : std::string()) + "\r\n" + Divider
         + Buttons + "\r\n" + Divider;
}

bool TMessageDialog::HandleCopyKey(QKeyEvent* Event)
{
    if (!IsCopyKey(Event))
        return false;
    QApplication::beep();
    if (QClipboard* Clipboard = QGuiApplication::clipboard())
        Clipboard->setText(ToQt(DialogText()));
    Event->accept();
    return true;
}

void TMessageDialog::PressCancelButton()
{
    if (FCancelButton && FCancelButton->isEnabled())
        FCancelButton->click();
}

void TMessageDialog::keyPressEvent(QKeyEvent* Event)
{
    if (HandleCopyKey(Event))
        return;
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        // Escape presses the cancel button; without one it does nothing (QDialog
        // would reject, which is the close box's answer).
        PressCancelButton();
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event); // Enter presses the default (or focused) button
}

bool TMessageDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::ShortcutOverride || Event->type() == QEvent::KeyPress) {
        auto* Key = static_cast<QKeyEvent*>(Event);
        if (IsCopyKey(Key)) {
            if (Event->type() == QEvent::ShortcutOverride) {
                // Keep application shortcuts from taking Ctrl+C away from the dialog.
                Event->accept();
                return true;
            }
            return HandleCopyKey(Key);
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TMessageDialog::reject()
{
    done(ModalResultCancel);
}

// --- Building and showing ---------------------------------------------------------

TMessageDialog* CreateMessageDialog(const std::string& Msg, TDlgKind Kind,
                                              TDlgButtons Buttons, bool TaskBar)
{
    if (Kind > dkCustom)
        Kind = dkCustom;
    std::unique_ptr<TMessageDialog> Form(TaskBar ? new TTaskbarMessageDialog
                                                      : new TMessageDialog);
    const bool RightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    Form->setLayoutDirection(QGuiApplication::layoutDirection());

    // Average character size of the dialog's font.
    const QFontMetrics Fm(Form->font(), Form.get());
    const int X = Fm.horizontalAdvance(
                      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
    const int Y = Fm.height();

    std::vector<TDlgButton> Kinds;
    std::vector<int> CaptionWidths;
    for (int B = dbYes; B <= dbHelp; ++B) {
        if (!(Buttons & (1u << B)))
            continue;
        Kinds.push_back(static_cast<TDlgButton>(B));
        CaptionWidths.push_back(Fm.size(Qt::TextSingleLine | Qt::TextShowMnemonic,
                                        CaptionText(ButtonInfos[B].Caption)).width());
    }

    // The message wraps at half the screen width. A word longer than that (a long path)
    // is broken anywhere rather than widening the dialog beyond the screen.
    const QRect Screen = ScreenGeometry();
    const int WrapWidth = Screen.width() / 2;
    // Messages break their lines with a bare CR, as the program's texts are
    // written; Qt breaks lines only at LF.
    QString Text = ToQt(Msg);
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs;
    QRect TextRect = Fm.boundingRect(QRect(0, 0, WrapWidth, 0), TextFlags, Text);
    if (TextRect.width() > WrapWidth) {
        TextFlags |= Qt::TextWrapAnywhere;
        TextRect = Fm.boundingRect(QRect(0, 0, WrapWidth, 0), TextFlags, Text);
    }

    const bool HasIcon = KindHasIcon(Kind);
    const TMessageDialogLayout L = LayoutMessageDialog(X, Y, CaptionWidths, TextRect.width(),
                                                   TextRect.height(), HasIcon, RightToLeft);
    Form->setFixedSize(L.ClientWidth, L.ClientHeight);
    Form->move(Screen.x() + Screen.width() / 2 - L.ClientWidth / 2,
               Screen.y() + Screen.height() / 2 - L.ClientHeight / 2);

    const TMsg Caption = KindCaption(Kind);
    Form->setWindowTitle(TaskBar || Caption == TMsg::None ? MessageDialogTitle() : CaptionText(Caption));

    if (HasIcon) {
        auto* Image = new QLabel(Form.get());
        Image->setObjectName(QStringLiteral("Image"));
        Image->setPixmap(Form->style()->standardIcon(KindIcon(Kind), nullptr, Form.get())
                             .pixmap(IconSize, IconSize));
        Image->setAlignment(Qt::AlignCenter);
        Image->setGeometry(L.IconLeft, L.IconTop, IconSize, IconSize);
        Form->FImage = Image;
        Form->AddComponent(Image);
    }

    // Right-to-left text reads from the right edge of its area.
    if (RightToLeft)
        TextFlags = (TextFlags & ~Qt::AlignLeft) | Qt::AlignRight;
    auto* Message = new TMessageLabel(Form.get(), TextFlags);
    Message->setObjectName(QStringLiteral("Message"));
    Message->setWordWrap(true);
    Message->setText(Text);
    Message->setGeometry(L.TextLeft, L.TextTop, L.TextWidth, L.TextHeight);
    Form->FMessage = Message;
    Form->AddComponent(Message);

    const TDlgButton DefaultKind = (Buttons & (1u << dbOK)) ? dbOK
                                 : (Buttons & (1u << dbYes)) ? dbYes : dbRetry;
    const TDlgButton CancelKind = (Buttons & (1u << dbCancel)) ? dbCancel
                                : (Buttons & (1u << dbNo)) ? dbNo : dbOK;
    int Left = L.ButtonsLeft;
    QPushButton* FirstButton = nullptr;
    for (TDlgButton B : Kinds) {
        const TButtonInfo& Info = ButtonInfos[B];
        auto* Button = new QPushButton(CaptionText(Info.Caption), Form.get());
        Button->setObjectName(QString::fromLatin1(Info.Name));
        Button->setAutoDefault(true);
        Button->setGeometry(Left, L.ButtonsTop, L.ButtonWidth, L.ButtonHeight);
        Left += L.ButtonWidth + L.ButtonSpacing;
        if (B == DefaultKind)
            Button->setDefault(true);
        if (B == CancelKind)
            Form->FCancelButton = Button;
        if (Info.ModalResult != 0) {
            TMessageDialog* Dialog = Form.get();
            const int Result = Info.ModalResult;
            QObject::connect(Button, &QPushButton::clicked, Dialog, [Dialog, Result] { Dialog->done(Result); });
        }
        // The help button does not close the dialog; the program has no help to open.
        Form->FButtons[B] = Button;
        Form->AddComponent(Button);
        if (!FirstButton)
            FirstButton = Button;
    }
    if (QPushButton* Focus = Form->FButtons[DefaultKind] ? Form->FButtons[DefaultKind] : FirstButton)
        Focus->setFocus();
    return Form.release();
}

int ExecuteMessageDialog(std::unique_ptr<TMessageDialog> Dialog)
{
    // Should the owner go away while the dialog runs, it takes the dialog with
    // it; the dialog must then not be freed a second time.
    QPointer<TMessageDialog> Guard(Dialog.get());
    struct TRelease {
        std::unique_ptr<TMessageDialog>& Dialog;
        QPointer<TMessageDialog>& Guard;
        ~TRelease()
        {
            if (!Guard)
                (void)Dialog.release();
        }
    } Release{Dialog, Guard};
    return Dialog->exec();
}

int ShowMessageDialog(const std::string& Msg, TDlgKind Kind, TDlgButtons Buttons, bool TaskBar)
{
    std::unique_ptr<TMessageDialog> Form(CreateMessageDialog(Msg, Kind, Buttons, TaskBar));
    const QRect Screen = ScreenGeometry();
    Form->move(Screen.x() + Screen.width() / 2 - Form->width() / 2,
               Screen.y() + Screen.height() / 2 - Form->height() / 2);
    return ExecuteMessageDialog(std::move(Form));
}

} // namespace pairlume
