#include "engine/PairSession.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <filesystem>

#include "engine/DrawCaption.h"
#include "engine/MpoFile.h"
#include "engine/Resample.h"
#include "platform/Exception.h"
#include "platform/JPEGImage.h"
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

const std::shared_ptr<const TBitmap>& Empty24()
{
    static const std::shared_ptr<const TBitmap> Empty = NewEmpty24();
    return Empty;
}

// The failure as it is raised, naming the file whose picture it was about
// where it names none.
std::exception_ptr AboutSource(std::exception_ptr Failure, const std::shared_ptr<TPictureSource>& Source)
{
    if (!Source)
        return Failure;
    try {
        std::rethrow_exception(Failure);
    } catch (Exception& E) {
        E.SetFileIfNone(Source->Name(), TFileNaming::Reading);
        return std::current_exception();
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace

std::unique_ptr<TBitmap> ScaleToHeight(const TBitmap& Source, int ImageHeight)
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

std::unique_ptr<TBitmap> CropToSquare(const TBitmap& Source, bool Crop, int CropOffset)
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

TPairSession::TPairSession(TSessionUse Use)
    : FUse(Use), FComposite(std::make_unique<TBitmap>()), FIconStrip(std::make_unique<TBitmap>()),
      FJpegPreview(std::make_unique<TBitmap>())
{
    FIconStrip->LoadFromMemory(IconStripBmp, IconStripBmpSize);
    for (TSideStages& S : FSides)
        S.Scaled = S.Square = Empty24();
}

TPairSession::~TPairSession() = default;

// ---------------------------------------------------------------------------
// Sources

bool TPairSession::NeedsWholeSources() const
{
    return FSettings.AutoAlign || FSettings.AutoWindow || FSettings.WindowShift != 0 || FMoveShift != 0 ||
           FMoveNudge != 0;
}

void TPairSession::Replace(TPairSide S, std::shared_ptr<TPictureSource> Source)
{
    Side(S).Source = std::move(Source);
    // The window moved by hand belongs to the pair shown.
    FMoveShift = FMoveNudge = 0;
}

void TPairSession::OpenFiles(const std::string& LeftFile, const std::string& RightFile, TSplitLayout Split)
{
    // The window moved by hand goes with the pictures it was moved for, so
    // it does not make the new ones be decoded whole.
    const bool Whole = FSettings.AutoAlign || FSettings.AutoWindow || FSettings.WindowShift != 0;
    TOpenHints Hints;
    Hints.ScaleHeight = Whole ? 0 : FSettings.ImageHeight;
    Hints.KeepBytes = FUse == TSessionUse::Interactive;
    // One stereo file for both sides is read once, and so is one named twice
    // by different paths: its two views, never its first image against itself.
    std::error_code Ignored;
    const bool OneFile = !LeftFile.empty() &&
                         (Split != TSplitLayout::None ||
                          (IsStereoFileName(LeftFile) &&
                           (LeftFile == RightFile ||
                            (IsStereoFileName(RightFile) && std::filesystem::equivalent(LeftFile, RightFile, Ignored)))));
    if (OneFile) {
        TSource L, R;
        if (Split != TSplitLayout::None)
            OpenSplitPicture(LeftFile, Split, L, R);
        else
            OpenStereoPair(LeftFile, Hints, L, R);
        Replace(TPairSide::Left, std::move(L));
        Replace(TPairSide::Right, std::move(R));
        return;
    }
    // The right file decodes on a thread of its own beside the left one;
    // when the left one fails, the right one is stopped and dropped.
    TSource L, R;
    std::atomic<bool> Cancel{false};
    std::exception_ptr RightFailure;
    const auto OpenRight = [&] {
        try {
            TOpenHints RightHints = Hints;
            RightHints.Cancel = &Cancel;
            R = OpenSource(RightFile, TFileView::Right, RightHints);
        } catch (...) {
            RightFailure = std::current_exception();
        }
    };
    std::thread RightThread;
    if (!LeftFile.empty() && !RightFile.empty())
        RightThread = TryStartThread(OpenRight);
    try {
        if (!LeftFile.empty())
            L = OpenSource(LeftFile, TFileView::Left, Hints);
    } catch (...) {
        Cancel.store(true, std::memory_order_relaxed);
        if (RightThread.joinable())
            RightThread.join();
        throw;
    }
    if (RightThread.joinable())
        RightThread.join();
    else if (!RightFile.empty())
        OpenRight();
    if (L)
        Replace(TPairSide::Left, std::move(L));
    if (RightFailure)
        std::rethrow_exception(RightFailure);
    if (R)
        Replace(TPairSide::Right, std::move(R));
}

void TPairSession::SetPicture(TPairSide S, TBitmap& Picture, const std::string& Name)
{
    Replace(S, std::make_shared<TPictureSource>(Picture, Name));
}

void TPairSession::Swap()
{
    std::swap(FSides[0], FSides[1]);
}

bool TPairSession::HasPicture(TPairSide S) const
{
    return Side(S).Source && !Side(S).Source->Empty();
}

bool TPairSession::SourceKept(TPairSide S) const
{
    return Side(S).Source && Side(S).Source->Kept();
}

const TSourceMetadata& TPairSession::Metadata(TPairSide S) const
{
    static const TSourceMetadata None;
    return Side(S).Source ? Side(S).Source->Metadata() : None;
}

// ---------------------------------------------------------------------------
// Settings

void TPairSession::SetSettings(const TPairSettings& Settings)
{
    // The window moved by hand keeps its place in the picture.
    if (Settings.ImageHeight != FSettings.ImageHeight && FSettings.ImageHeight > 0) {
        FMoveShift = int(std::lround(double(FMoveShift) * Settings.ImageHeight / FSettings.ImageHeight));
        FMoveNudge = int(std::lround(double(FMoveNudge) * Settings.ImageHeight / FSettings.ImageHeight));
    }
    FSettings = Settings;
}

void TPairSession::MoveWindow(int Shift, int Nudge)
{
    if (!HasPicture(TPairSide::Left) || !HasPicture(TPairSide::Right))
        return;
    const int OldShift = FMoveShift;
    const int OldNudge = FMoveNudge;
    FMoveShift += Shift;
    FMoveNudge += Nudge;
    try {
        Compose();
    } catch (...) {
        FMoveShift = OldShift;
        FMoveNudge = OldNudge;
        Compose();
        throw;
    }
}

void TPairSession::ResetWindowMove()
{
    FMoveShift = FMoveNudge = 0;
}

// ---------------------------------------------------------------------------
// The stages

void TPairSession::DecodeWhole(bool Left, bool Right, std::exception_ptr Failures[2])
{
    const bool Wanted[2] = {Left && FSides[0].Source && FSides[0].Source->Kept(),
                            Right && FSides[1].Source && FSides[1].Source->Kept()};
    const auto Decode = [&](int I) {
        if (!Wanted[I])
            return;
        try {
            FSides[I].Source->Picture();
        } catch (...) {
            Failures[I] = std::current_exception();
        }
    };
    // Each side's picture at once, as when the pair was opened.
    if (Wanted[0] && Wanted[1])
        RunBothAtOnce([&] { Decode(0); }, [&] { Decode(1); });
    else {
        Decode(0);
        Decode(1);
    }
}

bool TPairSession::MeasuredNow() const
{
    const std::uint64_t L = FSides[0].Source ? FSides[0].Source->Serial() : 0;
    const std::uint64_t R = FSides[1].Source ? FSides[1].Source->Serial() : 0;
    return FMeasured && FMeasuredLeft == L && FMeasuredRight == R;
}

void TPairSession::Measure()
{
    if (MeasuredNow())
        return;
    // A measurement looks at both whole pictures.
    std::exception_ptr Failures[2];
    DecodeWhole(true, true, Failures);
    for (int I = 0; I < 2; ++I)
        if (Failures[I])
            std::rethrow_exception(Failures[I]);
    static const TBitmap None;
    const TBitmap& L = FSides[0].Source ? FSides[0].Source->Picture() : None;
    const TBitmap& R = FSides[1].Source ? FSides[1].Source->Picture() : None;
    FAlignment = MeasureStereoAlignment(L, R);
    FMeasured = true;
    FMeasuredLeft = FSides[0].Source ? FSides[0].Source->Serial() : 0;
    FMeasuredRight = FSides[1].Source ? FSides[1].Source->Serial() : 0;
    FMeasurementSerial = ++FSerial;
    ++FMeasurements;
}

TPairSession::TWindowPlan TPairSession::PlanWindow(bool Measured) const
{
    TWindowPlan Plan;
    Plan.State = FSettings.AutoWindow ? TAutoWindow::CannotMeasure : TAutoWindow::Off;
    const TPictureSource* LS = FSides[0].Source.get();
    const TPictureSource* RS = FSides[1].Source.get();
    // The views the window is cut from: the corrected ones (reduced by a
    // whole factor), or the sources.
    int LW = LS ? LS->Width() : 0, LH = LS ? LS->Height() : 0;
    int RW = RS ? RS->Width() : 0, RH = RS ? RS->Height() : 0;
    int Factor = 1;
    const bool Aligned = FSettings.AutoAlign && Measured && FAlignment.Aligned;
    if (Aligned) {
        const TAlignedSize Size = AlignedViewSize(FSides[0].Source->Picture(), FSides[1].Source->Picture(), FAlignment,
                                                  FSettings.ImageHeight);
        LW = RW = Size.Width;
        LH = RH = Size.Height;
        Factor = Size.LeftFactor;
    }
    if (LW <= 0 || LH <= 0 || RW <= 0 || RH <= 0 || FSettings.ImageHeight <= 0)
        return Plan;
    // The measured depth in pixels of the left view the window is cut from.
    const bool Depth = Measured && FAlignment.Aligned;
    const double Near = Depth ? (Aligned ? FAlignment.NearParallaxPx : FAlignment.UncorrectedNearPx) / Factor : 0;
    const double Far = Depth ? (Aligned ? FAlignment.FarParallaxPx : FAlignment.UncorrectedFarPx) / Factor : 0;
    double Auto = 0;
    if (FSettings.AutoWindow && Depth) {
        // Rounded up: the near point then lies at the frame or a fraction
        // of a pixel behind it, never in front.
        Auto = std::ceil(-Near - 1e-6);
        Plan.State = TAutoWindow::Placed;
        if (!WindowCutFits(LW, LH, RW, RH, Auto, 0)) {
            Auto = 0;
            Plan.State = TAutoWindow::TooDeep;
        }
    }
    // The rows left after the nudge are scaled to the target height, so a
    // pixel of the views as composed is this many of the left view.
    const double PerOutput = double(LH) / (FSettings.ImageHeight + std::abs(double(FMoveNudge)));
    const int Shift = int(std::lround(Auto + (FSettings.WindowShift + FMoveShift) * PerOutput));
    const int Nudge = int(std::lround(FMoveNudge * PerOutput));
    Plan.Cut = WindowCut(LW, LH, RW, RH, Shift, Nudge);
    if (Depth) {
        const double Width = Plan.Cut.Active ? Plan.Cut.Left.Width() : LW;
        const double Height = Plan.Cut.Active ? Plan.Cut.Left.Height() : LH;
        // A square is as wide as it is high.
        const double Shown = FSettings.Crop ? std::min(Width, Height) : Width;
        Plan.Budget.Known = true;
        Plan.Budget.NearPercent = (Near + Shift) / Shown * 100;
        Plan.Budget.FarPercent = (Far + Shift) / Shown * 100;
    }
    return Plan;
}

void TPairSession::MakeScaled(int I, const TScaledKey& Key, const TRect& Cut)
{
    TSideStages& S = FSides[I];
    const int Height = FSettings.ImageHeight;
    if (!S.Source || S.Source->Empty()) {
        S.Scaled = Empty24();
        return;
    }
    if (Key.Aligned) {
        // The corrected side lives only until it is scaled, so no more than
        // one extra picture of a source's size is held; while a window is
        // cut from it, it is kept for the next cut.
        const TAlignedKey Wanted{FSides[0].Source->Serial(), FSides[1].Source->Serial(), Key.Measurement, Height};
        std::shared_ptr<const TBitmap> View;
        if (S.Aligned && S.AlignedKey == Wanted)
            View = S.Aligned;
        S.Aligned.reset();
        if (!View)
            View = AlignedView(FSides[0].Source->Picture(), FSides[1].Source->Picture(), FAlignment, I == 1, Height);
        if (Key.Cut.Active) {
            S.Aligned = View;
            S.AlignedKey = Wanted;
            S.Scaled = ScaleToHeight(*CutView(*View, Cut), Height);
        } else {
            S.Scaled = ScaleToHeight(*View, Height);
        }
        return;
    }
    S.Aligned.reset();
    if (Key.Cut.Active) {
        S.Scaled = ScaleToHeight(*CutView(S.Source->Picture(), Cut), Height);
        return;
    }
    // The picture made at this height while the file was read is what
    // scaling the whole source makes.
    if (std::shared_ptr<const TBitmap> Made = S.Source->MadeAtHeight(Height)) {
        S.Scaled = std::move(Made);
        return;
    }
    S.Scaled = ScaleToHeight(S.Source->Picture(), Height);
}

void TPairSession::Compose()
{
    const TPairSettings& S = FSettings;
    // The measurement, where the correction or the automatic window needs it.
    if (S.AutoAlign || S.AutoWindow)
        Measure();
    // A measurement of these sources also gives the depth range.
    const bool Measured = MeasuredNow();
    FStagesAligned = S.AutoAlign && Measured && FAlignment.Aligned;
    FAutoWindowState = S.AutoWindow ? TAutoWindow::CannotMeasure : TAutoWindow::Off;
    FDepthBudget = TDepthBudget();
    if (!FStagesAligned)
        for (TSideStages& Side : FSides)
            Side.Aligned.reset();

    std::exception_ptr Failure;
    TWindowPlan Plan;
    try {
        Plan = PlanWindow(Measured);
    } catch (...) {
        // A window that cannot be cut is no one side's fault: neither side
        // is made with it, and the composite keeps its picture.
        for (TSideStages& Side : FSides) {
            Side.ScaledMade = Side.SquareMade = false;
            Side.Scaled = Side.Square = Empty24();
            Side.Aligned.reset();
        }
        throw;
    }
    FAutoWindowState = Plan.State;
    FDepthBudget = Plan.Budget;

    // Each side scaled through the correction and the cut where they apply.
    TScaledKey Keys[2];
    TRect Cuts[2];
    bool Stale[2] = {false, false};
    for (int I = 0; I < 2; ++I) {
        TScaledKey& K = Keys[I];
        K.Source = FSides[I].Source ? FSides[I].Source->Serial() : 0;
        K.Aligned = FStagesAligned;
        K.Measurement = FStagesAligned ? FMeasurementSerial : 0;
        K.RightSide = FStagesAligned && I == 1;
        K.Height = S.ImageHeight;
        K.Cut.Active = Plan.Cut.Active;
        Cuts[I] = I == 0 ? Plan.Cut.Left : Plan.Cut.Right;
        if (Plan.Cut.Active)
            K.Rect = Cuts[I];
        Stale[I] = !FSides[I].ScaledMade || !(FSides[I].ScaledKey == K);
    }
    // The whole pictures the scaling needs, both at once.
    const auto NeedsWhole = [&](int I) {
        const TSideStages& Side = FSides[I];
        return Stale[I] && Side.Source && Side.Source->Kept() &&
               (FStagesAligned || Plan.Cut.Active || !Side.Source->MadeAtHeight(S.ImageHeight));
    };
    std::exception_ptr DecodeFailures[2];
    DecodeWhole(NeedsWhole(0), NeedsWhole(1), DecodeFailures);
    for (int I = 0; I < 2; ++I) {
        if (!Stale[I])
            continue;
        TSideStages& Side = FSides[I];
        // A side that fails is tried again only when what it is made from changes.
        Side.ScaledMade = true;
        Side.ScaledKey = Keys[I];
        Side.ScaledSerial = ++FSerial;
        try {
            if (DecodeFailures[I])
                std::rethrow_exception(DecodeFailures[I]);
            MakeScaled(I, Keys[I], Cuts[I]);
        } catch (...) {
            if (!Failure)
                Failure = AboutSource(std::current_exception(), Side.Source);
            Side.Scaled = Empty24();
            Side.Aligned.reset();
        }
    }
    // Each side's square; uncropped, the square is the scaled picture as it
    // is: the same pixels as a copy, without making one.
    for (TSideStages& Side : FSides) {
        const TSquareKey K{Side.ScaledSerial, S.Crop, S.Crop ? S.CropOffset : 0};
        if (Side.SquareMade && Side.SquareKey == K)
            continue;
        Side.SquareMade = true;
        Side.SquareKey = K;
        Side.SquareSerial = ++FSerial;
        try {
            Side.Square = S.Crop ? std::shared_ptr<const TBitmap>(CropToSquare(*Side.Scaled, true, S.CropOffset))
                                 : Side.Scaled;
        } catch (...) {
            if (!Failure)
                Failure = AboutSource(std::current_exception(), Side.Source);
            Side.Square = Empty24();
        }
    }
    if (Failure)
        std::rethrow_exception(Failure);

    TCompositeKey K;
    K.Left = FSides[0].SquareSerial;
    K.Right = FSides[1].SquareSerial;
    K.Layout = S.Layout;
    if (S.Layout == TViewLayout::SideBySide) {
        K.Space = S.Space;
        K.Icon = S.Icon;
        K.Text = S.Text;
        K.TextFont = S.TextFont;
        K.TextSize = S.TextSize;
        K.Height = S.ImageHeight;
    }
    if (!FCompositeMade || !(FCompositeKey == K))
        MakeComposite(K);
}

void TPairSession::MakeComposite(const TCompositeKey& Key)
{
    const TPairSettings& S = FSettings;
    const TBitmap& LeftSquare = *FSides[0].Square;
    const TBitmap& RightSquare = *FSides[1].Square;
    if (S.Layout != TViewLayout::SideBySide) {
        ComposeViewLayout(S.Layout, LeftSquare, RightSquare, *FComposite);
    } else {
        const int LW = LeftSquare.Width();
        const int RW = RightSquare.Width();
        const int G = S.Space;
        const int H = S.ImageHeight;
        // Refused before anything changes: the composite keeps its last picture.
        CheckMadePictureSize(std::int64_t(LW) + G + RW, H);
        const int W = LW + G + RW;
        TBitmap& C = *FComposite;
        // Every pixel is written below, so a new size needs no fill and no
        // copy of the old picture: the old memory, reshaped, will do.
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
        Black(0, LW, LeftSquare.Height());
        Black(LW, LW + G, 0);
        Black(LW + G, W, RightSquare.Height());
        Canvas.Draw(0, 0, &LeftSquare);
        Canvas.Draw(LW + G, 0, &RightSquare);
        const int I = S.Icon;
        if (I > 0) {
            // C++ division truncates toward zero, as the placement wants (G = 5 gives -5).
            const int X = LW + (G - 16) / 2;
            Canvas.CopyRect(TRect{X, 0, X + 16, 16}, FIconStrip->Canvas(), TRect{16 * (I - 1), 0, 16 * I, 16});
        }
        DrawCaption(Canvas, LW + G / 2, S.ImageHeight, S.Text, S.TextFont, S.TextSize);
    }
    FCompositeLayout = S.Layout;
    FCompositeMade = true;
    FCompositeKey = Key;
    FCompositeSerial = ++FSerial;
}

const TBitmap& TPairSession::Scaled(TPairSide S) const
{
    return *Side(S).Scaled;
}

const TBitmap& TPairSession::Square(TPairSide S) const
{
    return *Side(S).Square;
}

void TPairSession::MeasureDepth()
{
    if (!HasPicture(TPairSide::Left) || !HasPicture(TPairSide::Right) || MeasuredNow())
        return;
    Measure();
    FDepthBudget = PlanWindow(true).Budget;
}

const TStereoAlignment& TPairSession::MeasureAlignment()
{
    Measure();
    return FAlignment;
}

// ---------------------------------------------------------------------------
// Outputs

const std::vector<std::uint8_t>& TPairSession::Output(TOutputFormat Format)
{
    Compose();
    const TSideStages& L = FSides[0];
    const TSideStages& R = FSides[1];
    TOutputKey K;
    K.Format = Format;
    K.Quality = FSettings.JpegQuality;
    K.Write = FSettings.Metadata.Write;
    K.KeepGps = FSettings.Metadata.KeepGps;
    K.LeftSource = L.Source ? L.Source->Serial() : 0;
    if (Format == TOutputFormat::Jpeg) {
        K.Composite = FCompositeSerial;
    } else {
        K.LeftSquare = L.SquareSerial;
        K.RightSquare = R.SquareSerial;
        K.RightSource = R.Source ? R.Source->Serial() : 0;
    }
    TOutputMade& Out = FOutputs[std::size_t(Format)];
    if (Out.Made && Out.Key == K)
        return Out.Bytes;
    std::vector<std::uint8_t>& FOutput = Out.Bytes;
    switch (Format) {
    case TOutputFormat::Jpeg: {
        // An empty composite (no picture and no gap) has no JPEG.
        if (std::int64_t(FComposite->Width()) * FComposite->Height() <= 0) {
            FOutput.clear();
            break;
        }
        TJPEGImage Jpeg;
        EncodeComposite(Jpeg, *FComposite, FSettings.JpegQuality, FCompositeLayout, Metadata(TPairSide::Left),
                        FSettings.Metadata);
        FOutput = Jpeg.TakeData();
        break;
    }
    case TOutputFormat::Mpo:
        FOutput = StereoMpo(*L.Square, *R.Square, FSettings.JpegQuality, Metadata(TPairSide::Left),
                            Metadata(TPairSide::Right), FSettings.Metadata);
        break;
    }
    Out.Made = true;
    Out.Key = K;
    Out.Serial = ++FSerial;
    return Out.Bytes;
}

std::vector<std::uint8_t> TPairSession::TakeOutput(TOutputFormat Format)
{
    Output(Format);
    TOutputMade& Out = FOutputs[std::size_t(Format)];
    Out.Made = false;
    return std::move(Out.Bytes);
}

const TBitmap& TPairSession::JpegPreview()
{
    const std::vector<std::uint8_t>& Bytes = Output(TOutputFormat::Jpeg);
    const std::uint64_t Serial = FOutputs[std::size_t(TOutputFormat::Jpeg)].Serial;
    if (FPreviewOf != Serial) {
        // The very bytes that are saved.
        if (Bytes.empty())
            FJpegPreview = std::make_unique<TBitmap>();
        else
            DecodeJpeg(Bytes.data(), Bytes.size(), *FJpegPreview);
        FPreviewOf = Serial;
    }
    return *FJpegPreview;
}

} // namespace pairlume
