#pragma once
// The pipeline that turns the two source pictures into the side-by-side
// stereo picture. Every intermediate picture is kept, so a change of one
// setting rebuilds only the stages after it.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/PictureFiles.h"
#include "engine/SavedMetadata.h"
#include "engine/SettingsTable.h"
#include "engine/StereoAlignment.h"
#include "engine/ViewLayout.h"
#include "engine/StereoWindow.h"
#include "platform/Bitmap.h"

namespace pairlume {

class TKeptJpeg;

// The composition settings as the window's controls hold them.
struct TComposeSettings {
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
    // ... then WindowShift added to every parallax, and the right view moved
    // up by WindowNudge (down when negative), both in pixels of the views as
    // composed. Not stored: they belong to the pair.
    int WindowShift = 0;
    int WindowNudge = 0;
    // Measure the pair's depth for DepthBudget even when neither the
    // alignment nor the automatic window needs it.
    bool MeasureDepth = false;
};

// What became of the automatic window at the last composition.
enum class TAutoWindow : std::uint8_t {
    Off,          // not asked for
    Placed,       // the near point lies at the frame
    CannotMeasure, // the pair cannot be measured: composed without it
    TooDeep,      // the shift it needs would take too much of the picture: composed without it
};

// Where a side's rebuild starts. Each stage is made from the one before it:
// source, scaled picture, square, composite.
enum class Rebuild : std::uint8_t {
    FromSource,    // scale the source again (and measure the pair when aligning)
    FromWindow,    // cut the window again from the source (or its corrected view), then scale
    FromScaled,    // cut the square again from the scaled picture
    CompositeOnly, // keep the square, lay out the composite again
    Nothing,       // leave this side as it is
};

// Whose picture a failure of the composition came from: one side's (its
// scaling, correction or square), or both (the measurement, the composite).
enum class TPairSide : std::uint8_t { Left, Right, Both };

class TPairComposer {
public:
    TPairComposer();
    ~TPairComposer();

    // Rebuilds each side from the stage its Rebuild names. Nothing happens
    // when both sides are left alone.
    // When a step fails, both sides are still brought in step with their
    // sources (the failing side's stages empty), the composite is left as it
    // was, and the first error is passed on.
    void Recompose(Rebuild LeftLevel, Rebuild RightLevel, const TComposeSettings& Settings);
    // After Recompose raised an error: the side it came from, so that the
    // user is told which file could not be used.
    TPairSide FailedSide() const { return FFailedSide; }

    std::unique_ptr<TBitmap> ScaleToHeight(const TBitmap& Source, int ImageHeight) const;
    std::unique_ptr<TBitmap> CropToSquare(const TBitmap& Source, bool Crop, int CropOffset) const;

    // Takes a side's scaled picture made without its source (decoded
    // straight to the height, engine/DecodeToHeight.h): the side is then
    // rebuilt FromScaled, and its source stays empty.
    void SetScaled(TPairSide Side, std::unique_ptr<TBitmap> Scaled);

    // A side's new source, swapped in (Picture receives the old one).
    void SetSource(TPairSide Side, TBitmap& Picture);
    // A side's new source kept as the JPEG it decodes from, and its picture
    // scaled to the height it was decoded to (the side's scaled picture
    // from now on: the side is then rebuilt FromScaled). The whole picture
    // is decoded from the bytes when a step first needs it; until then a
    // rebuild at that height without correction or window uses the
    // scaled picture again.
    void SetSource(TPairSide Side, std::unique_ptr<TKeptJpeg> Kept, std::unique_ptr<TBitmap> Scaled);

    // Exchanges the sources, their metadata and the scaled pictures (the
    // objects change places).
    // Aligned stages are not the other side's: the next composition measures
    // the exchanged pair and rebuilds both sides from their sources.
    void SwapSides();

    // The correction measured for the present sources, kept with them while
    // they stay the same (so a change of height, crop, gap, icon or caption
    // does not measure again); "cannot align" before any measurement.
    const TStereoAlignment& Alignment() const { return FAlignment; }
    // Whether the scaled pictures were made through the correction.
    bool StagesAligned() const { return FStagesAligned; }
    // How many times a pair has been measured.
    int Measurements() const { return FMeasurements; }
    // The automatic window's outcome and the depth range as composed (known
    // when the pair was measured), both of the last composition.
    TAutoWindow AutoWindowState() const { return FAutoWindowState; }
    const TDepthBudget& DepthBudget() const { return FDepthBudget; }

