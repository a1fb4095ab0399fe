#pragma once
// The font dialog of the caption: a family and a size, nothing else. The
// caption is drawn regular and plain in any case, so no style, underline or
// strike-out is offered; the families are those the caption can be drawn in
// (outline fonts, symbol fonts left out).
#include <QDialog>

#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace pairlume {

class TCaptionFontDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCaptionFontDialog(QWidget* Owner);

    // Shows the dialog with Family and Size (the em size in pixels) preset.
    // True when the user confirmed; Family and Size then hold the choice.
    static bool Execute(QWidget* Owner, std::string& Family, int& Size);

    // Presets the dialog. A family that is not installed shows by its name
    // with nothing chosen in the list.
    void SetFont(const std::string& Family, int Size);
    // The family chosen: the name given to SetFont while the family it stands
    // for is still the one chosen (a stored name is not rewritten when only
    // the size changes), else the name the list shows.
    std::string Family() const;
    // The size typed or chosen; 0 when the box holds no valid size.
    int Size() const;

    // Refuses a size out of range or a family name that begins no name in
    // the list with a message, and stays open.
    void accept() override;

    QLineEdit* edtFamily = nullptr;
    QListWidget* lstFamily = nullptr;
    QComboBox* cmbSize = nullptr;
    QLabel* lblSample = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void FamilyChosen();
    void FamilyTyped(const QString& Text);
    void UpdateSample();
    std::string ChosenListFamily() const;

    std::string FGivenFamily;
    std::string FGivenResolved; // the installed family it stands for, empty for none
    bool FTyping = false;
};

} // namespace pairlume
