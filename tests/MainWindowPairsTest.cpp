// The main window's ways to a stereo picture: opening files (from the dialog,
// the recent pairs and by dropping), pasting, swapping, the JPEG page with its
// saving and copying, and the font button. Real files in a temporary folder,
// real dialogs driven as they come up.
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QListWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "AlignTestPairs.h"
#include "HeicTestFiles.h"
#include "JpegTestFiles.h"
#include "PhotoMetadataFiles.h"
#include "SettingsSandbox.h"
#include "OpenedPictures.h"
#include "TestFiles.h"
#include "UnwritableFolder.h"
#include "engine/CompositeJpeg.h"
#include "engine/MpoFile.h"
#include "platform/Exception.h"
#include "ui/Application.h"
#include "ui/BitmapImage.h"
#include "ui/CaptionFontDialog.h"
#include "ui/RecentPairsMenu.h"

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

constexpr TColor Red = RGB(220, 30, 30);
constexpr TColor Blue = RGB(30, 30, 220);
constexpr TColor Green = RGB(30, 200, 30);
constexpr TColor Yellow = RGB(230, 220, 20);

// A 24-bit bottom-up Windows bitmap file of one colour.
void WriteBmp(const fs::path& Path, int W, int H, TColor C)
{
    TBitmap B;
    B.Allocate(pf24bit, W, H);
    B.Canvas().Brush.Color = C;
    B.Canvas().FillRect(TRect{0, 0, W, H});
    test::WriteBmpFile(Path.string(), B);
}

void WriteJpegFile(const fs::path& Path, int W, int H, TColor C)
{
    TBitmap B;
    B.Allocate(pf24bit, W, H);
    B.Canvas().Brush.Color = C;
    B.Canvas().FillRect(TRect{0, 0, W, H});
    TJPEGImage Jpeg;
    Jpeg.Assign(B);
    Jpeg.SetCompressionQuality(100);
    Jpeg.SaveToFile(Path.string());
}

bool Near(TColor A, TColor B, int Tolerance = 12)
{
    return std::abs(GetRValue(A) - GetRValue(B)) <= Tolerance && std::abs(GetGValue(A) - GetGValue(B)) <= Tolerance &&
           std::abs(GetBValue(A) - GetBValue(B)) <= Tolerance;
}

// Handles the modal windows that come up, in order, one step each. Any modal
// window beyond the steps is counted and cancelled, so an unexpected
// question fails the test instead of hanging it.
class TModalSteps {
public:
    using TStep = std::function<void(QWidget*)>;
    explicit TModalSteps(std::vector<TStep> Steps) : FSteps(std::move(Steps))
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // A dialog that opened another one (the overwrite question of a
            // save dialog) is active again for a moment before it closes; it
            // has had its step already.
            QWidget* W = QApplication::activeModalWidget();
            if (!W || !W->isVisible() || FSeen.contains(W))
                return;
            FSeen.append(W);
            if (FNext >= FSteps.size()) {
                ++Unexpected;
                UnexpectedTitles << W->windowTitle();
                QTimer::singleShot(0, W, [W] {
                    if (auto* D = qobject_cast<QDialog*>(W))
                        D->reject();
                });
                return;
            }
            TStep Step = FSteps[FNext++];
            // Outside this timer's own call, so a step may open the next window.
            QTimer::singleShot(0, W, [Step, W] { Step(W); });
        });
        FTimer.start(10);
    }
    std::size_t Done() const { return FNext; }
    int Unexpected = 0;
    QStringList UnexpectedTitles;

private:
    std::vector<TStep> FSteps;
    std::size_t FNext = 0;
    QList<QPointer<QWidget>> FSeen;
    QTimer FTimer;
};

// Types the names into the file dialog's name field, as a user does, and accepts.
TModalSteps::TStep ChooseFiles(const QStringList& Files, QString* Title = nullptr)
{
    return [Files, Title](QWidget* W) {
        auto* Dialog = qobject_cast<QFileDialog*>(W);
        ASSERT_NE(Dialog, nullptr);
        if (Title)
            *Title = Dialog->windowTitle();
        auto* Edit = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(Edit, nullptr);
        QString Text;
        if (Files.size() == 1)
            Text = Files[0];
        else
            for (const QString& F : Files)
                Text += '"' + F + "\" ";
        Edit->setText(Text);
        static_cast<QDialog*>(Dialog)->accept(); // as the Open button does
    };
}

TModalSteps::TStep Cancel()
{
    return [](QWidget* W) { static_cast<QDialog*>(W)->reject(); };
}

// What a message dialog of the program asked.
struct TQuestion {
    QString Title;
    QString Text;
    QStringList Buttons;
};

enum class TAnswer { Left, Right, Escape, CloseBox };

TModalSteps::TStep Answer(TAnswer How, TQuestion* Asked = nullptr)
{
    return [How, Asked](QWidget* W) {
        auto* Form = qobject_cast<TMessageDialog*>(W);
        ASSERT_NE(Form, nullptr);
        if (Asked) {
            Asked->Title = Form->windowTitle();
            Asked->Text = Form->MessageLabel()->text();
            for (QWidget* C : Form->Components())
                if (auto* B = qobject_cast<QPushButton*>(C))
                    Asked->Buttons << B->text();
        }
        switch (How) {
        case TAnswer::Left:
            Form->Button(dbOK)->click();
            break;
        case TAnswer::Right:
            Form->Button(dbCancel)->click();
            break;
        case TAnswer::Escape:
            QTest::keyClick(Form->focusWidget() ? Form->focusWidget() : Form, Qt::Key_Escape);
            break;
        case TAnswer::CloseBox:
            Form->close();
            break;
        }
    };
}

class Pairs : public ::testing::Test {
protected:
    tests::TSettingsSandbox Sandbox;

    void SetUp() override
    {
        QGuiApplication::clipboard()->clear();
        TApplication::SetErrorBoxHook([this](const std::string& Text) { Errors.push_back(Text); });
        Form = std::make_unique<MainWindow>();
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        // Plain pictures side by side: no caption over their edges.
        Form->edtText->setText("");
        WriteBmp(Folder / "left.bmp", 60, 30, Red);
        WriteJpegFile(Folder / "right.jpg", 40, 40, Blue);
    }
    void TearDown() override
    {
        Form.reset();
        TApplication::SetErrorBoxHook(nullptr);
    }

    QString Path(const char* Name) const { return QString::fromStdString((Folder / Name).string()); }
    std::string PathS(const char* Name) const { return (Folder / Name).string(); }

    const TBitmap& Composite() { return Form->Session().Composite(); }
    TColor LeftColour() { return Composite().Pixel(20, 150); }
    TColor RightColour() { return Composite().Pixel(Composite().Width() - 20, 150); }

    // Runs the action with the dialogs' steps; every step must have run.
    void Run(QAction* Action, std::vector<TModalSteps::TStep> Steps)
    {
        const std::size_t Count = Steps.size();
        TModalSteps Driver(std::move(Steps));
        Form->UpdateActions();
        ASSERT_TRUE(Action->isEnabled()) << Action->objectName().toStdString();
        Action->trigger();
        EXPECT_EQ(Driver.Done(), Count);
        EXPECT_EQ(Driver.Unexpected, 0) << Driver.UnexpectedTitles.join(", ").toStdString();
    }

    // As the window's handlers run it: a failure ends in the error box.
    void OpenPair(const std::string& Left, const std::string& Right)
    {
        Guarded([&] { Form->OpenPair(Left, Right); });
    }

    void OpenBoth() { Run(Form->actOpen, {ChooseFiles({Path("left.bmp"), Path("right.jpg")})}); }

    // Opens l.bmp and r.bmp, a pair whose right view lies 9 px lower, turned
    // 1° and 1 % smaller; other.bmp is another scene.
    void OpenAlignablePair()
    {
        TBitmap Left, Right, Other;
        test::MakeStereoPair(test::TAlignCase{600, 400, 9, 1, 1.01, 15, 31}, Left, Right);
        test::MakeScene(Other, 600, 400, 32);
        test::WriteBmpFile(PathS("l.bmp"), Left);
        test::WriteBmpFile(PathS("r.bmp"), Right);
        test::WriteBmpFile(PathS("other.bmp"), Other);
        OpenPair(PathS("l.bmp"), PathS("r.bmp"));
    }