    // The whole source pictures. A source kept as its JPEG is decoded first
    // (a failure raises the decoder's message, naming the file).
    TBitmap& LeftSource() { return DecodedSource(false); }
    TBitmap& RightSource() { return DecodedSource(true); }
    // Whether a side has a picture, without decoding it.
    bool HasSource(TPairSide Side) const;
    // Whether a side's source is still the JPEG it will be decoded from.
    bool SourceKept(TPairSide Side) const;
    // What each source's file says about the photo, for the pictures saved
    // from it; empty for a picture that came from no file.
    TSourceMetadata& LeftMetadata() { return FLeftMetadata; }
    TSourceMetadata& RightMetadata() { return FRightMetadata; }
    const TSourceMetadata& LeftMetadata() const { return FLeftMetadata; }
    const TSourceMetadata& RightMetadata() const { return FRightMetadata; }
    const TBitmap& LeftScaled() const { return *FLeftScaled; }
    const TBitmap& RightScaled() const { return *FRightScaled; }
    const TBitmap& LeftCropped() const { return *FLeftCropped; }
    const TBitmap& RightCropped() const { return *FRightCropped; }
    TBitmap& Composite() { return *FComposite; }
    const TBitmap& Composite() const { return *FComposite; }
    // The layout the composite was last made in.
    TViewLayout CompositeLayout() const { return FCompositeLayout; }
    // The 32 x 16 one-bit strip of the two viewing-method glyphs.
    const TBitmap& IconStrip() const { return *FIconStrip; }

private:
    TBitmap& DecodedSource(bool Right);
    // Decodes the kept sources of the sides asked for (both at once),
    // each failure into its side's slot, the side then left as it was.
    void DecodeKept(bool Left, bool Right, std::exception_ptr Failures[2]);
    // The source's size, known for a kept one without decoding it.
    int SourceWidth(bool Right) const;
    int SourceHeight(bool Right) const;
    void Compose(const TComposeSettings& Settings);
    // Brings the measurement up to date and raises the levels that the
    // correction, or its end, makes necessary.
    void PrepareAlignment(Rebuild& LeftLevel, Rebuild& RightLevel, const TComposeSettings& Settings);
    // Works out the window's cut for the settings, raises the levels of the
    // sides made with another cut, and the depth budget that results.
    void PrepareWindow(Rebuild& LeftLevel, Rebuild& RightLevel, const TComposeSettings& Settings);

    std::unique_ptr<TBitmap> FLeftSource;
    std::unique_ptr<TBitmap> FRightSource;
    // Sources not decoded yet (their bitmaps then empty), with the
    // pictures made from them while their files were read.
    std::unique_ptr<TKeptJpeg> FLeftKept;
    std::unique_ptr<TKeptJpeg> FRightKept;
    std::shared_ptr<const TBitmap> FLeftKeptScaled;
    std::shared_ptr<const TBitmap> FRightKeptScaled;
    TSourceMetadata FLeftMetadata;
    TSourceMetadata FRightMetadata;
    // The stages are never changed once made, only replaced; so with cropping
    // off a side's square is its scaled picture itself rather than a copy.
    std::shared_ptr<const TBitmap> FLeftScaled;
    std::shared_ptr<const TBitmap> FRightScaled;
    std::shared_ptr<const TBitmap> FLeftCropped;
    std::shared_ptr<const TBitmap> FRightCropped;
    std::unique_ptr<TBitmap> FComposite;
    std::unique_ptr<TBitmap> FIconStrip;
    TViewLayout FCompositeLayout = TViewLayout::SideBySide;
    TStereoAlignment FAlignment;
    // Fingerprints of the sources the measurement belongs to.
    bool FMeasured = false;
    std::uint64_t FMeasuredLeft = 0;
    std::uint64_t FMeasuredRight = 0;
    bool FStagesAligned = false;
    // The sides were exchanged since the scaled pictures were made aligned.
    bool FSwappedSinceMeasured = false;
    int FMeasurements = 0;
    TPairSide FFailedSide = TPairSide::Both;
    // The cut wanted now, and the ones each side's scaled picture was made
    // with (unknown after a failure or an exchange of active cuts).
    TWindowCut FWindow;
    TWindowCut FLeftCutMade;
    TWindowCut FRightCutMade;
    bool FCutsKnown = true;
    // The measurement was asked for at the last composition, so it belongs
    // to the present sources.
    bool FMeasureWanted = false;
    // A side was rebuilt from its source since the sources were last compared
    // with the measured ones.
    bool FSourcesTouched = false;
    // The corrected views, kept while a window is cut from them so that a
    // shift does not resample the right source again.
    std::shared_ptr<const TBitmap> FLeftAligned;
    std::shared_ptr<const TBitmap> FRightAligned;
    TAutoWindow FAutoWindowState = TAutoWindow::Off;
    TDepthBudget FDepthBudget;
};

// Opening files into the composer's sides, as the window opens a pair: both
// files decode at the same time (TImagePairLoader), and each Take brings its
// side's new source and metadata into the composer, or raises the file's
// error with that side unchanged. Where nothing at these settings needs a
// whole source (no correction, no stereo window), a JPEG view is decoded
// straight to the height and kept as its bytes; its whole picture is made
// only when a step needs it.
class TSourceOpening {
public:
    // An empty name leaves that side alone (its Take must not be called).
    TSourceOpening(const std::string& LeftFile, const std::string& RightFile, TSplitLayout Split,
                   const TComposeSettings& Settings);
    // The level the side is then rebuilt from.
    Rebuild TakeLeft(TPairComposer& Composer);
    Rebuild TakeRight(TPairComposer& Composer);

private:
    Rebuild Take(TPairComposer& Composer, TStereoSide Side);
    TImagePairLoader FLoader;
};

} // namespace pairlume
