// The caption's font dialog, driven through its real widgets on the
// offscreen platform with the fonts installed on this machine.
#include "ui/CaptionFontDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "MessageBoxCatcher.h"
#include "platform/FontLibrary.h"
#include "ui/Application.h"

using namespace pairlume;

namespace {

// Runs Step on the dialog once Execute shows it; a dialog the step leaves
// open is cancelled, so a failing step cannot hang the test.
bool ExecuteWith(std::string& Family, int& Size, const std::function<void(TCaptionFontDialog&)>& Step)
{
    bool Ran = false;
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        auto* D = qobject_cast<TCaptionFontDialog*>(QApplication::activeModalWidget());
        if (Ran || !D || !D->isVisible())
            return;
        Ran = true;
        Poll.stop();
        Step(*D);
        if (D->isVisible())
            D->reject();
    });
    Poll.start(5);
    const bool Result = TCaptionFontDialog::Execute(nullptr, Family, Size);
    EXPECT_TRUE(Ran);
    return Result;
}

QListWidgetItem* ItemNamed(TCaptionFontDialog& D, const QString& Name)
{
    const auto Found = D.lstFamily->findItems(Name, Qt::MatchExactly);
    return Found.size() == 1 ? Found.front() : nullptr;
}

// A click on the family's line in the list, as the user makes it.
void ClickFamily(TCaptionFontDialog& D, const QString& Name)
{
    QListWidgetItem* Item = ItemNamed(D, Name);
    ASSERT_NE(Item, nullptr) << Name.toStdString();
    D.lstFamily->scrollToItem(Item);
    QTest::mouseClick(D.lstFamily->viewport(), Qt::LeftButton, {}, D.lstFamily->visualItemRect(Item).center());
}

void TypeInto(QLineEdit* Edit, const QString& Text)
{
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Backspace);
    QTest::keyClicks(Edit, Text);
}

} // namespace

TEST(CaptionFontDialog, OffersFamilyAndSizeOnly)
{
    TCaptionFontDialog D(nullptr);
    D.SetFont("ＭＳ Ｐ明朝", 18);
    EXPECT_EQ(D.windowTitle(), "フォント");
    // No style list, no effects, no script: one list of families and one size box.
    EXPECT_TRUE(D.findChildren<QCheckBox*>().isEmpty());
    EXPECT_EQ(D.findChildren<QListWidget*>().size(), 1);
    EXPECT_EQ(D.findChildren<QComboBox*>().size(), 1);
    QStringList Labels;
    for (const QLabel* L : D.findChildren<QLabel*>())
        if (L != D.lblSample)
            Labels << L->text();
    EXPECT_EQ(Labels, QStringList({"フォント名(&F):", "サイズ(&S):"}));
    EXPECT_EQ(D.btnOK->text(), "OK");
    EXPECT_EQ(D.btnCancel->text(), "キャンセル");

    // The families the caption can be drawn in, by their Japanese names where
    // they have one; symbol fonts are not among them.
    QStringList Shown;
    for (int I = 0; I < D.lstFamily->count(); ++I)
        Shown << D.lstFamily->item(I)->text();
    QStringList Drawable;
    for (const auto& F : TFontLibrary::Instance().CaptionFamilies())
        Drawable << QString::fromStdString(F.Name);
    EXPECT_EQ(Shown, Drawable);
    for (const char* Name : {"IPA P明朝", "IPA明朝", "IPAゴシック", "IPA Pゴシック", "DejaVu Sans"})
        EXPECT_TRUE(Shown.contains(Name)) << Name;
    for (const char* Name : {"Standard Symbols PS", "D050000L"})
        EXPECT_FALSE(Shown.contains(Name)) << Name;

    // The stored Windows name shows as the family that draws it.
    ASSERT_NE(D.lstFamily->currentItem(), nullptr);
    EXPECT_EQ(D.lstFamily->currentItem()->text(), "IPA P明朝");
    EXPECT_EQ(D.edtFamily->text(), "IPA P明朝");
    EXPECT_EQ(D.cmbSize->currentText(), "18");
    EXPECT_EQ(D.cmbSize->itemText(0), "8");
    EXPECT_EQ(D.cmbSize->itemText(D.cmbSize->count() - 1), "72");
}

