#pragma once
// One pair of pictures and everything made of it: the session the window
// and the command line both drive. It opens the sources (files, stereo
// files, a picture holding both views, pictures from the clipboard), holds
// the settings, and makes any output on request.
//
// The stages, each made from the one before and kept with what it was made
// from, so that asking for an output makes again exactly the stages whose
// sources or settings changed (no caller says what to rebuild):
//
//   sources -> measurement (alignment and depth, when asked for)
//           -> stereo window (a cut of each view, after the correction)
//           -> each side scaled to the height -> its square -> the composite
//           -> the outputs (engine/OutputFormats.h)
//
// A new stage is a member of TSideStages or of the session with the key of
// what it is made from, made in Compose; a new output a row of the output
// table and a case of Output.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/CompositeJpeg.h"
#include "engine/OutputFormats.h"
#include "engine/PictureFormats.h"
#include "engine/SavedMetadata.h"
#include "engine/SettingsTable.h"
#include "engine/StereoAlignment.h"
#include "engine/StereoWindow.h"
#include "engine/ViewLayout.h"
#include "platform/Bitmap.h"

namespace pairlume {

// What decides the pictures made of a pair: the window's controls, the
// command line's options, the stored settings.
struct TPairSettings {
    int ImageHeight = Setting::ImageHeight.Default; // target height in pixels
    bool Crop = Setting::Crop.Default;              // cut each side to a square
    int CropOffset = DefaultCropOffset;             // where the square lies in the longer side, percent
    int Space = Setting::ImageSpace.Default;        // gap between the pictures, pixels
    int Icon = Setting::Icon.Default;               // 0 none, 1 cross-eyed, 2 parallel; -1 nothing selected
    std::string Text;                               // the caption (none unless given)
    std::string TextFont = Setting::TextFont.Default;
    int TextSize = Setting::TextSize.Default; // em size in pixels
    // Corrects the right view's vertical offset, turn and size against the
    // left before scaling, and cuts both to the rectangle both cover.
    bool AutoAlign = Setting::AutoAlign.Default;
    // How the two views make the one picture; only side by side has the gap,
    // icon and caption.
    TViewLayout Layout = TViewLayout::SideBySide;
    // The stereo window, after the alignment: the views shifted so that the
    // pair's near point lies at the frame (measured once per pair) ...
    bool AutoWindow = Setting::AutoWindow.Default;
    // ... then this added to every parallax, in pixels of the views as
    // composed (the command line's --shift; never stored).
    int WindowShift = 0;
    // The outputs: the libjpeg quality, and the photo's metadata.
    std::uint8_t JpegQuality = JpegQualityOfPosition(Setting::JpegQuality.Default);
    TMetadataSettings Metadata{Setting::Metadata.Default, Setting::KeepGps.Default};
};

// What became of the automatic window at the last composition.
enum class TAutoWindow : std::uint8_t {
    Off,           // not asked for
    Placed,        // the near point lies at the frame
    CannotMeasure, // the pair cannot be measured: composed without it
    TooDeep,       // the shift it needs would take too much of the picture: composed without it
};

// A position in the side-by-side picture, and an eye. Which position shows
// which eye's view is the session's to say (TPairSession::SideOfEye):
// everything whose order has a meaning follows the eyes, not the positions.
enum class TPairSide : std::uint8_t { Left, Right };
enum class TEye : std::uint8_t { Left, Right };

// The composition's own steps, for anything that makes a side the way the
// session does: the source scaled to the height by area averaging (empty
// for an empty source; a width that comes out at nothing or beyond what can
// be made is refused), and its square at the offset (a copy when Crop is off).
std::unique_ptr<TBitmap> ScaleToHeight(const TBitmap& Source, int ImageHeight);
std::unique_ptr<TBitmap> CropToSquare(const TBitmap& Source, bool Crop, int CropOffset);

// How a session is used: by the window, whose settings change after the
// pictures are opened, or to make the outputs of the settings it had when
// they were opened (the command line), so that a side decoded straight to
// the height needs to keep nothing else.
enum class TSessionUse : std::uint8_t { Interactive, OneSetting };

class TPairSession {
public:
    explicit TPairSession(TSessionUse Use = TSessionUse::Interactive);
    ~TPairSession();
    TPairSession(const TPairSession&) = delete;
    TPairSession& operator=(const TPairSession&) = delete;

