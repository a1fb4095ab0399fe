/*
 * Keeps a name box, a family list and an editable size box in step and turns them into one family
 * name and size. Choosing a row writes its name into the box, while typing selects the first row
 * that begins with the text; FTyping stops the second from setting off the first. SetFont has to
 * run before the dialog is shown, because Family and accept compare against the name it stores.
 * accept lets only a valid size through, so a confirmed size is never 0.
 */
#include "ui/CaptionFontDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <algorithm>

#include "platform/FontLibrary.h"
#include "platform/Messages.h"
#include "ui/StdMessageDlg.h"

namespace pairlume {

namespace {

QString UiText(const TMessage& Message)
{
    return QString::fromStdString(MessageText(Message));
}

// The sizes a Windows font dialog lists; any other can be typed.
constexpr int ListedSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// Larger samples would not fit their box; the caption itself is drawn at the size chosen.
constexpr int LargestSample = 36;

} // namespace

TCaptionFontDialog::TCaptionFontDialog(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("CaptionFontDialog"));
    setWindowTitle(UiText(TMsg::FontTitle));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* FamilyLabel = new QLabel(UiText(TMsg::FontFamilyLabel), this);
    edtFamily = new QLineEdit(this);
    edtFamily->setObjectName(QStringLiteral("edtFamily"));
    FamilyLabel->setBuddy(edtFamily);
    lstFamily = new QListWidget(this);
    lstFamily->setObjectName(QStringLiteral("lstFamily"));
    for (const TFontLibrary::TFamilyName& F : TFontLibrary::Instance().CaptionFamilies()) {
        auto* Item = new QListWidgetItem(QString::fromStdString(F.Name), lstFamily);
        // The row shows Name but carries Family, which is what SetFont matches against the
        // resolved name and what the sample is drawn with.
        Item->setData(Qt::UserRole, QString::fromStdString(F.Family));
    }