TEST(CaptionFontDialog, ChoiceOfFamilyAndSize)
{
    const struct {
        const char* Given;
        int GivenSize;
        const char* Click; // a family clicked in the list, or null
        const char* Typed; // typed into the family box, or null
        const char* Size;  // typed into the size box, or null
        const char* Family;
        int Result;
    } Cases[] = {
        {"ＭＳ Ｐ明朝", 18, "IPAゴシック", nullptr, "40", "IPAゴシック", 40},
        // Only the size changed: the stored name stays as it was.
        {"ＭＳ Ｐ明朝", 18, nullptr, nullptr, "24", "ＭＳ Ｐ明朝", 24},
        {"ipamincho", 30, "IPA明朝", nullptr, nullptr, "ipamincho", 30},
        // A family that is not installed is kept unless another is chosen.
        {"NoSuchFamily", 18, nullptr, nullptr, nullptr, "NoSuchFamily", 18},
        {"NoSuchFamily", 18, "DejaVu Sans", nullptr, "2000", "DejaVu Sans", 2000},
        // Typing a name's beginning chooses the first family it begins.
        {"IPAMincho", 30, nullptr, "dejavu sa", nullptr, "DejaVu Sans", 30},
        {"IPAMincho", 30, nullptr, "DejaVu Sans", "1", "DejaVu Sans", 1},
    };
    for (const auto& C : Cases) {
        std::string Family = C.Given;
        int Size = C.GivenSize;
        TCaughtBox Box;
        const bool Confirmed = ExecuteWith(Family, Size, [&](TCaptionFontDialog& D) {
            TMessageBoxCatcher Catcher(Box);
            if (C.Click)
                ClickFamily(D, C.Click);
            if (C.Typed)
                TypeInto(D.edtFamily, C.Typed);
            if (C.Size)
                TypeInto(D.cmbSize->lineEdit(), C.Size);
            QTest::mouseClick(D.btnOK, Qt::LeftButton);
        });
        EXPECT_TRUE(Confirmed) << C.Given;
        EXPECT_EQ(Box.Count, 0) << Box.Text.toStdString();
        EXPECT_EQ(Family, C.Family) << C.Given;
        EXPECT_EQ(Size, C.Result) << C.Given;
    }

    // Cancelling after changing both gives nothing back.
    std::string Family = "ＭＳ Ｐ明朝";
    int Size = 18;
    EXPECT_FALSE(ExecuteWith(Family, Size, [](TCaptionFontDialog& D) {
        ClickFamily(D, "IPAゴシック");
        TypeInto(D.cmbSize->lineEdit(), "40");
        QTest::mouseClick(D.btnCancel, Qt::LeftButton);
    }));
    EXPECT_EQ(Family, "ＭＳ Ｐ明朝");
    EXPECT_EQ(Size, 18);
}

TEST(CaptionFontDialog, RefusesWhatTheCaptionCannotUse)
{
    const struct {
        const char* Typed; // into the family box, or null
        const char* Size;
        const char* Message;
    } Cases[] = {
        {nullptr, "", "サイズには 1 から 2000 までの数値を指定してください。"},
        {nullptr, "0", "サイズには 1 から 2000 までの数値を指定してください。"},
        {nullptr, "2001", "サイズには 1 から 2000 までの数値を指定してください。"},
        {nullptr, "99999", "サイズには 1 から 2000 までの数値を指定してください。"},
        {"Zapf", "18", "このフォント名のフォントはありません。フォント名の一覧から選んでください。"},
        {"", "18", "このフォント名のフォントはありません。フォント名の一覧から選んでください。"},
    };
    for (const auto& C : Cases) {
        std::string Family = "IPAGothic";
        int Size = 18;
        TCaughtBox Box;
        bool StayedOpen = false;
        const bool Confirmed = ExecuteWith(Family, Size, [&](TCaptionFontDialog& D) {
            TMessageBoxCatcher Catcher(Box);
            if (C.Typed)
                TypeInto(D.edtFamily, C.Typed);
            TypeInto(D.cmbSize->lineEdit(), C.Size);
            QTest::mouseClick(D.btnOK, Qt::LeftButton);
            StayedOpen = D.isVisible();
        });
        EXPECT_FALSE(Confirmed) << C.Size;
        EXPECT_TRUE(StayedOpen) << C.Size;
        EXPECT_EQ(Box.Count, 1) << C.Size;
        EXPECT_EQ(Box.Text.toStdString(), C.Message);
        EXPECT_EQ(Box.Title, "フォント");
        EXPECT_TRUE(Box.ParentIsSet);
        EXPECT_EQ(Family, "IPAGothic");
        EXPECT_EQ(Size, 18);
    }

    // Only digits go into the size box.
    TCaptionFontDialog D(nullptr);
    D.SetFont("IPAGothic", 18);
    TypeInto(D.cmbSize->lineEdit(), "1a2-");
    EXPECT_EQ(D.cmbSize->currentText(), "12");
}
