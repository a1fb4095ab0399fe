#pragma once
// The main window: the preview above, the pages of composition settings and
// the zoom panel below, the menus and the actions.
#include <QMainWindow>
#include <QMetaObject>
#include <memory>
#include <string>
#include <vector>

#include "engine/PairSession.h"
#include "engine/PictureFormats.h"
#include "engine/StoredSettings.h"
#include "platform/Bitmap.h"
#include "ui/MessageDialogs.h"
#include "ui_MainWindow.h"

class QMenu;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

namespace pairlume {
class TRecentPairsMenu;
class TSettingsStore;
}

namespace pairlume {

class MainWindow : public QMainWindow, public Ui_MainWindow, public TProgramWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* Parent = nullptr);
    ~MainWindow() override;

    // The preview's right-click menu.
    QMenu* mnuPreview = nullptr;

    // Lifecycle.
    void FormCreate(QObject* Sender);
    void FormDestroy(QObject* Sender);
    // Puts every setting the window holds to its default.
    void LoadDefaultSettings();
    void LoadSettings();
    void SaveSettings();
    // Writes every setting and the recent pairs into Ini and updates its file.
    void WriteSettings(TSettingsStore& Ini);
    // The stored settings the window holds now, and its controls set to some.
    TStoredSettings StoredSettings() const;
    void ApplyStoredSettings(const TStoredSettings& Stored);
    void LoadWindowPlacement(const TStoredSettings& Stored);

    // Hands the controls' settings to the pair session, composes, and shows
    // what was made: every change of a setting or a picture ends here.
    void Refresh();
    TPairSettings PairSettings() const;

    // Preview and view controls.
    void PreviewPaint(QObject* Sender);
    int ZoomScale(int A) const;
    void SetZoom(std::uint8_t N);
    void SetSpace(std::uint8_t N);
    void trcZoomChange(QObject* Sender);
    void trcSpaceChange(QObject* Sender);
    void btnApplyClick(QObject* Sender);
    void edtHeightKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void PageChange(QObject* Sender);
    void actZoom100Execute(QObject* Sender);
    // The largest zoom of the bar at which the whole picture shows.
    void actZoomFitExecute(QObject* Sender);
    // Every change of what the preview shows, or how large, ends here: the
    // scroll bars follow the picture, and the preview is painted again.
    void InvalidatePreview();

    // Composition settings.
    void chkCropClick(QObject* Sender);
    void trcCropOffsetChange(QObject* Sender);
    void IconOrCaptionChange(QObject* Sender);
    void chkAutoAlignClick(QObject* Sender);
    // Whether saved pictures carry the photo's metadata, and its GPS tags.
    void chkMetadataClick(QObject* Sender);
    // The layout of the views: only the composite is made again.
    void cmbLayoutChange(QObject* Sender);
    TViewLayout Layout() const;
    // The measured correction in words beside the check box.
    void UpdateAlignLabel();

    // The stereo window: the automatic placement, the shift and nudge by hand
    // (in pixels of the views as composed; they belong to the pair shown),
    // and the depth budget with the values in words.
    void chkAutoWindowClick(QObject* Sender);
    // Adds to the shift and the nudge and shows the result; a change the
    // picture cannot take is refused with a message and undone.
    void MoveWindow(int Shift, int Nudge);
    void btnWindowResetClick(QObject* Sender);
    void UpdateWindowLabels();
    int WindowShift() const { return FSession ? FSession->MovedShift() : 0; }
    int WindowNudge() const { return FSession ? FSession->MovedNudge() : 0; }
    // The keyboard's window moves: Ctrl with an arrow, Shift added for a
    // single pixel.
    QAction* actWindowLeft = nullptr;
    QAction* actWindowRight = nullptr;
    QAction* actWindowUp = nullptr;
    QAction* actWindowDown = nullptr;
    QAction* actWindowLeftPixel = nullptr;
    QAction* actWindowRightPixel = nullptr;
    QAction* actWindowUpPixel = nullptr;
    QAction* actWindowDownPixel = nullptr;

    // Actions and handlers that later work fills in.
    void actExitExecute(QObject* Sender);
    void actOpenExecute(QObject* Sender);
    void actOpenSideExecute(QObject* Sender);
    // One picture holding both views, in the layout of the menu item chosen.
    void actOpenSplitExecute(QObject* Sender);
    void actPasteExecute(QObject* Sender);
    void actPasteSideExecute(QObject* Sender);
    void actSwapExecute(QObject* Sender);
    void actSaveAsExecute(QObject* Sender);
    void actCopyExecute(QObject* Sender);
    void actAboutExecute(QObject* Sender);
    void actWebSiteExecute(QObject* Sender);
    void actIniStyleExecute(QObject* Sender);
    void btnFontClick(QObject* Sender);
    void trcQualityChange(QObject* Sender);
    void FileMenuAboutToShow(QObject* Sender);
    // Reopens the pair a recent-pairs entry names.
    void RecentPairClick(TRecentPairsMenu& Sender, const std::string& Data);
    void UpdateJpegPreview();

    // Opening and pasting pictures.
    // Asks which side a picture goes to; true is left.
    bool AskLeftOrRight(const TMessage& Question);
    // Loads the files that exist into their sides; an empty path leaves its
    // side as it is. With a Split layout, LeftPath (also named as RightPath)
    // is one picture holding both views, cut as the layout says.
    void OpenPair(const std::string& LeftPath, const std::string& RightPath,
                  TSplitLayout Split = TSplitLayout::None);
    // The files named on the command line: two open as a pair, one as the
    // open dialog opens one file, of more than two the first two with a word
    // about the rest.
    void OpenFiles(const std::vector<std::string>& Files);
    void PasteInto(bool ToLeft);

    // Update handlers and the idle handler; UpdateActions runs them all, as
    // the program does each time it becomes idle.
    void EnableWithPicture(QAction* Sender);
    void EnableWithClipboardImage(QAction* Sender);
    void RememberNormalBounds(QObject* Sender);
    void UpdateActions();

    // Changes the page without running PageChange, as code does.
    void SetActivePage(QWidget* Page);

    // The client area is the part below the menu bar.
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientSize(int Width, int Height);

    // The pair shown and all that is made of it.
    TPairSession& Session() { return *FSession; }
    // The JPEG page's picture and bytes as last made.
    const TBitmap& JpegPreview() const { return FSession->LastJpegPreview(); }
    const std::vector<std::uint8_t>& JpegBytes() { return FSession->Output(TOutputFormat::Jpeg); }
    TRecentPairsMenu& History() { return *FHistory; }
    int ImageHeight() const { return FImageHeight; }
    bool Updating() const { return FUpdating; }
    // Whose pictures the sides show: the files' paths, or what the user is
    // told for a picture from the clipboard; empty for an empty side.
    std::string LeftName() const { return SideName(TPairSide::Left); }
    std::string RightName() const { return SideName(TPairSide::Right); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    template <class Signal, class Handler>
    void Connect(QObject* Sender, Signal Sig, Handler Fn);
    void BindButton(QPushButton* Button, QAction* Action);
    bool ClipboardHasImage() const;
    // 0 normal, 1 minimised, 2 maximised, as the settings store them.
    int WindowStateValue() const;
    void KeepOnScreen();
    void ShowInvalidValue(const QString& Text);
    void OpenDroppedFiles(const QStringList& Files, bool LeftHalf);
    void CreateWindowActions();
    std::string SideName(TPairSide Side) const;
    // The picture the preview shows on the current page; null before the
    // window has its stages.
    const TBitmap* ShownPicture() const;
    // Where the shown picture lies in the preview at the zoom in use.
    QRect PicturePlace() const;
    // Shows the scroll bars a picture larger than the preview needs and
    // sets them to the part in view.
    void UpdatePreviewBars();
    void PreviewBarMoved();
    // Drags the picture with the mouse and scrolls it with the wheel.
    bool PreviewMouseEvent(QEvent* Event);
    // One file chosen for no particular side: asks which side it goes to.
    void OpenOneFile(const std::string& File);
    // The files chosen in the open dialog; empty when it was cancelled.
    QStringList RunOpenDialog(const QString& Title, bool Several);

    int FNormalLeft = 0;
    int FNormalTop = 0;
    int FNormalWidth = 0;
    int FNormalHeight = 0;
    std::unique_ptr<TPairSession> FSession;
    int FImageHeight = 0;
    std::string FTextFont;
    int FTextSize = 0;
    std::unique_ptr<TRecentPairsMenu> FHistory;
    bool FUpdating = false;

    QString FOpenDialogFilter;
    // The open dialog starts in the folder last opened from, and the save
    // dialog with the name last chosen, in this run.
    QString FOpenDialogFolder;
    QString FSaveDialogFileName;
    QMetaObject::Connection FIdleConnection;
    bool FInIdle = false;
    // The point of the picture at the middle of the preview, as a fraction of
    // its width and height; it stays put while the zoom changes, and is the
    // middle of the picture until the user scrolls.
    double FViewX = 0.5;
    double FViewY = 0.5;
    bool FSettingBars = false;
    // A drag of the picture: where the mouse went down and the bars' values then.
    bool FDragging = false;
    QPoint FDragStart;
    QPoint FDragBars;
};

} // namespace pairlume