    // --- The sources
    //
    // Opens files into the sides: an empty name leaves that side as it is.
    // A stereo file named for both sides (by any two paths to it) gives both
    // its views, one named for a side the view of that side; with a Split
    // layout, LeftFile (named for both sides) is one picture holding both
    // views. Both files decode at the same time. When the left file fails
    // nothing changes; when the right one fails the left side has its new
    // picture. Each failure raises the error naming the file at fault.
    // Where nothing at the present settings needs a whole source, a JPEG view
    // is decoded straight to the height and kept as its bytes.
    void OpenFiles(const std::string& LeftFile, const std::string& RightFile, TSplitLayout Split = TSplitLayout::None);
    // A picture that came from no file (the clipboard, a test's), named Name
    // in messages, without metadata; Picture gives it up.
    void SetPicture(TPairSide Side, TBitmap& Picture, const std::string& Name);
    // The sides exchange their pictures and all that was made of them.
    void Swap();
    bool HasPicture(TPairSide Side) const;
    // Whether a side's picture is still only the bytes it decodes from.
    bool SourceKept(TPairSide Side) const;
    // A side's picture and what its file gave; null for an empty side.
    TPictureSource* Source(TPairSide Side) const { return this->Side(Side).Source.get(); }
    // What the side's file says about the photo (nothing for no file).
    const TSourceMetadata& Metadata(TPairSide Side) const;
    // The position that shows an eye's view: the left eye's on the left.
    TPairSide SideOfEye(TEye Eye) const { return Eye == TEye::Left ? TPairSide::Left : TPairSide::Right; }

    // --- The settings
    const TPairSettings& Settings() const { return FSettings; }
    // A new height keeps the window moved by hand where it is in the picture.
    void SetSettings(const TPairSettings& Settings);
    // The stereo window moved by hand, in pixels of the views as composed:
    // Shift is added to every parallax, Nudge moves the right view up. It
    // belongs to the pair shown: a new picture starts without it.
    int MovedShift() const { return FMoveShift; }
    int MovedNudge() const { return FMoveNudge; }
    // Moves the window by hand and composes; a move the pair cannot take (too
    // much of the picture) raises its message and leaves the window where it
    // was. Nothing moves without both pictures.
    void MoveWindow(int Shift, int Nudge);
    void ResetWindowMove();

    // --- What is made
    //
    // Brings the composite up to date with the sources and the settings,
    // making again exactly the stages that changed. A failing stage empties
    // that side's stages (so the next composition shows the true state), the
    // composite keeps its last picture, and the first failure is raised,
    // naming the file whose picture could not be used.
    void Compose();
    // The composite as last made (shown while a composition fails).
    const TBitmap& Composite() const { return *FComposite; }
    TViewLayout CompositeLayout() const { return FCompositeLayout; }
    // A side's stages as last made.
    const TBitmap& Scaled(TPairSide Side) const;
    const TBitmap& Square(TPairSide Side) const;

    // The measurement of the present sources ("cannot align" before any).
    const TStereoAlignment& Alignment() const { return FAlignment; }
    // Measures the present sources unless they are measured (which may
    // raise, naming the file whose picture could not be decoded).
    const TStereoAlignment& MeasureAlignment();
    // Whether the stages were made through the correction.
    bool StagesAligned() const { return FStagesAligned; }
    // How many times a pair has been measured.
    int Measurements() const { return FMeasurements; }
    // The automatic window's outcome at the last composition.
    TAutoWindow AutoWindowState() const { return FAutoWindowState; }
    // The depth range as composed (known once the pair is measured).
    const TDepthBudget& DepthBudget() const { return FDepthBudget; }
    // Measures the pair where nothing has measured it yet, for its depth
    // range (which may raise, naming the file).
    void MeasureDepth();

    // The bytes of an output for the present sources and settings (composed
    // first, so this raises what Compose raises).
    const std::vector<std::uint8_t>& Output(TOutputFormat Format);
    // The same bytes given up to the caller, without a copy (made again when
    // asked for once more).
    std::vector<std::uint8_t> TakeOutput(TOutputFormat Format);
    // The JPEG output decoded, as a viewer shows the saved file; empty while
    // the composite is.
    const TBitmap& JpegPreview();
    // The preview as last made.
    const TBitmap& LastJpegPreview() const { return *FJpegPreview; }

