// The stereo window in the main window: the keyboard moves it wherever the
// focus is (a text field keeps the keys it edits with), the values and the
// depth budget show beside the automatic window's box, a reset and a new
// pair take the moves away, and a move the picture cannot take is refused.
#include "ui/MainWindow.h"
#include "OpenedPictures.h"

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "AlignTestPairs.h"
#include "SettingsSandbox.h"
#include "TestFiles.h"
#include "ui/Application.h"

using namespace pairlume;
using pairlume::tests::PixelBytes;
namespace fs = std::filesystem;

namespace {

class StereoWindow : public ::testing::Test {
protected:
    tests::TSettingsSandbox Sandbox;
    tests::TTestFolder Temp{"pairlume-window-"};
    const fs::path Folder = Temp.Path();
    std::vector<std::string> Errors;
    std::unique_ptr<MainWindow> Form;

    void SetUp() override
    {
        TApplication::SetErrorBoxHook([this](const std::string& Text) { Errors.push_back(Text); });
        Form = std::make_unique<MainWindow>();
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Form->edtText->setText("");
    }
    void TearDown() override
    {
        Form.reset();
        TApplication::SetErrorBoxHook(nullptr);
    }

    // A generated pair of 1200 x 800 whose parallax runs from NearPx at the
    // bottom to FarPx at the top; shown at the default 300 rows, cut square.
    void OpenGenerated(const char* Name, double NearPx, double FarPx, std::uint32_t Seed)
    {
        TBitmap Left, Right;
        test::MakeStereoPair(test::TAlignCase{1200, 800, 0, 0, 1, 0, Seed, true, NearPx, FarPx}, Left, Right);
        const std::string L = (Folder / (std::string(Name) + "-l.bmp")).string();
        const std::string R = (Folder / (std::string(Name) + "-r.bmp")).string();
        test::WriteBmpFile(L, Left);
        test::WriteBmpFile(R, Right);
        Guarded([&] { Form->OpenPair(L, R); });
    }
    // Source pixels in percent of the 300-pixel square they are shown in.
    static double Percent(double SourcePx) { return SourcePx * 300 / 800 / 300 * 100; }

    std::string Depth() const { return Form->lblDepth->text().toStdString(); }
    std::string Values() const { return Form->lblWindow->text().toStdString(); }
};

} // namespace

