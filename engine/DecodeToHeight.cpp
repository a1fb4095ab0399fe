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

class TScaleWhileDecoding : public TJpegRowReceiver {
public:
    explicit TScaleWhileDecoding(int Height) : FHeight(Height) {}

    bool Accept(int Width, int Height, bool Colour) override
    {
        if (!Colour || Width <= 0 || Height <= 0)
            return false;
        // The width the composer's ScaleToHeight gives, and the sizes it
        // refuses (left to it, to say so) or keeps (it copies the source).
        const std::int64_t NewWidth = std::int64_t(Width) * FHeight / Height;
        if (NewWidth <= 0 || FHeight <= 0 || (NewWidth == Width && FHeight == Height))
            return false;
        try {
            CheckMadePictureSize(NewWidth, FHeight);
        } catch (const Exception&) {
            return false;
        }
        FResize = std::make_unique<TIntegralBandResize>(Width, Height, int(NewWidth), FHeight);
        return true;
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

private:
    int FHeight;
    std::unique_ptr<TIntegralBandResize> FResize;
};

bool IsJpegName(const std::string& FileName)
{
    const std::string Ext = LowerCaseExtension(FileName);
    return Ext == ".jpg" || Ext == ".jpeg";
}

// The bytes of a file that starts as a JPEG, or none.
std::vector<std::uint8_t> ReadJpegBytes(const std::string& FileName)
{
    std::vector<std::uint8_t> Bytes = ReadFileBytes(FileName);
    if (Bytes.size() < 2 || Bytes[0] != 0xFF || Bytes[1] != 0xD8)
        Bytes.clear();
    return Bytes;
}

// The bytes of one view, as the whole-picture loading decodes it: the first
// image from the whole file.
std::unique_ptr<TBitmap> DecodeViewToHeight(const std::vector<std::uint8_t>& Bytes, const TMpoImage& View, int Height,
                                            const std::atomic<bool>* Cancel)
{
    return DecodeJpegToHeight(Bytes.data() + View.Offset, View.Offset == 0 ? Bytes.size() : View.Size, Height,
                              Cancel);
}

} // namespace

std::unique_ptr<TBitmap> DecodeJpegToHeight(const std::uint8_t* Bytes, std::size_t Size, int Height,
                                            const std::atomic<bool>* Cancel)
{
    if (ReadExifOrientation(Bytes, Size) != 1)
        return nullptr;
    try {
        TScaleWhileDecoding Receiver(Height);
        if (!DecodeJpegRows(Bytes, Size, Receiver, Cancel))
            return nullptr;
        return Receiver.Result();
    } catch (const EAbort&) {
        throw;
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<TBitmap> LoadImageFileToHeight(const std::string& FileName, TStereoSide Side, int Height,
                                               const std::atomic<bool>* Cancel)
{
    const bool Jpeg = IsJpegName(FileName);
    if (!Jpeg && LowerCaseExtension(FileName) != ".mpo")
        return nullptr;
    std::vector<std::uint8_t> Bytes;
    std::vector<TMpoImage> Views;
    try {
        Bytes = ReadJpegBytes(FileName);
        if (Bytes.empty())
            return nullptr;
        if (Jpeg)
            return DecodeJpegToHeight(Bytes.data(), Bytes.size(), Height, Cancel);
        // A file without a pair is a JPEG: its one picture serves either side.
        Views = ReadMpoImages(Bytes.data(), Bytes.size());
    } catch (...) {
        return nullptr;
    }
    return DecodeViewToHeight(Bytes, Side == ssLeft ? Views.front() : Views.back(), Height, Cancel);
}

bool LoadStereoFileToHeight(const std::string& FileName, int Height, std::unique_ptr<TBitmap>& Left,
                            std::unique_ptr<TBitmap>& Right)
{
    if (LowerCaseExtension(FileName) != ".mpo")
        return false;
    std::vector<std::uint8_t> Bytes;
    std::vector<TMpoImage> Images;
    try {
        Bytes = ReadJpegBytes(FileName);
        if (Bytes.empty())
            return false;
        std::uint32_t Listed = 1;
        Images = ReadMpoImages(Bytes.data(), Bytes.size(), &Listed);
        if (Listed < 2 || Images.size() < 2)
            return false;
    } catch (...) {
        return false;
    }
    std::unique_ptr<TBitmap> R;
    auto DecodeRight = [&] { R = DecodeViewToHeight(Bytes, Images[1], Height, nullptr); };
    std::thread RightThread = TryStartThread(DecodeRight);
    std::unique_ptr<TBitmap> L = DecodeViewToHeight(Bytes, Images[0], Height, nullptr);
    if (RightThread.joinable())
        RightThread.join();
    else if (L)
        DecodeRight();
    if (!L || !R)
        return false;
    Left = std::move(L);
    Right = std::move(R);
    return true;
}

} // namespace pairlume
