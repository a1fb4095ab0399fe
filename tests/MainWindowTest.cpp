/*
 * Runs the real main window and checks what a user would see: control states, labels, preview
 * pixels and message boxes. A fixture builds a fresh window for each test, collects error texts
 * through the application's hook and fails a test that leaves any uncleared. Tests put pictures
 * into the session or write straight into the composite, act through keys, clicks, events or
 * setters, and then read widgets, composite pixels or an image rendered from the preview. After a
 * direct change, a test has to call a refresh or let a handler or the event loop run before the
 * window can follow it.
 */
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QEventLoop>
#include <QContextMenuEvent>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QTest>

#include "MessageBoxCatcher.h"
#include "OpenedPictures.h"
#include "SettingsSandbox.h"
#include "engine/SettingsTable.h"
#include "ui/Application.h"

using namespace pairlume;
using namespace pairlume::tests;

namespace {

// Right and Bottom lie just outside the filled area: MakeSolid passes W and H themselves, and
// fills of 0 to 300 and 300 to 600 meet without overlapping.
void FillRect(TBitmap& B, int Left, int Top, int Right, int Bottom, TColor C)
{
    B.Canvas().Brush.Color = C;
    B.Canvas().FillRect(TRect{Left, Top, Right, Bottom});
}

// Allocate comes first, since the fill can only reach pixels the bitmap already has.
void MakeSolid(TBitmap& B, int W, int H, TColor C)
{
    B.Allocate(pf24bit, W, H);
    FillRect(B, 0, 0, W, H, C);
}

// Goes channel by channel because qRgb also sets alpha to 255, so the raw numbers of the two
// colour types cannot be compared directly.
QRgb Rgb(TColor C) { return qRgb(GetRValue(C), GetGValue(C), GetBValue(C)); }

class MainWindowTest : public ::testing::Test {
protected:
    // Declared before Form, so it is constructed first and destroyed last, and the window's whole
    // life falls inside it.
    tests::TSettingsSandbox Sandbox;

