#include "ui/MainWindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QValidator>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

#include "engine/CompositeJpeg.h"
#include "engine/OutputFormats.h"
#include "engine/PictureFormats.h"
#include "engine/SettingsStore.h"
#include "engine/StoredSettings.h"
#include "engine/SettingsTable.h"
#include "engine/StereoAlignment.h"
#include "platform/Exception.h"
#include "platform/FileNames.h"
#include "platform/StrToInt.h"
#include "ui/AboutBox.h"
#include "ui/Application.h"
#include "ui/BitmapImage.h"
#include "ui/BusyCursor.h"
#include "ui/CaptionFontDialog.h"
#include "ui/RecentPairsMenu.h"
#include "ui/SettingsLocationDialog.h"
#include "ui/StdMessageDlg.h"

namespace pairlume {

namespace {

// A message as the window's widgets show it.
QString UiText(const TMessage& Message)
{
    return QString::fromStdString(MessageText(Message));
}

template <class F>
class TFinally {
public:
    explicit TFinally(F Fn) : FFn(std::move(Fn)) {}
    ~TFinally() { FFn(); }
    TFinally(const TFinally&) = delete;
    TFinally& operator=(const TFinally&) = delete;

private:
    F FFn;
};

// An empty path or a folder never is one. A pipe or a device is: the reader
// refuses it with the open message, where passing over it in silence would
// leave the user wondering.
bool IsExistingFile(const std::string& Path)
{
    std::error_code Error;
    const std::filesystem::file_status Status = std::filesystem::status(Path, Error);
    return !Path.empty() && std::filesystem::exists(Status) && !std::filesystem::is_directory(Status);
}

// The caption field takes no more than this many characters from the
// keyboard; a longer caption from the store is kept whole.
constexpr int CaptionTypingLimit = 256;

// Refuses an edit that makes the caption longer than the typing limit, but
// lets a longer caption be shortened or changed without growing.
class TCaptionLengthValidator : public QValidator {
public:
    explicit TCaptionLengthValidator(QLineEdit* Edit) : QValidator(Edit), FLength(Edit->text().size())
    {
        // The field already holds the edited text while it asks; the length
        // before the edit is the one it last reported.
        connect(Edit, &QLineEdit::textChanged, this, [this](const QString& Text) { FLength = Text.size(); });
    }
    State validate(QString& Input, int&) const override
    {
        return Input.size() <= CaptionTypingLimit || Input.size() <= FLength ? Acceptable : Invalid;
    }

private:
    qsizetype FLength;
};

// A file dialog's types, "Name (*.a *.b)" joined by ";;" as Qt takes them.
QString DialogFilter(const std::vector<TOpenFilter>& Filters)
{
    QString Joined;
    for (const TOpenFilter& Filter : Filters) {
        std::string Patterns;
        for (const std::string& P : Filter.Patterns)
            Patterns += (Patterns.empty() ? "" : " ") + P;
        if (!Joined.isEmpty())
            Joined += QStringLiteral(";;");
        Joined += QString::fromStdString(MessageText(Msg(TMsg::FileDialogType, Filter.Name, Patterns)));
    }
    return Joined;
}

// A length at a zoom percentage, truncated as the preview paints it.
int Scaled(int A, int Percent)
{
    return Percent == 100 ? A : int(std::int64_t(A) * Percent / 100);
}

// The first pixel in view of a picture Length long in a view Size long, when
// the fraction Centre of the picture is to lie at the view's middle: never
// so far that the view shows beyond either end.
int ViewOffset(int Length, int Size, double Centre)
{
    // The small addition keeps a centre taken from a whole offset on that offset.
    const double First = std::floor(Centre * Length - Size / 2.0 + 1e-6);
    return int(std::clamp(First, 0.0, double(std::max(0, Length - Size))));
}

// Where that picture starts in the view: centred when it fits (the halving
// truncates, as it always has), else at its offset.
int PictureStart(int Length, int Size, double Centre)
{
    return Length <= Size ? (Size - Length) / 2 : -ViewOffset(Length, Size, Centre);
}

// A stored window position far beyond any screen would overflow the
// geometry arithmetic; anything this far out is moved back on screen anyway.
int ClampPosition(int Value)
{
    constexpr int Far = 1 << 20;
    return std::clamp(Value, -Far, Far);
}

} // namespace

MainWindow::MainWindow(QWidget* Parent) : QMainWindow(Parent), TProgramWindow(this)
{
    setupUi(this);
    // The bars take the ranges of the settings they hold.
    trcZoom->setRange(Setting::Zoom.Min, Setting::Zoom.Max);
    trcSpace->setRange(Setting::ImageSpace.Min, Setting::ImageSpace.Max);
    trcQuality->setRange(Setting::JpegQuality.Min, Setting::JpegQuality.Max);
    trcCropOffset->setRange(0, MaxCropOffset);
    SetClientSize(577, 345);
    actWebSite->setText(UiText(Msg(TMsg::WebSiteMenu, PAIRLUME_SITE_NAME)));

    mnuPreview = new QMenu(this);
    mnuPreview->setObjectName(QStringLiteral("mnuPreview"));
    mnuPreview->addAction(actCopy);
    mnuPreview->addSeparator();
    mnuPreview->addAction(actSwap);
    mnuPreview->addSeparator();
    mnuPreview->addAction(actOpen);
    mnuPreview->addAction(actSaveAs);
    pbxPreview->SetPopupMenu(mnuPreview);
    // Picture files dropped anywhere on the window open like chosen ones.
    setAcceptDrops(true);

    BindButton(btnSaveAs, actSaveAs);
    BindButton(btnZoom100, actZoom100);
    BindButton(btnZoomFit, actZoomFit);

    // The window itself carries every action, so each shortcut works wherever
    // the focus is in the window. A text field keeps the plain letter keys:
    // QLineEdit claims them before shortcuts are looked up.
    addActions({actExit, actOpen, actSwap, actSaveAs, actCopy, actAbout, actWebSite, actOpenLeft, actOpenRight,
                actOpenSplitParallel, actOpenSplitCross, actOpenSplitOverUnder, actZoom100, actZoomFit, actIniStyle,
                actPasteLeft, actPasteRight, actPaste});

    Connect(actExit, &QAction::triggered, &MainWindow::actExitExecute);
    Connect(actOpen, &QAction::triggered, &MainWindow::actOpenExecute);
    Connect(actSwap, &QAction::triggered, &MainWindow::actSwapExecute);
    Connect(actSaveAs, &QAction::triggered, &MainWindow::actSaveAsExecute);
    Connect(actCopy, &QAction::triggered, &MainWindow::actCopyExecute);
    Connect(actAbout, &QAction::triggered, &MainWindow::actAboutExecute);
    Connect(actWebSite, &QAction::triggered, &MainWindow::actWebSiteExecute);
    Connect(actOpenLeft, &QAction::triggered, &MainWindow::actOpenSideExecute);
    Connect(actOpenRight, &QAction::triggered, &MainWindow::actOpenSideExecute);
    Connect(actOpenSplitParallel, &QAction::triggered, &MainWindow::actOpenSplitExecute);
    Connect(actOpenSplitCross, &QAction::triggered, &MainWindow::actOpenSplitExecute);
    Connect(actOpenSplitOverUnder, &QAction::triggered, &MainWindow::actOpenSplitExecute);
    Connect(actZoom100, &QAction::triggered, &MainWindow::actZoom100Execute);
    Connect(actZoomFit, &QAction::triggered, &MainWindow::actZoomFitExecute);
    Connect(actIniStyle, &QAction::triggered, &MainWindow::actIniStyleExecute);
    Connect(actPasteLeft, &QAction::triggered, &MainWindow::actPasteSideExecute);
    Connect(actPasteRight, &QAction::triggered, &MainWindow::actPasteSideExecute);
    Connect(actPaste, &QAction::triggered, &MainWindow::actPasteExecute);

    Connect(pbxPreview, &TPaintBox::Paint, &MainWindow::PreviewPaint);
    Connect(pgcSettings, &QTabWidget::currentChanged, &MainWindow::PageChange);
    Connect(chkCrop, &QCheckBox::toggled, &MainWindow::chkCropClick);
    Connect(chkAutoAlign, &QCheckBox::toggled, &MainWindow::chkAutoAlignClick);
    Connect(chkMetadata, &QCheckBox::toggled, &MainWindow::chkMetadataClick);
    Connect(chkKeepGps, &QCheckBox::toggled, &MainWindow::chkMetadataClick);
    Connect(chkAutoWindow, &QCheckBox::toggled, &MainWindow::chkAutoWindowClick);
    Connect(btnWindowReset, &QPushButton::clicked, &MainWindow::btnWindowResetClick);
    CreateWindowActions();
    Connect(trcCropOffset, &TTrackBar::Change, &MainWindow::trcCropOffsetChange);
    Connect(btnApply, &QPushButton::clicked, &MainWindow::btnApplyClick);
    Connect(trcSpace, &TTrackBar::Change, &MainWindow::trcSpaceChange);
    Connect(cmbIcon, &QComboBox::currentIndexChanged, &MainWindow::IconOrCaptionChange);
    Connect(cmbLayout, &QComboBox::currentIndexChanged, &MainWindow::cmbLayoutChange);
    Connect(edtText, &QLineEdit::textChanged, &MainWindow::IconOrCaptionChange);
    Connect(btnFont, &QPushButton::clicked, &MainWindow::btnFontClick);
    Connect(trcQuality, &TTrackBar::Change, &MainWindow::trcQualityChange);
    Connect(trcZoom, &TTrackBar::Change, &MainWindow::trcZoomChange);
    connect(sbrPreviewH, &QScrollBar::valueChanged, this, [this] { PreviewBarMoved(); });
    connect(sbrPreviewV, &QScrollBar::valueChanged, this, [this] { PreviewBarMoved(); });
    pnlPreview->installEventFilter(this);
    pbxPreview->installEventFilter(this);
    // The label keeps room for a correction of three-digit pixels whether or
    // not it shows one, so the crop offset bar beside it never changes width.
    TStereoAlignment Wide;
    Wide.Aligned = true;
    Wide.VerticalPx = -888;
    Wide.RotationDeg = -8.88;
    lblAlign->setFixedWidth(
        std::max(chkAutoAlign->sizeHint().width(),
                 lblAlign->fontMetrics().horizontalAdvance(UiText(DescribeAlignment(Wide)))));
    Connect(mnuFile, &QMenu::aboutToShow, &MainWindow::FileMenuAboutToShow);
    edtHeight->installEventFilter(this);
    edtText->setMaxLength(CaptionFieldLimit);
    edtText->setValidator(new TCaptionLengthValidator(edtText));

    // The update handlers and the idle handler run whenever the program has
    // nothing left to do and is about to wait for the next event.
    if (QAbstractEventDispatcher* Dispatcher = QAbstractEventDispatcher::instance())
        FIdleConnection = connect(Dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                                  [this] { Guarded([this] { UpdateActions(); }); });

    Guarded([this] { FormCreate(this); });
}

MainWindow::~MainWindow()
{
    disconnect(FIdleConnection);
    edtHeight->removeEventFilter(this);
    pnlPreview->removeEventFilter(this);
    pbxPreview->removeEventFilter(this);
    Guarded([this] { FormDestroy(this); });
}

template <class Signal, class Handler>
void MainWindow::Connect(QObject* Sender, Signal Sig, Handler Fn)
{
    using TSender = typename QtPrivate::FunctionPointer<Signal>::Object;
    connect(static_cast<TSender*>(Sender), Sig, this, [this, Sender, Fn] { Guarded([&] { (this->*Fn)(Sender); }); });
}

void MainWindow::BindButton(QPushButton* Button, QAction* Action)
{
    auto Follow = [Button, Action] {
        Button->setText(Action->text());
        Button->setEnabled(Action->isEnabled());
    };
    Follow();
    connect(Action, &QAction::changed, Button, Follow);
    connect(Button, &QPushButton::clicked, Action, &QAction::trigger);
}

// ---------------------------------------------------------------------------
// Lifecycle

void MainWindow::FormCreate(QObject*)
{
    // Qt paints every window through an off-screen backing store, so the
    // double buffering this window relies on needs no switch.
    setWindowTitle(TApplication::Title());
    // pbxPreview fills the client area above pnlSettings through the window's layout.
    SetActivePage(tabCrop);
    pnlZoom->setFrameShape(QFrame::NoFrame);
    FOpenDialogFilter = DialogFilter(OpenDialogFilters());
    FSession = std::make_unique<TPairSession>();
    FHistory = std::make_unique<TRecentPairsMenu>(mnuHistory);
    FHistory->OnClick = [this](TRecentPairsMenu& Sender, const std::string& Data) {
        Guarded([&] { RecentPairClick(Sender, Data); });
    };
    // A store that cannot be read still leaves a working window: the
    // settings stay at their defaults and the stages are built from them.
    std::exception_ptr LoadFailure;
    try {
        LoadSettings();
    } catch (...) {
        LoadFailure = std::current_exception();
    }
    Refresh();
    if (LoadFailure)
        std::rethrow_exception(LoadFailure);
}

void MainWindow::FormDestroy(QObject*)
{
    SaveSettings();
    FSession.reset();
    FHistory.reset();
}

void MainWindow::LoadDefaultSettings()
{
    ApplyStoredSettings(TStoredSettings());
}

void MainWindow::ApplyStoredSettings(const TStoredSettings& Stored)
{
    // The bars' labels follow their change handlers, as they do when the
    // store is read.
    TFinally End([this] { FUpdating = false; });
    trcZoom->setValue(Stored.Zoom);
    {
        FUpdating = true;
        TFinally Done([this] { FUpdating = false; });
        chkCrop->setChecked(Stored.Crop);
        FImageHeight = Stored.ImageHeight;
        edtHeight->setText(QString::number(FImageHeight));
    }
    trcSpace->setValue(Stored.ImageSpace);
    {
        FUpdating = true;
        TFinally Done([this] { FUpdating = false; });
        cmbIcon->setCurrentIndex(Stored.Icon);
        edtText->setText(QString::fromStdString(Stored.Text));
        edtText->setCursorPosition(0); // show the caption from its start, not its end
        FTextFont = Stored.TextFont;
        FTextSize = Stored.TextSize;
    }
    trcQuality->setValue(Stored.JpegQuality);
    {
        FUpdating = true;
        TFinally Done([this] { FUpdating = false; });
        chkAutoAlign->setChecked(Stored.AutoAlign);
        chkMetadata->setChecked(Stored.Metadata);
        chkKeepGps->setChecked(Stored.KeepGps);
        chkKeepGps->setEnabled(chkMetadata->isChecked());
        cmbLayout->setCurrentIndex(int(Stored.Layout));
        chkAutoWindow->setChecked(Stored.AutoWindow);
    }
}

void MainWindow::LoadSettings()
{
    // Whatever the store fails to give keeps its default, never a value of
    // the window's layout.
    LoadDefaultSettings();
    TSettingsStore Ini;
    // One value of the wrong kind keeps its default instead of stopping the
    // pass: otherwise the save at exit would write defaults over the user's
    // other settings and recent pairs.
    Ini.SetTolerantReads(true);
    Ini.OpenSection(PreferencesSection, false);
    const TStoredSettings Stored = ReadStoredSettings(Ini);
    LoadWindowPlacement(Stored);
    ApplyStoredSettings(Stored);
    FHistory->LoadFromIni(Ini, RecentPairsSection);
    if (Ini.FirstReadError())
        throw *Ini.FirstReadError();
}

void MainWindow::SaveSettings()
{
    TSettingsStore Ini;
    if (Ini.IniStyle() == isIniFile && !TSettingsStore::CanWriteIniFile()) {
        // Shared defaults beside an installed program: the user's own
        // settings go to the per-user store, which the next start then reads.
        TSettingsStore Own(isRegistry);
        WriteSettings(Own);
        return;
    }
    WriteSettings(Ini);
}

TStoredSettings MainWindow::StoredSettings() const
{
    TStoredSettings S;
    // Maximised or minimised, the window stores the bounds it returns to when
    // restored, so the next start can restore to them.
    const bool Normal = WindowStateValue() == 0;
    S.WindowLeft = Normal ? x() : FNormalLeft;
    S.WindowTop = Normal ? y() : FNormalTop;
    S.WindowWidth = Normal ? ClientWidth() : FNormalWidth;
    S.WindowHeight = Normal ? ClientHeight() : FNormalHeight;
    S.WindowState = WindowStateValue();
    S.Crop = chkCrop->isChecked();
    S.ImageHeight = FImageHeight;
    S.ImageSpace = trcSpace->value();
    S.Icon = cmbIcon->currentIndex();
    S.Text = edtText->text().toStdString();
    S.TextFont = FTextFont;
    S.TextSize = FTextSize;
    S.JpegQuality = trcQuality->value();
    S.Zoom = trcZoom->value();
    S.AutoAlign = chkAutoAlign->isChecked();
    S.Metadata = chkMetadata->isChecked();
    S.KeepGps = chkKeepGps->isChecked();
    S.Layout = Layout();
    S.AutoWindow = chkAutoWindow->isChecked();
    return S;
}

void MainWindow::WriteSettings(TSettingsStore& Ini)
{
    Ini.OpenSection(PreferencesSection, true);
    WriteStoredSettings(Ini, StoredSettings());
    FHistory->SaveToIni(Ini, RecentPairsSection);
    Ini.UpdateFile();
}

int MainWindow::WindowStateValue() const
{
    if (windowState() & Qt::WindowMinimized)
        return 1;
    if (windowState() & Qt::WindowMaximized)
        return 2;
    return 0;
}

void MainWindow::LoadWindowPlacement(const TStoredSettings& Stored)
{
    move(ClampPosition(Stored.WindowLeft), y());
    move(x(), ClampPosition(Stored.WindowTop));
    SetClientSize(Stored.WindowWidth, ClientHeight());
    SetClientSize(ClientWidth(), Stored.WindowHeight);
    KeepOnScreen();
    FNormalLeft = x();
    FNormalTop = y();
    FNormalWidth = ClientWidth();
    FNormalHeight = ClientHeight();
    const int State = Stored.WindowState;
    if (State == 1)
        setWindowState((windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
    else if (State == 2)
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    else if (State == 0)
        setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    // Any other stored state is not one the window can take; it keeps its own.
}

void MainWindow::KeepOnScreen()
{
    // A position stored on a monitor that is no longer there would open the
    // window where nobody can reach it.
    const QRect Frame(pos(), QSize(width(), height()));
    for (QScreen* Screen : QGuiApplication::screens())
        if (Screen->availableGeometry().intersects(Frame))
            return;
    if (QScreen* Primary = QGuiApplication::primaryScreen()) {
        const QRect Area = Primary->availableGeometry();
        move(Area.left() + std::max(0, std::min(128, Area.width() - width())),
             Area.top() + std::max(0, std::min(128, Area.height() - height())));
    }
}

// ---------------------------------------------------------------------------
// Pipeline

TPairSettings MainWindow::PairSettings() const
{
    TPairSettings S;
    S.ImageHeight = FImageHeight;
    S.Crop = chkCrop->isChecked();
    S.CropOffset = trcCropOffset->value();
    S.Space = trcSpace->value();
    S.Icon = cmbIcon->currentIndex();
    S.Text = edtText->text().toStdString();
    S.TextFont = FTextFont;
    S.TextSize = FTextSize;
    S.AutoAlign = chkAutoAlign->isChecked();
    S.Layout = Layout();
    S.AutoWindow = chkAutoWindow->isChecked();
    S.JpegQuality = JpegQualityOfPosition(trcQuality->value());
    S.Metadata = {chkMetadata->isChecked(), chkKeepGps->isChecked()};
    return S;
}

void MainWindow::Refresh()
{
    if (!FSession)
        return;
    // Whatever the composition ends in, the labels tell what the stages were
    // made with, and the preview shows the picture there is.
    TFinally Shown([this] {
        UpdateAlignLabel();
        UpdateWindowLabels();
        InvalidatePreview();
    });
    {
        TBusyCursor Busy;
        FSession->SetSettings(PairSettings());
        FSession->Compose();
        // Moved by hand, the pair's depth is shown even without the
        // automatic window.
        if (FSession->MovedShift() != 0 || FSession->MovedNudge() != 0)
            FSession->MeasureDepth();
    }
    if (pgcSettings->currentWidget() == tabJpeg)
        UpdateJpegPreview();
}

void MainWindow::chkAutoAlignClick(QObject*)
{
    if (FUpdating)
        return;
    Refresh();
}

void MainWindow::chkMetadataClick(QObject*)
{
    chkKeepGps->setEnabled(chkMetadata->isChecked());
    if (FUpdating)
        return;
    // The size shown is that of the file Save As writes, segments included.
    Refresh();
}

TViewLayout MainWindow::Layout() const
{
    const int Index = cmbLayout->currentIndex();
    if (Index < 0 || Index >= int(std::size(AllViewLayouts)))
        return TViewLayout::SideBySide;
    return AllViewLayouts[Index];
}

void MainWindow::cmbLayoutChange(QObject*)
{
    if (FUpdating)
        return;
    Refresh();
}

void MainWindow::UpdateAlignLabel()
{
    if (!FSession || !chkAutoAlign->isChecked() || !FSession->HasPicture(TPairSide::Left) ||
        !FSession->HasPicture(TPairSide::Right)) {
        lblAlign->clear();
        lblAlign->setToolTip(QString());
        return;
    }
    lblAlign->setText(UiText(DescribeAlignment(FSession->Alignment())));
    // A correction wider than the label's room is cut; the whole shows here.
    lblAlign->setToolTip(lblAlign->text());
}

// ---------------------------------------------------------------------------
// The stereo window

void MainWindow::CreateWindowActions()
{
    // Ctrl with an arrow moves by a step of this many pixels of the views
    // as composed; with Shift added, by one.
    constexpr int Step = 10;
    struct TMove {
        QAction*& Action;
        const char* Name;
        QKeySequence Keys;
        int Shift;
        int Nudge;
    } const Moves[] = {
        {actWindowLeft, "actWindowLeft", QKeySequence(Qt::CTRL | Qt::Key_Left), -Step, 0},
        {actWindowRight, "actWindowRight", QKeySequence(Qt::CTRL | Qt::Key_Right), Step, 0},
        {actWindowUp, "actWindowUp", QKeySequence(Qt::CTRL | Qt::Key_Up), 0, Step},
        {actWindowDown, "actWindowDown", QKeySequence(Qt::CTRL | Qt::Key_Down), 0, -Step},
        {actWindowLeftPixel, "actWindowLeftPixel", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left), -1, 0},
        {actWindowRightPixel, "actWindowRightPixel", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right), 1, 0},
        {actWindowUpPixel, "actWindowUpPixel", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up), 0, 1},
        {actWindowDownPixel, "actWindowDownPixel", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down), 0, -1},
    };
    for (const TMove& Move : Moves) {
        Move.Action = new QAction(this);
        Move.Action->setObjectName(QString::fromLatin1(Move.Name));
        Move.Action->setShortcut(Move.Keys);
        // On the window, so the keys work wherever the focus is; a text
        // field keeps Ctrl+Left and Ctrl+Right for moving by words.
        addAction(Move.Action);
        const int Shift = Move.Shift, Nudge = Move.Nudge;
        connect(Move.Action, &QAction::triggered, this, [this, Shift, Nudge] {
            Guarded([&] { MoveWindow(Shift, Nudge); });
        });
    }
}

