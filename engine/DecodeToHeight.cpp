#include "engine/DecodeToHeight.h"

#include <exception>
#include <thread>
#include <vector>

#include "engine/ExifOrientation.h"
#include "engine/MpoFile.h"
#include "engine/Resample.h"
#include "platform/Exception.h"
#include "platform/FileNames.h"
#include "platform/JPEGImage.h"
#include "platform/PictureSize.h"
#include "platform/ReadFileBytes.h"
#include "platform/TryStartThread.h"

namespace pairlume {

namespace {

// The resampler for ScaleToHeight of a Width x Height picture, or null
// where the composer refuses the size (left to it, to say so) or keeps it
// (it copies the source).
std::unique_ptr<TIntegralBandResize> ResizeToHeight(int Width, int Height, int NewHeight)
{
    if (Width <= 0 || Height <= 0 || NewHeight <= 0)
        return nullptr;
    const std::int64_t NewWidth = std::int64_t(Width) * NewHeight / Height;
    if (NewWidth <= 0 || (NewWidth == Width && NewHeight == Height))
        return nullptr;
    try {
        CheckMadePictureSize(NewWidth, NewHeight);
    } catch (const Exception&) {
        return nullptr;
    }
    return std::make_unique<TIntegralBandResize>(Width, Height, int(NewWidth), NewHeight);
}

// Decodes into the resampler's band of rows only.
class TScaleWhileDecoding : public TJpegRowReceiver {
public:
    explicit TScaleWhileDecoding(int Height) : FHeight(Height) {}

    bool Accept(int Width, int Height, bool Colour) override
    {
        FSourceWidth = Width;
        FSourceHeight = Height;
        if (Colour)
            FResize = ResizeToHeight(Width, Height, FHeight);
        return bool(FResize);
    }
    int Rows(int Y, int Max, std::uint8_t** Rows) override
    {
        const int Count = std::min(Max, FResize->Room());
        for (int I = 0; I < Count; ++I)
            Rows[I] = FResize->Row(Y + I);
        return Count;
    }
    void Written(int, int Count) override { FResize->Written(Count); }

    std::unique_ptr<TBitmap> Result() { return FResize->TakeResult(); }
    int SourceWidth() const { return FSourceWidth; }
    int SourceHeight() const { return FSourceHeight; }

private:
    int FHeight;
    int FSourceWidth = 0;
    int FSourceHeight = 0;
    std::unique_ptr<TIntegralBandResize> FResize;
};

// Scales the rows of a whole picture as they are decoded into it, while
// they are still in the cache.
class TScaleAlongside : public TJpegRowObserver {
public:
    explicit TScaleAlongside(int Height) : FHeight(Height) {}

    bool Start(int Width, int Height) override
    {
        FResize = ResizeToHeight(Width, Height, FHeight);
        return bool(FResize);
    }
    void Decoded(int, int Count, const std::uint8_t* const* Rows) override { FResize->Written(Count, Rows); }

    // Null when the picture was not watched.
    std::unique_ptr<TBitmap> Result() { return FResize ? FResize->TakeResult() : nullptr; }

private:
    int FHeight;
    std::unique_ptr<TIntegralBandResize> FResize;
};

} // namespace

std::unique_ptr<TBitmap> DecodeJpegToHeight(const std::uint8_t* Bytes, std::size_t Size, int Height,
                                            const std::atomic<bool>* Cancel, int* WholeWidth, int* WholeHeight)
{
    if (ReadExifOrientation(Bytes, Size) != 1)
        return nullptr;
    try {
        TScaleWhileDecoding Receiver(Height);
        if (!DecodeJpegRows(Bytes, Size, Receiver, Cancel))
            return nullptr;
        // Upright as it is: the size of the whole picture is the header's.
        if (WholeWidth)
            *WholeWidth = Receiver.SourceWidth();
        if (WholeHeight)
            *WholeHeight = Receiver.SourceHeight();
        return Receiver.Result();
    } catch (const EAbort&) {
        throw;
    } catch (...) {
        return nullptr;
    }
}

void DecodeJpegWholeAndScaled(const std::uint8_t* Bytes, std::size_t Size, int Height,
                              const std::atomic<bool>* Cancel, TBitmap& Picture, std::unique_ptr<TBitmap>& Scaled)
{
    const int Orientation = ReadExifOrientation(Bytes, Size);
    TScaleAlongside Observer(Height);
    TBitmap Whole;
    DecodeJpeg(Bytes, Size, Whole, Cancel, Orientation == 1 ? &Observer : nullptr);
    std::unique_ptr<TBitmap> Made = Orientation == 1 ? Observer.Result() : nullptr;
    ApplyExifOrientation(Whole, Orientation);
    Picture.SwapPicture(Whole);
    Scaled = std::move(Made);
}

} // namespace pairlume