    void SetUp() override
    {
        // The paste actions depend on the clipboard, so an image left there by an earlier test
        // would change which of them are enabled.
        QGuiApplication::clipboard()->clear();
        // Installed before the window is built, so that errors raised during construction are
        // recorded too. The lambda holds this, which is why TearDown has to take it out again
        // before the fixture dies.
        TApplication::SetErrorBoxHook([this](const std::string& Text) { Errors.push_back(Text); });
        Form = std::make_unique<MainWindow>();
        Form->show();
        // A fatal failure here keeps the test body from running. Geometry and rendering are read
        // only from a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    void TearDown() override
    {
        // The window goes first, while the hook is still installed, so an error raised by its
        // destruction also lands in Errors.
        Form.reset();
        TApplication::SetErrorBoxHook(nullptr);
        // A test that provokes an error must clear the list itself. Errors.front() is evaluated
        // only when the check fails, that is, when there is a first element.
        EXPECT_TRUE(Errors.empty()) << Errors.front();
    }

    // The preview as it paints now, on a background that shows unpainted pixels.
    QImage Render()
    {
        // One image pixel stands for one widget pixel. Format_RGB32 reads back with alpha 255,
        // just as qRgb makes it, so callers can compare with ==.
        QImage Image(Form->pbxPreview->size(), QImage::Format_RGB32);
        Image.fill(qRgb(255, 0, 255));
        Form->pbxPreview->render(&Image);
        return Image;
    }

    void SetPaintBoxSize(int W, int H)
    {
        // A fixed size keeps the layout from stretching the preview again, and the layout pass
        // runs in processEvents. The assertion ends only this helper, not the test that called it.
        Form->pbxPreview->setFixedSize(W, H);
        QApplication::processEvents();
        ASSERT_EQ(Form->pbxPreview->size(), QSize(W, H));
    }

    // Presses a key the way the keyboard does: shortcuts first, then the
    // widget that has the focus.
    void Type(QWidget* Focus, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        // Window shortcuts fire only in the active window, so activation has to be confirmed
        // before the key is sent. If it fails, no key is sent, but the calling test goes on with a
        // failure recorded.
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Focus->setFocus();
        QTest::keyClick(Focus, Key, Modifiers);
    }

    std::vector<std::string> Errors;
    // Held by pointer so that SetUp can build the window after the hook is in place and TearDown
    // can destroy it before the hook is removed.
    std::unique_ptr<MainWindow> Form;
};

// Separators become "-", so a single list comparison covers the grouping of a menu as well as its
// texts and their order.
QStringList Captions(const QList<QAction*>& Actions)
{
    QStringList Result;
    for (QAction* A : Actions)
        Result << (A->isSeparator() ? QStringLiteral("-") : A->text());
    return Result;
}

} // namespace

TEST_F(MainWindowTest, WindowStartsWithTitlePagesAndDefaults)
{
    EXPECT_EQ(Form->windowTitle(), "Pairlume");
    EXPECT_EQ(Form->pgcSettings->currentWidget(), Form->tabCrop);
    // Restoring the quality bar already reported the composite as it then
    // stood: the gap's black band.
    EXPECT_TRUE(Form->lblQuality->text().startsWith("画像サイズ:10x300 JPEG画質:80 ファイルサイズ:"))
        << Form->lblQuality->text().toStdString();
    // The buttons follow their actions.
    EXPECT_EQ(Form->btnSaveAs->text(), Form->actSaveAs->text());
    EXPECT_EQ(Form->btnZoom100->text(), Form->actZoom100->text());
    // The stored icon setting is the list's index: none, cross-eyed, parallel.
    ASSERT_EQ(Form->cmbIcon->count(), Setting::Icon.Max + 1);
    EXPECT_EQ(Form->cmbIcon->itemText(1), "交差法");
    EXPECT_EQ(Form->cmbIcon->itemText(2), "平行法");

    // The bars hold the ranges of their settings and show their ticks below.
    struct TBar {
        // The expected limits come from the settings table rather than from literals, so a changed
        // setting range must also reach the bar.
        TTrackBar* Bar;
        int Min, Max;
    };
    for (const TBar& B : {TBar{Form->trcCropOffset, 0, MaxCropOffset},
                          TBar{Form->trcSpace, Setting::ImageSpace.Min, Setting::ImageSpace.Max},
                          TBar{Form->trcQuality, Setting::JpegQuality.Min, Setting::JpegQuality.Max},
                          TBar{Form->trcZoom, Setting::Zoom.Min, Setting::Zoom.Max}}) {
        SCOPED_TRACE(B.Bar->objectName().toStdString());
        EXPECT_EQ(B.Bar->minimum(), B.Min);
        EXPECT_EQ(B.Bar->maximum(), B.Max);
        EXPECT_EQ(B.Bar->tickPosition(), QSlider::TicksBelow);
        EXPECT_EQ(B.Bar->orientation(), Qt::Horizontal);
    }

    // The settings' defaults, applied through the controls' own handlers.
    EXPECT_EQ(Form->trcZoom->value(), Setting::Zoom.Default);
    EXPECT_EQ(Form->lblZoom->text(), "表示倍率: 100%");
    EXPECT_EQ(Form->chkCrop->isChecked(), Setting::Crop.Default);
    EXPECT_EQ(Form->ImageHeight(), Setting::ImageHeight.Default);
    EXPECT_EQ(Form->edtHeight->text(), QString::number(Setting::ImageHeight.Default));
    EXPECT_EQ(Form->trcSpace->value(), Setting::ImageSpace.Default);
    EXPECT_EQ(Form->lblSpace->text(), "左右の間隔: 10px");
    EXPECT_EQ(Form->cmbIcon->currentIndex(), Setting::Icon.Default);
    EXPECT_EQ(Form->edtText->text(), QString::fromUtf8(Setting::Text.Default));
    EXPECT_EQ(Form->PairSettings().TextFont, Setting::TextFont.Default);
    EXPECT_EQ(Form->PairSettings().TextSize, Setting::TextSize.Default);
    EXPECT_EQ(Form->trcQuality->value(), Setting::JpegQuality.Default);
    EXPECT_EQ(Form->trcCropOffset->value(), DefaultCropOffset);
    // The flag is up while settings are loaded, and the icon handler then does not recompose. Left
    // up after construction, it would keep later changes from showing.
    EXPECT_FALSE(Form->Updating());
    // Both sources empty: a black band as wide as the gap, the full height.
    EXPECT_EQ(Form->Session().Composite().Width(), Setting::ImageSpace.Default);
    EXPECT_EQ(Form->Session().Composite().Height(), Setting::ImageHeight.Default);
}

TEST_F(MainWindowTest, PreviewMenuWebSiteItemAndShortcutsWorkAnywhereInTheWindow)
{
    ASSERT_NE(Form->mnuPreview, nullptr);
    EXPECT_EQ(Captions(Form->mnuPreview->actions()),
              QStringList({"クリップボードにコピー(&C)", "-", "左右の画像を入れ替える(&X)", "-",
                           "左右の画像を開く(&O)...", "名前を付けて保存(&A)..."}));
    // The adjacent literals join into one string, so the & lands directly before the site name and
    // makes its first letter the mnemonic.
    EXPECT_EQ(Form->actWebSite->text(), QString::fromUtf8("&" PAIRLUME_SITE_NAME " へ"));
    // The window itself carries every action with a shortcut, so the keys
    // work wherever the focus is.
    for (QAction* A : {Form->actOpen, Form->actSwap, Form->actSaveAs, Form->actCopy, Form->actPaste, Form->actAbout}) {
        SCOPED_TRACE(A->objectName().toStdString());
        EXPECT_FALSE(A->shortcut().isEmpty());
        EXPECT_TRUE(Form->actions().contains(A));
    }
}

TEST_F(MainWindowTest, TabOrderFollowsTheLayout)
{
    QStringList Order;
    // The focus chain is a ring, so the walk can start at any member and ends when it comes back
    // to the same widget.
    QWidget* W = Form->pgcSettings;
    do {
        if (W->focusPolicy() & Qt::TabFocus)
            Order << W->objectName();
        W = W->nextInFocusChain();
    } while (W != Form->pgcSettings);
    const QStringList Expected = {"pgcSettings", "chkCrop", "trcCropOffset", "edtHeight", "btnApply",
                                  "trcSpace",     "edtText", "btnFont",       "cmbIcon",   "cmbLayout",
                                  "trcQuality",   "btnSaveAs", "trcZoom",     "btnZoom100"};
    // Drops tab stops that are not listed, such as inner widgets without a name of interest. The
    // comparison therefore proves the relative order and presence of the listed controls, and a
    // new control goes unnoticed until it is added to Expected.
    Order.removeIf([&](const QString& Name) { return !Expected.contains(Name); });
    EXPECT_EQ(Order, Expected);
}

TEST_F(MainWindowTest, LayoutKeepsDockingAndAnchorsWhenResized)
{
    // How each control follows a wider window: both edges anchored (it
    // stretches), anchored left only, or anchored right only.
    enum TAnchor { Both, LeftOnly, RightOnly };
    struct TControl {
        QWidget* Page;
        QWidget* Control;
        TAnchor Anchor;
    };
    const TControl Controls[] = {
        {Form->tabCrop, Form->trcCropOffset, Both}, {Form->tabSize, Form->trcSpace, LeftOnly},
        {Form->tabText, Form->edtText, Both},         {Form->tabText, Form->btnFont, RightOnly},
        {Form->tabJpeg, Form->trcQuality, Both},      {Form->tabJpeg, Form->btnSaveAs, RightOnly},
    };
    struct TEdges {
        int Left, Right, Width;
    };
    // Resizes the window, checks that the panels still fill it edge to edge, then records each
    // control's distance to both page edges and its width. Comparing two such records shows which
    // edges a control is tied to.
    auto Measure = [&](int Width) {
        // Tall enough for the empty pair's 300-row composite without scroll bars.
        Form->resize(Width, 480);
        QApplication::processEvents();
        EXPECT_EQ(Form->pnlZoom->width(), 218);
        EXPECT_EQ(Form->pnlZoom->x() + Form->pnlZoom->width(), Form->pnlSettings->width());
        EXPECT_EQ(Form->pnlSettings->width(), Form->width());
        // QRect::bottom() is top + height - 1, so the + 1 gives the first row below the preview,
        // where the settings panel must begin without a gap.
        EXPECT_EQ(Form->pbxPreview->geometry().bottom() + 1, Form->pnlSettings->geometry().top());
        EXPECT_EQ(Form->pbxPreview->width(), Form->width());
        EXPECT_EQ(Form->pnlSettings->geometry().bottom() + 1, Form->centralWidget()->height());
        std::vector<TEdges> Result;
        for (const TControl& C : Controls) {
            // Pages are made current one at a time, and events processed, because a hidden page
            // may still have the geometry of an earlier window size.
            Form->SetActivePage(C.Page);
            QApplication::processEvents();
            const int PageWidth = C.Page->width();
            Result.push_back({C.Control->x(), PageWidth - C.Control->x() - C.Control->width(), C.Control->width()});
        }
        return std::pair(Result, Form->pnlSettings->height());
    };
    // The two widths differ by 200, which is exactly what a control anchored on both edges must
    // gain. The panel's height must not depend on the width.
    const auto [Narrow, NarrowPanel] = Measure(600);
    const auto [Wide, WidePanel] = Measure(800);
    EXPECT_EQ(NarrowPanel, WidePanel);
    for (std::size_t I = 0; I < std::size(Controls); ++I) {
        SCOPED_TRACE(Controls[I].Control->objectName().toStdString());
        switch (Controls[I].Anchor) {
        case Both:
            EXPECT_EQ(Wide[I].Left, Narrow[I].Left);
            EXPECT_EQ(Wide[I].Right, Narrow[I].Right);
            EXPECT_EQ(Wide[I].Width, Narrow[I].Width + 200);
            break;
        case LeftOnly:
            EXPECT_EQ(Wide[I].Left, Narrow[I].Left);
            EXPECT_EQ(Wide[I].Width, Narrow[I].Width);
            break;
        case RightOnly:
            EXPECT_EQ(Wide[I].Right, Narrow[I].Right);
            EXPECT_EQ(Wide[I].Width, Narrow[I].Width);
            break;
        }
    }
    // No narrower than the minimum.
    Form->resize(300, 480);
    QApplication::processEvents();
    // The 300 asked for is raised to the window's minimum width.
    EXPECT_EQ(Form->width(), 560);
}

TEST_F(MainWindowTest, ShortcutsReachTheirActions)
{
    // A disabled action ignores its shortcut. The picture enables save, copy and swap, the
    // clipboard image enables paste, and UpdateActions applies both at once instead of waiting for
    // an idle moment.
    PutPicture(Form->Session(), TPairSide::Left, [&](TBitmap& P) { MakeSolid(P, 4, 4, clWhite); });
    QGuiApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_RGB32));
    Form->UpdateActions();
    // Open, save, paste and about show dialogs: each is closed as it appears.
    QTimer Closer;
    // A modal dialog runs its own event loop inside the key press, so Type would not return until
    // the dialog closes. The repeating timer still fires in that inner loop and rejects whichever
    // dialog is active.
    QObject::connect(&Closer, &QTimer::timeout, [] {
        if (auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            Dialog->reject();
    });
    Closer.start(10);
    struct TCase {
        QAction* Action;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
    };
    for (const TCase& C : {TCase{Form->actOpen, Qt::Key_O, Qt::NoModifier},
                           TCase{Form->actSwap, Qt::Key_X, Qt::NoModifier},
                           TCase{Form->actSaveAs, Qt::Key_S, Qt::ControlModifier},
                           TCase{Form->actCopy, Qt::Key_C, Qt::ControlModifier},
                           TCase{Form->actPaste, Qt::Key_V, Qt::ControlModifier},
                           TCase{Form->actAbout, Qt::Key_F1, Qt::NoModifier}}) {
        SCOPED_TRACE(C.Action->objectName().toStdString());
        // The spy is connected before the key is pressed. Exactly one signal is expected: none
        // would mean a disabled action or an ambiguous key, and two a key handled twice.
        QSignalSpy Spy(C.Action, &QAction::triggered);
        // The zoom bar takes the focus because it does not consume letters, unlike the text
        // fields.
        Type(Form->trcZoom, C.Key, C.Modifiers);
        EXPECT_EQ(Spy.count(), 1);
    }
}

