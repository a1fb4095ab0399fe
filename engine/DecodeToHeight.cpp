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

bool IsJpegName(const std::string& FileName)
{
    const std::string Ext = LowerCaseExtension(FileName);
    return Ext == ".jpg" || Ext == ".jpeg";
}

// A whole file in memory, read without filling the memory first (the
// file is let go as soon as it is decoded, unless a view is kept).
struct TFileBytes {
    std::shared_ptr<TFileBuffer> Buffer;
    std::size_t Size = 0;
    const std::uint8_t* Data() const { return Buffer->Data(); }
    // Starts as a JPEG (and so as an MPO).
    bool Jpeg() const { return Size >= 2 && Data()[0] == 0xFF && Data()[1] == 0xD8; }
};

TFileBytes ReadWholeFile(const std::string& FileName)
{
    TFileBytes File;
    File.Buffer = std::make_shared<TFileBuffer>(ReadFileBuffer(FileName));
    File.Size = File.Buffer->Size;
    return File;
}

// The bytes of a ".jpg", ".jpeg" or ".mpo" file and where the view of Side
// lies in them, as the whole-picture loading takes it; false for another
// kind of file or one that does not start as a JPEG.
bool ReadView(const std::string& FileName, TStereoSide Side, TFileBytes& File, TMpoImage& View)
{
    const bool Jpeg = IsJpegName(FileName);
    if (!Jpeg && LowerCaseExtension(FileName) != ".mpo")
        return false;
    File = ReadWholeFile(FileName);
    if (!File.Jpeg())
        return false;
    View = {0, File.Size};
    if (!Jpeg) {
        // A file without a pair is a JPEG: its one picture serves either side.
        const std::vector<TMpoImage> Views = ReadMpoImages(File.Data(), File.Size);
        View = Side == ssLeft ? Views.front() : Views.back();
    }
    return true;
}

// The bytes of an ".mpo" file and its two views; false unless it holds a pair.
bool ReadPair(const std::string& FileName, TFileBytes& File, std::vector<TMpoImage>& Views)
{
    if (LowerCaseExtension(FileName) != ".mpo")
        return false;
    File = ReadWholeFile(FileName);
    if (!File.Jpeg())
        return false;
    std::uint32_t Listed = 1;
    Views = ReadMpoImages(File.Data(), File.Size, &Listed);
    return Listed >= 2 && Views.size() >= 2;
}

// A view's JPEG: the first image is decoded from the whole file, as a JPEG
// reader sees the file.
const std::uint8_t* ViewData(const TFileBytes& File, const TMpoImage& View) { return File.Data() + View.Offset; }
std::size_t ViewSize(const TFileBytes& File, const TMpoImage& View) { return View.Offset == 0 ? File.Size : View.Size; }

// Decode(1) on a thread of its own beside Decode(0); whether both succeeded.
template <class TDecode>
bool BothAtOnce(TDecode Decode)
{
    bool Done[2] = {false, false};
    RunBothAtOnce([&] { Done[0] = Decode(0); }, [&] { Done[1] = Decode(1); });
    return Done[0] && Done[1];
}

// The whole upright picture of one JPEG (as LoadImageFile decodes it) and,
// where it needs no turn, its picture scaled to Height made alongside.
void DecodeWholeAndScaled(const std::uint8_t* Bytes, std::size_t Size, int Height, const std::atomic<bool>* Cancel,
                          TBitmap& Picture, std::unique_ptr<TBitmap>& Scaled)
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

// What the view's JPEG says about the photo, as LoadImageFile hands it over.
void TakeViewMetadata(const TFileBytes& File, const TMpoImage& View, TSourceMetadata* Metadata)
{
    if (Metadata)
        *Metadata = TSourceMetadata{ReadJpegMetadata(ViewData(File, View), ViewSize(File, View)), false};
}

// Gives false for any failure but a stop, which is passed on.
template <class TBody>
bool Attempt(TBody Body)
{
    try {
        return Body();
    } catch (const EAbort&) {
        throw;
    } catch (...) {
        return false;
    }
}

// DecodeJpegToHeight, also giving the whole picture's size.
std::unique_ptr<TBitmap> DecodeToHeight(const std::uint8_t* Bytes, std::size_t Size, int Height,
                                        const std::atomic<bool>* Cancel, int& WholeWidth, int& WholeHeight)
{
    if (ReadExifOrientation(Bytes, Size) != 1)
        return nullptr;
    try {
        TScaleWhileDecoding Receiver(Height);
        if (!DecodeJpegRows(Bytes, Size, Receiver, Cancel))
            return nullptr;
        // Upright as it is: the size of the whole picture is the header's.
        WholeWidth = Receiver.SourceWidth();
        WholeHeight = Receiver.SourceHeight();
        return Receiver.Result();
    } catch (const EAbort&) {
        throw;
    } catch (...) {
        return nullptr;
    }
}

// The view's bytes with the file's, for decoding it whole later.
void KeepView(const TFileBytes& File, const TMpoImage& View, int Width, int Height, const std::string& FileName,
              std::unique_ptr<TKeptJpeg>* Kept)
{
    if (Kept)
        *Kept = std::make_unique<TKeptJpeg>(File.Buffer, View.Offset, ViewSize(File, View), Width, Height, FileName);
}

} // namespace