    auto* SizeLabel = new QLabel(UiText(TMsg::FontSizeLabel), this);
    cmbSize = new QComboBox(this);
    cmbSize->setObjectName(QStringLiteral("cmbSize"));
    cmbSize->setEditable(true);
    cmbSize->setInsertPolicy(QComboBox::NoInsert);
    // Completing "1" to "10" as it is typed would give a size nobody typed.
    cmbSize->setCompleter(nullptr);
    for (int S : ListedSizes)
        cmbSize->addItem(QString::number(S));
    // Digits only; the range is checked on confirming, with a message.
    cmbSize->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), cmbSize));
    SizeLabel->setBuddy(cmbSize);

    auto* Sample = new QGroupBox(UiText(TMsg::FontSample), this);
    lblSample = new QLabel(UiText(TMsg::FontSampleText), Sample);
    lblSample->setObjectName(QStringLiteral("lblSample"));
    lblSample->setAlignment(Qt::AlignCenter);
    // Room for the largest sample, 36 + 16 = 52 pixels, so the label need not grow as the size
    // changes.
    lblSample->setMinimumHeight(LargestSample + 16);
    auto* SampleLayout = new QVBoxLayout(Sample);
    SampleLayout->addWidget(lblSample);

    btnOK = new QPushButton(UiText(TMsg::ButtonOK), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(UiText(TMsg::ButtonCancel), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Goes to the override, which may refuse and keep the dialog open.
    connect(btnOK, &QPushButton::clicked, this, &TCaptionFontDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* Grid = new QGridLayout;
    Grid->addWidget(FamilyLabel, 0, 0);
    Grid->addWidget(SizeLabel, 0, 1);
    Grid->addWidget(edtFamily, 1, 0);
    Grid->addWidget(cmbSize, 1, 1, Qt::AlignTop);
    Grid->addWidget(lstFamily, 2, 0);
    Grid->setColumnStretch(0, 3);
    Grid->setColumnStretch(1, 1);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(btnOK);
    Buttons->addWidget(btnCancel);
    auto* Main = new QVBoxLayout(this);
    Main->addLayout(Grid, 1);
    Main->addWidget(Sample);
    Main->addLayout(Buttons);
    resize(420, 400);

    // Connected last, so filling the widgets above runs no handler. The name box uses textEdited,
    // which setText does not emit; FamilyChosen can therefore write the box without starting a new
    // search.
    connect(lstFamily, &QListWidget::currentItemChanged, this, [this] { FamilyChosen(); });
    connect(edtFamily, &QLineEdit::textEdited, this, &TCaptionFontDialog::FamilyTyped);
    connect(cmbSize, &QComboBox::currentTextChanged, this, [this] { UpdateSample(); });
}

bool TCaptionFontDialog::Execute(QWidget* Owner, std::string& Family, int& Size)
{
    TCaptionFontDialog Dialog(Owner);
    Dialog.SetFont(Family, Size);
    // On cancel the caller's Family and Size stay untouched.
    if (Dialog.exec() != QDialog::Accepted)
        return false;
    Family = Dialog.Family();
    Size = Dialog.Size();
    return true;
}

void TCaptionFontDialog::SetFont(const std::string& Family, int Size)
{
    FGivenFamily = Family;
    // Empty when no installed family fits; the search below is then skipped and Match stays null.
    FGivenResolved = TFontLibrary::Instance().ResolveFamily(Family);
    QListWidgetItem* Match = nullptr;
    for (int I = 0; I < lstFamily->count() && !FGivenResolved.empty(); ++I)
        if (lstFamily->item(I)->data(Qt::UserRole).toString().toStdString() == FGivenResolved) {
            Match = lstFamily->item(I);
            break;
        }
    // A change of row runs FamilyChosen, which puts the list's name into the box. Without a match
    // the given name is written by hand below.
    lstFamily->setCurrentItem(Match);
    if (!Match) {
        lstFamily->clearSelection();
        edtFamily->setText(QString::fromStdString(Family));
    }
    cmbSize->setEditText(QString::number(Size));
    // Called directly because setEditText signals nothing when the text is already the same.
    UpdateSample();
}

// A row can be current without being selected, so both are checked before it counts as chosen.
std::string TCaptionFontDialog::ChosenListFamily() const
{
    const QListWidgetItem* Item = lstFamily->currentItem();
    if (!Item || !Item->isSelected())
        return std::string();
    return Item->data(Qt::UserRole).toString().toStdString();
}

// With no row chosen the given name is returned too; accept has by then made sure that the box
// holds just that name. Past the first return a row is chosen, so currentItem is not null.
std::string TCaptionFontDialog::Family() const
{
    const std::string Chosen = ChosenListFamily();
    if (Chosen.empty() || Chosen == FGivenResolved)
        return FGivenFamily;
    return lstFamily->currentItem()->text().toStdString();
}

int TCaptionFontDialog::Size() const
{
    bool Ok = false;
    const int Value = cmbSize->currentText().trimmed().toInt(&Ok);
    // "12" gives 12, while an empty box, "0" or a number above MaxEmSize gives 0, which accept
    // takes as the sign to refuse.
    return Ok && Value >= 1 && Value <= TFontLibrary::MaxEmSize ? Value : 0;
}

void TCaptionFontDialog::accept()
{
    // The name in the box must lead to the family chosen in the list (typing
    // a name's beginning chooses it), or be the name the dialog was opened with.
    const QString Typed = edtFamily->text().trimmed();
    const QListWidgetItem* Item = lstFamily->currentItem();
    // A beginning is enough: "ari" passes while "Arial" is chosen, and Family then returns the
    // list's full name, not the typed part. An empty box never counts as listed.
    const bool Listed =
        Item && Item->isSelected() && !Typed.isEmpty() && Item->text().startsWith(Typed, Qt::CaseInsensitive);
    if (!Listed && Typed != QString::fromStdString(FGivenFamily)) {
        StdMessageDlg(this, QMessageBox::Critical, windowTitle(),
                      UiText(TMsg::FontNotListed));
        edtFamily->setFocus();
        edtFamily->selectAll();
        return;
    }
    if (Size() == 0) {
        StdMessageDlg(this, QMessageBox::Critical, windowTitle(),
                      UiText(Msg(TMsg::FontSizeOutOfRange, TFontLibrary::MaxEmSize)));
        cmbSize->setFocus();
        cmbSize->lineEdit()->selectAll();
        return;
    }
    QDialog::accept();
}

// Also runs from within FamilyTyped, when the match found there changes the current row.
void TCaptionFontDialog::FamilyChosen()
{
    const QListWidgetItem* Item = lstFamily->currentItem();
    // While the user types, the list follows the box, not the other way round.
    if (Item && !FTyping)
        edtFamily->setText(Item->text());
    UpdateSample();
}

void TCaptionFontDialog::FamilyTyped(const QString& Text)
{
    // The first family whose name begins with what is typed, letter case aside.
    const QString Start = Text.trimmed();
    QListWidgetItem* Match = nullptr;
    for (int I = 0; I < lstFamily->count() && !Start.isEmpty(); ++I)
        if (lstFamily->item(I)->text().startsWith(Start, Qt::CaseInsensitive)) {
            Match = lstFamily->item(I);
            break;
        }
    // setCurrentItem calls FamilyChosen before it returns, so the flag must be set around it.
    // Otherwise typing "ari" would at once be replaced by "Arial" in the box.
    FTyping = true;
    lstFamily->setCurrentItem(Match);
    if (Match)
        lstFamily->scrollToItem(Match);
    else
        lstFamily->clearSelection();
    FTyping = false;
}

void TCaptionFontDialog::UpdateSample()
{
    const QListWidgetItem* Item = lstFamily->currentItem();
    // Starts from the label's present font, so with no family chosen the sample keeps the one it
    // had.
    QFont Font = lblSample->font();
    if (Item && Item->isSelected())
        Font.setFamilies({Item->data(Qt::UserRole).toString()});
    const int S = Size();
    // An invalid size shows as 18, 12 stays 12, and 72 is cut to 36.
    Font.setPixelSize(std::clamp(S > 0 ? S : 18, 1, LargestSample));
    lblSample->setFont(Font);
}

} // namespace pairlume