TEST_F(MainWindowTest, LetterKeysTypeIntoTextFieldsInsteadOfRunningActions)
{
    PutPicture(Form->Session(), TPairSide::Left, [&](TBitmap& P) { MakeSolid(P, 4, 4, clWhite); });
    // With the actions enabled, the zero counts at the end show that the text field took the keys,
    // not that the actions were unable to run.
    Form->UpdateActions();
    QSignalSpy OpenSpy(Form->actOpen, &QAction::triggered);
    QSignalSpy SwapSpy(Form->actSwap, &QAction::triggered);
    Form->SetActivePage(Form->tabText);
    QApplication::processEvents();
    Form->edtText->clear();
    // Qt first offers a key to the focused widget as a shortcut override. A text field claims
    // printable keys there, so O and X are typed and the shortcuts give way.
    Type(Form->edtText, Qt::Key_O);
    Type(Form->edtText, Qt::Key_X);
    EXPECT_EQ(Form->edtText->text(), "ox");
    Form->SetActivePage(Form->tabSize);
    QApplication::processEvents();
    Form->edtHeight->setText("30");
    Type(Form->edtHeight, Qt::Key_O);
    // The field does not filter letters while typing; whether the text is a number is decided only
    // when it is applied.
    EXPECT_EQ(Form->edtHeight->text(), "30o");
    EXPECT_EQ(OpenSpy.count(), 0);
    EXPECT_EQ(SwapSpy.count(), 0);
}

TEST_F(MainWindowTest, UpdateHandlersEnableSaveCopySwapAndPaste)
{
    QAction* const SourceActions[] = {Form->actSaveAs, Form->actCopy, Form->actSwap};
    QAction* const PasteActions[] = {Form->actPaste, Form->actPasteLeft, Form->actPasteRight};
    // Refreshes the actions and compares both groups. Save, copy and swap depend on the pictures,
    // a picture on either side being enough, and the paste actions depend on an image in the
    // clipboard. The steps below change one input at a time, so the other group must hold still.
    auto Expect = [&](bool Sources, bool Paste) {
        Form->UpdateActions();
        for (QAction* A : SourceActions)
            EXPECT_EQ(A->isEnabled(), Sources) << A->objectName().toStdString();
        EXPECT_EQ(Form->btnSaveAs->isEnabled(), Sources);
        for (QAction* A : PasteActions)
            EXPECT_EQ(A->isEnabled(), Paste) << A->objectName().toStdString();
    };
    Expect(false, false);
    QGuiApplication::clipboard()->setText("text only");
    // Text in the clipboard is not enough: pasting needs an image.
    Expect(false, false);
    QGuiApplication::clipboard()->setImage(QImage(2, 2, QImage::Format_RGB32));
    Expect(false, true);
    PutPicture(Form->Session(), TPairSide::Right, [&](TBitmap& P) { MakeSolid(P, 3, 3, clWhite); });
    Expect(true, true);
    PutPicture(Form->Session(), TPairSide::Right, [](TBitmap&) {});
    PutPicture(Form->Session(), TPairSide::Left, [&](TBitmap& P) { MakeSolid(P, 3, 3, clWhite); });
    Expect(true, true);
    QGuiApplication::clipboard()->clear();
    Expect(true, false);
}