    // Drags the files over the window and drops them X pixels into the
    // preview; the window takes both events.
    void Drop(const QStringList& Files, int X = 10)
    {
        QMimeData Data;
        QList<QUrl> Urls;
        for (const QString& F : Files)
            Urls << QUrl::fromLocalFile(F);
        Data.setUrls(Urls);
        const QPointF At = Form->pbxPreview->mapTo(Form.get(), QPoint(X, Form->pbxPreview->height() / 2));
        QDragEnterEvent Enter(At.toPoint(), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        Enter.setAccepted(false);
        QApplication::sendEvent(Form.get(), &Enter);
        EXPECT_TRUE(Enter.isAccepted());
        QDropEvent DropEvent(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        DropEvent.setAccepted(false);
        QApplication::sendEvent(Form.get(), &DropEvent);
        EXPECT_TRUE(DropEvent.isAccepted());
        QApplication::processEvents();
    }

    tests::TTestFolder Temp{"pairlume-pairs-"};
    const fs::path Folder = Temp.Path();
    std::vector<std::string> Errors;
    std::unique_ptr<MainWindow> Form;
};

} // namespace

TEST_F(Pairs, TwoFilesOpenLeftAndRightWithoutAQuestion)
{
    WriteBmp(Folder / "third.bmp", 10, 10, Green);
    QString Title;
    QStringList Filters;
    QFileDialog::FileMode Mode = QFileDialog::AnyFile;
    Run(Form->actOpen, {[&](QWidget* W) {
            auto* Dialog = static_cast<QFileDialog*>(W);
            Filters = Dialog->nameFilters();
            Mode = Dialog->fileMode();
            ChooseFiles({Path("left.bmp"), Path("right.jpg"), Path("third.bmp")}, &Title)(W);
        }});
    EXPECT_EQ(Title, "左右の画像を開く");
    EXPECT_EQ(Mode, QFileDialog::ExistingFiles);
    EXPECT_EQ(Filters, QStringList({"読み込み可能ファイル (*.jpg *.jpeg *.bmp *.png *.tif *.tiff *.webp *.heic *.heif *.mpo "
                                    "*.jps)",
                                    "JPEG ファイル (*.jpg *.jpeg)", "BMP ファイル (*.bmp)",
                                    "PNG・TIFF・WebP ファイル (*.png *.tif *.tiff *.webp)", "HEIC ファイル (*.heic *.heif)",
                                    "ステレオ写真 (*.mpo *.jps *.heic *.heif)"}));
    EXPECT_TRUE(Errors.empty());

    EXPECT_EQ(Form->LeftName(), PathS("left.bmp"));
    EXPECT_EQ(Form->RightName(), PathS("right.jpg"));
    for (const TPairSide Side : {TPairSide::Left, TPairSide::Right})
        EXPECT_EQ(SidePicture(Form->Session(), Side).PixelFormat(), pf24bit);
    EXPECT_EQ(SidePicture(Form->Session(), TPairSide::Left).Width(), 60);
    EXPECT_EQ(SidePicture(Form->Session(), TPairSide::Right).Width(), 40);
    // Scaled to 300 rows, cut square, the gap between.
    EXPECT_EQ(Composite().Width(), 610);
    EXPECT_EQ(LeftColour(), Red);
    EXPECT_TRUE(Near(RightColour(), Blue));
    ASSERT_EQ(Form->History().Count(), 1);
    EXPECT_EQ(Form->History().Data(0), PathS("left.bmp") + "|" + PathS("right.jpg"));
    EXPECT_EQ(Form->History().Caption(0), "左:left.bmp 右:right.jpg");
}

TEST_F(Pairs, OneFileAsksWhichSide)
{
    struct TCase {
        TAnswer How;
        bool Left;
    };
    const TCase Cases[] = {{TAnswer::Left, true}, {TAnswer::Right, false}, {TAnswer::Escape, false},
                           {TAnswer::CloseBox, false}};
    int N = 0;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(N);
        const std::string Name = "one" + std::to_string(N++) + ".bmp";
        WriteBmp(Folder / Name, 30, 30, Green);
        const std::string OtherName = C.Left ? Form->RightName() : Form->LeftName();
        TQuestion Asked;
        Run(Form->actOpen, {ChooseFiles({Path(Name.c_str())}), Answer(C.How, &Asked)});
        EXPECT_EQ(Asked.Title, "確認");
        EXPECT_EQ(Asked.Text, QString::fromStdString(Name) + "\nどちらの画像に開きますか？");
        EXPECT_EQ(Asked.Buttons, QStringList({"左", "右"}));
        EXPECT_EQ(C.Left ? Form->LeftName() : Form->RightName(), PathS(Name.c_str()));
        EXPECT_EQ(C.Left ? Form->RightName() : Form->LeftName(), OtherName);
        EXPECT_EQ(C.Left ? LeftColour() : RightColour(), Green);
        // One side only: a key without "|", a caption without a leading blank.
        EXPECT_EQ(Form->History().Data(0), PathS(Name.c_str()));
        EXPECT_EQ(Form->History().Caption(0), (C.Left ? "左:" : "右:") + Name);
    }
    EXPECT_TRUE(Errors.empty());
}

TEST_F(Pairs, OneSideActionsAndCancelling)
{
    QString Title;
    QFileDialog::FileMode Mode = QFileDialog::AnyFile;
    auto Record = [&](QStringList Files) {
        return [&, Files](QWidget* W) {
            Mode = static_cast<QFileDialog*>(W)->fileMode();
            ChooseFiles(Files, &Title)(W);
        };
    };
    Run(Form->actOpenRight, {Record({Path("right.jpg")})});
    EXPECT_EQ(Title, "右の画像を開く");
    EXPECT_EQ(Mode, QFileDialog::ExistingFile);
    EXPECT_EQ(Form->RightName(), PathS("right.jpg"));
    EXPECT_EQ(Form->LeftName(), "");
    EXPECT_TRUE(SidePicture(Form->Session(), TPairSide::Left).Empty());
    Run(Form->actOpenLeft, {Record({Path("left.bmp")})});
    EXPECT_EQ(Title, "左の画像を開く");
    EXPECT_EQ(Form->LeftName(), PathS("left.bmp"));
    EXPECT_EQ(Form->History().Caption(0), "左:left.bmp");
    EXPECT_EQ(Form->History().Caption(1), "右:right.jpg");

    // Cancelling any of the dialogs changes nothing.
    const int Width = Composite().Width();
    for (QAction* A : {Form->actOpen, Form->actOpenLeft, Form->actOpenRight})
        Run(A, {Cancel()});
    EXPECT_EQ(Form->LeftName(), PathS("left.bmp"));
    EXPECT_EQ(Form->History().Count(), 2);
    EXPECT_EQ(Composite().Width(), Width);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(Pairs, MissingFilesAreSkippedSilently)
{
    // Only the side whose file is there is loaded, and its entry is single-sided.
    OpenPair(PathS("gone.bmp"), PathS("right.jpg"));
    EXPECT_EQ(Form->LeftName(), "");
    EXPECT_EQ(Form->RightName(), PathS("right.jpg"));
    ASSERT_EQ(Form->History().Count(), 1);
    EXPECT_EQ(Form->History().Data(0), PathS("right.jpg"));
    EXPECT_EQ(Form->History().Caption(0), "右:right.jpg");

    // Neither there (a folder is no file either): nothing at all happens.
    const TColor Before = RightColour();
    fs::create_directory(Folder / "folder.bmp");
    OpenPair(PathS("gone.bmp"), PathS("folder.bmp"));
    OpenPair("", "");
    EXPECT_EQ(Form->History().Count(), 1);
    EXPECT_EQ(RightColour(), Before);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(Pairs, APipeChosenAsAPictureIsRefusedAtOnceWithTheOpenMessage)
{
    // Nothing writes to the pipe: a reader that waited on it would hang.
    const fs::path Pipe = Folder / "pipe.bmp";
    ASSERT_EQ(mkfifo(Pipe.c_str(), 0600), 0);
    OpenPair(Pipe.string(), PathS("right.jpg"));
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("は開けません"), std::string::npos) << Errors[0];
    EXPECT_EQ(Form->History().Count(), 0);
    Errors.clear();
}

TEST_F(Pairs, RecentPairsReopenThroughTheirKey)
{
    // An entry for a pair reopens both files and moves to the top.
    OpenBoth();
    WriteBmp(Folder / "other.bmp", 30, 30, Green);
    OpenPair(PathS("other.bmp"), "");
    ASSERT_EQ(Form->History().Count(), 2);
    const std::string PairKey = Form->History().Data(1);
    WriteBmp(Folder / "left.bmp", 60, 30, Yellow); // changed on disk since
    Form->History().OnClick(Form->History(), PairKey);
    EXPECT_EQ(Form->History().Data(0), PairKey);
    EXPECT_EQ(Form->History().Count(), 2);
    EXPECT_EQ(LeftColour(), Yellow);

    // A single-side entry reopens nothing.
    Form->History().OnClick(Form->History(), Form->History().Data(1));
    EXPECT_EQ(Form->History().Data(0), PairKey);
    EXPECT_EQ(Form->LeftName(), PathS("left.bmp"));
    EXPECT_TRUE(Errors.empty());
}

TEST_F(Pairs, RecentPairsWhoseFilesVanished)
{
    OpenBoth();
    const std::string PairKey = Form->History().Data(0);
    const TColor Before = LeftColour();

    // One file gone: the other side is reloaded and its single-path entry goes on top.
    fs::remove(Folder / "right.jpg");
    Form->History().OnClick(Form->History(), PairKey);
    ASSERT_EQ(Form->History().Count(), 2);
    EXPECT_EQ(Form->History().Data(0), PathS("left.bmp"));
    EXPECT_EQ(Form->History().Data(1), PairKey);

    // Both gone: nothing changes, not even the order of the list.
    fs::remove(Folder / "left.bmp");
    Form->History().OnClick(Form->History(), PairKey);
    EXPECT_EQ(Form->History().Data(0), PathS("left.bmp"));
    EXPECT_EQ(Form->History().Data(1), PairKey);
    EXPECT_EQ(LeftColour(), Before);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(Pairs, PairKeyKeepsTheCaseOfThePaths)
{
    WriteBmp(Folder / "IMG_0001.BMP", 30, 30, Green);
    WriteBmp(Folder / "img_0001.bmp", 30, 30, Yellow);
    OpenPair(PathS("IMG_0001.BMP"), PathS("right.jpg"));
    OpenPair(PathS("img_0001.bmp"), PathS("right.jpg"));
    // Two files that differ only in case are two pairs.
    ASSERT_EQ(Form->History().Count(), 2);
    const std::string Upper = PathS("IMG_0001.BMP") + "|" + PathS("right.jpg");
    EXPECT_EQ(Form->History().Data(1), Upper);
    EXPECT_EQ(Form->History().Caption(1), "左:IMG_0001.BMP 右:right.jpg");
    // The stored key opens its own file again and moves its entry up.
    Form->History().OnClick(Form->History(), Upper);
    EXPECT_EQ(Form->History().Count(), 2);
    EXPECT_EQ(Form->History().Data(0), Upper);
    EXPECT_EQ(LeftColour(), Green);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(Pairs, ABrokenFileStopsTheOpeningWithItsMessage)
{
    OpenBoth();
    const TColor Shown = LeftColour();
    std::ofstream(Folder / "broken.jpg") << "not a picture";
    WriteBmp(Folder / "new.bmp", 30, 30, Green);

    // The right file fails: the left side keeps its new picture and name, but
    // neither the list nor the composite changes.
    OpenPair(PathS("new.bmp"), PathS("broken.jpg"));
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Form->LeftName(), PathS("new.bmp"));
    EXPECT_EQ(SidePicture(Form->Session(), TPairSide::Left).Pixel(0, 0), Green);
    EXPECT_EQ(Form->RightName(), PathS("right.jpg"));
    EXPECT_EQ(Form->History().Count(), 1);
    EXPECT_EQ(LeftColour(), Shown);

    // The left file fails: the right one is not even read.
    Errors.clear();
    WriteBmp(Folder / "new2.bmp", 30, 30, Yellow);
    OpenPair(PathS("broken.jpg"), PathS("new2.bmp"));
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Form->RightName(), PathS("right.jpg"));
    EXPECT_EQ(Form->History().Count(), 1);

    // An extension the program does not read.
    Errors.clear();
    std::ofstream(Folder / "picture.gif") << "gif";
    OpenPair(PathS("picture.gif"), "");
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].rfind("この拡張子のファイルは読み込めません。", 0), 0u) << Errors[0];
    EXPECT_NE(Errors[0].find(PathS("picture.gif")), std::string::npos);
    Errors.clear();
}

