#include "lib/OxImgLoad/OxImgLoad.h"

#include "platform/Exception.h"
#include "platform/JPEGImage.h"
#include "platform/TryStartThread.h"

namespace pairlume {

namespace {

// From the last "." after the last folder separator to the end; empty when
// the name part has no ".". Only ASCII letters are lower-cased, so the bytes
// of multi-byte characters pass unchanged.
std::string LowerCaseExtension(const std::string& FileName)
{
    const std::size_t Dot = FileName.rfind('.');
    const std::size_t Slash = FileName.rfind('/');
    if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash))
        return {};
    std::string Ext = FileName.substr(Dot);
    for (char& C : Ext)
        if (C >= 'A' && C <= 'Z')
            C = char(C - 'A' + 'a');
    return Ext;
}

// LoadImageFile, with a JPEG decoding that stops once Cancel is set.
void LoadImageFile(const std::string& FileName, TBitmap& Bitmap, const std::atomic<bool>* Cancel)
{
    const std::string Ext = LowerCaseExtension(FileName);
    if (Ext == ".bmp") {
        Bitmap.LoadFromFile(FileName);
        return;
    }
    if (Ext == ".jpg" || Ext == ".jpeg") {
        TJPEGImage Jpeg;
        Jpeg.LoadFromFile(FileName);
        Jpeg.DecodeTo(Bitmap, Cancel);
        return;
    }
    throw Exception("この拡張子のファイルは読み込めません。\r\n" + FileName);
}

} // namespace

void LoadImageFile(const std::string& FileName, TBitmap& Bitmap) { LoadImageFile(FileName, Bitmap, nullptr); }

TImagePairLoader::TImagePairLoader(std::string LeftFile, std::string RightFile, bool To24Bit) : FTo24Bit(To24Bit)
{
    FLeft.FileName = std::move(LeftFile);
    FRight.FileName = std::move(RightFile);
    // A lone right file gains nothing from a thread; it loads in TakeRight,
    // as it does when the system cannot start one.
    if (!FLeft.FileName.empty() && !FRight.FileName.empty())
        FRightThread = TryStartThread([this] { Load(FRight, &FCancelRight); });
}

TImagePairLoader::~TImagePairLoader()
{
    // Left before the right picture was taken: nobody wants it any more.
    FCancelRight.store(true, std::memory_order_relaxed);
    if (FRightThread.joinable())
        FRightThread.join();
}

void TImagePairLoader::Load(TSide& Side, const std::atomic<bool>* Cancel) const
{
    try {
        auto Picture = std::make_unique<TBitmap>();
        LoadImageFile(Side.FileName, *Picture, Cancel);
        // The conversion the caller makes right after loading, done here so
        // it runs beside the other side's decoding; it is the same call.
        if (FTo24Bit)
            Picture->SetPixelFormat(pf24bit);
        Side.Picture = std::move(Picture);
    } catch (...) {
        Side.Failure = std::current_exception();
    }
}

void TImagePairLoader::Take(TSide& Side, TBitmap& Bitmap)
{
    if (Side.Taken || Side.FileName.empty())
        throw Exception("読み込む画像がありません");
    Side.Taken = true;
    if (Side.Failure)
        std::rethrow_exception(Side.Failure);
    Bitmap.SwapPicture(*Side.Picture);
    Side.Picture.reset();
}

void TImagePairLoader::TakeLeft(TBitmap& Bitmap)
{
    if (!FLeft.Taken && !FLeft.FileName.empty())
        Load(FLeft, nullptr);
    Take(FLeft, Bitmap);
}

void TImagePairLoader::TakeRight(TBitmap& Bitmap)
{
    if (FRightThread.joinable())
        FRightThread.join();
    else if (!FRight.Taken && !FRight.FileName.empty())
        Load(FRight, nullptr);
    Take(FRight, Bitmap);
}

} // namespace pairlume