    // The 32 x 16 one-bit strip of the two viewing-method glyphs.
    const TBitmap& IconStrip() const { return *FIconStrip; }

private:
    struct TScaledKey {
        std::uint64_t Source = 0;
        bool Aligned = false;
        std::uint64_t Measurement = 0;
        bool RightSide = false;
        int Height = 0;
        TWindowCut Cut;
        TRect Rect;
        bool operator==(const TScaledKey&) const = default;
    };
    struct TSquareKey {
        std::uint64_t Scaled = 0;
        bool Crop = false;
        int CropOffset = 0;
        bool operator==(const TSquareKey&) const = default;
    };
    struct TAlignedKey {
        std::uint64_t Left = 0, Right = 0, Measurement = 0;
        int Height = 0;
        bool operator==(const TAlignedKey&) const = default;
    };
    struct TSideStages {
        std::shared_ptr<TPictureSource> Source;
        bool ScaledMade = false;
        TScaledKey ScaledKey;
        std::shared_ptr<const TBitmap> Scaled;
        std::uint64_t ScaledSerial = 0;
        bool SquareMade = false;
        TSquareKey SquareKey;
        std::shared_ptr<const TBitmap> Square;
        std::uint64_t SquareSerial = 0;
        // The corrected view, kept while a window is cut from it so that a
        // shift does not resample the source again.
        std::shared_ptr<const TBitmap> Aligned;
        TAlignedKey AlignedKey;
    };
    struct TCompositeKey {
        std::uint64_t Left = 0, Right = 0;
        TViewLayout Layout = TViewLayout::SideBySide;
        int Space = 0, Icon = 0, TextSize = 0, Height = 0;
        std::string Text, TextFont;
        bool operator==(const TCompositeKey&) const = default;
    };
    struct TOutputKey {
        TOutputFormat Format = TOutputFormat::Jpeg;
        std::uint64_t Composite = 0, LeftSquare = 0, RightSquare = 0, LeftSource = 0, RightSource = 0;
        std::uint8_t Quality = 0;
        bool Write = false, KeepGps = false;
        bool operator==(const TOutputKey&) const = default;
    };
    // The cut and the depth range at the present settings.
    struct TWindowPlan {
        TWindowCut Cut;
        TAutoWindow State = TAutoWindow::Off;
        TDepthBudget Budget;
    };

    TSideStages& Side(TPairSide S) { return FSides[S == TPairSide::Right ? 1 : 0]; }
    const TSideStages& Side(TPairSide S) const { return FSides[S == TPairSide::Right ? 1 : 0]; }
    bool NeedsWholeSources() const;
    void Replace(TPairSide S, std::shared_ptr<TPictureSource> Source);
    // Decodes the whole pictures of the sides asked for, both at once; each
    // side's failure into its slot.
    void DecodeWhole(bool Left, bool Right, std::exception_ptr Failures[2]);
    // Measures the present sources unless they are measured.
    void Measure();
    bool MeasuredNow() const;
    TWindowPlan PlanWindow(bool Measured) const;
    void MakeScaled(int I, const TScaledKey& Key, const TRect& Cut);
    void MakeComposite(const TCompositeKey& Key);

    TSessionUse FUse;
    TPairSettings FSettings;
    int FMoveShift = 0;
    int FMoveNudge = 0;
    TSideStages FSides[2];
    std::uint64_t FSerial = 0;
    // The measurement and the sources it belongs to.
    TStereoAlignment FAlignment;
    bool FMeasured = false;
    std::uint64_t FMeasuredLeft = 0, FMeasuredRight = 0;
    std::uint64_t FMeasurementSerial = 0;
    int FMeasurements = 0;
    bool FStagesAligned = false;
    TAutoWindow FAutoWindowState = TAutoWindow::Off;
    TDepthBudget FDepthBudget;
    std::unique_ptr<TBitmap> FComposite;
    bool FCompositeMade = false;
    TCompositeKey FCompositeKey;
    std::uint64_t FCompositeSerial = 0;
    TViewLayout FCompositeLayout = TViewLayout::SideBySide;
    std::unique_ptr<TBitmap> FIconStrip;
    // Each output format's bytes as last made.
    struct TOutputMade {
        bool Made = false;
        TOutputKey Key;
        std::vector<std::uint8_t> Bytes;
        std::uint64_t Serial = 0;
    };
    TOutputMade FOutputs[2];
    std::uint64_t FPreviewOf = 0;
    std::unique_ptr<TBitmap> FJpegPreview;
};

} // namespace pairlume