TEST_F(MainWindowTest, UpdateHandlersRunWhenTheProgramBecomesIdle)
{
    Form->UpdateActions();
    ASSERT_FALSE(Form->actSaveAs->isEnabled());
    PutPicture(Form->Session(), TPairSide::Left, [&](TBitmap& P) { MakeSolid(P, 3, 3, clWhite); });
    QGuiApplication::clipboard()->setImage(QImage(2, 2, QImage::Format_RGB32));
    // Nothing calls UpdateActions after the picture and the clipboard have changed. The loop has
    // to run long enough to go idle, and the timer then ends it after 30 ms.
    QEventLoop Loop;
    QTimer::singleShot(30, &Loop, &QEventLoop::quit);
    Loop.exec();
    EXPECT_TRUE(Form->actSaveAs->isEnabled());
    EXPECT_TRUE(Form->actPasteRight->isEnabled());
}

TEST_F(MainWindowTest, ZoomBarLabelAndActualSize)
{
    Form->trcZoom->setValue(50);
    EXPECT_EQ(Form->lblZoom->text(), "表示倍率: 50%");
    // 611 * 50 / 100 is 305.5, and the half pixel is cut off, not rounded up.
    EXPECT_EQ(Form->ZoomScale(611), 305);
    EXPECT_FALSE(Form->Updating());

    // A position set from code that equals the current one runs nothing.
    Form->lblZoom->setText("unchanged");
    Form->trcZoom->setValue(50);
    EXPECT_EQ(Form->lblZoom->text(), "unchanged");

    Form->actZoom100->trigger();
    EXPECT_EQ(Form->trcZoom->value(), 100);
    EXPECT_EQ(Form->lblZoom->text(), "表示倍率: 100%");
    Form->lblZoom->setText("unchanged");
    // The zoom is already 100 from the action above, so the button sets an equal value and the
    // marker stays.
    Form->btnZoom100->click();
    EXPECT_EQ(Form->lblZoom->text(), "unchanged");

    // A user move notifies also when it cannot move the bar any further.
    Form->trcZoom->setValue(200);
    Form->lblZoom->setText("unchanged");
    // The bar already stands at its end of 200, so the value cannot change, yet the marker must be
    // replaced because the key was a user's move.
    Type(Form->trcZoom, Qt::Key_Right);
    EXPECT_EQ(Form->trcZoom->value(), 200);
    EXPECT_EQ(Form->lblZoom->text(), "表示倍率: 200%");
    // One key step is 5, hence 200 to 195.
    Type(Form->trcZoom, Qt::Key_Left);
    EXPECT_EQ(Form->lblZoom->text(), "表示倍率: 195%");
    EXPECT_FALSE(Form->Updating());
}

