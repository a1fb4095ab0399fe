#include "engine/PairComposer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "engine/DrawCaption.h"
#include "engine/StereoWindow.h"
#include "engine/Resample.h"
#include "platform/Exception.h"
#include "platform/PictureSize.h"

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
        throw Exception("画像の幅が狭すぎるため縮小できません");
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
    auto Scale = [&](TStage& Scaled, TStage& Cropped, Rebuild& Level, bool Right) {
        // A side that fails is tried again only for another cut.
        (Right ? FRightCutMade : FLeftCutMade) = FWindow;
        try {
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
    const auto FromSourceOrWindow = [](Rebuild Level) {
        return Level == Rebuild::FromSource || Level == Rebuild::FromWindow;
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
    int LW = FLeftSource->Width(), LH = FLeftSource->Height();
    int RW = FRightSource->Width(), RH = FRightSource->Height();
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

} // namespace pairlume
