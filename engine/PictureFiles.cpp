#include "engine/PictureFiles.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/DecodeToHeight.h"
#include "engine/ExifOrientation.h"
#include "engine/HeicFile.h"
#include "engine/MpoFile.h"
#include "engine/PictureCodecs.h"
#include "engine/SavedMetadata.h"
#include "platform/Exception.h"
#include "platform/FileNames.h"
#include "platform/JPEGImage.h"
#include "platform/ReadFileBytes.h"
#include "platform/TryStartThread.h"

namespace pairlume {

namespace {

bool IsJpegExtension(const std::string& Ext) { return Ext == ".jpg" || Ext == ".jpeg"; }
bool IsHeifExtension(const std::string& Ext) { return Ext == ".heic" || Ext == ".heif"; }

// The readers of the newer formats, by extension.
using TDecoder = void (*)(const std::uint8_t*, std::size_t, TBitmap&, TPictureMetadata*, std::int64_t);
TDecoder DecoderOf(const std::string& Ext)
{
    if (Ext == ".png")
        return DecodePng;
    if (Ext == ".tif" || Ext == ".tiff")
        return DecodeTiff;
    if (Ext == ".webp")
        return DecodeWebp;
    return nullptr;
}

// Runs a decoder whose messages name no file and names the file as the one
// at fault, as the other messages about a picture file do.
template <class F>
void NamingTheFile(const std::string& FileName, F&& Decode)
{
    try {
        Decode();
    } catch (const EAbort&) {
        throw;
    } catch (Exception& E) {
        E.SetFileIfNone(FileName);
        throw;
    }
}

// What a HEIF, PNG, TIFF or WebP file says about its photo, for the side its
// picture goes to. Its profile describes the colours its pixels are in, so
// it is written even when the photo's metadata is not.
void TakeColouredMetadata(TPictureMetadata Picture, TSourceMetadata* Metadata)
{
    if (Metadata)
        *Metadata = TSourceMetadata{std::move(Picture), true};
}

void DecodeHeifFile(const std::string& FileName, THeicPicture Which, TBitmap& Bitmap, TSourceMetadata* Metadata)
{
    const std::vector<std::uint8_t> Bytes = ReadFileBytes(FileName);
    TPictureMetadata Picture;
    NamingTheFile(FileName, [&] { DecodeHeicPicture(Bytes.data(), Bytes.size(), Which, Bitmap, &Picture); });
    TakeColouredMetadata(std::move(Picture), Metadata);
}

// Decodes one JPEG held in memory and turns it upright; Bitmap is replaced
// only on success.
void DecodeUpright(const std::uint8_t* Bytes, std::size_t Size, TBitmap& Bitmap, const std::atomic<bool>* Cancel)
{
    TBitmap Picture;
    DecodeJpeg(Bytes, Size, Picture, Cancel);
    ApplyExifOrientation(Picture, ReadExifOrientation(Bytes, Size));
    Bitmap.SwapPicture(Picture);
}

// Columns [Left, Left + Width) of a decoded picture (8, 24 or 32 bits per
// pixel), with its palette.
void CopyColumns(const TBitmap& Source, int Left, int Width, TBitmap& Target)
{
    const std::size_t Bytes = std::size_t(BitsPerPixel(Source.PixelFormat()) / 8);
    TBitmap Part;
    Part.Allocate(Source.PixelFormat(), Width, Source.Height());
    Part.SetPalette(Source.Palette());
    for (int Y = 0; Y < Source.Height(); ++Y)
        std::memcpy(Part.ScanLine(Y), Source.ScanLine(Y) + std::size_t(Left) * Bytes, std::size_t(Width) * Bytes);
    Target.SwapPicture(Part);
}

// Rows [Top, Top + Height) of a decoded picture, with its palette.
void CopyRows(const TBitmap& Source, int Top, int Height, TBitmap& Target)
{
    const std::size_t Bytes = std::size_t(BitsPerPixel(Source.PixelFormat()) / 8) * std::size_t(Source.Width());
    TBitmap Part;
    Part.Allocate(Source.PixelFormat(), Source.Width(), Height);
    Part.SetPalette(Source.Palette());
    for (int Y = 0; Y < Height; ++Y)
        std::memcpy(Part.ScanLine(Y), Source.ScanLine(Top + Y), Bytes);
    Target.SwapPicture(Part);
}

// The views of one picture holding both; a null target is not made. Of an
// odd width or height, the middle column or row belongs to neither.
void SplitPicture(const TBitmap& Whole, TSplitLayout Layout, TBitmap* Left, TBitmap* Right, bool Jps = false)
{
    const bool Stacked = Layout == TSplitLayout::TopBottom;
    const int Length = Stacked ? Whole.Height() : Whole.Width();
    const int Half = Length / 2;
    if (Half < 1) {
        if (Jps)
            throw Exception(Msg(TMsg::JpsTooNarrowToSplit, Length));
        throw Exception(Msg(Stacked ? TMsg::TooLowToSplit : TMsg::TooNarrowToSplit, Length));
    }
    // Where the left eye's view starts: the right half of a cross-eyed pair.
    const int LeftAt = Layout == TSplitLayout::RightLeft ? Length - Half : 0;
    const int RightAt = Layout == TSplitLayout::RightLeft ? 0 : Length - Half;
    const auto Cut = [&](int At, TBitmap& Part) {
        if (Stacked)
            CopyRows(Whole, At, Half, Part);
        else
            CopyColumns(Whole, At, Half, Part);
    };
    TBitmap L, R;
    if (Left)
        Cut(LeftAt, L);
    if (Right)
        Cut(RightAt, R);
    if (Left)
        Left->SwapPicture(L);
    if (Right)
        Right->SwapPicture(R);
}

// The bytes of an ".mpo" file. Every MPO starts as a JPEG (its first image),
// so other bytes under that name are neither.
std::vector<std::uint8_t> ReadMpoFile(const std::string& FileName)
{
    std::vector<std::uint8_t> Bytes = ReadFileBytes(FileName);
    if (Bytes.size() < 2 || Bytes[0] != 0xFF || Bytes[1] != 0xD8)
        throw Exception(TMsg::NeitherMpoNorJpeg, FileName);
    return Bytes;
}

// The metadata of JPEG bytes for the side a picture decoded from them goes to.
void TakeJpegMetadata(const std::uint8_t* Bytes, std::size_t Size, TSourceMetadata* Metadata)
{
    if (Metadata)
        *Metadata = TSourceMetadata{ReadJpegMetadata(Bytes, Size), false};
}

// Decodes one view of an MPO. The first image starts the file and is decoded
// from the whole bytes, as a JPEG reader sees the file. Each view has its
// own Exif block and profile.
void DecodeView(const std::vector<std::uint8_t>& Bytes, const TMpoImage& View, TBitmap& Bitmap,
                const std::atomic<bool>* Cancel, TSourceMetadata* Metadata)
{
    const std::size_t Size = View.Offset == 0 ? Bytes.size() : View.Size;
    DecodeUpright(Bytes.data() + View.Offset, Size, Bitmap, Cancel);
    TakeJpegMetadata(Bytes.data() + View.Offset, Size, Metadata);
}

// Both halves of a JPS picture come from the one photo and share its metadata.
void LoadJps(const std::string& FileName, TBitmap* Left, TBitmap* Right, const std::atomic<bool>* Cancel,
             TSourceMetadata* Metadata)
{
    const std::vector<std::uint8_t> Bytes = ReadFileBytes(FileName);
    TBitmap Whole;
    DecodeUpright(Bytes.data(), Bytes.size(), Whole, Cancel);
    SplitPicture(Whole, TSplitLayout::RightLeft, Left, Right, true);
    TakeJpegMetadata(Bytes.data(), Bytes.size(), Metadata);
}

// LoadImageFile, with a JPEG decoding that stops once Cancel is set; Metadata
// (when given) receives what the file says about the photo, on success only.
void LoadImageFile(const std::string& FileName, TBitmap& Bitmap, TStereoSide Side, const std::atomic<bool>* Cancel,
                   TSourceMetadata* Metadata)
{
    const std::string Ext = LowerCaseExtension(FileName);
    if (Ext == ".bmp") {
        // The only reader that gives a picture without pixels (from an empty
        // file): nothing a pair can be made of.
        TBitmap Picture;
        Picture.LoadFromFile(FileName);
        if (Picture.Empty())
            throw Exception(TMsg::NoPictureInFile, FileName);
        Bitmap.SwapPicture(Picture);
        if (Metadata)
            *Metadata = {};
        return;
    }
    if (IsJpegExtension(Ext)) {
        TJPEGImage Jpeg;
        Jpeg.LoadFromFile(FileName);
        TBitmap Picture;
        Jpeg.DecodeTo(Picture, Cancel);
        ApplyExifOrientation(Picture, ReadExifOrientation(Jpeg.Data().data(), Jpeg.DataSize()));
        Bitmap.SwapPicture(Picture);
        TakeJpegMetadata(Jpeg.Data().data(), Jpeg.DataSize(), Metadata);
        return;
    }
    if (Ext == ".mpo") {
        const std::vector<std::uint8_t> Bytes = ReadMpoFile(FileName);
        std::vector<TMpoImage> Views;
        try {
            Views = ReadMpoImages(Bytes.data(), Bytes.size());
        } catch (const Exception&) {
            // The first image starts the file: the left view does without an
            // index that cannot be read.
            if (Side == ssRight)
                throw;
            Views = {{0, Bytes.size()}};
        }
        // A file without a pair is a JPEG: its one picture serves either side.
        DecodeView(Bytes, Side == ssLeft ? Views.front() : Views.back(), Bitmap, Cancel, Metadata);
        return;
    }
    if (Ext == ".jps") {
        LoadJps(FileName, Side == ssLeft ? &Bitmap : nullptr, Side == ssRight ? &Bitmap : nullptr, Cancel, Metadata);
        return;
    }
    if (IsHeifExtension(Ext)) {
        DecodeHeifFile(FileName, Side == ssLeft ? THeicPicture::LeftView : THeicPicture::RightView, Bitmap, Metadata);
        return;
    }
    if (const TDecoder Decode = DecoderOf(Ext)) {
        const std::vector<std::uint8_t> Bytes = ReadFileBytes(FileName);
        TPictureMetadata Picture;
        NamingTheFile(FileName, [&] { Decode(Bytes.data(), Bytes.size(), Bitmap, &Picture, MaxPicturePixels); });
        TakeColouredMetadata(std::move(Picture), Metadata);
        return;
    }
    throw Exception(TMsg::UnknownExtension, FileName);
}

// The one picture a file shows in an ordinary viewer: a stereo file's first
// image (MPO), whole picture (JPS) or primary image (HEIF), with its metadata.
void LoadWholePicture(const std::string& FileName, TBitmap& Bitmap, TSourceMetadata* Metadata)
{
    const std::string Ext = LowerCaseExtension(FileName);
    if (Ext == ".jps" || Ext == ".mpo") {
        const std::vector<std::uint8_t> Bytes = Ext == ".mpo" ? ReadMpoFile(FileName) : ReadFileBytes(FileName);
        DecodeUpright(Bytes.data(), Bytes.size(), Bitmap, nullptr);
        TakeJpegMetadata(Bytes.data(), Bytes.size(), Metadata);
        return;
    }
    if (IsHeifExtension(Ext)) {
        DecodeHeifFile(FileName, THeicPicture::Primary, Bitmap, Metadata);
        return;
    }
    LoadImageFile(FileName, Bitmap, ssLeft, nullptr, Metadata);
}

} // namespace

void LoadImageFile(const std::string& FileName, TBitmap& Bitmap)
{
    LoadImageFile(FileName, Bitmap, ssLeft, nullptr, nullptr);
}

void LoadImageFile(const std::string& FileName, TBitmap& Bitmap, TStereoSide Side)
{
    LoadImageFile(FileName, Bitmap, Side, nullptr, nullptr);
}

bool IsStereoFileName(const std::string& FileName)
{
    const std::string Ext = LowerCaseExtension(FileName);
    return Ext == ".mpo" || Ext == ".jps" || IsHeifExtension(Ext);
}

bool IsPictureFileName(const std::string& FileName)
{
    const std::string Ext = LowerCaseExtension(FileName);
    return Ext == ".bmp" || IsJpegExtension(Ext) || DecoderOf(Ext) || IsStereoFileName(FileName);
}

int CountStereoViews(const std::string& FileName)
{
    const std::string Ext = LowerCaseExtension(FileName);
    if (Ext == ".jps")
        return 2;
    if (IsHeifExtension(Ext)) {
        const std::vector<std::uint8_t> Bytes = ReadFileBytes(FileName);
        int Views = 1;
        NamingTheFile(FileName, [&] { Views = FindHeicStereoGroup(Bytes.data(), Bytes.size()) ? 2 : 1; });
        return Views;
    }
    if (Ext != ".mpo")
        return 1;
    const std::vector<std::uint8_t> Bytes = ReadMpoFile(FileName);
    return int(ReadMpoImages(Bytes.data(), Bytes.size()).size());
}

void LoadStereoFile(const std::string& FileName, TBitmap& Left, TBitmap& Right, TSourceMetadata* LeftMetadata,
                    TSourceMetadata* RightMetadata)
{
    const std::string Ext = LowerCaseExtension(FileName);
    TBitmap L, R;
    TSourceMetadata LM, RM;
    if (Ext == ".jps") {
        LoadJps(FileName, &L, &R, nullptr, &LM);
        RM = LM;
    } else if (Ext == ".mpo") {
        const std::vector<std::uint8_t> Bytes = ReadMpoFile(FileName);
        std::uint32_t Listed = 1;
        const std::vector<TMpoImage> Images = ReadMpoImages(Bytes.data(), Bytes.size(), &Listed);
        if (Listed < 2)
            throw Exception(TMsg::MpoSingleImage, FileName);
        if (Images.size() < 2)
            throw Exception(TMsg::MpoNoStereoPair, FileName);
        // The right view decodes beside the left one; the left one's error
        // comes first, as when the views are two files.
        RunBothAtOnce([&] { DecodeView(Bytes, Images[0], L, nullptr, &LM); },
                      [&] { DecodeView(Bytes, Images[1], R, nullptr, &RM); });
    } else if (IsHeifExtension(Ext)) {
        const std::vector<std::uint8_t> Bytes = ReadFileBytes(FileName);
        TPictureMetadata LP, RP;
        NamingTheFile(FileName, [&] { DecodeHeicPair(Bytes.data(), Bytes.size(), L, R, &LP, &RP); });
        TakeColouredMetadata(std::move(LP), &LM);
        TakeColouredMetadata(std::move(RP), &RM);
    } else {
        throw Exception(TMsg::NotStereoFile, FileName);
    }
    Left.SwapPicture(L);
    Right.SwapPicture(R);
    if (LeftMetadata)
        *LeftMetadata = std::move(LM);
    if (RightMetadata)
        *RightMetadata = std::move(RM);
}

const char* SplitLayoutName(TSplitLayout Layout)
{
    switch (Layout) {
    case TSplitLayout::LeftRight:
        return "lr";
    case TSplitLayout::RightLeft:
        return "rl";
    case TSplitLayout::TopBottom:
        return "tb";
    default:
        return "";
    }
}

TSplitLayout SplitLayoutOfName(const std::string& Name)
{
    for (const TSplitLayout L : {TSplitLayout::LeftRight, TSplitLayout::RightLeft, TSplitLayout::TopBottom})
        if (Name == SplitLayoutName(L))
            return L;
    return TSplitLayout::None;
}

void LoadSplitPicture(const std::string& FileName, TSplitLayout Layout, TBitmap& Left, TBitmap& Right,
                      TSourceMetadata* LeftMetadata, TSourceMetadata* RightMetadata)
{
    TBitmap Whole;
    TSourceMetadata Metadata;
    LoadWholePicture(FileName, Whole, &Metadata);
    TBitmap L, R;
    NamingTheFile(FileName, [&] { SplitPicture(Whole, Layout, &L, &R); });
    Left.SwapPicture(L);
    Right.SwapPicture(R);
    // Both halves come from the one photo.
    if (LeftMetadata)
        *LeftMetadata = Metadata;
    if (RightMetadata)
        *RightMetadata = std::move(Metadata);
}

TImagePairLoader::TImagePairLoader(std::string LeftFile, std::string RightFile, bool To24Bit, TSplitLayout Split,
                                   int ScaleHeight, bool KeepSources, bool KeepBytes)
    : FTo24Bit(To24Bit), FSplit(Split), FScaleHeight(To24Bit ? ScaleHeight : 0), FKeepSources(KeepSources),
      FKeepBytes(KeepSources && KeepBytes)
{
    FLeft.FileName = std::move(LeftFile);
    FLeft.Side = ssLeft;
    FRight.FileName = std::move(RightFile);
    FRight.Side = ssRight;
    // One stereo file for both sides is read once; LoadStereoFile decodes
    // its views at the same time by itself.
    // So is one named twice by different paths: its two views, never its
    // first image against itself.
    std::error_code Ignored;
    FStereo = !FLeft.FileName.empty() &&
              (FSplit != TSplitLayout::None ||
               (IsStereoFileName(FLeft.FileName) &&
                (FLeft.FileName == FRight.FileName ||
                 (IsStereoFileName(FRight.FileName) &&
                  std::filesystem::equivalent(FLeft.FileName, FRight.FileName, Ignored)))));
    if (FStereo)
        return;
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
        if (FScaleHeight > 0 && (!FKeepSources || FKeepBytes)) {
            Side.Scaled = LoadImageFileToHeight(Side.FileName, Side.Side, FScaleHeight, Cancel, &Side.Metadata,
                                                FKeepBytes ? &Side.Kept : nullptr);
            if (Side.Scaled)
                return;
        }
        auto Picture = std::make_unique<TBitmap>();
        if (!(FScaleHeight > 0 && FKeepSources &&
              LoadImageFileAndScaled(Side.FileName, Side.Side, FScaleHeight, Cancel, *Picture, Side.Scaled,
                                     &Side.Metadata)))
            LoadImageFile(Side.FileName, *Picture, Side.Side, Cancel, &Side.Metadata);
        // The conversion the caller makes right after loading, done here so
        // it runs beside the other side's decoding; it is the same call.
        if (FTo24Bit)
            Picture->SetPixelFormat(pf24bit);
        Side.Picture = std::move(Picture);
    } catch (...) {
        Side.Failure = std::current_exception();
    }
}