namespace {

// The part of an image that is not black.
QRect Drawn(const QImage& Image)
{
    // Starts as a null rectangle, and uniting that with a pixel gives the pixel's own rectangle.
    // The result is a bounding box: black inside it, such as the gap between two pictures, still
    // counts, and an all-black image gives a null rectangle.
    QRect Result;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            if (Image.pixel(X, Y) != qRgb(0, 0, 0))
                Result |= QRect(X, Y, 1, 1);
    return Result;
}

// A picture of up to 1200 x 1200 whose every pixel tells where it lies:
// red is the column within 200, blue the row within 200, green both
// hundreds (no pixel black).
void MakeMap(TBitmap& B, int W, int H)
{
    // Column 450, row 350 becomes red 450 % 200 + 40 = 90, green 2 * 16 + 1 + 40 = 73 and blue 150
    // + 40 = 190. Green has room for 16 row hundreds-pairs per column step, and 1200 pixels need
    // only 6.
    B.SetSize(W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            B.SetPixel(X, Y, RGB(std::uint8_t(X % 200 + 40), std::uint8_t(X / 200 * 16 + Y / 200 + 40),
                                 std::uint8_t(Y % 200 + 40)));
}

// Where in the picture of MakeMap a pixel lies.
QPoint MapPixel(QRgb P)
{
    // Undoes MakeMap: red 90, green 73, blue 190 give G = 33, so the column is 2 * 200 + 50 = 450
    // and the row 1 * 200 + 150 = 350. Black background decodes to negative coordinates, so it
    // cannot pass for a spot in the picture.
    const int G = qGreen(P) - 40;
    return QPoint(G / 16 * 200 + qRed(P) - 40, G % 16 * 200 + qBlue(P) - 40);
}

} // namespace

TEST_F(MainWindowTest, FitShowsTheWholePictureAsLargeAsThePreviewAllows)
{
    // The default pair: two 300-row squares and the default gap, 610 x 300,
    // in the window as it first opens.
    PutPicture(Form->Session(), TPairSide::Left, [&](TBitmap& P) { MakeSolid(P, 300, 300, RGB(200, 40, 40)); });
    PutPicture(Form->Session(), TPairSide::Right, [&](TBitmap& P) { MakeSolid(P, 300, 300, RGB(40, 40, 200)); });
    Form->Refresh();
    // 300 + 10 + 300; the sizes expected below rest on this width.
    ASSERT_EQ(Form->Session().Composite().Width(), 610);
    // Takes the picture's unscaled size and checks that it is shown whole at the current zoom, and
    // that one percent more would overflow the preview in at least one direction. At the bar's
    // maximum there is no larger step to test.
    auto ExpectWhole = [&](int W, int H) {
        QApplication::processEvents(); // the scroll bars' room goes back to the preview
        const int Zoom = Form->trcZoom->value();
        EXPECT_EQ(Form->lblZoom->text(), QStringLiteral("表示倍率: %1%").arg(Zoom));
        const QImage Image = Render();
        const QRect Picture = Drawn(Image);
        // The drawn size is cut to whole pixels: 610 x 300 at 90 % would be 549 x 270.
        EXPECT_EQ(Picture.size(), QSize(W * Zoom / 100, H * Zoom / 100)) << Zoom;
        EXPECT_TRUE(Image.rect().contains(Picture));
        // One step larger would not fit.
        if (Zoom < Setting::Zoom.Max)
            EXPECT_TRUE(W * (Zoom + 1) / 100 > Image.width() || H * (Zoom + 1) / 100 > Image.height()) << Zoom;
    };
    Type(Form->trcZoom, Qt::Key_0, Qt::ControlModifier);
    EXPECT_LT(Form->trcZoom->value(), 100);
    ExpectWhole(610, 300);

    // The button beside 等倍表示 and the view menu do the same.
    EXPECT_EQ(Form->btnZoomFit->parentWidget(), Form->btnZoom100->parentWidget());
    EXPECT_EQ(Form->btnZoomFit->y(), Form->btnZoom100->y());
    EXPECT_EQ(Form->btnZoomFit->text(), Form->actZoomFit->text());
    EXPECT_TRUE(Form->mnuView->actions().contains(Form->actZoomFit));
    Form->actZoom100->trigger();
    Form->btnZoomFit->click();
    ExpectWhole(610, 300);

    // A small picture grows up to the bar's end; a huge one goes down to the
    // bar's start.
    MakeSolid(Writable(Form->Session().Composite()), 40, 20, clWhite);
    Form->actZoomFit->trigger();
    EXPECT_EQ(Form->trcZoom->value(), Setting::Zoom.Max);
    ExpectWhole(40, 20);
    MakeSolid(Writable(Form->Session().Composite()), 16000, 300, clWhite);
    Form->actZoomFit->trigger();
    // At 10 % the picture would still be 1600 pixels wide, so only the bar's value is checked
    // here, not that the whole picture shows.
    EXPECT_EQ(Form->trcZoom->value(), Setting::Zoom.Min);
    // Nothing to fit: the zoom stays.
    Form->trcZoom->setValue(70);
    Writable(Form->Session().Composite()).SetSize(0, 0);
    Form->actZoomFit->trigger();
    EXPECT_EQ(Form->trcZoom->value(), 70);
}

TEST_F(MainWindowTest, FitsKeysClashWithNoOtherShortcutOrMnemonic)
{
    QList<QKeySequence> Keys;
    for (QAction* A : Form->findChildren<QAction*>())
        for (const QKeySequence& Key : A->shortcuts()) {
            // Qt treats a key shared by two active actions as ambiguous and triggers neither, so
            // one duplicate would disable both.
            EXPECT_FALSE(Keys.contains(Key)) << Key.toString().toStdString();
            Keys << Key;
        }
    EXPECT_TRUE(Keys.contains(QKeySequence(Qt::CTRL | Qt::Key_0)));
    // Alt and a letter: the menu bar's menus and the buttons beside the preview.
    QStringList Texts;
    // Only mnemonics that can be reached at the same time are compared. Those of the items inside
    // a menu work only while that menu is open and may repeat.
    for (QAction* Menu : Form->mnuMain->actions())
        Texts << Menu->text();
    for (QPushButton* Button : Form->pnlZoom->findChildren<QPushButton*>())
        Texts << Button->text();
    QList<QKeySequence> Mnemonics;
    for (const QString& Text : Texts) {
        // mnemonic() returns an empty sequence for a text without an & letter, so the first check
        // also demands that every one of these texts has one.
        const QKeySequence Mnemonic = QKeySequence::mnemonic(Text);
        EXPECT_FALSE(Mnemonic.isEmpty()) << Text.toStdString();
        EXPECT_FALSE(Mnemonics.contains(Mnemonic)) << Text.toStdString();
        Mnemonics << Mnemonic;
    }
}

TEST_F(MainWindowTest, APictureLargerThanThePreviewPansWithScrollBarsAndByDragging)
{
    MakeMap(Writable(Form->Session().Composite()), 1001, 601);
    // The composite was changed without the window's knowledge. This call and the event pass bring
    // in the scroll bars, which is why Box is measured only afterwards.
    Form->InvalidatePreview();
    QApplication::processEvents();
    // What the preview's corner shows, in the picture's pixels.
    auto Corner = [&] {
        const QImage Image = Render();
        return MapPixel(Image.pixel(0, 0));
    };
    auto BottomRight = [&] {
        const QImage Image = Render();
        return MapPixel(Image.pixel(Image.width() - 1, Image.height() - 1));
    };
    const QSize Box = Form->pbxPreview->size();
    ASSERT_LT(Box.width(), 1001);
    ASSERT_LT(Box.height(), 601);
    // At first the middle, as a picture that fits is shown.
    EXPECT_EQ(Corner(), QPoint((1001 - Box.width()) / 2, (601 - Box.height()) / 2));
    QScrollBar* Horizontal = Form->sbrPreviewH;
    QScrollBar* Vertical = Form->sbrPreviewV;
    ASSERT_TRUE(Horizontal->isVisible());
    ASSERT_TRUE(Vertical->isVisible());
    // The largest position is the overhang itself, so the bar's end shows the picture's last
    // column and no black beyond it.
    EXPECT_EQ(Horizontal->maximum(), 1001 - Box.width());
    EXPECT_EQ(Vertical->maximum(), 601 - Box.height());

    // Dragging moves the picture with the mouse.
    auto Drag = [&](QPoint From, QPoint To) {
        // Events are sent straight to the preview, so the real pointer has no influence. Points
        // outside the widget are possible, as a held button gives them in real use.
        auto Send = [&](QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons) {
            QMouseEvent Event(Type, At, Form->pbxPreview->mapToGlobal(At), Qt::LeftButton, Buttons, Qt::NoModifier);
            QApplication::sendEvent(Form->pbxPreview, &Event);
        };
        Send(QEvent::MouseButtonPress, From, Qt::LeftButton);
        // A stop halfway makes the drag two moves. If each were wrongly measured from a stale
        // point, the total would no longer match the distance from From to To.
        Send(QEvent::MouseMove, (From + To) / 2, Qt::LeftButton);
        Send(QEvent::MouseMove, To, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, To, Qt::NoButton);
    };
    const QPoint Before = Corner();
    Drag(QPoint(100, 100), QPoint(60, 70));
    // The mouse goes 40 left and 30 up and takes the picture along, so the corner now shows a spot
    // 40 further right and 30 further down.
    EXPECT_EQ(Corner(), Before + QPoint(40, 30));
    // At 100 % a bar's value is the picture pixel in the corner, so dragging must move the bars
    // too.
    EXPECT_EQ(Horizontal->value(), Corner().x());
    EXPECT_EQ(Vertical->value(), Corner().y());
    // Not beyond the picture's edges.
    Drag(QPoint(100, 100), QPoint(2000, 2000));
    EXPECT_EQ(Corner(), QPoint(0, 0));
    Drag(QPoint(100, 100), QPoint(-2000, -2000));
    // The picture has 1001 x 601 pixels, so the last one is (1000, 600).
    EXPECT_EQ(BottomRight(), QPoint(1000, 600));

    // The bars move it too, and so does the wheel.
    Horizontal->setValue(7);
    Vertical->setValue(5);
    EXPECT_EQ(Corner(), QPoint(7, 5));
    // An angle delta of -120 is one wheel notch towards the user. It must scroll down only and
    // leave the column at 7.
    QWheelEvent Wheel(QPointF(50, 50), Form->pbxPreview->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Form->pbxPreview, &Wheel);
    EXPECT_EQ(Corner().x(), 7);
    EXPECT_GT(Corner().y(), 5);

    // Another zoom keeps the same part of the picture in the middle.
    auto Middle = [&] {
        const QImage Image = Render();
        return MapPixel(Image.pixel(Image.width() / 2, Image.height() / 2));
    };
    const QPoint Seen = Middle();
    Form->trcZoom->setValue(200);
    QApplication::processEvents();
    // At 200 % one picture pixel covers two on the screen, and the middle is cut to whole pixels,
    // so a difference of up to 2 is allowed.
    EXPECT_LE((Middle() - Seen).manhattanLength(), 2) << Middle().x() << "," << Middle().y();

    // Once the picture fits again, the bars go and it is centred.
    Form->trcZoom->setValue(10);
    QApplication::processEvents();
    EXPECT_FALSE(Horizontal->isVisible());
    EXPECT_FALSE(Vertical->isVisible());
    EXPECT_EQ(Form->pbxPreview->size(), Form->pnlPreview->size());
    const QRect Picture = Drawn(Render());
    // 10 % of 1001 x 601 is 100 x 60 after cutting, centred in a preview that has regained the
    // bars' room.
    EXPECT_EQ(Picture, QRect((Form->pbxPreview->width() - 100) / 2, (Form->pbxPreview->height() - 60) / 2, 100, 60));
}

TEST_F(MainWindowTest, GapBarRebuildsTheCompositeAndLabel)
{
    PutPicture(Form->Session(), TPairSide::Left, [&](TBitmap& P) { MakeSolid(P, 300, 300, RGB(255, 0, 0)); });
    PutPicture(Form->Session(), TPairSide::Right, [&](TBitmap& P) { MakeSolid(P, 300, 300, RGB(0, 0, 255)); });
    Form->Refresh();
    ASSERT_EQ(Form->Session().Composite().Width(), 610);
    Form->trcSpace->setValue(37);
    EXPECT_EQ(Form->lblSpace->text(), "左右の間隔: 37px");
    EXPECT_EQ(Form->Session().Composite().Width(), 637);
    // Column 337 is the first one after the left square and the new gap, so blue there proves that
    // the right picture moved by the full 27 pixels.
    EXPECT_EQ(Form->Session().Composite().Pixel(337, 299), RGB(0, 0, 255));
}

TEST_F(MainWindowTest, HeightFieldAcceptsValidNumbers)
{
    struct TCase {
        const char* Text;
        int Height;
    };
    // A leading $ or x marks a hexadecimal number: 12C is 256 + 32 + 12 = 300. A leading blank or
    // plus sign is accepted too, and 10 and 4000 are the limits themselves.
    for (const TCase& C : {TCase{"10", 10}, TCase{"1500", 1500}, TCase{"4000", 4000}, TCase{"$12C", 300}, TCase{"x12C", 300},
                           TCase{" 300", 300}, TCase{"+77", 77}}) {
        SCOPED_TRACE(C.Text);
        Form->edtHeight->setText("42");
        Form->btnApplyClick(Form->btnApply); // a different height first, so each case really changes it
        Form->edtHeight->setText(QString::fromUtf8(C.Text));
        TCaughtBox Box;
        {
            TMessageBoxCatcher Catcher(Box);
            QTest::mouseClick(Form->btnApply, Qt::LeftButton);
        }
        EXPECT_EQ(Box.Count, 0);
        EXPECT_EQ(Form->ImageHeight(), C.Height);
        EXPECT_EQ(Form->Session().Composite().Height(), C.Height);
        // An accepted text stays as typed and is not rewritten as a plain decimal, while a
        // rejected one is replaced by the height in force.
        EXPECT_EQ(Form->edtHeight->text(), QString::fromUtf8(C.Text));
    }
}

TEST_F(MainWindowTest, HeightFieldRejectsInvalidTextWithAnErrorBox)
{
    // 9 and 4001 lie just outside the limits. "300 " shows that a trailing blank is refused
    // although a leading one is accepted, and "$" is a prefix with no digits.
    for (const char* Text : {"9", "4001", "9999", "-5", "abc", "", "300 ", "0", "$"}) {
        SCOPED_TRACE(Text);
        Form->edtHeight->setText(QString::fromUtf8(Text));
        TCaughtBox Box;
        {
            TMessageBoxCatcher Catcher(Box);
            QTest::mouseClick(Form->btnApply, Qt::LeftButton);
        }
        // Fatal, because the checks below have nothing to look at when no box came up. These boxes
        // do not go through the error hook, since TearDown still expects Errors to be empty.
        ASSERT_EQ(Box.Count, 1);
        EXPECT_EQ(Box.Title, "エラー");
        EXPECT_EQ(Box.Text, "無効な値です(" + QString::fromUtf8(Text) + ")。画像の高さは 10 から 4000 までの整数で指定してください。");
        EXPECT_EQ(Box.Icon, QMessageBox::Critical);
        EXPECT_EQ(Box.Buttons, QStringList({"OK"}));
        EXPECT_TRUE(Box.ParentIsSet);
        // Centred on the screen, window frame aside.
        EXPECT_NEAR(Box.Geometry.center().x(), Box.ScreenArea.center().x(), 3);
        EXPECT_NEAR(Box.Geometry.center().y(), Box.ScreenArea.center().y(), 3);
        EXPECT_EQ(Form->ImageHeight(), 300);
        EXPECT_EQ(Form->Session().Composite().Height(), 300);
        EXPECT_EQ(Form->edtHeight->text(), "300");
    }
}

TEST_F(MainWindowTest, EnterInTheHeightFieldApplies)
{
    // The field can take the focus, and with it the keys, only while its page is showing.
    Form->SetActivePage(Form->tabSize);
    QApplication::processEvents();
    struct TCase {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        int Height;
    };
    // Qt reports the main Enter key and the one on the keypad as different keys, and modifiers
    // must not matter either. Each case has its own height, so a key that does nothing shows up.
    for (const TCase& C : {TCase{Qt::Key_Return, Qt::NoModifier, 120},
                           TCase{Qt::Key_Enter, Qt::KeypadModifier, 130},
                           TCase{Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, 140}}) {
        Form->edtHeight->setText(QString::number(C.Height));
        Type(Form->edtHeight, C.Key, C.Modifiers);
        EXPECT_EQ(Form->ImageHeight(), C.Height);
    }
    Form->edtHeight->setText("abc");
    TCaughtBox Box;
    {
        TMessageBoxCatcher Catcher(Box);
        Type(Form->edtHeight, Qt::Key_Return);
    }
    EXPECT_EQ(Box.Count, 1);
    // The refused text gives way to the last accepted height, the 140 of the final case above.
    EXPECT_EQ(Form->edtHeight->text(), "140");
    // Other keys only edit.
    Type(Form->edtHeight, Qt::Key_Backspace);
    EXPECT_EQ(Form->edtHeight->text(), "14");
    // The field now reads 14, itself a valid height, yet the picture keeps 140 until Enter or the
    // button applies it.
    EXPECT_EQ(Form->ImageHeight(), 140);
}

TEST_F(MainWindowTest, PreviewDrawsTheCompositeCentredAtFullSize)
{
    SetPaintBoxSize(400, 264);
    TBitmap& C = Writable(Form->Session().Composite());
    // Red and green repeat every 256 pixels, and blue tells the columns' repeats apart: column 44
    // has red 44 and blue 1, column 300 has red 44 and blue 101. Blue is never 0, so no pixel
    // equals the black background.
    C.SetSize(611, 300);
    for (int Y = 0; Y < 300; ++Y)
        for (int X = 0; X < 611; ++X)
            C.SetPixel(X, Y, RGB(std::uint8_t(X), std::uint8_t(Y), std::uint8_t(X / 256 * 100 + 1)));
    const QImage Image = Render();
    // The centre of 611 x 300 fills 400 x 264, so the preview starts at column (611 - 400) / 2 =
    // 105 and row (300 - 264) / 2 = 18. Counting gives one failure instead of up to 105600.
    int Mismatches = 0;
    for (int Y = 0; Y < 264; ++Y)
        for (int X = 0; X < 400; ++X)
            Mismatches += Image.pixel(X, Y) != Rgb(C.Pixel(X + 105, Y + 18));
    EXPECT_EQ(Mismatches, 0);
}

TEST_F(MainWindowTest, PreviewScalesWithoutSmoothingAndIsBlackElsewhere)
{
    SetPaintBoxSize(400, 264);
    Form->trcZoom->setValue(50);
    // A checkerboard of two colours: any smoothing would mix neighbours into a third colour.
    TBitmap& C = Writable(Form->Session().Composite());
    C.SetSize(611, 300);
    for (int Y = 0; Y < 300; ++Y)
        for (int X = 0; X < 611; ++X)
            C.SetPixel(X, Y, (X + Y) % 2 ? RGB(250, 10, 10) : RGB(10, 10, 250));
    const QImage Image = Render();
    // At 50 % the picture is 305 x 150 and starts at column 47, row 57.
    const QRect Drawn((400 - 305) / 2, (264 - 150) / 2, 305, 150);
    int Wrong = 0;
    for (int Y = 0; Y < 264; ++Y)
        for (int X = 0; X < 400; ++X) {
            const QRgb P = Image.pixel(X, Y);
            // Inside, either colour is accepted, because halving a checkerboard may well pick the
            // same colour each time. Outside, everything must be black.
            if (Drawn.contains(X, Y))
                Wrong += P != qRgb(250, 10, 10) && P != qRgb(10, 10, 250);
            else
                Wrong += P != qRgb(0, 0, 0);
        }
    EXPECT_EQ(Wrong, 0);
}

TEST_F(MainWindowTest, PreviewIsAllBlackWhenNothingIsDrawn)
{
    SetPaintBoxSize(400, 264);
    auto AllBlack = [](const QImage& Image) {
        for (int Y = 0; Y < Image.height(); ++Y)
            for (int X = 0; X < Image.width(); ++X)
                if (Image.pixel(X, Y) != qRgb(0, 0, 0))
                    return false;
        return true;
    };
    // Both sources empty and no gap: an empty composite.
    Form->trcSpace->setValue(0);
    ASSERT_TRUE(Form->Session().Composite().Empty());
    EXPECT_TRUE(AllBlack(Render()));
    // A 5-pixel picture at 10 % is 0 pixels wide.
    MakeSolid(Writable(Form->Session().Composite()), 5, 5, clWhite);
    Form->trcZoom->setValue(10);
    EXPECT_TRUE(AllBlack(Render()));
}

TEST_F(MainWindowTest, JpegPageShowsTheJpegPreviewInItsColours)
{
    SetPaintBoxSize(400, 264);
    // The two images have the same size but different colours, so the colour alone tells which one
    // was painted.
    MakeSolid(Writable(Form->JpegPreview()), 20, 10, RGB(200, 60, 10));
    MakeSolid(Writable(Form->Session().Composite()), 20, 10, RGB(0, 200, 0));
    // Without the page's handler, which would encode the composite again.
    Form->SetActivePage(Form->tabJpeg);
    QImage Image = Render();
    EXPECT_EQ(Image.pixel(200, 132), qRgb(200, 60, 10));
    // 20 x 10 centred in 400 x 264 starts at (190, 127). This is its first pixel, and the one to
    // its left must already be black.
    EXPECT_EQ(Image.pixel(190, 127), qRgb(200, 60, 10));
    EXPECT_EQ(Image.pixel(189, 127), qRgb(0, 0, 0));
    Form->pgcSettings->setCurrentWidget(Form->tabCrop);
    Image = Render();
    EXPECT_EQ(Image.pixel(200, 132), qRgb(0, 200, 0));
}

TEST_F(MainWindowTest, RightClickOnThePreviewOpensThePopupMenu)
{
    const QPoint Pos(20, 20);
    QContextMenuEvent Event(QContextMenuEvent::Mouse, Pos, Form->pbxPreview->mapToGlobal(Pos));
    QApplication::sendEvent(Form->pbxPreview, &Event);
    // Sending the event returns with the menu still open, so its visibility can be read at once.
    // It is closed by hand because nothing else in the test would do it.
    EXPECT_TRUE(Form->mnuPreview->isVisible());
    Form->mnuPreview->close();
}

// The handlers and the stages each one makes again: changing a source
// behind the window's back shows only where a stage is made from it again.
class ComposerHandlers : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // With no caption, white in the gap can come only from the icon, which GapHasWhite relies
        // on.
        Form->edtText->setText("");
        // Left: red left half, yellow right half; a square cut from its middle.
        PutPicture(Form->Session(), TPairSide::Left, [&](TBitmap& L) {
            // The middle square spans columns 150 to 449 of the 600, half red and half yellow, so
            // its first column is red and its last yellow.
            L.Allocate(pf24bit, 600, 300);
            FillRect(L, 0, 0, 300, 300, Red);
            FillRect(L, 300, 0, 600, 300, Yellow);
        });
        PutPicture(Form->Session(), TPairSide::Right, [&](TBitmap& P) { MakeSolid(P, 300, 300, Blue); });
        Form->Refresh();
        ASSERT_EQ(Composite().Width(), 610);
        ASSERT_EQ(Composite().Pixel(0, 100), Red);
        ASSERT_EQ(Composite().Pixel(299, 100), Yellow);
        // A change that only a rescale would pick up.
        FillRect(PictureBehindTheBack(Form->Session(), TPairSide::Left), 0, 0, 600, 300, Green);
    }
    const TBitmap& Composite() { return Form->Session().Composite(); }
    // Looks at columns 300 to 309 and rows 0 to 15, where the icon is drawn. This fits only a left
    // square 300 wide and the default gap of 10.
    bool GapHasWhite()
    {
        for (int Y = 0; Y < 16; ++Y)
            for (int X = 300; X < 310; ++X)
                if (Composite().Pixel(X, Y) == clWhite)
                    return true;
        return false;
    }

    static constexpr TColor Red = RGB(255, 0, 0);
    static constexpr TColor Yellow = RGB(255, 255, 0);
    static constexpr TColor Green = RGB(0, 255, 0);
    static constexpr TColor Blue = RGB(0, 0, 255);
};