void MainWindow::chkAutoWindowClick(QObject*)
{
    if (FUpdating)
        return;
    Refresh();
}

void MainWindow::MoveWindow(int Shift, int Nudge)
{
    if (!FSession)
        return;
    // A move the pair cannot take is undone; either way the window shows
    // where it is.
    TFinally Shown([this] {
        UpdateWindowLabels();
        if (pgcSettings->currentWidget() == tabJpeg)
            Guarded([this] { UpdateJpegPreview(); });
        InvalidatePreview();
    });
    FSession->SetSettings(PairSettings());
    FSession->MoveWindow(Shift, Nudge);
    if (FSession->MovedShift() != 0 || FSession->MovedNudge() != 0)
        FSession->MeasureDepth();
}

void MainWindow::btnWindowResetClick(QObject*)
{
    if (FSession)
        FSession->ResetWindowMove();
    Refresh();
}

void MainWindow::UpdateWindowLabels()
{
    auto Signed = [](int Value) { return (Value < 0 ? "\u2212" : "+") + std::to_string(std::abs(Value)); };
    lblWindow->setText(UiText(Msg(TMsg::WindowShiftLabel, Signed(WindowShift()), Signed(WindowNudge()))));
    btnWindowReset->setEnabled(WindowShift() != 0 || WindowNudge() != 0);
    TMessage Depth;
    bool Warn = false;
    if (FSession && FSession->HasPicture(TPairSide::Left) && FSession->HasPicture(TPairSide::Right)) {
        // The depth shows once something needed the pair measured: the
        // correction, the automatic window, or a move by hand.
        const bool Shown = chkAutoAlign->isChecked() || chkAutoWindow->isChecked() || WindowShift() != 0 ||
                           WindowNudge() != 0;
        const TDepthBudget Budget = Shown ? FSession->DepthBudget() : TDepthBudget();
        const TAutoWindow State = FSession->AutoWindowState();
        if (State == TAutoWindow::CannotMeasure)
            Depth = TMsg::DepthUnmeasurable;
        else if (Budget.Known)
            Depth = DescribeDepthBudget(Budget);
        if (State == TAutoWindow::TooDeep)
            Depth = Msg(TMsg::AutoWindowTooDeepLabel, Depth);
        Warn = Uncomfortable(Budget) || State == TAutoWindow::TooDeep;
    }
    lblDepth->setText(UiText(Depth));
    // In a narrow window the label is cut; the whole of it stays at hand.
    lblDepth->setToolTip(lblDepth->text());
    lblDepth->setStyleSheet(Warn ? QStringLiteral("color: #c00000; font-weight: bold;") : QString());
}