// A file that gives no pixels (an empty bitmap file) and a picture that
// cannot be scaled to the height are errors that name their own file, however
// the pair was opened; the composite stays as it was.
TEST_F(Pairs, AFileThatGivesNoPairIsNamedInTheMessage)
{
    OpenBoth();
    const TColor Shown = LeftColour();
    const std::string PairKey = Form->History().Data(0);
    std::ofstream(Folder / "empty.bmp").close();
    const auto ExpectOneErrorNaming = [&](const std::string& Path, const std::string& Words) {
        ASSERT_EQ(Errors.size(), 1u);
        EXPECT_NE(Errors[0].find(Words), std::string::npos) << Errors[0];
        EXPECT_NE(Errors[0].find(Path), std::string::npos) << Errors[0];
        Errors.clear();
        EXPECT_EQ(LeftColour(), Shown);
    };
    const std::string NoPixels = "には画像がありません";

    // From the open dialog, either side.
    Run(Form->actOpen, {ChooseFiles({Path("empty.bmp"), Path("right.jpg")})});
    ExpectOneErrorNaming(PathS("empty.bmp"), NoPixels);
    Run(Form->actOpenRight, {ChooseFiles({Path("empty.bmp")})});
    ExpectOneErrorNaming(PathS("empty.bmp"), NoPixels);
    EXPECT_EQ(Form->RightName(), PathS("right.jpg"));

    // Dropped.
    Drop({Path("left.bmp"), Path("empty.bmp")});
    ExpectOneErrorNaming(PathS("empty.bmp"), NoPixels);

    // A recent pair whose file has since been emptied.
    std::filesystem::resize_file(Folder / "left.bmp", 0);
    Guarded([&] { Form->History().OnClick(Form->History(), PairKey); });
    ExpectOneErrorNaming(PathS("left.bmp"), NoPixels);

    // A right picture one pixel wide cannot be scaled to the height: the
    // message names it, not the left file.
    WriteBmp(Folder / "left.bmp", 60, 30, Red);
    WriteBmp(Folder / "one-pixel-wide.bmp", 1, 1000, Green);
    OpenPair(PathS("left.bmp"), PathS("one-pixel-wide.bmp"));
    ExpectOneErrorNaming(PathS("one-pixel-wide.bmp"), "画像の幅が狭すぎるため縮小できません");
}

TEST_F(Pairs, PasteIntoEachSide)
{
    OpenBoth();
    auto Offer = [](int W, int H, QColor C) {
        QImage Image(W, H, QImage::Format_ARGB32);
        Image.fill(C);
        QGuiApplication::clipboard()->setImage(Image);
    };
    Offer(50, 25, QColor(30, 200, 30));
    Run(Form->actPasteLeft, {});
    EXPECT_EQ(Form->LeftName(), "クリップボード");
    EXPECT_EQ(SidePicture(Form->Session(), TPairSide::Left).Width(), 50);
    EXPECT_EQ(SidePicture(Form->Session(), TPairSide::Left).PixelFormat(), pf24bit);
    EXPECT_EQ(LeftColour(), Green);
    EXPECT_TRUE(Near(RightColour(), Blue));
    EXPECT_EQ(Form->RightName(), PathS("right.jpg"));

    Offer(20, 20, QColor(230, 220, 20));
    Run(Form->actPasteRight, {});
    EXPECT_EQ(Form->RightName(), "クリップボード");
    EXPECT_EQ(RightColour(), Yellow);
    EXPECT_EQ(LeftColour(), Green);

    // The plain paste asks for the side.
    Offer(20, 20, QColor(220, 30, 30));
    TQuestion Asked;
    Run(Form->actPaste, {Answer(TAnswer::Left, &Asked)});
    EXPECT_EQ(Asked.Text, "どちらに貼り付けますか？");
    EXPECT_EQ(LeftColour(), Red);
    EXPECT_EQ(RightColour(), Yellow);
    // Pasting adds no recent pair.
    EXPECT_EQ(Form->History().Count(), 1);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(Pairs, PastingWithoutAPictureChangesNothing)
{
    OpenBoth();
    QGuiApplication::clipboard()->setText("text only");
    Form->UpdateActions();
    for (QAction* A : {Form->actPaste, Form->actPasteLeft, Form->actPasteRight})
        EXPECT_FALSE(A->isEnabled());
    Form->actPasteSideExecute(Form->actPasteLeft); // checks again itself
    EXPECT_TRUE(Errors.empty());
    try {
        Form->PasteInto(true);
        ADD_FAILURE() << "pasted from a clipboard without a picture";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Code(), TMsg::ClipboardUnsupported);
    }
    EXPECT_EQ(Form->LeftName(), PathS("left.bmp"));
    EXPECT_EQ(LeftColour(), Red);
}

TEST_F(Pairs, SwappingTwiceRestoresEverythingWithoutScaling)
{
    OpenBoth();
    const TBitmap* LeftScaled = &Form->Session().Scaled(TPairSide::Left);
    const TBitmap* RightScaled = &Form->Session().Scaled(TPairSide::Right);
    // Only a new scaling would show this.
    PictureBehindTheBack(Form->Session(), TPairSide::Left).Canvas().Brush.Color = Green;
    PictureBehindTheBack(Form->Session(), TPairSide::Left).Canvas().FillRect(TRect{0, 0, 60, 30});

    Run(Form->actSwap, {});
    EXPECT_TRUE(Near(LeftColour(), Blue));
    EXPECT_EQ(RightColour(), Red);
    EXPECT_EQ(Form->LeftName(), PathS("right.jpg"));
    EXPECT_EQ(Form->RightName(), PathS("left.bmp"));
    EXPECT_EQ(&Form->Session().Scaled(TPairSide::Left), RightScaled);
    EXPECT_EQ(SidePicture(Form->Session(), TPairSide::Right).Pixel(0, 0), Green);

    Run(Form->actSwap, {});
    EXPECT_EQ(LeftColour(), Red);
    EXPECT_TRUE(Near(RightColour(), Blue));
    EXPECT_EQ(Form->LeftName(), PathS("left.bmp"));
    EXPECT_EQ(Form->RightName(), PathS("right.jpg"));
    EXPECT_EQ(&Form->Session().Scaled(TPairSide::Left), LeftScaled);
    EXPECT_EQ(&Form->Session().Scaled(TPairSide::Right), RightScaled);
    EXPECT_EQ(Form->History().Count(), 1);

    // One side only: the picture moves over and leaves its side empty.
    PutPicture(Form->Session(), TPairSide::Right, [](TBitmap&) {});
    Form->Refresh();
    Run(Form->actSwap, {});
    EXPECT_TRUE(SidePicture(Form->Session(), TPairSide::Left).Empty());
    EXPECT_EQ(Composite().Width(), 310);
    EXPECT_EQ(Composite().Pixel(309, 150), Red); // still the scaled picture
}

// The JPEG page reports and shows the encoding of the composite as it is now.
class JpegPage : public Pairs {
protected:
    void ExpectPageShowsComposite(const char* After)
    {
        SCOPED_TRACE(After);
        const int Quality = 100 - 10 * Form->trcQuality->value();
        const std::string Expected =
            Format("画像サイズ:%dx%d JPEG画質:%d ファイルサイズ:%s", Composite().Width(), Composite().Height(), Quality,
                   FormatFileSize(std::int32_t(Form->JpegBytes().size())).c_str());
        EXPECT_EQ(Form->lblQuality->text().toStdString(), Expected);
        ASSERT_EQ(Form->JpegPreview().Width(), Composite().Width());
        ASSERT_EQ(Form->JpegPreview().Height(), Composite().Height());
        for (int X : {20, Composite().Width() - 20})
            if (Composite().Width() > 40)
                EXPECT_TRUE(Near(Form->JpegPreview().Pixel(X, 150), Composite().Pixel(X, 150), 40)) << X;
        // The preview is the held bytes decoded.
        TBitmap Decoded;
        DecodeJpeg(Form->JpegBytes().data(), Form->JpegBytes().size(), Decoded);
        EXPECT_EQ(Decoded.Pixel(5, 150), Form->JpegPreview().Pixel(5, 150));
    }
};

