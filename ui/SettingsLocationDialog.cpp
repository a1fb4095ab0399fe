/*
 * Asks where the settings are to be kept and hands the answer back through Execute's Style. The
 * constructor fills both notes with the real locations and disables the INI option when that file
 * cannot be created. Clicks on the notes arrive through eventFilter, which selects the matching
 * option.
 */
#include "ui/SettingsLocationDialog.h"

#include <QEvent>
#include <QMouseEvent>

#include "platform/FileNames.h"
#include "platform/Messages.h"
#include "ui_SettingsLocationDialog.h"

namespace pairlume {

TSettingsLocationDialog::TSettingsLocationDialog(QWidget* Owner)
    : QDialog(Owner), TProgramWindow(this), FUi(std::make_unique<Ui::TSettingsLocationDialog>())
{
    FUi->setupUi(this);
    QFont Font(QStringLiteral("IPAPGothic"));
    // A size in pixels does not grow with the screen's DPI, which suits the fixed window size
    // below.
    Font.setPixelSize(12);
    setFont(Font);
    setFixedSize(472, 208);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(FUi->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FUi->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The places the settings really go: the program's own name and
    // $XDG_CONFIG_HOME decide them.
    const std::string IniFile = ShownPath(TSettingsStore::GetIniFileName());
    const std::string Folder = ShownPath(TSettingsStore::GetAppKeyFolder());
    // Keeps a path containing characters such as "<" from being taken for markup.
    FUi->lblIniNote->setTextFormat(Qt::PlainText);
    FUi->lblIniNote->setText(QString::fromStdString(MessageText(Msg(TMsg::IniFileNote, IniFile))));
    FUi->lblRegistryNote->setTextFormat(Qt::PlainText);
    FUi->lblRegistryNote->setText(QString::fromStdString(MessageText(Msg(TMsg::UserFolderNote, Folder))));
    if (!TSettingsStore::CanCreateIniFile()) {
        FUi->rdoIni->setEnabled(false);
        FUi->lblIniNote->setText(QString::fromStdString(MessageText(TMsg::IniFileUnavailable)));
    }
    // Clicking the explanation under an option selects that option.
    FUi->lblIniNote->installEventFilter(this);
    FUi->lblRegistryNote->installEventFilter(this);
}

// Defined here because the unique_ptr needs the complete Ui type, which the header only declares.
TSettingsLocationDialog::~TSettingsLocationDialog() = default;

QRadioButton* TSettingsLocationDialog::rdoIni() const { return FUi->rdoIni; }
QRadioButton* TSettingsLocationDialog::rdoRegistry() const { return FUi->rdoRegistry; }
QLabel* TSettingsLocationDialog::lblIniNote() const { return FUi->lblIniNote; }
QLabel* TSettingsLocationDialog::lblRegistryNote() const { return FUi->lblRegistryNote; }

void TSettingsLocationDialog::IniNoteClick()
{
    // setChecked works on a disabled button too, so without this test a click on the note would
    // select the unavailable option.
    if (FUi->rdoIni->isEnabled())
        FUi->rdoIni->setChecked(true);
}
void TSettingsLocationDialog::RegistryNoteClick() { FUi->rdoRegistry->setChecked(true); }

bool TSettingsLocationDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        if (Watched == FUi->lblIniNote)
            IniNoteClick();
        else if (Watched == FUi->lblRegistryNote)
            RegistryNoteClick();
    }
    return QDialog::eventFilter(Watched, Event);
}

bool TSettingsLocationDialog::Execute(QWidget* Owner, TIniStyle& Style)
{
    TSettingsLocationDialog Dialog(Owner);
    if (Style == isIniFile)
        Dialog.rdoIni()->setChecked(true);
    else if (Style == isRegistry)
        Dialog.rdoRegistry()->setChecked(true);
    if (Owner) {
        const QRect Frame = Owner->frameGeometry();
        // The fixed size makes width() and height() valid before the dialog is shown. With the
        // owner's centre at (500, 400), the corner goes to (264, 296).
        Dialog.move(Frame.center() - QPoint(Dialog.width() / 2, Dialog.height() / 2));
    }
    // Cancelling leaves Style as the caller passed it.
    if (Dialog.exec() != QDialog::Accepted)
        return false;
    if (Dialog.rdoIni()->isChecked())
        Style = isIniFile;
    else if (Dialog.rdoRegistry()->isChecked())
        Style = isRegistry;
    return true;
}

} // namespace pairlume