void MainWindow::chkCropClick(QObject*)
{
    Refresh();
}

void MainWindow::trcCropOffsetChange(QObject*)
{
    Refresh();
}

void MainWindow::IconOrCaptionChange(QObject*)
{
    if (FUpdating)
        return;
    Refresh();
}

// ---------------------------------------------------------------------------
// Preview and view controls

const TBitmap* MainWindow::ShownPicture() const
{
    if (!FSession)
        return nullptr;
    if (pgcSettings->currentWidget() == tabJpeg)
        return &FSession->LastJpegPreview();
    return &FSession->Composite();
}

QRect MainWindow::PicturePlace() const
{
    const TBitmap* Picture = ShownPicture();
    if (!Picture)
        return QRect();
    const int W = ZoomScale(Picture->Width());
    const int H = ZoomScale(Picture->Height());
    return QRect(PictureStart(W, pbxPreview->width(), FViewX), PictureStart(H, pbxPreview->height(), FViewY), W, H);
}

void MainWindow::PreviewPaint(QObject*)
{
    QPainter& Canvas = pbxPreview->Canvas();
    Canvas.fillRect(pbxPreview->rect(), Qt::black);
    if (const TBitmap* Picture = ShownPicture())
        StretchDraw(Canvas, PicturePlace(), *Picture);
}

