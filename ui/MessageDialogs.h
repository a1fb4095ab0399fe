#pragma once
// Taskbar and ownership behaviour of the program's windows, and the program's
// own message dialogs (icon, word-wrapped message, a centred row of buttons).
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

class QLabel;
class QPushButton;

namespace pairlume {

enum TDlgKind : std::uint8_t { dkWarning, dkError, dkInformation, dkConfirmation, dkCustom };

enum TDlgButton : std::uint8_t {
    dbYes, dbNo, dbOK, dbCancel, dbAbort, dbRetry, dbIgnore, dbAll, dbNoToAll, dbYesToAll, dbHelp
};

// Bit n stands for the button kind of value n: [dbYes, dbNo] is 3, [dbOK] is 4.
using TDlgButtons = std::uint16_t;

constexpr TDlgButtons DlgButtons(std::initializer_list<TDlgButton> Buttons)
{
    TDlgButtons Set = 0;
    for (TDlgButton B : Buttons)
        Set = static_cast<TDlgButtons>(Set | (1u << B));
    return Set;
}

// a * b / c rounded to the nearest integer, halves away from zero; -1 when c is 0.
int MulDiv(int A, int B, int C);

// Everything of a message dialog's layout that follows from the average character
// size of its font and the measured sizes, kept apart from fonts so it can be checked
// with plain numbers.
struct TMessageDialogLayout {
    int HorzMargin = 0, VertMargin = 0;
    int HorzSpacing = 0, VertSpacing = 0;
    int ButtonWidth = 0, ButtonHeight = 0, ButtonSpacing = 0;
    int ClientWidth = 0, ClientHeight = 0;
    int IconLeft = 0, IconTop = 0;                       // 32 x 32, when there is an icon
    int TextLeft = 0, TextTop = 0, TextWidth = 0, TextHeight = 0;
    int ButtonsLeft = 0, ButtonsTop = 0;                 // first button; the next is ButtonWidth + ButtonSpacing on
};

// X, Y: average character width and height of the dialog's font. CaptionWidths: the
// single-line width of each button's caption, in layout order (their number is the number
// of buttons). TextWidth, TextHeight: the wrapped message.
TMessageDialogLayout LayoutMessageDialog(int X, int Y, const std::vector<int>& CaptionWidths,
                                     int TextWidth, int TextHeight, bool HasIcon,
                                     bool RightToLeft = false);

// The application's title, which taskbar dialogs carry as their caption. The
// program sets it at start; until then the application's display name stands in.
void SetMessageDialogTitle(const QString& Title);
QString MessageDialogTitle();

// Mixin for the program's top-level windows (the main window is a QMainWindow, the
// settings dialog a QDialog). The first one constructed is the program's only window
// with a taskbar entry; every later one is owned by it, stays above it and has none.
class TProgramWindow {
public:
    explicit TProgramWindow(QWidget* Window);
    virtual ~TProgramWindow() = default;
    TProgramWindow(const TProgramWindow&) = delete;
    TProgramWindow& operator=(const TProgramWindow&) = delete;

    // The first form's window; null before one exists (and once that window is gone).
    static QWidget* FirstProgramWindow();
    // Tests only: forget the first form so that each test starts like a fresh program.
    static void ResetFirstProgramWindowForTest();
};

// The form of a message dialog: owned by the first form's window when there is one.
class TMessageDialog : public QDialog {
    Q_OBJECT
public:
    TMessageDialog();

    // Relabels the component at Index + 2 in creation order: on a dialog with an icon,
    // button Index in layout order. The button keeps its width. Throws Exception when
    // there is no such component.
    void SetButtonCaption(int Index, const std::string& Caption);

    QLabel* MessageLabel() const { return FMessage; }
    QLabel* IconImage() const { return FImage; }               // null for dkCustom
    QPushButton* Button(TDlgButton Kind) const;                 // null when not in the set
    // "Image" (when there is an icon), "Message", then the buttons in layout order.
    const std::vector<QWidget*>& Components() const { return FComponents; }

    // The dialog's text as Ctrl+C puts it on the clipboard.
    std::string DialogText() const;

    // The close box and the window menu's close give 2.
    void reject() override;

protected:
    explicit TMessageDialog(bool TaskBar);
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend TMessageDialog* CreateMessageDialog(const std::string&, TDlgKind, TDlgButtons, bool);
    void AddComponent(QWidget* Component);
    bool HandleCopyKey(QKeyEvent* Event);
    void PressCancelButton();

    std::vector<QWidget*> FComponents;
    QLabel* FImage = nullptr;
    QLabel* FMessage = nullptr;
    QPushButton* FButtons[dbHelp + 1] = {};
    QPushButton* FCancelButton = nullptr;
};

// A message dialog with a taskbar entry of its own, for questions asked before the main
// window is shown.
class TTaskbarMessageDialog : public TMessageDialog {
    Q_OBJECT
public:
    TTaskbarMessageDialog();
};

// Builds a message dialog (texts in UTF-8), not yet shown, centred on the screen; the
// caller shows it modally and deletes it.
TMessageDialog* CreateMessageDialog(const std::string& Msg, TDlgKind Kind,
                                              TDlgButtons Buttons, bool TaskBar);

// Shows a built dialog modally and frees it, also when showing fails; returns
// the modal result.
int ExecuteMessageDialog(std::unique_ptr<TMessageDialog> Dialog);

// Builds, shows modally and frees a message dialog; returns the modal result
// (1 OK, 2 Cancel or the close box, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No, 8 All,
// 9 No to all, 10 Yes to all).
int ShowMessageDialog(const std::string& Msg, TDlgKind Kind, TDlgButtons Buttons, bool TaskBar);

} // namespace pairlume