TKeptJpeg::TKeptJpeg(std::shared_ptr<const TFileBuffer> File, std::size_t Offset, std::size_t Size, int Width,
                     int Height, std::string FileName)
    : FFile(std::move(File)), FOffset(Offset), FSize(Size), FWidth(Width), FHeight(Height),
      FFileName(std::move(FileName))
{
}

void TKeptJpeg::Decode(TBitmap& Picture) const
{
    // The steps of loading the view whole, and of the conversion the window
    // makes after it.
    const std::uint8_t* Bytes = FFile->Data() + FOffset;
    TBitmap Whole;
    DecodeJpeg(Bytes, FSize, Whole);
    ApplyExifOrientation(Whole, ReadExifOrientation(Bytes, FSize));
    Whole.SetPixelFormat(pf24bit);
    Picture.SwapPicture(Whole);
}

std::unique_ptr<TBitmap> DecodeJpegToHeight(const std::uint8_t* Bytes, std::size_t Size, int Height,
                                            const std::atomic<bool>* Cancel)
{
    int Width = 0, WholeHeight = 0;
    return DecodeToHeight(Bytes, Size, Height, Cancel, Width, WholeHeight);
}

std::unique_ptr<TBitmap> LoadImageFileToHeight(const std::string& FileName, TStereoSide Side, int Height,
                                               const std::atomic<bool>* Cancel, TSourceMetadata* Metadata,
                                               std::unique_ptr<TKeptJpeg>* Kept)
{
    TFileBytes File;
    TMpoImage View;
    if (!Attempt([&] { return ReadView(FileName, Side, File, View); }))
        return nullptr;
    int Width = 0, WholeHeight = 0;
    std::unique_ptr<TBitmap> Made =
        DecodeToHeight(ViewData(File, View), ViewSize(File, View), Height, Cancel, Width, WholeHeight);
    if (Made) {
        TakeViewMetadata(File, View, Metadata);
        KeepView(File, View, Width, WholeHeight, FileName, Kept);
    }
    return Made;
}

bool LoadStereoFileToHeight(const std::string& FileName, int Height, std::unique_ptr<TBitmap>& Left,
                            std::unique_ptr<TBitmap>& Right, TSourceMetadata* LeftMetadata,
                            TSourceMetadata* RightMetadata, std::unique_ptr<TKeptJpeg>* LeftKept,
                            std::unique_ptr<TKeptJpeg>* RightKept)
{
    TFileBytes File;
    std::vector<TMpoImage> Views;
    if (!Attempt([&] { return ReadPair(FileName, File, Views); }))
        return false;
    std::unique_ptr<TBitmap> Made[2];
    int Width[2] = {0, 0}, WholeHeight[2] = {0, 0};
    if (!BothAtOnce([&](int I) {
            Made[I] = DecodeToHeight(ViewData(File, Views[size_t(I)]), ViewSize(File, Views[size_t(I)]), Height,
                                     nullptr, Width[I], WholeHeight[I]);
            return bool(Made[I]);
        }))
        return false;
    Left = std::move(Made[0]);
    Right = std::move(Made[1]);
    TakeViewMetadata(File, Views[0], LeftMetadata);
    TakeViewMetadata(File, Views[1], RightMetadata);
    KeepView(File, Views[0], Width[0], WholeHeight[0], FileName, LeftKept);
    KeepView(File, Views[1], Width[1], WholeHeight[1], FileName, RightKept);
    return true;
}

bool LoadImageFileAndScaled(const std::string& FileName, TStereoSide Side, int Height,
                            const std::atomic<bool>* Cancel, TBitmap& Picture, std::unique_ptr<TBitmap>& Scaled,
                            TSourceMetadata* Metadata)
{
    return Attempt([&] {
        TFileBytes File;
        TMpoImage View;
        if (!ReadView(FileName, Side, File, View))
            return false;
        DecodeWholeAndScaled(ViewData(File, View), ViewSize(File, View), Height, Cancel, Picture, Scaled);
        TakeViewMetadata(File, View, Metadata);
        return true;
    });
}

bool LoadStereoFileAndScaled(const std::string& FileName, int Height, TBitmap& Left, TBitmap& Right,
                             std::unique_ptr<TBitmap>& LeftScaled, std::unique_ptr<TBitmap>& RightScaled,
                             TSourceMetadata* LeftMetadata, TSourceMetadata* RightMetadata)
{
    return Attempt([&] {
        TFileBytes File;
        std::vector<TMpoImage> Views;
        if (!ReadPair(FileName, File, Views))
            return false;
        TBitmap Whole[2];
        std::unique_ptr<TBitmap> Made[2];
        if (!BothAtOnce([&](int I) {
                return Attempt([&] {
                    DecodeWholeAndScaled(ViewData(File, Views[size_t(I)]), ViewSize(File, Views[size_t(I)]), Height,
                                         nullptr, Whole[I], Made[I]);
                    return true;
                });
            }))
            return false;
        Left.SwapPicture(Whole[0]);
        Right.SwapPicture(Whole[1]);
        LeftScaled = std::move(Made[0]);
        RightScaled = std::move(Made[1]);
        TakeViewMetadata(File, Views[0], LeftMetadata);
        TakeViewMetadata(File, Views[1], RightMetadata);
        return true;
    });
}

} // namespace pairlume