int MainWindow::ZoomScale(int A) const
{
    return Scaled(A, trcZoom->value());
}

void MainWindow::InvalidatePreview()
{
    UpdatePreviewBars();
    pbxPreview->update();
}

void MainWindow::UpdatePreviewBars()
{
    const TBitmap* Picture = ShownPicture();
    const int W = Picture ? ZoomScale(Picture->Width()) : 0;
    const int H = Picture ? ZoomScale(Picture->Height()) : 0;
    // Whether a bar is needed depends on the whole area, of which each bar
    // takes a strip from the other direction.
    const QSize Area = pnlPreview->size();
    bool Across = W > Area.width();
    bool Down = H > Area.height();
    if (Across && !Down)
        Down = H > Area.height() - sbrPreviewH->sizeHint().height();
    if (Down && !Across)
        Across = W > Area.width() - sbrPreviewV->sizeHint().width();
    // A picture that fits is centred, and is again once it grows.
    if (!Across)
        FViewX = 0.5;
    if (!Down)
        FViewY = 0.5;
    FSettingBars = true;
    TFinally Done([this] { FSettingBars = false; });
    sbrPreviewH->setVisible(Across);
    sbrPreviewV->setVisible(Down);
    // The preview's own size: the layout gives it the room the bars leave
    // later, and this runs again then.
    const QSize Box = pbxPreview->size();
    sbrPreviewH->setRange(0, std::max(0, W - Box.width()));
    sbrPreviewH->setPageStep(std::max(1, Box.width()));
    sbrPreviewH->setSingleStep(std::max(1, Box.width() / 20));
    sbrPreviewH->setValue(ViewOffset(W, Box.width(), FViewX));
    sbrPreviewV->setRange(0, std::max(0, H - Box.height()));
    sbrPreviewV->setPageStep(std::max(1, Box.height()));
    sbrPreviewV->setSingleStep(std::max(1, Box.height() / 20));
    sbrPreviewV->setValue(ViewOffset(H, Box.height(), FViewY));
    if (!FDragging)
        pbxPreview->setCursor(Across || Down ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void MainWindow::PreviewBarMoved()
{
    if (FSettingBars)
        return;
    const QRect Place = PicturePlace();
    if (Place.width() > pbxPreview->width())
        FViewX = (sbrPreviewH->value() + pbxPreview->width() / 2.0) / Place.width();
    if (Place.height() > pbxPreview->height())
        FViewY = (sbrPreviewV->value() + pbxPreview->height() / 2.0) / Place.height();
    pbxPreview->update();
}

bool MainWindow::PreviewMouseEvent(QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* Mouse = static_cast<QMouseEvent*>(Event);
        if (Mouse->button() != Qt::LeftButton || !(sbrPreviewH->isVisible() || sbrPreviewV->isVisible()))
            return false;
        FDragging = true;
        FDragStart = Mouse->position().toPoint();
        FDragBars = QPoint(sbrPreviewH->value(), sbrPreviewV->value());
        pbxPreview->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        if (!FDragging)
            return false;
        // The picture follows the mouse: the view moves the other way.
        const QPoint Moved = static_cast<QMouseEvent*>(Event)->position().toPoint() - FDragStart;
        sbrPreviewH->setValue(FDragBars.x() - Moved.x());
        sbrPreviewV->setValue(FDragBars.y() - Moved.y());
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!FDragging || static_cast<QMouseEvent*>(Event)->button() != Qt::LeftButton)
            return false;
        FDragging = false;
        UpdatePreviewBars();
        return true;
    case QEvent::Wheel: {
        // Down the picture, or across it with Shift or when it is only too wide.
        const auto* Wheel = static_cast<QWheelEvent*>(Event);
        QScrollBar* Bar = sbrPreviewV->isVisible() && !(Wheel->modifiers() & Qt::ShiftModifier) ? sbrPreviewV
                          : sbrPreviewH->isVisible()                                              ? sbrPreviewH
                                                                                                  : nullptr;
        if (!Bar)
            return false;
        QWheelEvent Plain(Wheel->position(), Wheel->globalPosition(), Wheel->pixelDelta(), Wheel->angleDelta(),
                          Wheel->buttons(), Wheel->modifiers() & ~Qt::ShiftModifier, Wheel->phase(),
                          Wheel->inverted());
        QApplication::sendEvent(Bar, &Plain);
        return true;
    }
    default:
        return false;
    }
}

