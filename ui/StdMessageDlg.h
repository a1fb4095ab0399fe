#pragma once
// The program's plain message box: one OK button, centred on the screen,
// owned by Owner (so it has no taskbar entry of its own when Owner is set).
#include <QMessageBox>
#include <QString>

namespace pairlume {

int StdMessageDlg(QWidget* Owner, QMessageBox::Icon Icon, const QString& Caption, const QString& Text);

} // namespace pairlume
