// Message dialogs and window ownership, on real Qt windows (offscreen platform).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "platform/Exception.h"
#include "ui/MessageDialogs.h"

using namespace pairlume;

namespace {

// Bits 0 to 10, one for each button from dbYes to dbHelp.
constexpr TDlgButtons AllButtons = 0x7FF;

struct TFontSize {
    int X, Y;
};

// Averages the advance of the 52 letters with integer division, so a total of 350 pixels gives 6.
// The height is that of the whole font, not of the letters.
TFontSize AverageCharSize(const QWidget* W)
{
    const QFontMetrics Fm(W->font());
    return {Fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52,
            Fm.height()};
}

int HalfScreenWidth()
{
    return QGuiApplication::primaryScreen()->geometry().width() / 2;
}

std::string Utf8(const QString& S)
{
    return S.toUtf8().toStdString();
}

// Keeps the order of Components(), so tests can check the order as well as the names.
std::vector<std::string> ComponentNames(const TMessageDialog& D)
{
    std::vector<std::string> Names;
    for (QWidget* W : D.Components())
        Names.push_back(Utf8(W->objectName()));
    return Names;
}

// The caller owns the raw pointer from CreateMessageDialog. Wrapping it frees the dialog at the
// end of the test's scope, before any owner window declared earlier.
std::unique_ptr<TMessageDialog> Create(const std::string& Msg, TDlgKind Kind, TDlgButtons Buttons,
                                            bool TaskBar = false)
{
    return std::unique_ptr<TMessageDialog>(CreateMessageDialog(Msg, Kind, Buttons, TaskBar));
}

// Runs Action on the modal dialog once the nested loop of exec() shows it. A dialog that
// the action leaves open is ended with -99 after a while, so a fault fails the test
// instead of hanging it.
void OnModal(std::function<void(QDialog*)> Action, int Tries = 300)
{
    // Call OnModal before exec(), which does not return until the dialog ends. The timer then
    // fires inside the dialog's own event loop.
    QTimer::singleShot(10, [Action, Tries] {
        auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!D || !D->isVisible()) {
            // With 300 tries 10 ms apart, the wait is about three seconds. After that Action is
            // dropped without having run.
            if (Tries > 0)
                OnModal(Action, Tries - 1);
            return;
        }
        // Armed before Action, so it also covers an action that does nothing. With D as context,
        // the timer is dropped if the dialog is destroyed first. No test expects -99.
        QTimer::singleShot(5000, D, [D] { D->done(-99); });
        Action(D);
    });
}

// Types a key the way the user would: into the widget that has the focus.
void Press(QDialog* D, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    // Falls back to the dialog itself when none of its children has the focus.
    QWidget* Target = D->focusWidget() ? D->focusWidget() : D;
    QTest::keyClick(Target, Key, Modifiers);
}

// The order of the bases matters: QMainWindow is constructed first, so TProgramWindow is handed a
// window that already exists.
class TMainForm : public QMainWindow, public TProgramWindow {
public:
    TMainForm() : TProgramWindow(this) {}
};

class TOtherForm : public QDialog, public TProgramWindow {
public:
    TOtherForm() : TProgramWindow(this) {}
};

// Each test starts like a fresh program: no main window yet.
class MessageDialogs : public ::testing::Test {
protected:
    void SetUp() override { TProgramWindow::ResetFirstProgramWindowForTest(); }
    // Runs after the windows local to the test body are gone, so nothing registered by this test
    // carries over to the next.
    void TearDown() override { TProgramWindow::ResetFirstProgramWindowForTest(); }
};

} // namespace