TEST_F(JpegPage, EveryChangeRefreshesTheLabelAndThePreview)
{
    Form->chkCrop->click(); // whole pictures: each change below changes the size
    Form->trcQuality->setValue(2);
    Form->pgcSettings->setCurrentWidget(Form->tabJpeg);
    ExpectPageShowsComposite("selecting the page");
    OpenBoth();
    EXPECT_EQ(Composite().Width(), 910);
    ExpectPageShowsComposite("opening");
    QImage Image(100, 50, QImage::Format_RGB32);
    Image.fill(QColor(30, 200, 30));
    QGuiApplication::clipboard()->setImage(Image);
    Run(Form->actPasteRight, {});
    EXPECT_EQ(Composite().Width(), 1210);
    ExpectPageShowsComposite("pasting");
    Run(Form->actSwap, {});
    ExpectPageShowsComposite("swapping");
    OpenPair("", PathS("left.bmp"));
    ExpectPageShowsComposite("opening one side");

    struct TCase {
        int Position;
        const char* Quality;
    };
    for (const TCase& C : {TCase{0, "JPEG画質:100 "}, TCase{10, "JPEG画質:0 "}, TCase{2, "JPEG画質:80 "}}) {
        Form->trcQuality->setValue(C.Position);
        EXPECT_TRUE(Form->lblQuality->text().contains(C.Quality)) << Form->lblQuality->text().toStdString();
        ExpectPageShowsComposite(C.Quality);
    }
    EXPECT_TRUE(Errors.empty());
}

TEST_F(JpegPage, SavingWritesTheMeasuredBytes)
{
    OpenBoth();
    Form->trcQuality->setValue(3);
    Form->pgcSettings->setCurrentWidget(Form->tabJpeg);
    const QString Label = Form->lblQuality->text();
    QStringList Filters;
    QString Suffix;
    Run(Form->actSaveAs, {[&](QWidget* W) {
            auto* Dialog = static_cast<QFileDialog*>(W);
            Filters = Dialog->nameFilters();
            Suffix = Dialog->defaultSuffix();
            ChooseFiles({Path("stereo")})(W); // no extension typed
        }});
    EXPECT_EQ(Filters, QStringList({"JPEG ファイル (*.jpg *.jpeg)", "MPO ステレオ写真 (*.mpo)"}));
    EXPECT_EQ(Suffix, "jpg");
    const auto File = ReadBytes(Folder / "stereo.jpg");
    ASSERT_FALSE(File.empty());
    EXPECT_TRUE(Label.endsWith(QString::fromStdString(FormatFileSize(std::int32_t(File.size())))));
    EXPECT_EQ(File, Form->JpegBytes());
    const auto Markers = pairlume::testing::ReadMarkers(File);
    EXPECT_TRUE(Markers.Progressive);
    EXPECT_FALSE(Markers.AnyStandardHuffmanTable);
    TBitmap Saved;
    DecodeJpeg(File.data(), File.size(), Saved);
    EXPECT_EQ(Saved.Width(), 610);
    EXPECT_EQ(Saved.Height(), 300);

    // The dialog opens with the last name; saving over it asks first.
    QString Offered;
    bool Asked = false;
    Form->trcQuality->setValue(0);
    Run(Form->actSaveAs, {[&](QWidget* W) {
                              auto* Dialog = static_cast<QFileDialog*>(W);
                              Offered = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
                              static_cast<QDialog*>(Dialog)->accept();
                          },
                          [&](QWidget* W) {
                              auto* Box = qobject_cast<QMessageBox*>(W);
                              ASSERT_NE(Box, nullptr);
                              Asked = true;
                              Box->button(QMessageBox::Yes)->click();
                          }});
    EXPECT_EQ(Offered, "stereo.jpg");
    EXPECT_TRUE(Asked);
    EXPECT_EQ(ReadBytes(Folder / "stereo.jpg"), Form->JpegBytes());
    EXPECT_TRUE(Errors.empty());
}

// The typed name says what is written; the chosen type only adds its
// extension to a name without one.
TEST_F(JpegPage, ATypedExtensionDecidesTheSavedType)
{
    OpenBoth();
    struct TCase {
        int Filter; // 0: JPEG, 1: MPO
        const char* Typed;
        const char* Written;
        bool Mpo;
    };
    const TCase Cases[] = {
        {0, "typed.mpo", "typed.mpo", true},   {1, "typed.jpg", "typed.jpg", false},
        {1, "typed.JPEG", "typed.JPEG", false}, {1, "bare", "bare.mpo", true},
        {0, "bare", "bare.jpg", false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Typed + std::string(C.Filter ? " with the MPO type" : " with the JPEG type"));
        Run(Form->actSaveAs, {[&](QWidget* W) {
                auto* Dialog = static_cast<QFileDialog*>(W);
                // As a user picks it: through the type box.
                auto* Types = Dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                ASSERT_NE(Types, nullptr);
                Types->setCurrentIndex(C.Filter);
                emit Types->activated(C.Filter);
                emit Types->textActivated(Types->currentText());
                ChooseFiles({Path(C.Typed)})(W);
            }});
        const auto File = ReadBytes(Folder / C.Written);
        ASSERT_FALSE(File.empty());
        const std::string Text(File.begin(), File.end());
        // An MPO holds its index and a second image; the JPEG is the page's bytes.
        EXPECT_EQ(Text.find(std::string("MPF\0", 4)) != std::string::npos, C.Mpo);
        if (!C.Mpo)
            EXPECT_EQ(File, Form->JpegBytes());
        fs::remove(Folder / C.Written);
    }
    EXPECT_TRUE(Errors.empty());
}

TEST_F(JpegPage, SavingFromAnotherPageSwitchesToTheJpegPageFirst)
{
    OpenBoth();
    ASSERT_NE(Form->pgcSettings->currentWidget(), Form->tabJpeg);
    QWidget* PageAtDialog = nullptr;
    QString LabelAtDialog;
    Run(Form->actSaveAs, {[&](QWidget* W) {
            PageAtDialog = Form->pgcSettings->currentWidget();
            LabelAtDialog = Form->lblQuality->text();
            Cancel()(W);
        }});
    EXPECT_EQ(PageAtDialog, Form->tabJpeg);
    EXPECT_TRUE(LabelAtDialog.startsWith("画像サイズ:610x300 ")) << LabelAtDialog.toStdString();
    EXPECT_EQ(Form->JpegPreview().Width(), 610);
    EXPECT_EQ(Form->pgcSettings->currentWidget(), Form->tabJpeg);
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder), fs::directory_iterator()), 2);
}

TEST_F(JpegPage, CopyPutsTheCompositeNotTheJpegOnTheClipboard)
{
    OpenBoth();
    Form->trcQuality->setValue(9); // quality 10: the JPEG differs visibly
    Form->pgcSettings->setCurrentWidget(Form->tabJpeg);
    Run(Form->actCopy, {});
    const QImage Copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    const QImage Expected = BitmapImage(Composite()).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(Copied.isNull());
    EXPECT_EQ(Copied, Expected);
    EXPECT_NE(Copied, BitmapImage(Form->JpegPreview()).convertToFormat(QImage::Format_RGB32));
}

TEST_F(JpegPage, AFolderThatTakesNoNewFileStillTakesItsOldFile)
{
    OpenBoth();
    const fs::path Locked = Folder / "locked";
    fs::create_directory(Locked);
    std::ofstream(Locked / "old.jpg") << "the old picture, longer than nothing";
    const auto Mode = fs::status(Locked / "old.jpg").permissions();
    tests::TUnwritableFolder Lock(Locked);
    if (!Lock.Works())
        GTEST_SKIP() << "this system cannot make a folder unwritable";
    const auto YesToReplace = [](QWidget* W) { static_cast<QMessageBox*>(W)->button(QMessageBox::Yes)->click(); };

    // The file the user may write is written, in place.
    Run(Form->actSaveAs, {ChooseFiles({QString::fromStdString((Locked / "old.jpg").string())}), YesToReplace});
    EXPECT_TRUE(Errors.empty());
    EXPECT_EQ(ReadBytes(Locked / "old.jpg"), Form->JpegBytes());
    EXPECT_EQ(fs::status(Locked / "old.jpg").permissions(), Mode);

    // A new file there cannot be made, and the message says why.
    Run(Form->actSaveAs, {ChooseFiles({QString::fromStdString((Locked / "new.jpg").string())})});
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "ファイル " + (Locked / "new.jpg").string() + " を作成できません（書き込みの権限がありません）.");
    Errors.clear();
    EXPECT_EQ(std::distance(fs::directory_iterator(Locked), fs::directory_iterator()), 1);
}

