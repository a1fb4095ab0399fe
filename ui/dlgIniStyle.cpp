/*
 * Lets the user pick one of two places for the settings and writes the choice back to the caller's
 * Style. The static ExecutePreferencesDialog builds the dialog on the stack, preselects a radio
 * button, runs it modally and reads the buttons back. The constructor fills in the texts, disables
 * the INI option when no INI file can be created, and installs the event filter that turns label
 * clicks into radio selections.
 */
#include "ui/dlgIniStyle.h"

#include <QEvent>
#include <QMouseEvent>

#include "ui_dlgIniStyle.h"

namespace pairlume {

TPreferencesDialog::TPreferencesDialog(QWidget* Owner)
    : QDialog(Owner), TOxVistaForm(this), FUi(std::make_unique<Ui::TPreferencesDialog>())
{
    FUi->setupUi(this);
    QFont Font(QStringLiteral("IPAPGothic"));
    Font.setPixelSize(12);
    setFont(Font);
    setFixedSize(472, 208);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(FUi->Button2, &QPushButton::clicked, this, &QDialog::accept);
    connect(FUi->Button3, &QPushButton::clicked, this, &QDialog::reject);
    // The folder the per-user store really uses, which $XDG_CONFIG_HOME moves.
    QString Folder = QString::fromStdString(TOxIniFile2::GetAppKeyFolder());
    const QString Home = qEnvironmentVariable("HOME");
    // With HOME=/home/ann, /home/ann/.config/x is shown as ~/.config/x. The added slash keeps
    // /home/anna from matching, and the size test skips an unset HOME or a bare "/".
    if (Home.size() > 1 && Folder.startsWith(Home + QLatin1Char('/')))
        Folder = QLatin1Char('~') + Folder.mid(Home.size());
    // Plain text keeps characters such as < or & in the path from being read as markup.
    FUi->Label5->setTextFormat(Qt::PlainText);
    FUi->Label5->setText(QStringLiteral("マルチユーザー環境ではこちらをお勧めします。設定は%1に保存されます。"
                                        "アンインストールの時は必要に応じてこのキーを削除して下さい。")
                             .arg(Folder));
    if (!TOxIniFile2::CanCreateIniFile()) {
        FUi->rdoIni->setEnabled(false);
        FUi->Label4->setText(QStringLiteral("プログラムのフォルダに書き込めないため、INIファイルは使えません。"));
    }
    // Clicking the explanation under an option selects that option.
    FUi->Label4->installEventFilter(this);
    FUi->Label5->installEventFilter(this);
}

// Defined here because unique_ptr needs the complete Ui type to delete it; the header only
// forward-declares it.
TPreferencesDialog::~TPreferencesDialog() = default;

QRadioButton* TPreferencesDialog::rdoIni() const { return FUi->rdoIni; }
QRadioButton* TPreferencesDialog::rdoRegistry() const { return FUi->rdoRegistry; }
QLabel* TPreferencesDialog::Label4() const { return FUi->Label4; }
QLabel* TPreferencesDialog::Label5() const { return FUi->Label5; }

void TPreferencesDialog::Label4Click()
{
    // The label still receives clicks when the option is disabled, so the state is checked here.
    if (FUi->rdoIni->isEnabled())
        FUi->rdoIni->setChecked(true);
}
void TPreferencesDialog::Label5Click() { FUi->rdoRegistry->setChecked(true); }

bool TPreferencesDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        if (Watched == FUi->Label4)
            Label4Click();
        else if (Watched == FUi->Label5)
            Label5Click();
    }
    return QDialog::eventFilter(Watched, Event);
}

bool TPreferencesDialog::ExecutePreferencesDialog(QWidget* Owner, TIniStyle& Style)
{
    TPreferencesDialog Dialog(Owner);
    if (Style == isIniFile)
        Dialog.rdoIni()->setChecked(true);
    else if (Style == isRegistry)
        Dialog.rdoRegistry()->setChecked(true);
    if (Owner) {
        const QRect Frame = Owner->frameGeometry();
        Dialog.move(Frame.center() - QPoint(Dialog.width() / 2, Dialog.height() / 2));
    }
    // Cancelling leaves Style untouched.
    if (Dialog.exec() != QDialog::Accepted)
        return false;
    if (Dialog.rdoIni()->isChecked())
        Style = isIniFile;
    else if (Dialog.rdoRegistry()->isChecked())
        Style = isRegistry;
    return true;
}

} // namespace pairlume