TEST(MulDiv, RoundsHalvesAwayFromZero)
{
    struct Case { int A, B, C, Expected; };
    // 10 * 7 / 4 is 17.5 and gives 18; -3 / 2 is -1.5 and gives -2. A zero divisor gives -1. In
    // the last case the product is 10^10, which needs more than 32 bits before the division.
    const Case Cases[] = {
        {8, 6, 4, 12}, {10, 13, 8, 16}, {14, 13, 8, 23}, {10, 7, 4, 18}, {50, 7, 4, 88},
        {3, 1, 2, 2}, {-3, 1, 2, -2}, {5, 1, -2, -3}, {-5, -1, 2, 3}, {7, 1, 3, 2},
        {1, 1, 0, -1}, {100000, 100000, 100000, 100000},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(MulDiv(C.A, C.B, C.C), C.Expected) << C.A << " * " << C.B << " / " << C.C;
}

TEST(LayoutMessageDialog, SpacingFromAverageCharSize)
{
    // Horizontal values scale with X / 4 and vertical ones with Y / 8. For X = 7 the horizontal
    // spacing is 10 * 7 / 4 = 17.5, rounded to 18; for Y = 15 the vertical spacing is 10 * 15 / 8
    // = 18.75, rounded to 19.
    struct Case { int X, Y, HMargin, VMargin, HSpacing, VSpacing, Width, Height, Spacing; };
    const Case Cases[] = {
        {6, 13, 12, 13, 15, 16, 75, 23, 6},
        {7, 15, 14, 15, 18, 19, 88, 26, 7},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << "X=" << C.X << " Y=" << C.Y);
        // The only caption is 10 pixels wide, too narrow to widen the button, so the font alone
        // decides the button width.
        const TMessageDialogLayout L = LayoutMessageDialog(C.X, C.Y, {10}, 50, 13, true);
        EXPECT_EQ(L.HorzMargin, C.HMargin);
        EXPECT_EQ(L.VertMargin, C.VMargin);
        EXPECT_EQ(L.HorzSpacing, C.HSpacing);
        EXPECT_EQ(L.VertSpacing, C.VSpacing);
        EXPECT_EQ(L.ButtonWidth, C.Width);
        EXPECT_EQ(L.ButtonHeight, C.Height);
        EXPECT_EQ(L.ButtonSpacing, C.Spacing);
    }
}

TEST(LayoutMessageDialog, ClientSizeAndPositions)
{
    // The wider of the message area and the button row, plus both margins, gives the client width:
    // max(147, 156) + 24 = 180 in the first case. The height adds up margin, content, spacing,
    // button and margin: 13 + 32 + 16 + 23 + 13 = 97. The row is centred, rounding down: (324 -
    // 75) / 2 gives 124. Without buttons the height of the row is still kept.
    struct Case {
        const char* Name;
        std::vector<int> Captions;
        int TextWidth, TextHeight;
        bool Icon, RightToLeft;
        int ButtonWidth, ClientWidth, ClientHeight, TextLeft, ButtonsLeft, ButtonsTop;
    };
    // X = 6, Y = 13: margins 12/13, spacings 15/16, button 75 x 23, 6 apart.
    const Case Cases[] = {
        // icon area 100 + 15 + 32 = 147 wide, 32 high; two buttons 156 wide
        {"short text beside icon", {40, 40}, 100, 13, true, false, 75, 180, 97, 59, 12, 61},
        // a long caption widens every button: 90 + 8
        {"wide caption", {90, 20}, 100, 13, true, false, 98, 226, 97, 59, 12, 61},
        // text taller than the icon sets the height
        {"tall text", {40}, 300, 65, true, false, 75, 371, 130, 59, 148, 94},
        {"no icon", {40}, 300, 26, false, false, 75, 324, 91, 12, 124, 55},
        {"no buttons", {}, 300, 26, false, false, 75, 324, 91, 12, 162, 55},
        // buttons wider than the text set the width
        {"button row wider", {40, 40, 40}, 50, 13, true, false, 75, 261, 97, 59, 12, 61},
        // right to left: the text mirrors to the other side of the icon area
        {"right to left", {40, 40}, 100, 13, true, true, 75, 180, 97, 180 - 59 - 100, 12, 61},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TMessageDialogLayout L =
            LayoutMessageDialog(6, 13, C.Captions, C.TextWidth, C.TextHeight, C.Icon, C.RightToLeft);
        EXPECT_EQ(L.ButtonWidth, C.ButtonWidth);
        EXPECT_EQ(L.ClientWidth, C.ClientWidth);
        EXPECT_EQ(L.ClientHeight, C.ClientHeight);
        EXPECT_EQ(L.TextLeft, C.TextLeft);
        EXPECT_EQ(L.TextTop, 13);
        // The icon position is the same in each case: it is not mirrored for right to left, and it
        // is filled in even when there is no icon.
        EXPECT_EQ(L.IconLeft, 12);
        EXPECT_EQ(L.IconTop, 13);
        EXPECT_EQ(L.ButtonsLeft, C.ButtonsLeft);
        EXPECT_EQ(L.ButtonsTop, C.ButtonsTop);
    }
}