TEST_F(Pairs, DroppedFilesOpen)
{
    // Two files: the first left, the second right, wherever they fall.
    Drop({Path("right.jpg"), Path("left.bmp")}, 10);
    EXPECT_EQ(Form->LeftName(), PathS("right.jpg"));
    EXPECT_EQ(Form->RightName(), PathS("left.bmp"));
    EXPECT_EQ(Form->History().Data(0), PathS("right.jpg") + "|" + PathS("left.bmp"));

    // One file: the half of the preview it falls on.
    WriteBmp(Folder / "green.bmp", 30, 30, Green);
    const int W = Form->pbxPreview->width();
    Drop({Path("green.bmp")}, W - 10);
    EXPECT_EQ(Form->RightName(), PathS("green.bmp"));
    EXPECT_EQ(RightColour(), Green);
    Drop({Path("left.bmp")}, 10);
    EXPECT_EQ(Form->LeftName(), PathS("left.bmp"));
    EXPECT_EQ(LeftColour(), Red);
    EXPECT_TRUE(Errors.empty());

    // A file the program cannot read gets its message.
    std::ofstream(Folder / "notes.txt") << "text";
    Drop({Path("notes.txt")}, 10);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].rfind("この拡張子のファイルは読み込めません。", 0), 0u);
    Errors.clear();

    // Anything but local files is refused at once.
    QMimeData Text;
    Text.setText("words");
    QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Text, Qt::LeftButton, Qt::NoModifier);
    Enter.setAccepted(false);
    QApplication::sendEvent(Form.get(), &Enter);
    EXPECT_FALSE(Enter.isAccepted());
}

TEST_F(Pairs, FontButtonChoosesFamilyAndSizeInPixels)
{
    Form->edtText->setText("あいう");
    OpenBoth();
    auto Gap = [&] {
        std::vector<TColor> Pixels;
        for (int Y = 0; Y < 300; ++Y)
            for (int X = 290; X < 320; ++X)
                Pixels.push_back(Composite().Pixel(X, Y));
        return Pixels;
    };
    const auto Before = Gap();
    const TPairSettings Old = Form->PairSettings();

    // The caption's own dialog, owned by the window, showing the stored
    // family and size. Cancelling changes nothing.
    QString Offered, OfferedSize;
    bool Owned = false;
    {
        TModalSteps Cancelled({[&](QWidget* W) {
            auto* Dialog = qobject_cast<TCaptionFontDialog*>(W);
            ASSERT_NE(Dialog, nullptr);
            Owned = Dialog->parentWidget() == Form.get();
            Offered = Dialog->edtFamily->text();
            OfferedSize = Dialog->cmbSize->currentText();
            Dialog->lstFamily->setCurrentItem(Dialog->lstFamily->findItems("IPAゴシック", Qt::MatchExactly).value(0));
            QTest::mouseClick(Dialog->btnCancel, Qt::LeftButton);
        }});
        Form->btnFont->click();
        ASSERT_EQ(Cancelled.Done(), 1u);
    }
    EXPECT_TRUE(Owned);
    EXPECT_EQ(Offered, "IPA P明朝");
    EXPECT_EQ(OfferedSize, "18");
    EXPECT_EQ(Form->PairSettings().TextFont, Old.TextFont);
    EXPECT_EQ(Form->PairSettings().TextSize, 18);
    EXPECT_EQ(Gap(), Before);

    {
        TModalSteps Accepted({[&](QWidget* W) {
            auto* Dialog = static_cast<TCaptionFontDialog*>(W);
            QListWidgetItem* Item = Dialog->lstFamily->findItems("IPAゴシック", Qt::MatchExactly).value(0);
            ASSERT_NE(Item, nullptr);
            Dialog->lstFamily->scrollToItem(Item);
            QTest::mouseClick(Dialog->lstFamily->viewport(), Qt::LeftButton, {},
                              Dialog->lstFamily->visualItemRect(Item).center());
            Dialog->cmbSize->lineEdit()->selectAll();
            QTest::keyClicks(Dialog->cmbSize->lineEdit(), "40");
            QTest::mouseClick(Dialog->btnOK, Qt::LeftButton);
        }});
        Form->btnFont->click();
        ASSERT_EQ(Accepted.Done(), 1u);
    }
    EXPECT_EQ(Form->PairSettings().TextFont, "IPAゴシック");
    EXPECT_EQ(Form->PairSettings().TextSize, 40);
    EXPECT_NE(Gap(), Before);
    EXPECT_TRUE(Errors.empty());
}

// ---------------------------------------------------------------------------
// Stereo files: an MPO or a JPS fills both sides in one step.

namespace {

std::vector<std::uint8_t> JpegBytes(int W, int H, TColor LeftHalf, TColor RightHalf)
{
    TBitmap B;
    B.Allocate(pf24bit, W, H);
    B.Canvas().Brush.Color = LeftHalf;
    B.Canvas().FillRect(TRect{0, 0, W / 2, H});
    B.Canvas().Brush.Color = RightHalf;
    B.Canvas().FillRect(TRect{W / 2, 0, W, H});
    TJPEGImage Jpeg;
    Jpeg.SetCompressionQuality(100);
    Jpeg.CompressFrom(B);
    return Jpeg.Data();
}

void WriteFileBytes(const fs::path& Path, const std::vector<std::uint8_t>& Bytes)
{
    std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), long(Bytes.size()));
}

// Selects the save dialog's file type as a user does in its combo box.
void ChooseFileType(QWidget* Dialog, const QString& Filter)
{
    auto* Combo = Dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(Combo, nullptr);
    const int Index = Combo->findText(Filter);
    ASSERT_GE(Index, 0);
    Combo->setCurrentIndex(Index);
    emit Combo->activated(Index);
    emit Combo->textActivated(Filter);
}

} // namespace

TEST_F(Pairs, StereoFilesOpenBothSidesFromTheDialogTheRecentPairsAndADrop)
{
    WriteFileBytes(Folder / "pair.mpo", MakeMpo(JpegBytes(40, 40, Red, Red), JpegBytes(40, 40, Blue, Blue)));
    // Cross-eyed: the left half is the right view.
    WriteFileBytes(Folder / "pair.jps", JpegBytes(80, 40, Green, Yellow));

    // Chosen alone, an MPO asks nothing and becomes a recent pair.
    Run(Form->actOpen, {ChooseFiles({Path("pair.mpo")})});
    EXPECT_TRUE(Near(LeftColour(), Red));
    EXPECT_TRUE(Near(RightColour(), Blue));
    EXPECT_EQ(Form->LeftName(), PathS("pair.mpo"));
    EXPECT_EQ(Form->RightName(), PathS("pair.mpo"));
    ASSERT_EQ(Form->History().Count(), 1);
    const std::string MpoKey = Form->History().Data(0);
    EXPECT_EQ(MpoKey, PathS("pair.mpo") + "|" + PathS("pair.mpo"));
    EXPECT_EQ(Form->History().Caption(0), "左:pair.mpo 右:pair.mpo");

    Run(Form->actOpen, {ChooseFiles({Path("pair.jps")})});
    EXPECT_TRUE(Near(LeftColour(), Yellow));
    EXPECT_TRUE(Near(RightColour(), Green));

    // The recent entry reopens both views.
    Form->History().OnClick(Form->History(), MpoKey);
    EXPECT_TRUE(Near(LeftColour(), Red));
    EXPECT_TRUE(Near(RightColour(), Blue));
    EXPECT_EQ(Form->History().Data(0), MpoKey);

    // One side at a time, an MPO gives the view of that side.
    OpenBoth();
    Run(Form->actOpenLeft, {ChooseFiles({Path("pair.mpo")})});
    EXPECT_TRUE(Near(LeftColour(), Red));
    EXPECT_TRUE(Near(RightColour(), Blue)); // right.jpg still
    Run(Form->actOpenRight, {ChooseFiles({Path("pair.jps")})});
    EXPECT_TRUE(Near(RightColour(), Green));
    EXPECT_EQ(Form->LeftName(), PathS("pair.mpo"));

    // Dropped alone on either half, a stereo file fills both sides.
    Drop({Path("pair.jps")});
    EXPECT_TRUE(Near(LeftColour(), Yellow));
    EXPECT_TRUE(Near(RightColour(), Green));
    EXPECT_EQ(Form->History().Data(0), PathS("pair.jps") + "|" + PathS("pair.jps"));

    // An MPO of a single image is a JPEG: chosen alone, it asks for its side.
    WriteFileBytes(Folder / "single.mpo", JpegBytes(30, 30, Green, Green));
    Run(Form->actOpen, {ChooseFiles({Path("single.mpo")}), Answer(TAnswer::Right)});
    EXPECT_TRUE(Near(RightColour(), Green));
    EXPECT_TRUE(Near(LeftColour(), Yellow));
    EXPECT_EQ(Form->History().Data(0), PathS("single.mpo"));
    // So is one whose second image is no view (MP type "undefined", as a
    // phone's gain map): never a pair.
    std::vector<std::uint8_t> GainMap = MakeMpo(JpegBytes(30, 30, Blue, Blue), JpegBytes(60, 60, Red, Red));
    std::fill_n(GainMap.begin() + 2 + 18 + 8 + 50 + 16, 4, 0);
    WriteFileBytes(Folder / "photo.mpo", GainMap);
    Run(Form->actOpen, {ChooseFiles({Path("photo.mpo")}), Answer(TAnswer::Left)});
    EXPECT_TRUE(Near(LeftColour(), Blue));
    EXPECT_TRUE(Near(RightColour(), Green));
    EXPECT_EQ(Form->History().Data(0), PathS("photo.mpo"));
    EXPECT_TRUE(Errors.empty());
}

TEST_F(Pairs, AStereoFileThatLiesShowsItsMessageAndChangesNothing)
{
    OpenBoth();
    std::vector<std::uint8_t> Mpo = MakeMpo(JpegBytes(40, 40, Green, Green), JpegBytes(40, 40, Yellow, Yellow));
    // The second image's offset, far past the end.
    Mpo[2 + 18 + 8 + 50 + 16 + 8] = 0x7F;
    WriteFileBytes(Folder / "lying.mpo", Mpo);
    Run(Form->actOpen, {ChooseFiles({Path("lying.mpo")})});
    OpenPair(PathS("lying.mpo"), PathS("lying.mpo"));
    ASSERT_EQ(Errors.size(), 2u);
    for (const std::string& E : Errors)
        EXPECT_EQ(E.rfind("MPO ファイルの画像の索引 (MP Index IFD) が壊れているため", 0), 0u) << E;
    Errors.clear();
    EXPECT_EQ(LeftColour(), Red);
    EXPECT_TRUE(Near(RightColour(), Blue));
    EXPECT_EQ(Form->History().Count(), 1);
}

