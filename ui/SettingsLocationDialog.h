#pragma once
// The dialog in which the user chooses where the settings are kept: the INI
// file beside the program or the per-user store.
#include <QDialog>
#include <QLabel>
#include <QRadioButton>

#include <memory>

#include "engine/SettingsStore.h"
#include "ui/MessageDialogs.h"

namespace Ui {
class TSettingsLocationDialog;
}

namespace pairlume {

class TSettingsLocationDialog : public QDialog, public TProgramWindow {
    Q_OBJECT
public:
    explicit TSettingsLocationDialog(QWidget* Owner);
    ~TSettingsLocationDialog() override;

    // Shows the dialog with Style preselected (neither option when Style is
    // neither kind). True when the user confirmed; Style then holds the choice.
    static bool Execute(QWidget* Owner, TIniStyle& Style);

    QRadioButton* rdoIni() const;
    QRadioButton* rdoRegistry() const;
    QLabel* lblIniNote() const;
    QLabel* lblRegistryNote() const;

    void IniNoteClick();
    void RegistryNoteClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::unique_ptr<Ui::TSettingsLocationDialog> FUi;
};

} // namespace pairlume