TEST(DlgButtons, SetBits)
{
    // Each button's bit is 1 shifted by its enum value, so dbOK with value 2 gives 4. These are
    // checked at compile time.
    static_assert(DlgButtons({dbYes, dbNo}) == 3);
    static_assert(DlgButtons({dbOK}) == 4);
    static_assert(DlgButtons({dbOK, dbCancel}) == 12);
    static_assert(DlgButtons({dbHelp}) == 0x400);
    static_assert(DlgButtons({}) == 0);
}

// The dialog's geometry is the layout of its own font's measures, for the usual font and
// for a larger one.
TEST_F(MessageDialogs, GeometryFollowsTheDialogFont)
{
    // The font belongs to the whole application, so it is put back at the end for the tests that
    // follow.
    const QFont Saved = QApplication::font();
    // 0 stands for the font already in use.
    for (int PointSize : {0, 16}) {
        SCOPED_TRACE(PointSize);
        if (PointSize) {
            QFont Big(QStringLiteral("IPAGothic"));
            Big.setPointSize(PointSize);
            QApplication::setFont(Big);
        }
        const std::string Msg = "左右の画像を入れ替えますか?";
        // Created only after setFont, so that the dialog and the measurements below use the same
        // font.
        auto D = Create(Msg, dkConfirmation, DlgButtons({dbYes, dbNo, dbCancel}));
        const TFontSize F = AverageCharSize(D.get());
        const QFontMetrics Fm(D->font());
        // TextShowMnemonic leaves the "&" of a caption out of its width, as on the drawn button.
        std::vector<int> Captions;
        for (TDlgButton B : {dbYes, dbNo, dbCancel})
            Captions.push_back(Fm.size(Qt::TextShowMnemonic, D->Button(B)->text()).width());
        // The zero height is no limit: the rectangle returned grows downwards with the wrapped
        // lines.
        const QRect Text = Fm.boundingRect(QRect(0, 0, HalfScreenWidth(), 0),
                                           Qt::TextWordWrap | Qt::TextExpandTabs, QString::fromStdString(Msg));
        const TMessageDialogLayout L = LayoutMessageDialog(F.X, F.Y, Captions, Text.width(), Text.height(), true);

        EXPECT_EQ(D->size(), QSize(L.ClientWidth, L.ClientHeight));
        EXPECT_EQ(D->minimumSize(), D->maximumSize()) << "fixed size";
        EXPECT_EQ(D->IconImage()->geometry(), QRect(L.IconLeft, L.IconTop, 32, 32));
        EXPECT_EQ(D->MessageLabel()->geometry(), QRect(L.TextLeft, L.TextTop, L.TextWidth, L.TextHeight));
        int Left = L.ButtonsLeft;
        // Buttons follow each other in enum order. With a width of 75 and a gap of 6, each starts
        // 81 pixels after the one before.
        for (TDlgButton B : {dbYes, dbNo, dbCancel}) {
            EXPECT_EQ(D->Button(B)->geometry(), QRect(Left, L.ButtonsTop, L.ButtonWidth, L.ButtonHeight));
            Left += L.ButtonWidth + L.ButtonSpacing;
        }
        // MulDiv(14, 13, 8) is 23, the button height for a font 13 pixels high.
        if (PointSize)
            EXPECT_GT(L.ButtonHeight, MulDiv(14, 13, 8)) << "a 16-point font gives taller buttons";
    }
    QApplication::setFont(Saved);
}

