#include "engine/PairComposer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "engine/DecodeToHeight.h"
#include "engine/DrawCaption.h"
#include "engine/StereoWindow.h"
#include "engine/Resample.h"
#include "platform/Exception.h"
#include "platform/PictureSize.h"
#include "platform/TryStartThread.h"

namespace pairlume {

extern const unsigned char IconStripBmp[];
extern const std::size_t IconStripBmpSize;

namespace {

std::unique_ptr<TBitmap> NewEmpty24()
{
    auto B = std::make_unique<TBitmap>();
    B->SetPixelFormat(pf24bit);
    return B;
}

// Tells one picture from another: its size and every pixel byte (not the
// row padding) mixed into 64 bits, eight bytes at a time.
std::uint64_t Fingerprint(const TBitmap& B)
{
    std::uint64_t H = 0x9e3779b97f4a7c15ull ^ (std::uint64_t(std::uint32_t(B.Width())) << 32) ^
                      std::uint32_t(B.Height()) ^ (std::uint64_t(B.PixelFormat()) << 56);
    if (B.Empty())
        return H;
    const std::size_t Bytes = std::size_t((std::int64_t(B.Width()) * BitsPerPixel(B.PixelFormat()) + 7) / 8);
    auto Mix = [&H](std::uint64_t W) {
        H ^= W;
        H *= 0xff51afd7ed558ccdull;
        H ^= H >> 29;
    };
    for (int Y = 0; Y < B.Height(); ++Y) {
        const std::uint8_t* Row = B.ScanLine(Y);
        std::size_t I = 0;
        for (; I + 8 <= Bytes; I += 8) {
            std::uint64_t W;
            std::memcpy(&W, Row + I, 8);
            Mix(W);
        }
        std::uint64_t Tail = 0;
        std::memcpy(&Tail, Row + I, Bytes - I);
        Mix(Tail ^ (std::uint64_t(Y) << 40));
    }
    return H;
}

} // namespace

TPairComposer::TPairComposer()
    : FLeftSource(NewEmpty24()), FRightSource(NewEmpty24()), FLeftScaled(NewEmpty24()),
      FRightScaled(NewEmpty24()), FLeftCropped(NewEmpty24()), FRightCropped(NewEmpty24()),
      FComposite(std::make_unique<TBitmap>()), FIconStrip(std::make_unique<TBitmap>())
{
    FIconStrip->LoadFromMemory(IconStripBmp, IconStripBmpSize);
}

TPairComposer::~TPairComposer() = default;

void TPairComposer::DecodeKept(bool Left, bool Right, std::exception_ptr Failures[2])
{
    std::unique_ptr<TKeptJpeg>* const Kept[2] = {&FLeftKept, &FRightKept};
    const bool Wanted[2] = {Left && FLeftKept, Right && FRightKept};
    TBitmap Made[2];
    const auto Decode = [&](int I) {
        if (!Wanted[I])
            return;
        try {
            (*Kept[I])->Decode(Made[I]);
        } catch (...) {
            Failures[I] = std::current_exception();
        }
    };
    // A picture of each side's size at once, as when the pair was opened.
    if (Wanted[0] && Wanted[1])
        RunBothAtOnce([&] { Decode(0); }, [&] { Decode(1); });
    else {
        Decode(0);
        Decode(1);
    }
    for (int I = 0; I < 2; ++I) {
        if (!Wanted[I] || Failures[I])
            continue;
        (I == 0 ? FLeftSource : FRightSource)->SwapPicture(Made[I]);
        Kept[I]->reset();
        (I == 0 ? FLeftKeptScaled : FRightKeptScaled).reset();
    }
}

TBitmap& TPairComposer::DecodedSource(bool Right)
{
    const std::unique_ptr<TKeptJpeg>& Kept = Right ? FRightKept : FLeftKept;
    if (Kept) {
        const std::string FileName = Kept->FileName();
        std::exception_ptr Failures[2];
        DecodeKept(!Right, Right, Failures);
        if (const std::exception_ptr Failure = Failures[Right ? 1 : 0]) {
            try {
                std::rethrow_exception(Failure);
            } catch (const EAbort&) {
                throw;
            } catch (Exception& E) {
                E.SetFileIfNone(FileName);
                throw;
            }
        }
    }
    return Right ? *FRightSource : *FLeftSource;
}

bool TPairComposer::HasSource(TPairSide Side) const
{
    const bool Right = Side == TPairSide::Right;
    return (Right ? FRightKept : FLeftKept) || !(Right ? FRightSource : FLeftSource)->Empty();
}

bool TPairComposer::SourceKept(TPairSide Side) const
{
    return bool(Side == TPairSide::Right ? FRightKept : FLeftKept);
}

int TPairComposer::SourceWidth(bool Right) const
{
    const std::unique_ptr<TKeptJpeg>& Kept = Right ? FRightKept : FLeftKept;
    return Kept ? Kept->Width() : (Right ? FRightSource : FLeftSource)->Width();
}

int TPairComposer::SourceHeight(bool Right) const
{
    const std::unique_ptr<TKeptJpeg>& Kept = Right ? FRightKept : FLeftKept;
    return Kept ? Kept->Height() : (Right ? FRightSource : FLeftSource)->Height();
}

void TPairComposer::SetSource(TPairSide Side, TBitmap& Picture)
{
    const bool Right = Side == TPairSide::Right;
    (Right ? FRightSource : FLeftSource)->SwapPicture(Picture);
    (Right ? FRightKept : FLeftKept).reset();
    (Right ? FRightKeptScaled : FLeftKeptScaled).reset();
}

void TPairComposer::SetSource(TPairSide Side, std::unique_ptr<TKeptJpeg> Kept, std::unique_ptr<TBitmap> Scaled)
{
    const bool Right = Side == TPairSide::Right;
    (Right ? FRightSource : FLeftSource) = NewEmpty24();
    (Right ? FRightKept : FLeftKept) = std::move(Kept);
    std::shared_ptr<const TBitmap> Made = std::move(Scaled);
    (Right ? FRightScaled : FLeftScaled) = Made;
    (Right ? FRightKeptScaled : FLeftKeptScaled) = std::move(Made);
}

std::unique_ptr<TBitmap> TPairComposer::ScaleToHeight(const TBitmap& Source, int ImageHeight) const
{
    const int W = Source.Width();
    const int H = Source.Height();
    if (W == 0 || H == 0)
        return NewEmpty24();
    // Taken in 64 bits: a strip millions of pixels wide would wrap a 32-bit
    // product into a negative or a wrong small width.
    const std::int64_t NewWidth = std::int64_t(W) * ImageHeight / H;
    if (NewWidth == 0 && ImageHeight > 0)
        throw Exception(TMsg::TooNarrowToScale);
    CheckMadePictureSize(NewWidth, ImageHeight);
    return ResizeBitmap(Source, int(NewWidth), ImageHeight, rmIntegral, false);
}

std::unique_ptr<TBitmap> TPairComposer::CropToSquare(const TBitmap& Source, bool Crop, int CropOffset) const
{
    auto Result = NewEmpty24();
    if (!Crop) {
        Result->Assign(Source);
        return Result;
    }
    const int W = Source.Width();
    const int H = Source.Height();
    if (W > H) {
        Result->SetSize(H, H);
        Result->Canvas().Draw(-int(std::int64_t(W - H) * CropOffset / 100), 0, &Source);
    } else {
        Result->SetSize(W, W);
        Result->Canvas().Draw(0, -int(std::int64_t(H - W) * CropOffset / 100), &Source);
    }
    return Result;
}

void TPairComposer::Recompose(Rebuild LeftLevel, Rebuild RightLevel, const TComposeSettings& Settings)
{
    // A failing stage must not leave the stages of either side out of step
    // with their sources: the side that failed is emptied, the other side is
    // still rebuilt as its level asks, and only then is the first error (in
    // the order the steps are taken) passed on. The composite then keeps its
    // last picture; the next composition shows the true stages.
    using TStage = std::shared_ptr<const TBitmap>;
    FFailedSide = TPairSide::Both;
    // A measurement looks at both whole sources: any still kept as their
    // JPEGs are decoded before anything changes.
    if (Settings.AutoAlign || Settings.AutoWindow || Settings.MeasureDepth) {
        std::exception_ptr Failures[2];
        DecodeKept(true, true, Failures);
        for (int I = 0; I < 2; ++I)
            if (Failures[I]) {
                FFailedSide = I == 0 ? TPairSide::Left : TPairSide::Right;
                std::rethrow_exception(Failures[I]);
            }
    }
    PrepareAlignment(LeftLevel, RightLevel, Settings);
    std::exception_ptr Failure;
    auto Fail = [&](TStage& Scaled, TStage& Cropped, Rebuild& Level, bool KeepScaled) {
        if (!Failure) {
            Failure = std::current_exception();
            FFailedSide = &Level == &LeftLevel ? TPairSide::Left : TPairSide::Right;
        }
        if (!KeepScaled)
            Scaled = NewEmpty24();
        Cropped = NewEmpty24();
        Level = Rebuild::CompositeOnly;
    };
    try {
        PrepareWindow(LeftLevel, RightLevel, Settings);
    } catch (...) {
        // A window that cannot be cut is no one side's fault: neither side
        // is made with it.
        Failure = std::current_exception();
        FLeftScaled = FLeftCropped = FRightScaled = FRightCropped = NewEmpty24();
        FLeftAligned.reset();
        FRightAligned.reset();
        FCutsKnown = false;
        LeftLevel = RightLevel = Rebuild::CompositeOnly;
    }
    const auto FromSourceOrWindow = [](Rebuild Level) {
        return Level == Rebuild::FromSource || Level == Rebuild::FromWindow;
    };
    // A kept source's picture made at this height while its file was read
    // is what scaling the whole source makes, where nothing is corrected or cut.
    const auto KeptAtHeight = [&](bool Right) -> TStage {
        const TStage& Made = Right ? FRightKeptScaled : FLeftKeptScaled;
        if (Made && !FStagesAligned && !FWindow.Active && Made->Height() == Settings.ImageHeight)
            return Made;
        return nullptr;
    };
    std::exception_ptr KeptFailures[2];
    DecodeKept(FromSourceOrWindow(LeftLevel) && !KeptAtHeight(false),
               FromSourceOrWindow(RightLevel) && !KeptAtHeight(true), KeptFailures);
    auto Scale = [&](TStage& Scaled, TStage& Cropped, Rebuild& Level, bool Right) {
        // A side that fails is tried again only for another cut.
        (Right ? FRightCutMade : FLeftCutMade) = FWindow;
        try {
            if (const std::exception_ptr Failure = KeptFailures[Right ? 1 : 0])
                std::rethrow_exception(Failure);
            if (TStage Made = KeptAtHeight(Right)) {
                Scaled = std::move(Made);
                Level = Rebuild::FromScaled;
                return;
            }
            const TBitmap& Source = Right ? *FRightSource : *FLeftSource;
            const TRect& Cut = Right ? FWindow.Right : FWindow.Left;
            if (FStagesAligned) {
                // The corrected side lives only until it is scaled, so no
                // more than one extra picture of a source's size is held;
                // while a window is cut from it, it is kept for the next cut.
                TStage& Held = Right ? FRightAligned : FLeftAligned;
                TStage View;
                if (Level == Rebuild::FromWindow && Held)
                    View = Held;
                Held.reset();
                if (!View)
                    View = AlignedView(*FLeftSource, *FRightSource, FAlignment, Right, Settings.ImageHeight);
                if (FWindow.Active) {
                    Held = View;
                    Scaled = ScaleToHeight(*CutView(*View, Cut), Settings.ImageHeight);
                } else {
                    Scaled = ScaleToHeight(*View, Settings.ImageHeight);
                }
            } else if (FWindow.Active) {
                Scaled = ScaleToHeight(*CutView(Source, Cut), Settings.ImageHeight);
            } else {
                Scaled = ScaleToHeight(Source, Settings.ImageHeight);
            }
            Level = Rebuild::FromScaled;
        } catch (...) {
            Fail(Scaled, Cropped, Level, false);
        }
    };
    // Uncropped, the square is the scaled picture as it is: the same pixels
    // as a copy, without making one.
    auto Crop = [&](TStage& Scaled, TStage& Cropped, Rebuild& Level) {
        try {
            if (Settings.Crop)
                Cropped = CropToSquare(*Scaled, true, Settings.CropOffset);
            else
                Cropped = Scaled;
            Level = Rebuild::CompositeOnly;
        } catch (...) {
            Fail(Scaled, Cropped, Level, true);
        }
    };
    if (FromSourceOrWindow(LeftLevel) && FromSourceOrWindow(RightLevel))
        FCutsKnown = true;
    if (FromSourceOrWindow(LeftLevel))
        Scale(FLeftScaled, FLeftCropped, LeftLevel, false);
    if (FromSourceOrWindow(RightLevel))
        Scale(FRightScaled, FRightCropped, RightLevel, true);
    if (LeftLevel == Rebuild::FromScaled)
        Crop(FLeftScaled, FLeftCropped, LeftLevel);
    if (RightLevel == Rebuild::FromScaled)
        Crop(FRightScaled, FRightCropped, RightLevel);
    if (Failure)
        std::rethrow_exception(Failure);
    FFailedSide = TPairSide::Both;
    if (LeftLevel != Rebuild::CompositeOnly && RightLevel != Rebuild::CompositeOnly)
        return;
    Compose(Settings);
}

void TPairComposer::Compose(const TComposeSettings& Settings)
{
    if (Settings.Layout != TViewLayout::SideBySide) {
        ComposeViewLayout(Settings.Layout, *FLeftCropped, *FRightCropped, *FComposite);
        FCompositeLayout = Settings.Layout;
        return;
    }
    const int LW = FLeftCropped->Width();
    const int RW = FRightCropped->Width();
    const int G = Settings.Space;
    const int H = Settings.ImageHeight;
    // Refused before anything changes: the composite keeps its last picture.
    CheckMadePictureSize(std::int64_t(LW) + G + RW, H);
    FCompositeLayout = TViewLayout::SideBySide;
    const int W = LW + G + RW;
    TBitmap& C = *FComposite;
    // Every pixel is written below, so a new size needs no fill and no copy
    // of the old picture: the old memory, reshaped, will do.
    if (C.Width() != std::max(W, 0) || C.Height() != std::max(H, 0)) {
        if (W > 0 && H > 0)
            C.Reshape(C.PixelFormat(), W, H);
        else
            C.SetSize(W, H);
    }
    TCanvas& Canvas = C.Canvas();
    Canvas.Brush.Color = clBlack;
    // Black wherever no picture lands (the gap, and below a square lower
    // than the composite); each picture then lands on its own area. The
    // pixels are those of filling everything black and drawing on top.
    const auto Black = [&](int X0, int X1, int Y0) { Canvas.FillRect(TRect{X0, Y0, X1, H}); };
    Black(0, LW, FLeftCropped->Height());
    Black(LW, LW + G, 0);
    Black(LW + G, W, FRightCropped->Height());
    Canvas.Draw(0, 0, FLeftCropped.get());
    Canvas.Draw(LW + G, 0, FRightCropped.get());
    const int I = Settings.Icon;
    if (I > 0) {
        // C++ division truncates toward zero, as the placement wants (G = 5 gives -5).
        const int X = LW + (G - 16) / 2;
        Canvas.CopyRect(TRect{X, 0, X + 16, 16}, FIconStrip->Canvas(), TRect{16 * (I - 1), 0, 16 * I, 16});
    }
    DrawCaption(Canvas, LW + G / 2, Settings.ImageHeight, Settings.Text, Settings.TextFont, Settings.TextSize);
}

void TPairComposer::SetScaled(TPairSide Side, std::unique_ptr<TBitmap> Scaled)
{
    (Side == TPairSide::Right ? FRightScaled : FLeftScaled) = std::move(Scaled);
}

void TPairComposer::SwapSides()
{
    std::swap(FLeftSource, FRightSource);
    std::swap(FLeftKept, FRightKept);
    std::swap(FLeftKeptScaled, FRightKeptScaled);
    std::swap(FLeftMetadata, FRightMetadata);
    std::swap(FLeftScaled, FRightScaled);
    FSwappedSinceMeasured = true;
    // A window cuts the sides differently: an exchanged side was cut as the
    // other one.
    std::swap(FLeftCutMade, FRightCutMade);
    if (FLeftCutMade.Active || FRightCutMade.Active)
        FCutsKnown = false;
    FLeftAligned.reset();
    FRightAligned.reset();
}

void TPairComposer::PrepareAlignment(Rebuild& LeftLevel, Rebuild& RightLevel, const TComposeSettings& Settings)
{
    const bool AutoAlign = Settings.AutoAlign;
    const bool Measure = AutoAlign || Settings.AutoWindow || Settings.MeasureDepth;
    const bool WasAligned = FStagesAligned;
    bool Apply = false;
    FMeasureWanted = Measure;
    // The sources can only have changed where a side is rebuilt from its
    // source, or when the sides were exchanged; also while nothing was
    // measured.
    if (LeftLevel == Rebuild::FromSource || RightLevel == Rebuild::FromSource)
        FSourcesTouched = true;
    if (Measure) {
        if (FSourcesTouched || FSwappedSinceMeasured || !FMeasured) {
            const std::uint64_t L = Fingerprint(*FLeftSource);
            const std::uint64_t R = Fingerprint(*FRightSource);
            if (!FMeasured || L != FMeasuredLeft || R != FMeasuredRight) {
                FAlignment = MeasureStereoAlignment(*FLeftSource, *FRightSource);
                FMeasured = true;
                FMeasuredLeft = L;
                FMeasuredRight = R;
                ++FMeasurements;
            }
        }
        FSourcesTouched = false;
        Apply = AutoAlign && FAlignment.Aligned;
    }
    // Where one side is corrected or cut, both are: the cut depends on both
    // sources. A side made through a correction that no longer holds is
    // rebuilt from its source, and so is one exchanged with the other.
    if (Apply) {
        if (!WasAligned || FSwappedSinceMeasured || LeftLevel == Rebuild::FromSource || RightLevel == Rebuild::FromSource)
            LeftLevel = RightLevel = Rebuild::FromSource;
    } else if (WasAligned) {
        LeftLevel = RightLevel = Rebuild::FromSource;
    }
    if (Measure || WasAligned)
        FSwappedSinceMeasured = false;
    FStagesAligned = Apply;
}

void TPairComposer::PrepareWindow(Rebuild& LeftLevel, Rebuild& RightLevel, const TComposeSettings& Settings)
{
    if (!FStagesAligned) {
        FLeftAligned.reset();
        FRightAligned.reset();
    }
    FAutoWindowState = Settings.AutoWindow ? TAutoWindow::CannotMeasure : TAutoWindow::Off;
    FDepthBudget = TDepthBudget();
    FWindow = TWindowCut();
    // The views the window is cut from: the corrected ones (reduced by a
    // whole factor), or the sources.
    int LW = SourceWidth(false), LH = SourceHeight(false);
    int RW = SourceWidth(true), RH = SourceHeight(true);
    int Factor = 1;
    if (FStagesAligned) {
        const TAlignedSize Size = AlignedViewSize(*FLeftSource, *FRightSource, FAlignment, Settings.ImageHeight);
        LW = RW = Size.Width;
        LH = RH = Size.Height;
        Factor = Size.LeftFactor;
    }
    if (LW > 0 && LH > 0 && RW > 0 && RH > 0 && Settings.ImageHeight > 0) {
        // The measured depth in pixels of the left view the window is cut
        // from; the measurement belongs to the present sources when it was
        // asked for now.
        const bool Measured = FMeasureWanted && FAlignment.Aligned;
        const double Near =
            Measured ? (FStagesAligned ? FAlignment.NearParallaxPx : FAlignment.UncorrectedNearPx) / Factor : 0;
        const double Far =
            Measured ? (FStagesAligned ? FAlignment.FarParallaxPx : FAlignment.UncorrectedFarPx) / Factor : 0;
        double Auto = 0;
        if (Settings.AutoWindow && Measured) {
            // Rounded up: the near point then lies at the frame or a fraction
            // of a pixel behind it, never in front.
            Auto = std::ceil(-Near - 1e-6);
            FAutoWindowState = TAutoWindow::Placed;
            if (!WindowCutFits(LW, LH, RW, RH, Auto, 0)) {
                Auto = 0;
                FAutoWindowState = TAutoWindow::TooDeep;
            }
        }
        // The rows left after the nudge are scaled to the target height, so
        // a pixel of the views as composed is this many of the left view.
        const double PerOutput = double(LH) / (Settings.ImageHeight + std::abs(double(Settings.WindowNudge)));
        const int Shift = int(std::lround(Auto + Settings.WindowShift * PerOutput));
        const int Nudge = int(std::lround(Settings.WindowNudge * PerOutput));
        FWindow = WindowCut(LW, LH, RW, RH, Shift, Nudge);
        if (Measured) {
            const double Width = FWindow.Active ? FWindow.Left.Width() : LW;
            const double Height = FWindow.Active ? FWindow.Left.Height() : LH;
            // A square is as wide as it is high.
            const double Shown = Settings.Crop ? std::min(Width, Height) : Width;
            FDepthBudget.Known = true;
            FDepthBudget.NearPercent = (Near + Shift) / Shown * 100;
            FDepthBudget.FarPercent = (Far + Shift) / Shown * 100;
        }
    }
    // A side made with another cut is cut again.
    auto Raise = [&](Rebuild& Level, const TWindowCut& Made) {
        if (Level != Rebuild::FromSource && Level != Rebuild::FromWindow && (!FCutsKnown || !(Made == FWindow)))
            Level = Rebuild::FromWindow;
    };
    Raise(LeftLevel, FLeftCutMade);
    Raise(RightLevel, FRightCutMade);
}

namespace {

// Whether a step at these settings looks at the whole sources.
bool NeedsWholeSources(const TComposeSettings& Settings)
{
    return Settings.AutoAlign || Settings.AutoWindow || Settings.MeasureDepth || Settings.WindowShift != 0 ||
           Settings.WindowNudge != 0;
}

} // namespace

TSourceOpening::TSourceOpening(const std::string& LeftFile, const std::string& RightFile, TSplitLayout Split,
                               const TComposeSettings& Settings)
    : FLoader(LeftFile, RightFile, true, Split, NeedsWholeSources(Settings) ? 0 : Settings.ImageHeight, true, true)
{
}

Rebuild TSourceOpening::TakeLeft(TPairComposer& Composer) { return Take(Composer, ssLeft); }

Rebuild TSourceOpening::TakeRight(TPairComposer& Composer) { return Take(Composer, ssRight); }

Rebuild TSourceOpening::Take(TPairComposer& Composer, TStereoSide Side)
{
    const bool Left = Side == ssLeft;
    const TPairSide Which = Left ? TPairSide::Left : TPairSide::Right;
    TBitmap Picture;
    TSourceMetadata Metadata;
    if (Left)
        FLoader.TakeLeft(Picture, &Metadata);
    else
        FLoader.TakeRight(Picture, &Metadata);
    std::unique_ptr<TKeptJpeg> Kept = FLoader.TakeKept(Side);
    std::unique_ptr<TBitmap> Scaled = FLoader.TakeScaled(Side);
    (Left ? Composer.LeftMetadata() : Composer.RightMetadata()) = std::move(Metadata);
    if (Kept && Scaled) {
        Composer.SetSource(Which, std::move(Kept), std::move(Scaled));
        return Rebuild::FromScaled;
    }
    Composer.SetSource(Which, Picture);
    if (!Scaled)
        return Rebuild::FromSource;
    Composer.SetScaled(Which, std::move(Scaled));
    return Rebuild::FromScaled;
}

} // namespace pairlume