void TImagePairLoader::Take(TSide& Side, TBitmap& Bitmap, TSourceMetadata* Metadata)
{
    if (Side.Taken || Side.FileName.empty())
        throw Exception(TMsg::NothingToLoad);
    Side.Taken = true;
    if (Side.Failure)
        std::rethrow_exception(Side.Failure);
    if (Side.Picture)
        Bitmap.SwapPicture(*Side.Picture);
    Side.Picture.reset();
    if (Metadata)
        *Metadata = std::move(Side.Metadata);
}

std::unique_ptr<TBitmap> TImagePairLoader::TakeScaled(TStereoSide Side)
{
    return std::move(Side == ssLeft ? FLeft.Scaled : FRight.Scaled);
}

std::unique_ptr<TKeptJpeg> TImagePairLoader::TakeKept(TStereoSide Side)
{
    return std::move(Side == ssLeft ? FLeft.Kept : FRight.Kept);
}

void TImagePairLoader::LoadStereo()
{
    if (FStereoLoaded)
        return;
    FStereoLoaded = true;
    try {
        // One picture cut into a pair is always loaded whole.
        const bool Views = FSplit == TSplitLayout::None && FScaleHeight > 0;
        if (Views && (!FKeepSources || FKeepBytes) &&
            LoadStereoFileToHeight(FLeft.FileName, FScaleHeight, FLeft.Scaled, FRight.Scaled, &FLeft.Metadata,
                                   &FRight.Metadata, FKeepBytes ? &FLeft.Kept : nullptr,
                                   FKeepBytes ? &FRight.Kept : nullptr))
            return;
        auto Left = std::make_unique<TBitmap>();
        auto Right = std::make_unique<TBitmap>();
        if (FSplit != TSplitLayout::None)
            LoadSplitPicture(FLeft.FileName, FSplit, *Left, *Right, &FLeft.Metadata, &FRight.Metadata);
        else if (!(Views && FKeepSources &&
                   LoadStereoFileAndScaled(FLeft.FileName, FScaleHeight, *Left, *Right, FLeft.Scaled, FRight.Scaled,
                                           &FLeft.Metadata, &FRight.Metadata)))
            LoadStereoFile(FLeft.FileName, *Left, *Right, &FLeft.Metadata, &FRight.Metadata);
        if (FTo24Bit) {
            Left->SetPixelFormat(pf24bit);
            Right->SetPixelFormat(pf24bit);
        }
        FLeft.Picture = std::move(Left);
        FRight.Picture = std::move(Right);
    } catch (...) {
        FLeft.Failure = std::current_exception();
        FRight.Failure = FLeft.Failure;
    }
}

void TImagePairLoader::TakeLeft(TBitmap& Bitmap, TSourceMetadata* Metadata)
{
    if (FStereo)
        LoadStereo();
    else if (!FLeft.Taken && !FLeft.FileName.empty())
        Load(FLeft, nullptr);
    Take(FLeft, Bitmap, Metadata);
}

void TImagePairLoader::TakeRight(TBitmap& Bitmap, TSourceMetadata* Metadata)
{
    if (FRightThread.joinable())
        FRightThread.join();
    else if (FStereo)
        LoadStereo();
    else if (!FRight.Taken && !FRight.FileName.empty())
        Load(FRight, nullptr);
    Take(FRight, Bitmap, Metadata);
}

} // namespace pairlume