TEST_F(ComposerHandlers, CropClickMakesTheSquaresAgainFromTheScaledPictures)
{
    Form->chkCrop->click();
    EXPECT_FALSE(Form->chkCrop->isChecked());
    // Uncropped, the left picture is its full 600 wide: 600 + 10 + 300.
    EXPECT_EQ(Composite().Width(), 910);
    // Still red and yellow rather than green, so the scaled copy was used and the changed source
    // was not read again.
    EXPECT_EQ(Composite().Pixel(0, 100), Red);
    EXPECT_EQ(Composite().Pixel(599, 100), Yellow);
    // A new height scales the source again.
    Form->edtHeight->setText("150");
    QTest::mouseClick(Form->btnApply, Qt::LeftButton);
    EXPECT_EQ(Composite().Pixel(0, 100), Green);
}

TEST_F(ComposerHandlers, CropOffsetRebuildsFromTheScaledPictures)
{
    Form->trcCropOffset->setValue(0);
    // Offset 0 takes columns 0 to 299, the red half alone, and offset 100 starts the square in the
    // yellow half. Green at either would mean the source had been scaled again.
    EXPECT_EQ(Composite().Pixel(0, 100), Red);
    EXPECT_EQ(Composite().Pixel(299, 100), Red);
    Form->trcCropOffset->setValue(100);
    EXPECT_EQ(Composite().Pixel(0, 100), Yellow);
}