// Ctrl with an arrow moves the window by 10 pixels, with Shift by one,
// whatever control has the focus (the control itself does not move); the
// values, the depth budget and the picture follow at once.
TEST_F(StereoWindow, KeysMoveTheWindowWhereverTheFocusIsAndTheLabelsFollow)
{
    OpenGenerated("pair", -20, 25, 61);
    EXPECT_EQ(Values(), "左右 +0 上下 +0");
    EXPECT_EQ(Depth(), "");
    EXPECT_FALSE(Form->btnWindowReset->isEnabled());
    EXPECT_EQ(Form->Session().Measurements(), 0);
    const std::vector<std::uint8_t> Unmoved = PixelBytes(Form->Session().Composite());

    struct {
        QWidget* Focus;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        int Shift, Nudge;
        const char* Values;
    } const Steps[] = {
        {Form->trcCropOffset, Qt::Key_Right, Qt::ControlModifier, 10, 0, "左右 +10 上下 +0"},
        {Form->chkCrop, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, 9, 0, "左右 +9 上下 +0"},
        {Form->trcZoom, Qt::Key_Up, Qt::ControlModifier, 9, 10, "左右 +9 上下 +10"},
        {Form->pgcSettings, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, 9, 9, "左右 +9 上下 +9"},
        {Form->chkAutoWindow, Qt::Key_Left, Qt::ControlModifier, -1, 9, "左右 −1 上下 +9"},
        {Form->pbxPreview, Qt::Key_Down, Qt::ControlModifier, -1, -1, "左右 −1 上下 −1"},
    };
    double NearBefore = 0;
    int ShiftBefore = 0;
    for (const auto& Step : Steps) {
        SCOPED_TRACE(Step.Values);
        Step.Focus->setFocus();
        const int Zoom = Form->trcZoom->value();
        const int Offset = Form->trcCropOffset->value();
        const int Page = Form->pgcSettings->currentIndex();
        QTest::keyClick(Step.Focus, Step.Key, Step.Modifiers);
        EXPECT_EQ(Form->WindowShift(), Step.Shift);
        EXPECT_EQ(Form->WindowNudge(), Step.Nudge);
        EXPECT_EQ(Values(), Step.Values);
        EXPECT_EQ(Form->trcZoom->value(), Zoom);
        EXPECT_EQ(Form->trcCropOffset->value(), Offset);
        EXPECT_EQ(Form->pgcSettings->currentIndex(), Page);
        EXPECT_TRUE(Form->btnWindowReset->isEnabled());
        // Moved by hand, the pair is measured once and its depth shown.
        EXPECT_EQ(Form->Session().Measurements(), 1);
        const TDepthBudget& Budget = Form->Session().DepthBudget();
        ASSERT_TRUE(Budget.Known);
        EXPECT_EQ(Depth(), MessageText(DescribeDepthBudget(Budget)));
        // The nudge cuts a few rows, which the near point hardly feels.
        if (&Step != &Steps[0])
            EXPECT_NEAR(Budget.NearPercent - NearBefore, (Step.Shift - ShiftBefore) / 3.0, 0.15);
        else
            EXPECT_NEAR(Budget.NearPercent, Percent(-20) + 10 / 3.0, 0.3);
        NearBefore = Budget.NearPercent;
        ShiftBefore = Step.Shift;
        EXPECT_NE(PixelBytes(Form->Session().Composite()), Unmoved);
    }
    // In front of the frame: marked plainly.
    EXPECT_NE(Depth().find("⚠ 枠より手前に出ています"), std::string::npos) << Depth();
    EXPECT_NE(Form->lblDepth->styleSheet().toStdString().find("color"), std::string::npos);

    // The reset takes every move away: the picture of before.
    QTest::mouseClick(Form->btnWindowReset, Qt::LeftButton);
    EXPECT_EQ(Values(), "左右 +0 上下 +0");
    EXPECT_EQ(PixelBytes(Form->Session().Composite()), Unmoved);
    EXPECT_EQ(Depth(), "");
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// In a text field Ctrl+Left and Ctrl+Right move the cursor by words, as
// they always do there; Ctrl+Up and Ctrl+Down, which edit nothing, still
// move the window.
TEST_F(StereoWindow, TextFieldsKeepTheirWordKeys)
{
    OpenGenerated("pair", -20, 25, 62);
    Form->pgcSettings->setCurrentWidget(Form->tabText);
    Form->edtText->setText("ab cd");
    Form->edtText->setFocus();
    Form->edtText->setCursorPosition(5);
    QTest::keyClick(Form->edtText, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(Form->edtText->cursorPosition(), 3);
    QTest::keyClick(Form->edtText, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Form->edtText->selectedText(), "cd");
    EXPECT_EQ(Form->WindowShift(), 0);
    QTest::keyClick(Form->edtText, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Form->WindowNudge(), 10);
    EXPECT_EQ(Form->edtText->text(), "ab cd");
}

// The automatic window puts the near point at the frame and tells the depth
// left, marked when the far point lies too deep; a pair it cannot measure
// says so and is shown unshifted. A shift on top, a new height and a new
// pair: the moves keep their place in the picture, or go with the pair.
TEST_F(StereoWindow, AutomaticWindowAndWhatTheLabelSays)
{
    QTest::mouseClick(Form->chkAutoWindow, Qt::LeftButton);
    ASSERT_TRUE(Form->chkAutoWindow->isChecked());
    EXPECT_EQ(Depth(), "");

    // 45 source pixels of depth: 5.6 % of the square, beyond 1/30.
    OpenGenerated("deep", -20, 25, 63);
    const TDepthBudget& Budget = Form->Session().DepthBudget();
    ASSERT_TRUE(Budget.Known);
    EXPECT_NEAR(Budget.NearPercent, 0, 0.2);
    EXPECT_GE(Budget.NearPercent, 0);
    EXPECT_NEAR(Budget.FarPercent, Percent(45), 0.3);
    EXPECT_TRUE(std::regex_match(Depth(), std::regex("手前 \\+0\\.[0-2]% 奥 \\+5\\.[4-8]% ⚠ 奥が深すぎます"))) << Depth();
    EXPECT_NE(Form->lblDepth->styleSheet().toStdString().find("color"), std::string::npos);

    // 10 source pixels of depth: comfortable, plain.
    OpenGenerated("shallow", -6, 4, 64);
    EXPECT_TRUE(std::regex_match(Depth(), std::regex("手前 \\+0\\.[0-2]% 奥 \\+1\\.[1-4]%"))) << Depth();
    EXPECT_EQ(Form->lblDepth->styleSheet(), "");

    // A shift on top; at twice the height the same place is twice the pixels.
    QTest::keyClick(Form.get(), Qt::Key_Right, Qt::ControlModifier);
    const double Near = Form->Session().DepthBudget().NearPercent;
    EXPECT_NEAR(Near, 10 / 3.0, 0.3);
    Form->edtHeight->setText("600");
    QTest::mouseClick(Form->btnApply, Qt::LeftButton);
    EXPECT_EQ(Form->WindowShift(), 20);
    EXPECT_NEAR(Form->Session().DepthBudget().NearPercent, Near, 0.1);

    // A new pair starts unmoved.
    OpenGenerated("again", -6, 4, 65);
    EXPECT_EQ(Form->WindowShift(), 0);
    EXPECT_EQ(Values(), "左右 +0 上下 +0");

    // Nothing to measure: said, and the picture is the unmoved one.
    TBitmap Flat;
    test::MakeFeatureless(Flat, 1200, 800);
    test::WriteBmpFile((Folder / "flat.bmp").string(), Flat);
    Guarded([&] { Form->OpenPair((Folder / "flat.bmp").string(), (Folder / "flat.bmp").string()); });
    EXPECT_EQ(Depth(), "奥行きを測れません");
    const std::vector<std::uint8_t> Shown = PixelBytes(Form->Session().Composite());
    QTest::mouseClick(Form->chkAutoWindow, Qt::LeftButton);
    EXPECT_EQ(PixelBytes(Form->Session().Composite()), Shown);
    EXPECT_EQ(Depth(), "");
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// A move that would leave less than three quarters of the picture is
// refused with a message, and the window stays where it was.
TEST_F(StereoWindow, AMoveTooFarIsRefusedAndUndone)
{
    OpenGenerated("pair", -20, 25, 66);
    // A quarter of the 1200-pixel width is 112 pixels at 300 rows.
    for (int I = 0; I < 11; ++I)
        QTest::keyClick(Form.get(), Qt::Key_Left, Qt::ControlModifier);
    ASSERT_EQ(Form->WindowShift(), -110);
    ASSERT_TRUE(Errors.empty()) << Errors.front();
    const std::vector<std::uint8_t> Before = PixelBytes(Form->Session().Composite());
    const std::string Label = Depth();
    QTest::keyClick(Form.get(), Qt::Key_Left, Qt::ControlModifier);
    ASSERT_EQ(Errors.size(), 1u);
    // The error box ends every message as the program's boxes always do.
    EXPECT_EQ(Errors[0], "ずらす量が大きすぎます。左右は画像の幅の、上下は高さの 4 分の 1 までです.");
    EXPECT_EQ(Form->WindowShift(), -110);
    EXPECT_EQ(Values(), "左右 −110 上下 +0");
    EXPECT_EQ(PixelBytes(Form->Session().Composite()), Before);
    EXPECT_EQ(Depth(), Label);
    // Smaller steps still go.
    QTest::keyClick(Form.get(), Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Form->WindowShift(), -111);
    EXPECT_EQ(Errors.size(), 1u);
}