void MainWindow::SetZoom(std::uint8_t N)
{
    FUpdating = true;
    TFinally Done([this] { FUpdating = false; });
    trcZoom->setValue(N);
    lblZoom->setText(UiText(Msg(TMsg::ZoomLabel, int(N))));
    InvalidatePreview();
}

void MainWindow::SetSpace(std::uint8_t N)
{
    lblSpace->setText(UiText(Msg(TMsg::SpaceLabel, int(N))));
    Refresh();
}

void MainWindow::trcZoomChange(QObject*)
{
    if (!FUpdating)
        SetZoom(std::uint8_t(trcZoom->value()));
}

void MainWindow::trcSpaceChange(QObject*)
{
    if (!FUpdating)
        SetSpace(std::uint8_t(trcSpace->value()));
}

void MainWindow::btnApplyClick(QObject*)
{
    const QString Text = edtHeight->text();
    const int Value = StrToIntDef(Text.toStdString(), -1);
    if (!Setting::ImageHeight.Allows(Value)) {
        ShowInvalidValue(Text);
        edtHeight->setText(QString::number(FImageHeight));
        return;
    }
    // The window moved by hand keeps its place in the picture (the session
    // sees to it).
    FImageHeight = Value;
    Refresh();
}

void MainWindow::ShowInvalidValue(const QString& Text)
{
    StdMessageDlg(this, QMessageBox::Critical, UiText(TMsg::DialogError),
                  UiText(Msg(TMsg::InvalidHeight, Text.toStdString(), Setting::ImageHeight.Min,
                             Setting::ImageHeight.Max)));
}