TEST_F(JpegPage, SavingAsMpoWritesBothSquaresAndReopensAsThem)
{
    OpenBoth();
    Form->trcQuality->setValue(3);
    Form->pgcSettings->setCurrentWidget(Form->tabJpeg);
    const std::vector<std::uint8_t> JpegBefore = Form->JpegBytes();
    const QString LabelBefore = Form->lblQuality->text();
    QString Suffix;
    Run(Form->actSaveAs, {[&](QWidget* W) {
            ChooseFileType(W, "MPO ステレオ写真 (*.mpo)");
            Suffix = static_cast<QFileDialog*>(W)->defaultSuffix();
            ChooseFiles({Path("pair")})(W);
        }});
    EXPECT_EQ(Suffix, "mpo");
    const auto File = ReadBytes(Folder / "pair.mpo");
    const auto Images = ReadMpoImages(File.data(), File.size());
    ASSERT_EQ(Images.size(), 2u);
    // The JPEG page's bytes and label stay as they were.
    EXPECT_EQ(Form->JpegBytes(), JpegBefore);
    EXPECT_EQ(Form->lblQuality->text(), LabelBefore);

    // What encoding and decoding each square at quality 70 gives.
    TBitmap Expected[2];
    const TBitmap* Squares[2] = {&Form->Session().Square(TPairSide::Left), &Form->Session().Square(TPairSide::Right)};
    for (int Side = 0; Side < 2; ++Side) {
        TJPEGImage Page;
        Page.SetProgressiveEncoding(true);
        Page.SetCompressionQuality(70);
        Page.CompressFrom(*Squares[Side]);
        DecodeJpeg(Page.Data().data(), Page.DataSize(), Expected[Side]);
        EXPECT_EQ(Expected[Side].Width(), 300);
    }
    OpenPair(PathS("pair.mpo"), PathS("pair.mpo"));
    for (int Side = 0; Side < 2; ++Side) {
        SCOPED_TRACE(Side);
        const TBitmap& Source = SidePicture(Form->Session(), Side == 0 ? TPairSide::Left : TPairSide::Right);
        ASSERT_EQ(Source.Width(), Expected[Side].Width());
        ASSERT_EQ(Source.Height(), Expected[Side].Height());
        int Different = 0;
        for (int Y = 0; Y < Source.Height(); ++Y)
            Different += std::memcmp(Source.ScanLine(Y), Expected[Side].ScanLine(Y), std::size_t(Source.Width()) * 3) != 0;
        EXPECT_EQ(Different, 0);
    }
    EXPECT_TRUE(Errors.empty());

    // The JPEG type still writes the JPEG page's bytes.
    Run(Form->actSaveAs, {[&](QWidget* W) {
            ChooseFileType(W, "JPEG ファイル (*.jpg *.jpeg)");
            Suffix = static_cast<QFileDialog*>(W)->defaultSuffix();
            ChooseFiles({Path("flat")})(W);
        }});
    EXPECT_EQ(Suffix, "jpg");
    EXPECT_EQ(ReadBytes(Folder / "flat.jpg"), Form->JpegBytes());
}

// The typed name decides what is written: a typed .mpo the MPO, a typed .jpg
// or .jpeg the JPEG, whichever type the dialog shows; the type's extension is
// added only to a name without one. exiftool tells what each file is.
TEST_F(JpegPage, TheTypedExtensionDecidesWhatIsWritten)
{
    OpenBoth();
    Form->pgcSettings->setCurrentWidget(Form->tabJpeg);
    const auto ImagesIn = [](const fs::path& File) {
        std::FILE* Pipe = popen(("exiftool -s3 -NumberOfImages '" + File.string() + "'").c_str(), "r");
        char Line[64] = {};
        const bool Read = Pipe && std::fgets(Line, sizeof Line, Pipe);
        if (Pipe)
            pclose(Pipe);
        return Read ? std::atoi(Line) : 1; // a JPEG without an MP index: one image
    };
    struct {
        const char* Type;
        const char* Typed;
        const char* Written;
        bool Mpo;
    } const Cases[] = {
        {"JPEG ファイル (*.jpg *.jpeg)", "typed.mpo", "typed.mpo", true},
        {"JPEG ファイル (*.jpg *.jpeg)", "typed2.MPO", "typed2.MPO", true},
        {"MPO ステレオ写真 (*.mpo)", "typed.jpg", "typed.jpg", false},
        {"MPO ステレオ写真 (*.mpo)", "typed.Jpeg", "typed.Jpeg", false},
        {"MPO ステレオ写真 (*.mpo)", "bare", "bare.mpo", true},
        {"JPEG ファイル (*.jpg *.jpeg)", "bare", "bare.jpg", false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Typed);
        Run(Form->actSaveAs, {[&](QWidget* W) {
                ChooseFileType(W, QString::fromUtf8(C.Type));
                ChooseFiles({Path(C.Typed)})(W);
            }});
        ASSERT_TRUE(fs::exists(Folder / C.Written));
        if (C.Mpo)
            EXPECT_EQ(ImagesIn(Folder / C.Written), 2);
        else
            EXPECT_TRUE(ReadBytes(Folder / C.Written) == Form->JpegBytes()) << "not the JPEG page's bytes";
    }
    EXPECT_TRUE(Errors.empty());
}

TEST_F(JpegPage, SavingAsMpoNeedsBothSides)
{
    OpenPair(PathS("left.bmp"), "");
    Run(Form->actSaveAs, {[&](QWidget* W) {
            ChooseFileType(W, "MPO ステレオ写真 (*.mpo)");
            ChooseFiles({Path("half.mpo")})(W);
        }});
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].rfind("MPO ファイルとして保存するには左右両方の画像が必要です", 0), 0u);
    Errors.clear();
    EXPECT_FALSE(fs::exists(Folder / "half.mpo"));
}

namespace {

std::vector<std::uint8_t> CompositeBytes(const TBitmap& B)
{
    std::vector<std::uint8_t> Bytes;
    for (int Y = 0; Y < B.Height(); ++Y)
        Bytes.insert(Bytes.end(), B.ScanLine(Y), B.ScanLine(Y) + std::size_t(B.Width()) * 3);
    return Bytes;
}

} // namespace

TEST_F(Pairs, AutomaticAlignmentCorrectsTheRightViewAndSaysByHowMuch)
{
    OpenAlignablePair();
    EXPECT_FALSE(Form->chkAutoAlign->isChecked());
    EXPECT_EQ(Form->lblAlign->text(), "");
    const std::vector<std::uint8_t> Unaligned = CompositeBytes(Composite());

    QTest::mouseClick(Form->chkAutoAlign, Qt::LeftButton);
    ASSERT_TRUE(Form->chkAutoAlign->isChecked());
    EXPECT_TRUE(Form->Session().StagesAligned());
    EXPECT_EQ(Form->lblAlign->text(), "上下 +9 px 回転 +1.00° 倍率 101.0%");
    EXPECT_NE(CompositeBytes(Composite()), Unaligned);

    // The gap is no reason to measure again; swapping the sides is.
    Form->trcSpace->setValue(20);
    EXPECT_EQ(Form->Session().Measurements(), 1);
    Run(Form->actSwap, {});
    EXPECT_EQ(Form->Session().Measurements(), 2);
    EXPECT_EQ(Form->lblAlign->text(), "上下 −9 px 回転 −1.00° 倍率 99.0%");
    Run(Form->actSwap, {});
    Form->trcSpace->setValue(10);

    QTest::mouseClick(Form->chkAutoAlign, Qt::LeftButton);
    EXPECT_EQ(Form->lblAlign->text(), "");
    EXPECT_EQ(CompositeBytes(Composite()), Unaligned);

    // A right picture of another scene: composed as it is.
    QTest::mouseClick(Form->chkAutoAlign, Qt::LeftButton);
    OpenPair("", PathS("other.bmp"));
    EXPECT_EQ(Form->lblAlign->text(), "位置合わせできません");
    EXPECT_FALSE(Form->Session().StagesAligned());
    EXPECT_EQ(Composite().Width(), 300 + 10 + 300);
    EXPECT_TRUE(Errors.empty());
}