TEST_F(MessageDialogs, KeysAndCloseBoxGiveModalResults)
{
    enum TAction { Enter, Escape, CloseBox, EscapeThenEnter, HelpThenEnter };
    struct Case {
        const char* Name;
        TDlgButtons Buttons;
        TAction Action;
        int Expected;
    };
    // Results are 1 for OK, 2 for Cancel, 4 for Retry, 6 for Yes and 7 for No. Escape takes Cancel
    // if present, then No, then OK. The close box gives 2 even where there is no Cancel button, so
    // on Yes/No it differs from Escape.
    const Case Cases[] = {
        {"OK alone: Enter", DlgButtons({dbOK}), Enter, 1},
        {"OK alone: Escape", DlgButtons({dbOK}), Escape, 1},
        {"Yes/No: Enter", DlgButtons({dbYes, dbNo}), Enter, 6},
        {"Yes/No: Escape", DlgButtons({dbYes, dbNo}), Escape, 7},
        {"Yes/No: close box", DlgButtons({dbYes, dbNo}), CloseBox, 2},
        {"OK/Cancel: Escape", DlgButtons({dbOK, dbCancel}), Escape, 2},
        {"Yes/No/Cancel: Escape", DlgButtons({dbYes, dbNo, dbCancel}), Escape, 2},
        // Retry is the default; with neither Cancel, No nor OK, Escape does nothing.
        {"Abort/Retry/Ignore: Escape, Enter", DlgButtons({dbAbort, dbRetry, dbIgnore}), EscapeThenEnter, 4},
        {"OK/Help: Help stays open", DlgButtons({dbOK, dbHelp}), HelpThenEnter, 1},
        {"no buttons: close box", 0, CloseBox, 2},
    };
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Centred starts false, so a callback that never runs fails the test. StillOpen starts
        // true because only two of the actions look at it.
        bool Centred = false, StillOpen = true;
        OnModal([&](QDialog* D) {
            // Each half is rounded down by itself: a dialog 181 wide on a screen 800 wide sits at
            // 400 - 90 = 310, where (800 - 181) / 2 would give 309.
            Centred = D->pos() == QPoint(Screen.width() / 2 - D->width() / 2,
                                         Screen.height() / 2 - D->height() / 2);
            switch (C.Action) {
            case Enter: Press(D, Qt::Key_Return); break;
            case Escape: Press(D, Qt::Key_Escape); break;
            case CloseBox: D->close(); break;
            case EscapeThenEnter:
                Press(D, Qt::Key_Escape);
                StillOpen = D->isVisible();
                // Key_Enter is the key on the numeric keypad; the other actions use Key_Return.
                Press(D, Qt::Key_Enter);
                break;
            case HelpThenEnter:
                D->findChild<QPushButton*>(QStringLiteral("Help"))->click();
                StillOpen = D->isVisible();
                Press(D, Qt::Key_Return);
                break;
            }
        });
        // The lambda above holds references to this loop's locals, which is sound because the call
        // returns only once the dialog has ended.
        EXPECT_EQ(ShowMessageDialog("続けますか?", dkConfirmation, C.Buttons, false), C.Expected);
        EXPECT_TRUE(Centred);
        EXPECT_TRUE(StillOpen);
        // The test gets no pointer to the dialog, so a leaked one can only be found among the
        // application's top-level windows.
        for (QWidget* W : QApplication::topLevelWidgets())
            EXPECT_EQ(qobject_cast<TMessageDialog*>(W), nullptr) << "the dialog is freed";
    }
}

TEST_F(MessageDialogs, ButtonsInKindOrderWithCaptionsAndNames)
{
    auto D = Create("ボタン", dkWarning, AllButtons);
    EXPECT_EQ(ComponentNames(*D),
              (std::vector<std::string>{"Image", "Message", "Yes", "No", "OK", "Cancel", "Abort", "Retry",
                                        "Ignore", "All", "NoToAll", "YesToAll", "Help"}));
    // Indexed by TDlgButton, so the order must follow the enum.
    const char* Captions[] = {"はい(&Y)", "いいえ(&N)", "OK", "キャンセル", "中止(&A)", "再試行(&R)",
                              "無視(&I)", "すべて(&A)", "すべていいえ(&O)", "すべてはい(&A)", "ヘルプ(&H)"};
    const QFontMetrics Fm(D->font());
    QPushButton* Previous = nullptr;
    for (int B = dbYes; B <= dbHelp; ++B) {
        QPushButton* Button = D->Button(static_cast<TDlgButton>(B));
        ASSERT_NE(Button, nullptr);
        EXPECT_EQ(Utf8(Button->text()), Captions[B]);
        // The icon and the message take the first two places, so button B is at B + 2.
        EXPECT_EQ(Button, D->Components()[static_cast<std::size_t>(B) + 2]);
        // Every caption fits its button with room to spare.
        EXPECT_GE(Button->width(), Fm.size(Qt::TextShowMnemonic, Button->text()).width() + 8);
        if (Previous) {
            EXPECT_EQ(Button->width(), Previous->width());
            EXPECT_EQ(Button->y(), Previous->y());
            // Strictly greater, so neighbouring buttons need a gap between them.
            EXPECT_GT(Button->x(), Previous->x() + Previous->width());
        }
        Previous = Button;
    }
    // OK is the default although Yes comes before it in the row. The set without OK further down
    // falls back to Yes.
    EXPECT_TRUE(D->Button(dbOK)->isDefault());
    EXPECT_FALSE(D->Button(dbYes)->isDefault());
    // The row is centred.
    const int Right = D->width() - (Previous->x() + Previous->width());
    // Previous is now the last button, so Right is the space after the row. An odd remainder
    // cannot be split evenly, hence the tolerance of one pixel.
    EXPECT_LE(std::abs(D->Button(dbYes)->x() - Right), 1);

    // dkCustom has no icon, so the component list starts with the message.
    auto Custom = Create("ボタン", dkCustom, DlgButtons({dbYes, dbNo}));
    EXPECT_EQ(ComponentNames(*Custom), (std::vector<std::string>{"Message", "Yes", "No"}));
    EXPECT_EQ(Custom->IconImage(), nullptr);
    EXPECT_TRUE(Custom->Button(dbYes)->isDefault());
}

