#pragma once
// The dialog in which the user chooses where the settings are kept: the INI
// file beside the program or the per-user store.
#include <QDialog>
#include <QLabel>
#include <QRadioButton>

#include <memory>

#include "engine/OxRegIni.h"
#include "ui/OxVista.h"

namespace Ui {
class TPreferencesDialog;
}

namespace pairlume {

class TPreferencesDialog : public QDialog, public TOxVistaForm {
    Q_OBJECT
public:
    explicit TPreferencesDialog(QWidget* Owner);
    ~TPreferencesDialog() override;

    // Shows the dialog with Style preselected (neither option when Style is
    // neither kind). True when the user confirmed; Style then holds the choice.
    static bool ExecutePreferencesDialog(QWidget* Owner, TIniStyle& Style);

    QRadioButton* rdoIni() const;
    QRadioButton* rdoRegistry() const;
    QLabel* Label4() const;
    QLabel* Label5() const;

    void Label4Click();
    void Label5Click();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::unique_ptr<Ui::TPreferencesDialog> FUi;
};

} // namespace pairlume