void MainWindow::edtHeightKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        btnApplyClick(Sender);
}

bool MainWindow::eventFilter(QObject* Watched, QEvent* Event)
{
    if ((Watched == pnlPreview || Watched == pbxPreview) && Event->type() == QEvent::Resize)
        Guarded([this] { UpdatePreviewBars(); });
    if (Watched == pbxPreview) {
        bool Handled = false;
        Guarded([&] { Handled = PreviewMouseEvent(Event); });
        if (Handled)
            return true;
    }
    if (Watched == edtHeight && Event->type() == QEvent::KeyPress) {
        auto* KeyEvent = static_cast<QKeyEvent*>(Event);
        int Key = KeyEvent->key();
        Guarded([&] { edtHeightKeyDown(edtHeight, Key, KeyEvent->modifiers()); });
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void MainWindow::PageChange(QObject*)
{
    if (pgcSettings->currentWidget() == tabJpeg)
        UpdateJpegPreview();
    InvalidatePreview();
}

void MainWindow::SetActivePage(QWidget* Page)
{
    const QSignalBlocker Quiet(pgcSettings);
    pgcSettings->setCurrentWidget(Page);
}

void MainWindow::actZoom100Execute(QObject*)
{
    trcZoom->setValue(100);
}

void MainWindow::actZoomFitExecute(QObject*)
{
    const TBitmap* Picture = ShownPicture();
    if (!Picture || Picture->Empty())
        return;
    // The whole area, which has no scroll bars once the picture fits.
    const QSize Area = pnlPreview->size();
    int Zoom = Setting::Zoom.Max;
    while (Zoom > Setting::Zoom.Min &&
           (Scaled(Picture->Width(), Zoom) > Area.width() || Scaled(Picture->Height(), Zoom) > Area.height()))
        --Zoom;
    trcZoom->setValue(Zoom);
}

// ---------------------------------------------------------------------------
// Update and idle handlers

void MainWindow::EnableWithPicture(QAction* Sender)
{
    Sender->setEnabled(FSession && (FSession->HasPicture(TPairSide::Left) || FSession->HasPicture(TPairSide::Right)));
}

void MainWindow::EnableWithClipboardImage(QAction* Sender)
{
    Sender->setEnabled(ClipboardHasImage());
}

bool MainWindow::ClipboardHasImage() const
{
    const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
    return Data && Data->hasImage();
}

void MainWindow::RememberNormalBounds(QObject*)
{
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    FNormalLeft = x();
    FNormalTop = y();
    FNormalWidth = ClientWidth();
    FNormalHeight = ClientHeight();
}

void MainWindow::UpdateActions()
{
    // Asking the clipboard may wait on another program; an idle pass that
    // starts inside that wait must not run the handlers a second time.
    if (FInIdle)
        return;
    FInIdle = true;
    TFinally Done([this] { FInIdle = false; });
    RememberNormalBounds(this);
    EnableWithPicture(actSaveAs);
    EnableWithPicture(actCopy);
    EnableWithPicture(actSwap);
    EnableWithClipboardImage(actPaste);
    EnableWithClipboardImage(actPasteLeft);
    EnableWithClipboardImage(actPasteRight);
}

// ---------------------------------------------------------------------------
// Window geometry

int MainWindow::ClientWidth() const { return width(); }

int MainWindow::ClientHeight() const
{
    const int MenuHeight = mnuMain->isNativeMenuBar() ? 0 : mnuMain->sizeHint().height();
    return height() - MenuHeight;
}

void MainWindow::SetClientSize(int Width, int Height)
{
    const int MenuHeight = mnuMain->isNativeMenuBar() ? 0 : mnuMain->sizeHint().height();
    // A stored size larger than every screen together is of no use and
    // would overflow once the menu bar is added.
    QRect Desktop;
    for (QScreen* Screen : QGuiApplication::screens())
        Desktop = Desktop.united(Screen->availableGeometry());
    const int MaxWidth = Desktop.isEmpty() ? QWIDGETSIZE_MAX : Desktop.width();
    const int MaxHeight = Desktop.isEmpty() ? QWIDGETSIZE_MAX - MenuHeight : std::max(0, Desktop.height() - MenuHeight);
    resize(std::min(Width, MaxWidth), std::min(Height, MaxHeight) + MenuHeight);
}

// ---------------------------------------------------------------------------
// Opening, pasting, swapping, saving, copying, the font and the about box

void MainWindow::actExitExecute(QObject*)
{
    close();
}

void MainWindow::actOpenExecute(QObject*)
{
    const QStringList Files = RunOpenDialog(UiText(TMsg::OpenPairTitle), true);
    if (Files.isEmpty())
        return;
    if (Files.size() == 1) {
        OpenOneFile(Files[0].toStdString());
        return;
    }
    // Further files are ignored.
    OpenPair(Files[0].toStdString(), Files[1].toStdString());
}

void MainWindow::OpenOneFile(const std::string& File)
{
    // A stereo file holds the whole pair: no side to ask about.
    if (CountStereoViews(File) == 2)
        OpenPair(File, File);
    else if (AskLeftOrRight(Msg(TMsg::AskSideForFile, FileNameOf(File))))
        OpenPair(File, "");
    else
        OpenPair("", File);
}

void MainWindow::OpenFiles(const std::vector<std::string>& Files)
{
    if (Files.empty())
        return;
    if (Files.size() == 1) {
        OpenOneFile(Files[0]);
        return;
    }
    if (Files.size() == 2) {
        OpenPair(Files[0], Files[1]);
        return;
    }
    // The word about the files left out comes also when the pair fails.
    Guarded([&] { OpenPair(Files[0], Files[1]); });
    ShowMessageDialog(MessageText(Msg(TMsg::TooManyFiles, Files.size() - 2)), dkInformation, DlgButtons({dbOK}),
                      false);
}

void MainWindow::actOpenSideExecute(QObject* Sender)
{
    const bool Left = Sender == actOpenLeft;
    const QStringList Files =
        RunOpenDialog(UiText(Left ? TMsg::OpenLeftTitle : TMsg::OpenRightTitle), false);
    if (Files.isEmpty())
        return;
    const std::string File = Files[0].toStdString();
    if (Left)
        OpenPair(File, "");
    else
        OpenPair("", File);
}

namespace {

// How the menu and the recent pairs name a layout.
TMsg SplitLayoutCaption(TSplitLayout Layout)
{
    switch (Layout) {
    case TSplitLayout::LeftRight:
        return TMsg::SplitParallel;
    case TSplitLayout::RightLeft:
        return TMsg::SplitCross;
    default:
        return TMsg::SplitTopBottom;
    }
}

} // namespace

void MainWindow::actOpenSplitExecute(QObject* Sender)
{
    const TSplitLayout Layout = Sender == actOpenSplitParallel ? TSplitLayout::LeftRight
                                : Sender == actOpenSplitCross  ? TSplitLayout::RightLeft
                                                               : TSplitLayout::TopBottom;
    const QStringList Files = RunOpenDialog(UiText(Msg(TMsg::OpenSplitTitle, SplitLayoutCaption(Layout))), false);
    if (Files.isEmpty())
        return;
    const std::string File = Files[0].toStdString();
    OpenPair(File, File, Layout);
}

QStringList MainWindow::RunOpenDialog(const QString& Title, bool Several)
{
    QFileDialog Dialog(this, Title, FOpenDialogFolder, FOpenDialogFilter);
    Dialog.setFileMode(Several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    Dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (Dialog.exec() != QDialog::Accepted)
        return {};
    FOpenDialogFolder = Dialog.directory().absolutePath();
    return Dialog.selectedFiles();
}

bool MainWindow::AskLeftOrRight(const TMessage& Question)
{
    std::unique_ptr<TMessageDialog> Dialog(
        CreateMessageDialog(MessageText(Question), dkConfirmation, DlgButtons({dbOK, dbCancel}), false));
    Dialog->SetButtonCaption(0, MessageText(TMsg::AnswerLeft));
    Dialog->SetButtonCaption(1, MessageText(TMsg::AnswerRight));
    // The right button, Escape and the close box all answer right: the question cannot be cancelled.
    return ExecuteMessageDialog(std::move(Dialog)) == 1;
}

void MainWindow::OpenPair(const std::string& LeftPath, const std::string& RightPath, TSplitLayout Split)
{
    // A file that is not there (a recent pair whose file was deleted) is
    // passed over without a word. When the left file fails, nothing of the
    // right one is used; when the right one fails, the left side keeps its
    // new picture, and neither the list nor the preview changes.
    const bool HasLeft = IsExistingFile(LeftPath);
    const bool HasRight = IsExistingFile(RightPath);
    if (!HasLeft && !HasRight)
        return;
    {
        TBusyCursor Busy;
        FSession->SetSettings(PairSettings());
        FSession->OpenFiles(HasLeft ? LeftPath : std::string(), HasRight ? RightPath : std::string(), Split);
    }
    std::string Key;
    TMessage Caption;
    if (HasLeft) {
        Key = LeftPath;
        Caption = Msg(TMsg::RecentLeft, FileNameOf(LeftPath));
    }
    if (HasRight) {
        if (!Key.empty())
            Key += "|";
        Key += RightPath;
        Caption = HasLeft ? Msg(TMsg::RecentPair, FileNameOf(LeftPath), FileNameOf(RightPath))
                          : Msg(TMsg::RecentRight, FileNameOf(RightPath));
    }
    // A cut picture's entry adds its layout after the pair of names, which
    // no entry of two files holds.
    if (Split != TSplitLayout::None) {
        Key += std::string("|") + SplitLayoutName(Split);
        Caption = Msg(TMsg::RecentSplit, FileNameOf(LeftPath), SplitLayoutCaption(Split));
    }
    // The paths keep their letter case: file names are case-sensitive here.
    FHistory->Add(Key, MessageText(Caption));
    Refresh();
}

std::string MainWindow::SideName(TPairSide Side) const
{
    const TPictureSource* Source = FSession ? FSession->Source(Side) : nullptr;
    return Source ? Source->Name() : std::string();
}

void MainWindow::actPasteExecute(QObject*)
{
    PasteInto(AskLeftOrRight(TMsg::AskSideForPaste));
}

void MainWindow::actPasteSideExecute(QObject* Sender)
{
    if (ClipboardHasImage())
        PasteInto(Sender == actPasteLeft);
}

void MainWindow::PasteInto(bool ToLeft)
{
    const QClipboard* Clipboard = QGuiApplication::clipboard();
    const QMimeData* Data = Clipboard ? Clipboard->mimeData() : nullptr;
    if (!Data)
        throw Exception(TMsg::ClipboardUnavailable);
    // Whatever image format the clipboard offers is decoded by Qt.
    const QImage Image = Data->hasImage() ? Clipboard->image() : QImage();
    if (Image.isNull())
        throw Exception(TMsg::ClipboardUnsupported);
    const QImage Rows = Image.convertToFormat(QImage::Format_BGR888);
    if (Rows.isNull())
        throw Exception(TMsg::ClipboardUnsupported);
    TBitmap Picture;
    Picture.Allocate(pf24bit, Rows.width(), Rows.height());
    for (int Y = 0; Y < Rows.height(); ++Y)
        std::memcpy(Picture.ScanLine(Y), Rows.constScanLine(Y), std::size_t(Rows.width()) * 3);
    // Nothing of the side changes until the picture is complete. A picture
    // from the clipboard comes without the photo's metadata.
    FSession->SetPicture(ToLeft ? TPairSide::Left : TPairSide::Right, Picture, MessageText(TMsg::ClipboardName));
    Refresh();
}

void MainWindow::actSwapExecute(QObject*)
{
    // The pictures change places with all that was made of them.
    FSession->Swap();
    Refresh();
}

void MainWindow::actSaveAsExecute(QObject* Sender)
{
    if (pgcSettings->currentWidget() != tabJpeg) {
        SetActivePage(tabJpeg);
        PageChange(Sender);
    }
    QFileDialog Dialog(this);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setFileMode(QFileDialog::AnyFile);
    // The save types of the output table, each with the extension a name
    // typed without one gets.
    QStringList Filters;
    std::vector<std::pair<QString, TOutputFormat>> Types;
    for (const TOutputFormatInfo& Format : OutputFormats()) {
        const QString Filter = DialogFilter({{Format.SaveName, OutputPatterns(Format.Format)}});
        Filters << Filter;
        Types.emplace_back(Filter, Format.Format);
    }
    const auto TypeOf = [&](const QString& Filter) {
        for (const auto& [Name, Format] : Types)
            if (Name == Filter)
                return Format;
        return Types.front().second;
    };
    const auto Suffix = [](TOutputFormat Format) {
        return QString::fromStdString(std::string(OutputFormatInfo(Format).Extensions[0].substr(1)));
    };
    Dialog.setNameFilters(Filters);
    Dialog.setDefaultSuffix(Suffix(Types.front().second));
    connect(&Dialog, &QFileDialog::filterSelected, &Dialog,
            [&](const QString& Filter) { Dialog.setDefaultSuffix(Suffix(TypeOf(Filter))); });
    if (!FSaveDialogFileName.isEmpty())
        Dialog.selectFile(FSaveDialogFileName);
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return;
    FSaveDialogFileName = Dialog.selectedFiles().first();
    const std::string File = FSaveDialogFileName.toStdString();
    // A typed extension says which file the user wants, whatever type the
    // dialog shows; the type decides only for a name that says nothing. The
    // JPEG is exactly the bytes the label measured.
    TBusyCursor Busy;
    FSession->SetSettings(PairSettings());
    SaveOutput(File, FSession->Output(ChosenOutputFormat(FileNameOf(File), TypeOf(Dialog.selectedNameFilter()))));
}

void MainWindow::actCopyExecute(QObject*)
{
    QClipboard* Clipboard = QGuiApplication::clipboard();
    if (!Clipboard)
        throw Exception(TMsg::ClipboardUnavailable);
    // The composite at full size, also on the JPEG page: never the JPEG result.
    // The clipboard's picture formats hold pixels only, so no metadata goes
    // with it.
    Clipboard->setImage(BitmapImage(FSession->Composite()).copy());
}

void MainWindow::actAboutExecute(QObject*)
{
    ShowAboutBox();
}

void MainWindow::actWebSiteExecute(QObject*)
{
    OpenWebSite();
}

void MainWindow::actIniStyleExecute(QObject*)
{
    // Neither kind when no store exists at this moment: the dialog then
    // preselects no option.
    auto Style = static_cast<TIniStyle>(0xFF);
    TSettingsStore::GetIniStyle(Style);
    if (!TSettingsLocationDialog::Execute(this, Style))
        return;
    // A move writes the settings into the new store itself; otherwise they are
    // saved where they are.
    if (!TSettingsStore::ChangeIniStyle(Style, [this](TSettingsStore& Ini) { WriteSettings(Ini); }))
        SaveSettings();
}

void MainWindow::btnFontClick(QObject*)
{
    std::string Family = FTextFont;
    // The size number the dialog shows is the em size in pixels as it is.
    int Size = FTextSize;
    if (!TCaptionFontDialog::Execute(this, Family, Size))
        return;
    FTextFont = Family;
    FTextSize = Size;
    Refresh();
}

// Runs as the File menu opens.
void MainWindow::FileMenuAboutToShow(QObject*)
{
    // An empty recent-pairs sub-menu is greyed rather than opening on nothing.
    mnuHistory->menuAction()->setEnabled(FHistory->GetVisibleItemCount() > 0);
}

void MainWindow::RecentPairClick(TRecentPairsMenu&, const std::string& Data)
{
    // Only an entry for a pair holds "|"; one for a single side reopens nothing.
    const std::size_t Bar = Data.find('|');
    if (Bar == std::string::npos)
        return;
    const std::string Left = Data.substr(0, Bar);
    const std::string Right = Data.substr(Bar + 1);
    // One picture cut into a pair: its name twice, then the layout.
    const std::size_t Second = Right.rfind('|');
    if (Second != std::string::npos && Right.compare(0, Second, Left) == 0 && Second == Left.size()) {
        const TSplitLayout Split = SplitLayoutOfName(Right.substr(Second + 1));
        if (Split != TSplitLayout::None) {
            OpenPair(Left, Left, Split);
            return;
        }
    }
    OpenPair(Left, Right);
}

void MainWindow::UpdateJpegPreview()
{
    if (!FSession)
        return;
    TBusyCursor Busy;
    FSession->SetSettings(PairSettings());
    // The preview is decoded from the very bytes that Save As writes.
    const TBitmap& Preview = FSession->JpegPreview();
    const std::int32_t Size = std::int32_t(std::uint32_t(FSession->Output(TOutputFormat::Jpeg).size()));
    lblQuality->setText(UiText(Msg(TMsg::JpegLabel, Preview.Width(), Preview.Height(),
                                   int(FSession->Settings().JpegQuality), FormatFileSize(Size))));
}

// ---------------------------------------------------------------------------
// Dropping picture files

namespace {

QStringList LocalFiles(const QMimeData* Data)
{
    QStringList Files;
    if (Data && Data->hasUrls())
        for (const QUrl& Url : Data->urls())
            if (Url.isLocalFile())
                Files << Url.toLocalFile();
    return Files;
}

} // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* Event)
{
    if (!LocalFiles(Event->mimeData()).isEmpty())
        Event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* Event)
{
    if (!LocalFiles(Event->mimeData()).isEmpty())
        Event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* Event)
{
    const QStringList Files = LocalFiles(Event->mimeData());
    if (Files.isEmpty())
        return;
    Event->acceptProposedAction();
    // One file goes to the side of the preview it was dropped on.
    const QPoint At = pbxPreview->mapFrom(this, Event->position().toPoint());
    const bool LeftHalf = At.x() < pbxPreview->width() / 2;
    // The program that dragged waits until the drop is over; the files open,
    // and any error box shows, after that.
    QTimer::singleShot(0, this, [this, Files, LeftHalf] { Guarded([&] { OpenDroppedFiles(Files, LeftHalf); }); });
}

void MainWindow::OpenDroppedFiles(const QStringList& Files, bool LeftHalf)
{
    if (Files.size() >= 2)
        OpenPair(Files[0].toStdString(), Files[1].toStdString());
    else if (CountStereoViews(Files[0].toStdString()) == 2)
        OpenPair(Files[0].toStdString(), Files[0].toStdString());
    else if (LeftHalf)
        OpenPair(Files[0].toStdString(), "");
    else
        OpenPair("", Files[0].toStdString());
}

void MainWindow::trcQualityChange(QObject*)
{
    if (FUpdating)
        return;
    // The label reports the size whichever page shows.
    UpdateJpegPreview();
    InvalidatePreview();
}

} // namespace pairlume