TEST_F(MessageDialogs, MessageWrapsAtHalfTheScreenWidth)
{
    // Three kinds of text: words with blanks, Japanese without blanks, and a path holding a run of
    // 400 letters with no place to break.
    std::string Words;
    for (int I = 0; I < 60; ++I)
        Words += "stereo pair ";
    std::string Japanese;
    for (int I = 0; I < 40; ++I)
        Japanese += "左右の写真を並べます。";
    const std::string LongPath = "/home/user/" + std::string(400, 'x') + ".jpg";

    auto Short = Create("短い", dkInformation, DlgButtons({dbOK}));
    const int LineHeight = QFontMetrics(Short->font()).height();
    for (const std::string& Msg : {Words, Japanese, LongPath}) {
        SCOPED_TRACE(Msg);
        auto Long = Create(Msg, dkInformation, DlgButtons({dbOK}));
        const QLabel* Text = Long->MessageLabel();
        EXPECT_LE(Text->width(), HalfScreenWidth());
        EXPECT_GT(Text->width(), HalfScreenWidth() * 3 / 4) << "lines are filled";
        EXPECT_GE(Text->height(), 3 * LineHeight);
        // The dialog grows by exactly the lines added beside the 32-pixel icon.
        EXPECT_EQ(Long->height() - Short->height(), Text->height() - 32);
        // The buttons sit below the text.
        EXPECT_GE(Long->Button(dbOK)->y(), Text->y() + Text->height());
    }
}

TEST_F(MessageDialogs, BareCarriageReturnsBreakLines)
{
    // The program's messages end their lines with a lone CR.
    auto One = Create("一行目", dkCustom, DlgButtons({dbOK}));
    // Each CR becomes one LF, so the pair in the middle leaves an empty line and the text has four
    // lines in all.
    auto Three = Create("一行目\r二行目\r\r四行目", dkCustom, DlgButtons({dbOK}));
    const int LineHeight = QFontMetrics(One->font()).height();
    EXPECT_EQ(Three->MessageLabel()->text(), QString::fromUtf8("一行目\n二行目\n\n四行目"));
    // Three lines more than the single one, with one pixel allowed for rounding.
    EXPECT_GE(Three->MessageLabel()->height(), One->MessageLabel()->height() + 3 * LineHeight - 1);
}