TEST_F(ComposerHandlers, IconAndTextRebuildOnlyTheComposite)
{
    {
        // Moves the bar without running its handler, so the composite still shows the old square
        // until the icon's handler rebuilds it.
        const QSignalBlocker Quiet(Form->trcCropOffset);
        Form->trcCropOffset->setValue(0);
    }
    ASSERT_TRUE(GapHasWhite());
    Form->cmbIcon->setCurrentIndex(0);
    EXPECT_FALSE(GapHasWhite());
    // Not scaled again; the square follows the offset the bar shows.
    EXPECT_EQ(Composite().Pixel(299, 100), Red);
    Form->cmbIcon->setCurrentIndex(1);
    EXPECT_TRUE(GapHasWhite());
    // The caption field shares the handler.
    {
        // The icon is switched off silently, so it can vanish from the composite only if the
        // change of caption below rebuilds it.
        const QSignalBlocker Quiet(Form->cmbIcon);
        Form->cmbIcon->setCurrentIndex(0);
    }
    Form->edtText->setText("a");
    EXPECT_FALSE(GapHasWhite());
}

TEST_F(ComposerHandlers, IconChangeWhileUpdatingDoesNotRecompose)
{
    Form->cmbIcon->setCurrentIndex(0);
    ASSERT_FALSE(GapHasWhite());
    // Loading the settings fills the icon list and the caption while updating;
    // every other value it sets is already in place.
    Form->LoadSettings();
    EXPECT_EQ(Form->cmbIcon->currentIndex(), 2);
    // The list is back at index 2, so loading did change it, yet the composite still lacks the
    // icon: the handler held back while updating.
    EXPECT_FALSE(GapHasWhite());
    EXPECT_FALSE(Form->Updating());
    // Once the loading is over, an explicit refresh picks up the restored icon.
    Form->Refresh();
    EXPECT_TRUE(GapHasWhite());
}