// What the sources' files say about the photos goes with each side: Save As
// writes the left one's into the JPEG and each view's own into the MPO (no
// GPS, sizes of the saved pictures, each profile intact), and the JPEG page
// measures those bytes. A swap takes it along; a pasted picture has none.
TEST_F(JpegPage, SavedPicturesCarryEachSidesOwnPhotoMetadata)
{
    tests::WriteTestProfile(Folder / "left.icc", 4000, 1);
    tests::WriteTestProfile(Folder / "right.icc", 90000, 2);
    tests::TCameraPhoto Left, Right;
    Left.Width = 400;
    Left.Height = 300;
    Left.ProfileFile = (Folder / "left.icc").string();
    Right.Make = "NIKON CORPORATION";
    Right.Taken = "2023:01:02 03:04:05";
    Right.BigEndian = true;
    Right.ProfileFile = (Folder / "right.icc").string();
    tests::WriteCameraPhoto(Folder / "cam-left.jpg", Left);
    tests::WriteCameraPhoto(Folder / "cam-right.jpg", Right);
    const auto Tag = [](const std::map<std::string, std::string>& T, const char* Name) {
        return T.count(Name) ? T.at(Name) : std::string("<none>");
    };
    const auto SaveAs = [&](const char* Type, const char* Name) {
        Run(Form->actSaveAs, {[&](QWidget* W) {
                ChooseFileType(W, Type);
                ChooseFiles({Path(Name)})(W);
            }});
    };
    OpenPair(PathS("cam-left.jpg"), PathS("cam-right.jpg"));
    Form->pgcSettings->setCurrentWidget(Form->tabJpeg);
    SaveAs("JPEG ファイル (*.jpg *.jpeg)", "flat.jpg");
    const std::vector<std::uint8_t> Flat = ReadBytes(Folder / "flat.jpg");
    EXPECT_EQ(Flat, Form->JpegBytes());
    EXPECT_TRUE(Form->lblQuality->text().endsWith(QString::fromStdString(FormatFileSize(std::int32_t(Flat.size())))));
    auto T = tests::ExifToolTags(Folder / "flat.jpg");
    EXPECT_EQ(Tag(T, "IFD0:Make"), "Canon");
    EXPECT_EQ(Tag(T, "ExifIFD:ExifImageWidth"), std::to_string(Composite().Width()));
    EXPECT_EQ(Tag(T, "GPS:GPSLatitude"), "<none>");
    EXPECT_TRUE(tests::ExtractedProfile(Folder / "flat.jpg") == tests::ReadFile(Folder / "left.icc"));

    SaveAs("MPO ステレオ写真 (*.mpo)", "pair.mpo");
    const std::vector<std::uint8_t> Mpo = ReadBytes(Folder / "pair.mpo");
    const std::vector<TMpoImage> Views = ReadMpoImages(Mpo.data(), Mpo.size());
    ASSERT_EQ(Views.size(), 2u);
    tests::WriteBytes(Folder / "view1.jpg", {Mpo.begin(), Mpo.begin() + std::ptrdiff_t(Views[1].Offset)});
    tests::WriteBytes(Folder / "view2.jpg", {Mpo.begin() + std::ptrdiff_t(Views[1].Offset), Mpo.end()});
    EXPECT_EQ(Tag(tests::ExifToolTags(Folder / "pair.mpo"), "MPF0:NumberOfImages"), "2");
    const struct {
        const char* File;
        const char* Make;
        const char* Order;
        const char* Profile;
        const TBitmap& Square;
    } Expected[] = {{"view1.jpg", "Canon", "II", "left.icc", Form->Session().Square(TPairSide::Left)},
                    {"view2.jpg", "NIKON CORPORATION", "MM", "right.icc", Form->Session().Square(TPairSide::Right)}};
    for (const auto& E : Expected) {
        SCOPED_TRACE(E.File);
        T = tests::ExifToolTags(Folder / E.File);
        EXPECT_EQ(Tag(T, "IFD0:Make"), E.Make);
        EXPECT_EQ(Tag(T, "File:ExifByteOrder"), E.Order);
        EXPECT_EQ(Tag(T, "ExifIFD:ExifImageWidth"), std::to_string(E.Square.Width()));
        EXPECT_EQ(Tag(T, "ExifIFD:ExifImageHeight"), std::to_string(E.Square.Height()));
        EXPECT_EQ(Tag(T, "GPS:GPSLatitude"), "<none>");
        EXPECT_EQ(Tag(T, "IFD0:Orientation"), "<none>");
        EXPECT_TRUE(tests::ExtractedProfile(Folder / E.File) == tests::ReadFile(Folder / E.Profile));
    }

    Run(Form->actSwap, {});
    SaveAs("JPEG ファイル (*.jpg *.jpeg)", "swapped.jpg");
    EXPECT_EQ(Tag(tests::ExifToolTags(Folder / "swapped.jpg"), "IFD0:Make"), "NIKON CORPORATION");

    // Off: the bytes of a pair without metadata, measured as such.
    Form->chkMetadata->setChecked(false);
    EXPECT_EQ(Form->JpegBytes(), tests::WithoutMetadataSegments(ReadBytes(Folder / "swapped.jpg")));
    EXPECT_TRUE(Form->lblQuality->text().endsWith(QString::fromStdString(FormatFileSize(std::int32_t(Form->JpegBytes().size())))));
    Form->chkMetadata->setChecked(true);

    QImage Image(100, 50, QImage::Format_RGB32);
    Image.fill(QColor(30, 200, 30));
    QGuiApplication::clipboard()->setImage(Image);
    Run(Form->actPasteLeft, {});
    SaveAs("JPEG ファイル (*.jpg *.jpeg)", "pasted.jpg");
    T = tests::ExifToolTags(Folder / "pasted.jpg");
    EXPECT_EQ(Tag(T, "IFD0:Make"), "<none>");
    EXPECT_TRUE(tests::ExtractedProfile(Folder / "pasted.jpg").empty());
    EXPECT_TRUE(Errors.empty());
}

TEST_F(Pairs, TheAlignmentLabelLeavesTheCropOffsetBarItsWidthAndShowsWhole)
{
    OpenAlignablePair();
    struct TStep {
        std::function<void()> Do;
        const char* Says;
    };
    const TStep Steps[] = {
        {[&] { Form->chkAutoAlign->click(); }, "上下 +9 px 回転 +1.00° 倍率 101.0%"},
        {[&] { OpenPair("", PathS("other.bmp")); }, "位置合わせできません"},
    };
    // At the window's narrowest and at its size on a first start.
    for (const int Width : {Form->minimumWidth(), Form->width()}) {
        SCOPED_TRACE(Width);
        Form->resize(Width, Form->height());
        OpenPair("", PathS("r.bmp"));
        if (Form->chkAutoAlign->isChecked())
            Form->chkAutoAlign->click();
        QApplication::processEvents();
        ASSERT_EQ(Form->lblAlign->text(), "");
        const int Bar = Form->trcCropOffset->width();
        for (const TStep& Step : Steps) {
            Step.Do();
            QApplication::processEvents();
            EXPECT_EQ(Form->lblAlign->text(), Step.Says);
            EXPECT_EQ(Form->trcCropOffset->width(), Bar);
            EXPECT_GE(Form->lblAlign->width(), Form->lblAlign->sizeHint().width());
            EXPECT_LE(Form->lblAlign->geometry().right(), Form->tabCrop->width());
        }
    }
}

namespace {

// A spatial HEIC file of two views of one colour each, the left written
// second: only its group tells the order.
std::vector<std::uint8_t> SpatialHeic(TColor Left, TColor Right)
{
    TBitmap L, R;
    tests::DrawQuadrants(L, 40, 40, {Left, Left, Left, Left});
    tests::DrawQuadrants(R, 40, 40, {Right, Right, Right, Right});
    const tests::THeicFile Heic = tests::EncodeHeic({{&R}, {&L}}, 0);
    return tests::WithStereoGroup(Heic, Heic.Ids[1], Heic.Ids[0]);
}

} // namespace

// A spatial photo opens as an MPO does: alone from the dialog, from the
// command line and by a drop it fills both sides and becomes a recent pair;
// either side's own open takes that side's view. A HEIC photo without a
// group, and a PNG, are pictures for one side.
TEST_F(Pairs, SpatialPhotosOpenLikeMpoFiles)
{
    WriteFileBytes(Folder / "IMG_0001.HEIC", SpatialHeic(Green, Yellow));
    TBitmap Photo;
    tests::DrawQuadrants(Photo, 40, 40, {Blue, Blue, Blue, Blue});
    WriteFileBytes(Folder / "photo.heif", tests::EncodeHeic({{&Photo}}, 0).File);

    Run(Form->actOpen, {ChooseFiles({Path("IMG_0001.HEIC")})});
    EXPECT_TRUE(Near(LeftColour(), Green));
    EXPECT_TRUE(Near(RightColour(), Yellow));
    ASSERT_EQ(Form->History().Count(), 1);
    const std::string Key = Form->History().Data(0);
    EXPECT_EQ(Key, PathS("IMG_0001.HEIC") + "|" + PathS("IMG_0001.HEIC"));
    EXPECT_EQ(Form->History().Caption(0), "左:IMG_0001.HEIC 右:IMG_0001.HEIC");

    OpenBoth();
    Form->History().OnClick(Form->History(), Key);
    EXPECT_TRUE(Near(LeftColour(), Green));
    EXPECT_TRUE(Near(RightColour(), Yellow));

    OpenBoth();
    Run(Form->actOpenRight, {ChooseFiles({Path("IMG_0001.HEIC")})});
    EXPECT_TRUE(Near(RightColour(), Yellow));
    EXPECT_EQ(LeftColour(), Red);
    Run(Form->actOpenLeft, {ChooseFiles({Path("IMG_0001.HEIC")})});
    EXPECT_TRUE(Near(LeftColour(), Green));

    OpenBoth();
    Drop({Path("IMG_0001.HEIC")}, Form->pbxPreview->width() - 10);
    EXPECT_TRUE(Near(LeftColour(), Green));
    EXPECT_TRUE(Near(RightColour(), Yellow));

    OpenBoth();
    Form->OpenFiles({PathS("IMG_0001.HEIC")});
    EXPECT_TRUE(Near(LeftColour(), Green));
    EXPECT_TRUE(Near(RightColour(), Yellow));

    // Without a group: a photo, asking for its side.
    Run(Form->actOpen, {ChooseFiles({Path("photo.heif")}), Answer(TAnswer::Left)});
    EXPECT_TRUE(Near(LeftColour(), Blue));
    EXPECT_TRUE(Near(RightColour(), Yellow));
    EXPECT_EQ(Form->History().Data(0), PathS("photo.heif"));

    // A PNG file opens for one side.
    tests::WriteFile(Folder / "red.png", tests::ToolOutput("convert -size 30x30 xc:'rgb(220,30,30)' png:-"));
    Run(Form->actOpenRight, {ChooseFiles({Path("red.png")})});
    EXPECT_TRUE(Near(RightColour(), Red));
    EXPECT_TRUE(Errors.empty());
}