TEST_F(MessageDialogs, ShortMessageBesideIconKeepsIconHeight)
{
    auto WithIcon = Create("OK?", dkInformation, DlgButtons({dbOK}));
    auto WithoutIcon = Create("OK?", dkCustom, DlgButtons({dbOK}));
    const TFontSize F = AverageCharSize(WithIcon.get());
    // The same proportions as in the layout tests: a font height of 13 gives a margin of 13 and a
    // spacing of 16.
    const int VertMargin = MulDiv(8, F.Y, 8), VertSpacing = MulDiv(10, F.Y, 8);
    const int TextHeight = WithIcon->MessageLabel()->height();
    // The checks below hold only while the text is lower than the icon; a higher text would set
    // the height in both dialogs.
    ASSERT_LT(TextHeight, 32);
    EXPECT_EQ(WithIcon->Button(dbOK)->y(), 32 + VertMargin + VertSpacing);
    EXPECT_EQ(WithoutIcon->Button(dbOK)->y(), TextHeight + VertMargin + VertSpacing);
    EXPECT_EQ(WithIcon->height() - WithoutIcon->height(), 32 - TextHeight);
    // Margin, icon and spacing: an average width of 6 gives 12 + 32 + 15 = 59.
    EXPECT_EQ(WithIcon->MessageLabel()->x(), MulDiv(8, F.X, 4) + 32 + MulDiv(10, F.X, 4));
    EXPECT_EQ(WithoutIcon->MessageLabel()->x(), MulDiv(8, F.X, 4));
}

TEST_F(MessageDialogs, EmptyButtonSetIsAsWideAsTheMessage)
{
    auto D = Create("ボタンのない知らせ", dkCustom, 0);
    EXPECT_TRUE(D->findChildren<QPushButton*>().isEmpty());
    EXPECT_EQ(ComponentNames(*D), (std::vector<std::string>{"Message"}));
    const TFontSize F = AverageCharSize(D.get());
    // With no button row to widen the dialog, the message and its two margins alone set the width.
    EXPECT_EQ(D->width(), D->MessageLabel()->width() + 2 * MulDiv(8, F.X, 4));
}

TEST_F(MessageDialogs, SetButtonCaptionRelabelsWithoutResizing)
{
    auto D = Create("どちらに読み込みますか?", dkConfirmation, DlgButtons({dbOK, dbCancel}));
    const QRect Ok = D->Button(dbOK)->geometry(), Cancel = D->Button(dbCancel)->geometry();
    // The index counts the buttons present in this dialog: 0 is OK and 1 is Cancel, not their
    // TDlgButton values.
    D->SetButtonCaption(0, "左");
    D->SetButtonCaption(1, "右");
    EXPECT_EQ(Utf8(D->Button(dbOK)->text()), "左");
    EXPECT_EQ(Utf8(D->Button(dbCancel)->text()), "右");
    EXPECT_EQ(D->Button(dbOK)->geometry(), Ok);
    EXPECT_EQ(D->Button(dbCancel)->geometry(), Cancel);
    // A long caption does not widen the button either.
    D->SetButtonCaption(0, "とても長い長い長いボタンの名前");
    EXPECT_EQ(D->Button(dbOK)->geometry(), Ok);
    // Two buttons allow only the indexes 0 and 1. An index past the end throws, and so does a
    // negative one.
    EXPECT_THROW(D->SetButtonCaption(2, "範囲外"), Exception);
    EXPECT_THROW(D->SetButtonCaption(-3, "範囲外"), Exception);

    // The relabelled buttons keep their results.
    D->SetButtonCaption(0, "左");
    OnModal([](QDialog* M) { Press(M, Qt::Key_Return); });
    // Return presses the default button, which still gives the result of OK under its new caption.
    EXPECT_EQ(D->exec(), 1);
}

TEST_F(MessageDialogs, CaptionsOfKindsAndTaskBarDialogs)
{
    // Custom and taskbar dialogs take this name as their title, so the cases below mean nothing
    // without it. It falls back to the application name set in main.
    ASSERT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Pairlume"));
    struct Case { TDlgKind Kind; const char* Caption; };
    const Case Cases[] = {
        {dkWarning, "警告"}, {dkError, "エラー"}, {dkInformation, "情報"},
        {dkConfirmation, "確認"}, {dkCustom, "Pairlume"},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(Utf8(Create("x", C.Kind, DlgButtons({dbOK}))->windowTitle()), C.Caption);
        // A taskbar dialog shows the application name whatever its kind.
        EXPECT_EQ(Utf8(Create("x", C.Kind, DlgButtons({dbOK}), true)->windowTitle()), "Pairlume");
    }
}

