#pragma once
// The pipeline that turns the two source pictures into the side-by-side
// stereo picture. Every intermediate picture is kept, so a change of one
// setting rebuilds only the stages after it.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/SettingsTable.h"
#include "engine/StereoAlignment.h"
#include "platform/Bitmap.h"

namespace pairlume {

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
};

// Where a side's rebuild starts. Each stage is made from the one before it:
// source, scaled picture, square, composite.
enum class Rebuild : std::uint8_t {
    FromSource,    // scale the source again (and measure the pair when aligning)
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

    // Exchanges the sources and the scaled pictures (the objects change places).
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

    TBitmap& LeftSource() { return *FLeftSource; }
    TBitmap& RightSource() { return *FRightSource; }
    const TBitmap& LeftScaled() const { return *FLeftScaled; }
    const TBitmap& RightScaled() const { return *FRightScaled; }
    const TBitmap& LeftCropped() const { return *FLeftCropped; }
    const TBitmap& RightCropped() const { return *FRightCropped; }
    TBitmap& Composite() { return *FComposite; }
    const TBitmap& Composite() const { return *FComposite; }
    // The 32 x 16 one-bit strip of the two viewing-method glyphs.
    const TBitmap& IconStrip() const { return *FIconStrip; }

private:
    void Compose(const TComposeSettings& Settings);
    // Brings the measurement up to date and raises the levels that the
    // correction, or its end, makes necessary.
    void PrepareAlignment(Rebuild& LeftLevel, Rebuild& RightLevel, bool AutoAlign);

    std::unique_ptr<TBitmap> FLeftSource;
    std::unique_ptr<TBitmap> FRightSource;
    // The stages are never changed once made, only replaced; so with cropping
    // off a side's square is its scaled picture itself rather than a copy.
    std::shared_ptr<const TBitmap> FLeftScaled;
    std::shared_ptr<const TBitmap> FRightScaled;
    std::shared_ptr<const TBitmap> FLeftCropped;
    std::shared_ptr<const TBitmap> FRightCropped;
    std::unique_ptr<TBitmap> FComposite;
    std::unique_ptr<TBitmap> FIconStrip;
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
};

} // namespace pairlume