// One picture holding both views opens in the layout chosen from the menu:
// side by side for parallel viewing, cross-eyed, or one above the other. Its
// recent entry keeps the layout and reopens in it; a file that cannot be cut
// says so and changes nothing.
TEST_F(Pairs, OnePictureOpensAsAPairInTheLayoutChosen)
{
    WriteFileBytes(Folder / "sbs.jpg", JpegBytes(80, 40, Green, Yellow));
    TBitmap Stacked;
    Stacked.Allocate(pf24bit, 40, 80);
    Stacked.Canvas().Brush.Color = Blue;
    Stacked.Canvas().FillRect(TRect{0, 0, 40, 40});
    Stacked.Canvas().Brush.Color = Green;
    Stacked.Canvas().FillRect(TRect{0, 40, 40, 80});
    TJPEGImage Jpeg;
    Jpeg.SetCompressionQuality(100);
    Jpeg.CompressFrom(Stacked);
    WriteFileBytes(Folder / "over-under.jpg", Jpeg.Data());
    ASSERT_TRUE(Form->mnuFile->actions().contains(Form->mnuOpenSplit->menuAction()));

    QString Title;
    Run(Form->actOpenSplitParallel, {ChooseFiles({Path("sbs.jpg")}, &Title)});
    EXPECT_EQ(Title.toStdString(), "左右が並んだ画像を開く: 左右 (左が左目)");
    EXPECT_TRUE(Near(LeftColour(), Green));
    EXPECT_TRUE(Near(RightColour(), Yellow));
    EXPECT_EQ(Form->LeftName(), PathS("sbs.jpg"));
    EXPECT_EQ(Form->RightName(), PathS("sbs.jpg"));
    const std::string Parallel = Form->History().Data(0);
    EXPECT_EQ(Parallel, PathS("sbs.jpg") + "|" + PathS("sbs.jpg") + "|lr");
    EXPECT_EQ(Form->History().Caption(0), "sbs.jpg [左右 (左が左目)]");

    Run(Form->actOpenSplitCross, {ChooseFiles({Path("sbs.jpg")})});
    EXPECT_TRUE(Near(LeftColour(), Yellow));
    EXPECT_TRUE(Near(RightColour(), Green));
    EXPECT_EQ(Form->History().Data(0), PathS("sbs.jpg") + "|" + PathS("sbs.jpg") + "|rl");
    EXPECT_EQ(Form->History().Count(), 2);

    Run(Form->actOpenSplitOverUnder, {ChooseFiles({Path("over-under.jpg")})});
    EXPECT_TRUE(Near(LeftColour(), Blue));
    EXPECT_TRUE(Near(RightColour(), Green));

    // The entry reopens the picture in its layout.
    Form->History().OnClick(Form->History(), Parallel);
    EXPECT_TRUE(Near(LeftColour(), Green));
    EXPECT_TRUE(Near(RightColour(), Yellow));
    EXPECT_EQ(Form->History().Data(0), Parallel);

    // Too narrow to cut.
    WriteFileBytes(Folder / "thin.jpg", JpegBytes(1, 40, Red, Red));
    Run(Form->actOpenSplitCross, {ChooseFiles({Path("thin.jpg")})});
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "画像の幅 (1 ピクセル) では左右の画像に分けられません。\r\n" + PathS("thin.jpg") + ".");
    Errors.clear();
    EXPECT_TRUE(Near(LeftColour(), Green));
    EXPECT_EQ(Form->History().Data(0), Parallel);
}

// Each layout as the window shows it, copies it and saves it; choosing one
// makes only the composite again. Solid views of different widths: the
// layouts use their common 450 x 300 area.
TEST_F(JpegPage, EachLayoutIsShownCopiedAndSaved)
{
    WriteBmp(Folder / "narrow.bmp", 45, 30, Blue);
    Form->chkCrop->click(); // whole pictures: 600 and 450 columns at 300 rows
    OpenPair(PathS("left.bmp"), PathS("narrow.bmp"));
    ASSERT_EQ(Composite().Width(), 1060);
    const TBitmap* Scaled[2] = {&Form->Session().Scaled(TPairSide::Left), &Form->Session().Scaled(TPairSide::Right)};
    // A new scaling or a new square would show this.
    PictureBehindTheBack(Form->Session(), TPairSide::Left).Canvas().Brush.Color = Green;
    PictureBehindTheBack(Form->Session(), TPairSide::Left).Canvas().FillRect(TRect{0, 0, 60, 30});

    // Red (220, 30, 30) and blue (30, 30, 220) by the formulas, worked out by
    // hand: anaglyph red 96.14 + 13.47 + 4.92 - 0.33 - 0.96 - 1.54 = 111.7,
    // green 19.9, blue 255.34; lumas 86.81 and 51.66.
    struct TCase {
        const char* Name;
        int Width, Height;
        TColor Top, Bottom;          // the composite's pixels at (10, 10) and (10, Height - 10)
        TColor RightTop;             // and at (Width - 10, 10)
        std::pair<int, int> Luma;    // the saved file's first sampling factors
    } const Cases[] = {
        {"並べる", 1060, 300, Red, Red, Blue, {2, 2}},
        {"アナグリフ (カラー)", 450, 300, RGB(112, 20, 255), RGB(112, 20, 255), RGB(112, 20, 255), {1, 1}},
        {"アナグリフ (グレー)", 450, 300, RGB(87, 52, 52), RGB(87, 52, 52), RGB(87, 52, 52), {1, 1}},
        {"上下", 450, 600, Red, Blue, Red, {2, 2}},
        {"左右 (半幅)", 450, 300, Red, Red, Blue, {2, 2}},
    };
    ASSERT_EQ(Form->cmbLayout->count(), int(std::size(Cases)));
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Form->pgcSettings->setCurrentWidget(Form->tabLayout);
        Form->cmbLayout->setCurrentIndex(Form->cmbLayout->findText(QString::fromUtf8(C.Name)));
        ASSERT_EQ(Form->cmbLayout->currentText(), QString::fromUtf8(C.Name));
        EXPECT_EQ(&Form->Session().Scaled(TPairSide::Left), Scaled[0]);
        EXPECT_EQ(&Form->Session().Scaled(TPairSide::Right), Scaled[1]);
        ASSERT_EQ(Composite().Width(), C.Width);
        ASSERT_EQ(Composite().Height(), C.Height);
        EXPECT_EQ(Composite().Pixel(10, 10), C.Top);
        EXPECT_EQ(Composite().Pixel(10, C.Height - 10), C.Bottom);
        EXPECT_EQ(Composite().Pixel(C.Width - 10, 10), C.RightTop);

        // The preview at 10 %: the picture's corner lands where it is centred.
        Form->trcZoom->setValue(10);
        QImage Shown(Form->pbxPreview->size(), QImage::Format_RGB32);
        Form->pbxPreview->render(&Shown);
        const int X = (Form->pbxPreview->width() - C.Width / 10) / 2;
        const int Y = (Form->pbxPreview->height() - C.Height / 10) / 2;
        EXPECT_EQ(Shown.pixel(X + 1, Y + 1), qRgb(GetRValue(C.Top), GetGValue(C.Top), GetBValue(C.Top)));
        EXPECT_EQ(Shown.pixel(X - 1, Y - 1), qRgb(0, 0, 0));

        Run(Form->actCopy, {});
        EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                  BitmapImage(Composite()).convertToFormat(QImage::Format_RGB32));

        const std::string Name = "layout" + std::to_string(&C - Cases);
        Run(Form->actSaveAs, {ChooseFiles({Path(Name.c_str())})});
        ExpectPageShowsComposite("saving");
        const auto File = ReadBytes(Folder / (Name + ".jpg"));
        EXPECT_EQ(File, Form->JpegBytes());
        const auto Markers = pairlume::testing::ReadMarkers(File);
        ASSERT_EQ(Markers.Sampling.size(), 3u);
        EXPECT_EQ(Markers.Sampling[0], C.Luma);
        TBitmap Saved;
        DecodeJpeg(File.data(), File.size(), Saved);
        EXPECT_EQ(Saved.Width(), C.Width);
        EXPECT_EQ(Saved.Height(), C.Height);
    }

    // The MPO type still writes the two views, whatever the layout.
    Form->cmbLayout->setCurrentIndex(1);
    Run(Form->actSaveAs, {[&](QWidget* W) {
            ChooseFileType(W, "MPO ステレオ写真 (*.mpo)");
            ChooseFiles({Path("pair")})(W);
        }});
    const auto Mpo = ReadBytes(Folder / "pair.mpo");
    const auto Images = ReadMpoImages(Mpo.data(), Mpo.size());
    ASSERT_EQ(Images.size(), 2u);
    for (int Side = 0; Side < 2; ++Side) {
        TBitmap View;
        DecodeJpeg(Mpo.data() + Images[Side].Offset, Images[Side].Size, View);
        EXPECT_EQ(View.Width(), Side == 0 ? 600 : 450);
        EXPECT_TRUE(Near(View.Pixel(10, 10), Side == 0 ? Red : Blue));
    }
    EXPECT_TRUE(Errors.empty());
}