TEST_F(MessageDialogs, FirstFormOwnsLaterWindowsAndDialogs)
{
    // Before any form: no owner from this unit.
    EXPECT_EQ(TProgramWindow::FirstProgramWindow(), nullptr);
    EXPECT_EQ(Create("x", dkInformation, DlgButtons({dbOK}))->parentWidget(), nullptr);

    // Declared before the other windows so that it is destroyed last. Other and Third become its
    // children while living on the stack, and Main would delete them if it went first.
    TMainForm Main;
    EXPECT_EQ(TProgramWindow::FirstProgramWindow(), &Main);
    EXPECT_EQ(Main.parentWidget(), nullptr);
    // Forces the native window into being; before that windowHandle() can be null, and the
    // transient parent check below needs it.
    Main.winId();

    TOtherForm Other;
    EXPECT_EQ(Other.parentWidget(), &Main);
    // It has a parent and yet stays a window of its own instead of being embedded in Main.
    EXPECT_TRUE(Other.isWindow());
    EXPECT_EQ(Other.windowType(), Qt::Dialog);
    TMainForm Third;
    EXPECT_EQ(TProgramWindow::FirstProgramWindow(), &Main) << "set once";
    EXPECT_EQ(Third.parentWidget(), &Main);
    EXPECT_EQ(Third.windowType(), Qt::Dialog) << "an owned window has no taskbar entry";

    auto Owned = Create("x", dkInformation, DlgButtons({dbOK}));
    EXPECT_EQ(Owned->parentWidget(), &Main);
    EXPECT_EQ(Owned->windowType(), Qt::Dialog);
    Owned->winId();
    EXPECT_EQ(Owned->windowHandle()->transientParent(), Main.windowHandle());

    auto TaskBar = Create("x", dkConfirmation, DlgButtons({dbYes, dbNo}), true);
    EXPECT_NE(qobject_cast<TTaskbarMessageDialog*>(TaskBar.get()), nullptr);
    EXPECT_EQ(TaskBar->parentWidget(), nullptr);
    EXPECT_EQ(TaskBar->windowType(), Qt::Window) << "a normal window gets its own taskbar entry";
    TaskBar->winId();
    EXPECT_EQ(TaskBar->windowHandle()->transientParent(), nullptr);
    // Without a parent to block, it has to be modal to the whole application.
    EXPECT_EQ(TaskBar->windowModality(), Qt::ApplicationModal);

    for (TMessageDialog* D : {Owned.get(), TaskBar.get()}) {
        const Qt::WindowFlags Flags = D->windowFlags();
        EXPECT_TRUE(Flags & Qt::WindowCloseButtonHint);
        // The mask joins both hints, so the result is false only if neither is set.
        EXPECT_FALSE(Flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    }
}

TEST_F(MessageDialogs, CtrlCCopiesTheDialogText)
{
    // Emptied first, so text left by something else cannot pass for the copy.
    QGuiApplication::clipboard()->clear();
    auto D = Create("続けますか?", dkConfirmation, DlgButtons({dbYes, dbNo}));
    OnModal([](QDialog* M) {
        Press(M, Qt::Key_C, Qt::ControlModifier);
        // Ends the dialog after the copy; Escape on Yes/No gives 7, the result expected from
        // exec().
        Press(M, Qt::Key_Escape);
    });
    EXPECT_EQ(D->exec(), 7) << "Ctrl+C leaves the dialog open";
    const std::string Divider = "---------------------------\r\n";
    // The "&" of each caption is left out and three blanks follow each button, the last one
    // included. Lines end in CR LF.
    EXPECT_EQ(Utf8(QGuiApplication::clipboard()->text()),
              Divider + "確認\r\n" + Divider + "続けますか?\r\n" + Divider + "はい(Y)   いいえ(N)   \r\n" + Divider);

    // Relabelled buttons are copied as they read now.
    auto Left = Create("どちら?", dkConfirmation, DlgButtons({dbOK, dbCancel}), true);
    Left->SetButtonCaption(0, "左(&L)");
    Left->SetButtonCaption(1, "右");
    // Calls DialogText directly, so the dialog need not be shown. The title is the application
    // name because this is a taskbar dialog.
    EXPECT_EQ(Left->DialogText(),
              Divider + "Pairlume\r\n" + Divider + "どちら?\r\n" + Divider + "左(L)   右   \r\n" + Divider);
}

// The dialogs under a plain application object, whose name stands in for
// the title that the program's own application object sets.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests returns before QApplication exists, so it works where no Qt platform can
    // be started.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // Must exist before the first widget or font measurement, and stays alive until all tests have
    // run.
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pairlume"));
    return RUN_ALL_TESTS();
}