TEST_F(MainWindowTest, AnExceptionInAHandlerShowsTheErrorBoxAndTheProgramGoesOn)
{
    // Too narrow to scale to any width: the resampler fails inside the handler.
    PutPicture(Form->Session(), TPairSide::Left, [&](TBitmap& P) { MakeSolid(P, 1, 1000, clWhite); });
    Form->edtHeight->setText("300");
    QTest::mouseClick(Form->btnApply, Qt::LeftButton);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_FALSE(Errors[0].empty());
    EXPECT_EQ(Errors[0].back(), '.');
    // The error was expected. Left in the list, it would make TearDown fail the test.
    Errors.clear();

    // The window works on: a picture that fits recomposes normally.
    PutPicture(Form->Session(), TPairSide::Left, [&](TBitmap& P) { MakeSolid(P, 300, 300, clWhite); });
    Form->chkCrop->click();
    EXPECT_TRUE(Errors.empty());
    // A 300-wide square, the gap of 10 and an empty right side.
    EXPECT_EQ(Form->Session().Composite().Width(), 310);
    Form->trcZoom->setValue(70);
    EXPECT_EQ(Form->lblZoom->text(), "表示倍率: 70%");
    EXPECT_TRUE(Form->isVisible());
}

TEST_F(MainWindowTest, ExitClosesTheWindow)
{
    Form->actExit->trigger();
    // Closing only hides the window. Form still owns the object, so it can be asked here and is
    // destroyed in TearDown.
    EXPECT_FALSE(Form->isVisible());
}

