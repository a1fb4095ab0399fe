#include "engine/PictureFormats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/DecodeToHeight.h"
#include "engine/ExifOrientation.h"
#include "engine/HeicFile.h"
#include "engine/JpegSegments.h"
#include "engine/MpoFile.h"
#include "engine/PictureCodecs.h"
#include "platform/Exception.h"
#include "platform/FileNames.h"
#include "platform/JPEGImage.h"
#include "platform/TryStartThread.h"

namespace pairlume {

namespace {

// Runs Body, naming File as the file at fault of whatever it raises that
// names none: as the file its message was made about (the readers whose
// messages name no file), or as the file being read.
template <class F>
auto NamingTheFile(const std::string& File, TFileNaming Naming, F&& Body)
{
    try {
        return Body();
    } catch (Exception& E) {
        E.SetFileIfNone(File, Naming);
        throw;
    }
}

// ---------------------------------------------------------------------------
// First bytes

bool StartsAsJpeg(const std::uint8_t* B, std::size_t Size) { return Size >= 2 && B[0] == 0xFF && B[1] == 0xD8; }
bool StartsAsBmp(const std::uint8_t* B, std::size_t Size) { return Size >= 2 && B[0] == 'B' && B[1] == 'M'; }
bool StartsAsPng(const std::uint8_t* B, std::size_t Size)
{
    static constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return Size >= 8 && std::memcmp(B, Signature, 8) == 0;
}
bool StartsAsTiff(const std::uint8_t* B, std::size_t Size)
{
    return Size >= 4 && ((B[0] == 'I' && B[1] == 'I' && B[2] == 42 && B[3] == 0) ||
                         (B[0] == 'M' && B[1] == 'M' && B[2] == 0 && B[3] == 42));
}
bool StartsAsWebp(const std::uint8_t* B, std::size_t Size)
{
    return Size >= 12 && std::memcmp(B, "RIFF", 4) == 0 && std::memcmp(B + 8, "WEBP", 4) == 0;
}
bool StartsAsHeif(const std::uint8_t* B, std::size_t Size) { return Size >= 12 && std::memcmp(B + 4, "ftyp", 4) == 0; }

// ---------------------------------------------------------------------------
// Decoding

std::shared_ptr<const TFileBuffer> ReadShared(const std::string& Path)
{
    return std::make_shared<const TFileBuffer>(ReadFileBuffer(Path));
}

// One JPEG held in memory, decoded and turned upright.
void DecodeUpright(const std::uint8_t* Bytes, std::size_t Size, const std::atomic<bool>* Cancel, TBitmap& Target)
{
    TBitmap Picture;
    DecodeJpeg(Bytes, Size, Picture, Cancel);
    ApplyExifOrientation(Picture, ReadExifOrientation(Bytes, Size));
    Target.SwapPicture(Picture);
}

// A source of a decoded picture (which Picture gives up).
TSource Decoded(TBitmap& Picture, const std::string& Path, TSourceMetadata Metadata)
{
    return std::make_shared<TPictureSource>(Picture, Path, std::move(Metadata));
}

// A JPEG view (a ".jpg" file, or an image of an MPO file) at Offset in the
// file's bytes. Where nothing needs the whole picture, it is decoded
// straight to the height and kept as its bytes; a view that cannot be
// (turned, gray, of a size the scaling leaves as it is) is decoded whole
// with its picture at the height made alongside where it needs no turn.
TSource OpenJpegView(const std::shared_ptr<const TFileBuffer>& File, std::size_t Offset, std::size_t Size,
                     const std::string& Path, const TOpenHints& Hints)
{
    const std::uint8_t* Bytes = File->Data() + Offset;
    TSourceMetadata Metadata{ReadJpegMetadata(Bytes, Size), false};
    if (Hints.ScaleHeight > 0) {
        int Width = 0, Height = 0;
        if (std::unique_ptr<TBitmap> Made =
                DecodeJpegToHeight(Bytes, Size, Hints.ScaleHeight, Hints.Cancel, &Width, &Height)) {
            auto Source = std::make_shared<TPictureSource>(Hints.KeepBytes ? File : nullptr, Offset, Size, Width, Height,
                                                           Path, std::move(Metadata));
            Source->SetMadeAtHeight(std::move(Made), Hints.ScaleHeight);
            return Source;
        }
        TBitmap Whole;
        std::unique_ptr<TBitmap> Made;
        DecodeJpegWholeAndScaled(Bytes, Size, Hints.ScaleHeight, Hints.Cancel, Whole, Made);
        TSource Source = Decoded(Whole, Path, std::move(Metadata));
        if (Made)
            Source->SetMadeAtHeight(std::move(Made), Hints.ScaleHeight);
        return Source;
    }
    TBitmap Whole;
    DecodeUpright(Bytes, Size, Hints.Cancel, Whole);
    return Decoded(Whole, Path, std::move(Metadata));
}

// Columns [Left, Left + Width) or rows [Top, Top + Height) of a decoded
// picture (8, 24 or 32 bits per pixel), with its palette.
void CopyColumns(const TBitmap& Source, int Left, int Width, TBitmap& Part)
{
    const std::size_t Bytes = std::size_t(BitsPerPixel(Source.PixelFormat()) / 8);
    Part.Allocate(Source.PixelFormat(), Width, Source.Height());
    Part.SetPalette(Source.Palette());
    for (int Y = 0; Y < Source.Height(); ++Y)
        std::memcpy(Part.ScanLine(Y), Source.ScanLine(Y) + std::size_t(Left) * Bytes, std::size_t(Width) * Bytes);
}

void CopyRows(const TBitmap& Source, int Top, int Height, TBitmap& Part)
{
    const std::size_t Bytes = std::size_t(BitsPerPixel(Source.PixelFormat()) / 8) * std::size_t(Source.Width());
    Part.Allocate(Source.PixelFormat(), Source.Width(), Height);
    Part.SetPalette(Source.Palette());
    for (int Y = 0; Y < Height; ++Y)
        std::memcpy(Part.ScanLine(Y), Source.ScanLine(Top + Y), Bytes);
}

// The views of one picture holding both; a null target is not made. Of an
// odd width or height, the middle column or row belongs to neither.
void SplitPicture(const TBitmap& Whole, TSplitLayout Layout, TBitmap* Left, TBitmap* Right, bool Jps = false)
{
    const bool Stacked = Layout == TSplitLayout::TopBottom;
    const int Length = Stacked ? Whole.Height() : Whole.Width();
    const int Half = Length / 2;
    if (Half < 1)
        throw Exception(Msg(Jps       ? TMsg::JpsTooNarrowToSplit
                            : Stacked ? TMsg::TooLowToSplit
                                      : TMsg::TooNarrowToSplit,
                            Length));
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

// ".bmp": the one reader that gives a picture without pixels (from an
// empty file), which no pair can be made of.
TSource OpenBmp(const std::string& Path, TFileView, const TOpenHints&)
{
    TBitmap Picture;
    Picture.LoadFromFile(Path);
    if (Picture.Empty())
        throw Exception(TMsg::NoPictureInFile, Path);
    return Decoded(Picture, Path, {});
}

TSource OpenJpeg(const std::string& Path, TFileView, const TOpenHints& Hints)
{
    const std::shared_ptr<const TFileBuffer> File = ReadShared(Path);
    return OpenJpegView(File, 0, File->Size, Path, Hints);
}

// The readers of the newer formats: what they give of the photo's metadata
// always keeps its profile (the pixels are in its colours).
template <void (*Decode)(const std::uint8_t*, std::size_t, TBitmap&, TPictureMetadata*, std::int64_t)>
TSource OpenCodec(const std::string& Path, TFileView, const TOpenHints&)
{
    const std::shared_ptr<const TFileBuffer> File = ReadShared(Path);
    TBitmap Picture;
    TPictureMetadata Metadata;
    NamingTheFile(Path, TFileNaming::Sentence,
                  [&] { Decode(File->Data(), File->Size, Picture, &Metadata, MaxPicturePixels); });
    return Decoded(Picture, Path, TSourceMetadata{std::move(Metadata), true});
}

TSource OpenHeif(const std::string& Path, TFileView View, const TOpenHints&)
{
    const std::shared_ptr<const TFileBuffer> File = ReadShared(Path);
    TBitmap Picture;
    TPictureMetadata Metadata;
    NamingTheFile(Path, TFileNaming::Sentence, [&] {
        DecodeHeicPicture(File->Data(), File->Size,
                          View == TFileView::Left    ? THeicPicture::LeftView
                          : View == TFileView::Right ? THeicPicture::RightView
                                                     : THeicPicture::Primary,
                          Picture, &Metadata);
    });
    return Decoded(Picture, Path, TSourceMetadata{std::move(Metadata), true});
}

void OpenHeifPair(const std::string& Path, const TOpenHints&, TSource& Left, TSource& Right)
{
    const std::shared_ptr<const TFileBuffer> File = ReadShared(Path);
    TBitmap L, R;
    TPictureMetadata LM, RM;
    NamingTheFile(Path, TFileNaming::Sentence, [&] { DecodeHeicPair(File->Data(), File->Size, L, R, &LM, &RM); });
    Left = Decoded(L, Path, TSourceMetadata{std::move(LM), true});
    Right = Decoded(R, Path, TSourceMetadata{std::move(RM), true});
}

// The bytes of an ".mpo" file. Every MPO starts as a JPEG (its first image),
// so other bytes under that name are neither.
std::shared_ptr<const TFileBuffer> ReadMpo(const std::string& Path)
{
    std::shared_ptr<const TFileBuffer> File = ReadShared(Path);
    if (!StartsAsJpeg(File->Data(), File->Size))
        throw Exception(TMsg::NeitherMpoNorJpeg, Path);
    return File;
}

// An image of an MPO: the first one starts the file and is decoded from the
// whole bytes, as a JPEG reader sees the file.
std::size_t ViewSize(const TFileBuffer& File, const TMpoImage& View)
{
    return View.Offset == 0 ? File.Size : View.Size;
}

TSource OpenMpo(const std::string& Path, TFileView View, const TOpenHints& Hints)
{
    const std::shared_ptr<const TFileBuffer> File = ReadMpo(Path);
    std::vector<TMpoImage> Views;
    if (View == TFileView::Whole) {
        Views = {{0, File->Size}};
    } else {
        try {
            Views = ReadMpoImages(File->Data(), File->Size);
        } catch (const Exception&) {
            // The first image starts the file: the left view does without an
            // index that cannot be read.
            if (View == TFileView::Right)
                throw;
            Views = {{0, File->Size}};
        }
    }
    // A file without a pair is a JPEG: its one picture serves either side.
    const TMpoImage& Image = View == TFileView::Right ? Views.back() : Views.front();
    return OpenJpegView(File, Image.Offset, ViewSize(*File, Image), Path, Hints);
}

void OpenMpoPair(const std::string& Path, const TOpenHints& Hints, TSource& Left, TSource& Right)
{
    const std::shared_ptr<const TFileBuffer> File = ReadMpo(Path);
    std::uint32_t Listed = 1;
    const std::vector<TMpoImage> Images = ReadMpoImages(File->Data(), File->Size, &Listed);
    if (Listed < 2)
        throw Exception(TMsg::MpoSingleImage, Path);
    if (Images.size() < 2)
        throw Exception(TMsg::MpoNoStereoPair, Path);
    const auto Bytes = [&](int N) { return File->Data() + Images[std::size_t(N)].Offset; };
    const auto Size = [&](int N) { return ViewSize(*File, Images[std::size_t(N)]); };
    const auto Metadata = [&](int N) { return TSourceMetadata{ReadJpegMetadata(Bytes(N), Size(N)), false}; };
    TSource Made[2];
    // Straight to the height, both views at once, where both can be.
    if (Hints.ScaleHeight > 0) {
        const auto Straight = [&](int N) {
            int Width = 0, Height = 0;
            if (auto Scaled = DecodeJpegToHeight(Bytes(N), Size(N), Hints.ScaleHeight, nullptr, &Width, &Height)) {
                Made[N] = std::make_shared<TPictureSource>(Hints.KeepBytes ? File : nullptr,
                                                           Images[std::size_t(N)].Offset, Size(N), Width, Height, Path,
                                                           Metadata(N));
                Made[N]->SetMadeAtHeight(std::move(Scaled), Hints.ScaleHeight);
            }
        };
        RunBothAtOnce([&] { Straight(0); }, [&] { Straight(1); });
        if (Made[0] && Made[1]) {
            Left = std::move(Made[0]);
            Right = std::move(Made[1]);
            return;
        }
    }
    // Otherwise both whole (with the picture at the height made alongside
    // where it can be); the left view's error comes first, as when the views
    // are two files.
    const auto Whole = [&](int N) {
        TBitmap Picture;
        std::unique_ptr<TBitmap> Scaled;
        if (Hints.ScaleHeight > 0)
            DecodeJpegWholeAndScaled(Bytes(N), Size(N), Hints.ScaleHeight, nullptr, Picture, Scaled);
        else
            DecodeUpright(Bytes(N), Size(N), nullptr, Picture);
        Made[N] = Decoded(Picture, Path, Metadata(N));
        if (Scaled)
            Made[N]->SetMadeAtHeight(std::move(Scaled), Hints.ScaleHeight);
    };
    RunBothAtOnce([&] { Whole(0); }, [&] { Whole(1); });
    Left = std::move(Made[0]);
    Right = std::move(Made[1]);
}

int CountMpoViews(const std::string& Path)
{
    const std::shared_ptr<const TFileBuffer> File = ReadMpo(Path);
    return int(ReadMpoImages(File->Data(), File->Size).size());
}

// A ".jps": one JPEG of a cross-eyed side-by-side pair, whose left half is
// the right view and whose right half the left view. Both halves come from
// the one photo and share its metadata.
void OpenJpsViews(const std::string& Path, TBitmap* Whole, TBitmap* Left, TBitmap* Right, TSourceMetadata& Metadata,
                  const std::atomic<bool>* Cancel)
{
    const std::shared_ptr<const TFileBuffer> File = ReadShared(Path);
    TBitmap Picture;
    DecodeUpright(File->Data(), File->Size, Cancel, Picture);
    if (Left || Right)
        SplitPicture(Picture, TSplitLayout::RightLeft, Left, Right, true);
    if (Whole)
        Whole->SwapPicture(Picture);
    Metadata = TSourceMetadata{ReadJpegMetadata(File->Data(), File->Size), false};
}

TSource OpenJps(const std::string& Path, TFileView View, const TOpenHints& Hints)
{
    TBitmap Picture;
    TSourceMetadata Metadata;
    OpenJpsViews(Path, View == TFileView::Whole ? &Picture : nullptr, View == TFileView::Left ? &Picture : nullptr,
                 View == TFileView::Right ? &Picture : nullptr, Metadata, Hints.Cancel);
    return Decoded(Picture, Path, std::move(Metadata));
}

void OpenJpsPair(const std::string& Path, const TOpenHints& Hints, TSource& Left, TSource& Right)
{
    TBitmap L, R;
    TSourceMetadata Metadata;
    OpenJpsViews(Path, nullptr, &L, &R, Metadata, Hints.Cancel);
    Left = Decoded(L, Path, Metadata);
    Right = Decoded(R, Path, std::move(Metadata));
}

int CountHeifViews(const std::string& Path)
{
    const std::vector<std::uint8_t> Bytes = ReadFileBytes(Path);
    return NamingTheFile(Path, TFileNaming::Sentence,
                         [&] { return FindHeicStereoGroup(Bytes.data(), Bytes.size()) ? 2 : 1; });
}

// ---------------------------------------------------------------------------
// What a header states

// Enough of a file for the headers of nearly every picture; a header that
// lies further in is found in the whole file.
constexpr std::size_t HeadBytes = 256 * 1024;

// The start of a regular file (up to HeadBytes) and the file's size; the
// whole file on request. Nothing when it cannot be read.
class TFileHead {
public:
    explicit TFileHead(const std::string& Path) : FPath(Path)
    {
        const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (Fd < 0)
            return;
        struct stat St;
        if (::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode)) {
            FSize = std::uint64_t(St.st_size);
            FBytes.resize(std::size_t(std::min<std::uint64_t>(FSize, HeadBytes)));
            const ssize_t N = ::pread(Fd, FBytes.data(), FBytes.size(), 0);
            FBytes.resize(N > 0 ? std::size_t(N) : 0);
        }
        ::close(Fd);
    }
    std::uint64_t FileSize() const { return FSize; }
    const std::vector<std::uint8_t>& Bytes() const { return FBytes; }
    bool Whole() const { return FBytes.size() >= FSize; }
    // Reads the rest; false when it cannot.
    bool ReadWhole()
    {
        if (Whole())
            return true;
        try {
            FBytes = ReadFileBytes(FPath);
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    std::string FPath;
    std::uint64_t FSize = 0;
    std::vector<std::uint8_t> FBytes;
};

struct TStatedJpeg {
    std::uint64_t Width = 0;
    std::uint64_t Height = 0;
    bool Turned = false;   // its Exif orientation makes a turned copy
    bool Sideways = false; // and that copy is turned a quarter: width and height exchanged
};

// The size a JPEG's frame header states, looked for before the first scan.
bool StatedJpeg(const std::uint8_t* Bytes, std::size_t Size, TStatedJpeg& View)
{
    for (const std::uint8_t Marker : {0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF}) {
        const TJpegSegment Frame = FindJpegSegment(Bytes, Size, Marker, "", 0);
        if (!Frame.Data || Frame.Size < 5)
            continue;
        View.Height = (std::uint64_t(Frame.Data[1]) << 8) | Frame.Data[2];
        View.Width = (std::uint64_t(Frame.Data[3]) << 8) | Frame.Data[4];
        const int Orientation = ReadExifOrientation(Bytes, Size);
        View.Turned = Orientation >= 2;
        View.Sideways = Orientation >= 5;
        return true;
    }
    return false;
}

// A decoded JPEG view, Copies times (a JPS gives its two halves), and the
// turned copy its orientation makes.
void AddJpeg(TStatedFile& File, const TStatedJpeg& View, int Copies)
{
    const std::uint64_t Bytes = PictureBytes(View.Width, View.Height);
    File.Bytes += Bytes * std::uint64_t(Copies + (View.Turned ? 1 : 0));
    File.LargestView = std::max(File.LargestView, Bytes);
    TStatedView Upright{View.Width, View.Height};
    if (View.Sideways)
        std::swap(Upright.Width, Upright.Height);
    if (Copies == 2)
        Upright.Width /= 2;
    for (int I = 0; I < Copies; ++I)
        File.Views.push_back(Upright);
}

// A decoded picture of a library reader, with what the reader holds beside it.
void AddPicture(TStatedFile& File, const TStatedPicture& P)
{
    const std::uint64_t Bytes = PictureBytes(std::uint64_t(P.Width), std::uint64_t(P.Height));
    File.Bytes += Bytes + P.Extra;
    File.LargestView = std::max(File.LargestView, Bytes);
    File.Views.push_back(TStatedView{std::uint64_t(P.Width), std::uint64_t(P.Height)});
}

// The first image's frame header, from the start of the file or, where it
// lies further in, the whole file.
bool StatedFirstJpeg(TFileHead& Head, TStatedJpeg& View)
{
    if (StatedJpeg(Head.Bytes().data(), Head.Bytes().size(), View))
        return true;
    return !Head.Whole() && Head.ReadWhole() && StatedJpeg(Head.Bytes().data(), Head.Bytes().size(), View);
}

// A JPEG decoded whole; a JPS then gives its two halves.
template <int Copies>
TStatedFile StatedOfJpeg(const std::string& Path, bool)
{
    TFileHead Head(Path);
    TStatedFile File{Head.FileSize(), 0, {}};
    TStatedJpeg View;
    if (StatedFirstJpeg(Head, View))
        AddJpeg(File, View, Copies);
    return File;
}

TStatedFile StatedOfMpo(const std::string& Path, bool Pair)
{
    TFileHead Head(Path);
    TStatedFile File{Head.FileSize(), 0, {}};
    TStatedJpeg First;
    if (!StatedFirstJpeg(Head, First))
        return File;
    if (!Pair) {
        AddJpeg(File, First, 1);
        return File;
    }
    // The views are wherever the index says (after a primary image, in a
    // phone's file); a file without two of them is refused before it is
    // decoded.
    try {
        if (!Head.ReadWhole())
            return File;
        const std::vector<std::uint8_t>& B = Head.Bytes();
        const std::vector<TMpoImage> Images = ReadMpoImages(B.data(), B.size());
        for (std::size_t I = 0; I < 2 && Images.size() >= 2; ++I) {
            TStatedJpeg View;
            if (StatedJpeg(B.data() + Images[I].Offset, Images[I].Size, View))
                AddJpeg(File, View, 1);
        }
    } catch (...) {
    }
    return File;
}

// The Windows bitmap's size from its info header (a core header holds
// 16-bit sizes, the others 32-bit ones, the height negative for top-down rows).
TStatedFile StatedOfBmp(const std::string& Path, bool)
{
    TFileHead Head(Path);
    TStatedFile File{Head.FileSize(), 0, {}};
    const std::vector<std::uint8_t>& B = Head.Bytes();
    const auto U32 = [&](std::size_t At) {
        return std::uint32_t(B[At]) | std::uint32_t(B[At + 1]) << 8 | std::uint32_t(B[At + 2]) << 16 |
               std::uint32_t(B[At + 3]) << 24;
    };
    if (B.size() < 26 || !StartsAsBmp(B.data(), B.size()))
        return File;
    TStatedJpeg View;
    if (U32(14) == 12) {
        View.Width = B[18] | B[19] << 8;
        View.Height = B[20] | B[21] << 8;
    } else {
        const auto Height = std::int32_t(U32(22));
        View.Width = U32(18) & 0x7FFFFFFF;
        View.Height = std::uint64_t(Height < 0 ? -std::int64_t(Height) : Height);
    }
    AddJpeg(File, View, 1);
    return File;
}

template <std::optional<TStatedPicture> (*Stated)(const std::uint8_t*, std::size_t)>
TStatedFile StatedOfCodec(const std::string& Path, bool)
{
    TFileHead Head(Path);
    TStatedFile File{Head.FileSize(), 0, {}};
    std::optional<TStatedPicture> P = Stated(Head.Bytes().data(), Head.Bytes().size());
    // A TIFF's first directory may come after its pictures.
    if (!P && !Head.Whole() && Head.ReadWhole())
        P = Stated(Head.Bytes().data(), Head.Bytes().size());
    if (P)
        AddPicture(File, *P);
    return File;
}

TStatedFile StatedOfHeif(const std::string& Path, bool Pair)
{
    TFileHead Head(Path);
    TStatedFile File{Head.FileSize(), 0, {}};
    // The boxes that state the sizes may lie anywhere in the file.
    if (!Head.ReadWhole())
        return File;
    for (const TStatedPicture& P : StatedHeicPictures(Head.Bytes().data(), Head.Bytes().size(), Pair))
        AddPicture(File, P);
    return File;
}

// ---------------------------------------------------------------------------
// The table

const TPictureFormatInfo Formats[] = {
    {TPictureFormat::Jpeg, {".jpg", ".jpeg"}, TMsg::JpegFiles, TStereoKind::Never, StartsAsJpeg, StatedOfJpeg<1>,
     OpenJpeg, nullptr},
    {TPictureFormat::Bmp, {".bmp", {}}, TMsg::BmpFiles, TStereoKind::Never, StartsAsBmp, StatedOfBmp, OpenBmp,
     nullptr},
    {TPictureFormat::Png, {".png", {}}, TMsg::PngTiffWebpFiles, TStereoKind::Never, StartsAsPng,
     StatedOfCodec<StatedPngPicture>, OpenCodec<DecodePng>, nullptr},
    {TPictureFormat::Tiff, {".tif", ".tiff"}, TMsg::PngTiffWebpFiles, TStereoKind::Never, StartsAsTiff,
     StatedOfCodec<StatedTiffPicture>, OpenCodec<DecodeTiff>, nullptr},
    {TPictureFormat::Webp, {".webp", {}}, TMsg::PngTiffWebpFiles, TStereoKind::Never, StartsAsWebp,
     StatedOfCodec<StatedWebpPicture>, OpenCodec<DecodeWebp>, nullptr},
    {TPictureFormat::Heif, {".heic", ".heif"}, TMsg::HeicFiles, TStereoKind::WhenGrouped, StartsAsHeif,
     StatedOfHeif, OpenHeif, OpenHeifPair},
    {TPictureFormat::Mpo, {".mpo", {}}, TMsg::StereoPhotos, TStereoKind::Always, StartsAsJpeg, StatedOfMpo, OpenMpo,
     OpenMpoPair},
    {TPictureFormat::Jps, {".jps", {}}, TMsg::StereoPhotos, TStereoKind::Always, StartsAsJpeg, StatedOfJpeg<2>, OpenJps,
     OpenJpsPair},
};

int CountViewsOf(const TPictureFormatInfo& Format, const std::string& Path)
{
    switch (Format.Format) {
    case TPictureFormat::Mpo:
        return CountMpoViews(Path);
    case TPictureFormat::Jps:
        return 2;
    case TPictureFormat::Heif:
        return CountHeifViews(Path);
    default:
        return 1;
    }
}

} // namespace

std::span<const TPictureFormatInfo> PictureFormats()
{
    return Formats;
}

const TPictureFormatInfo* PictureFormatOf(std::string_view FileName)
{
    const std::string Ext = LowerCaseExtension(FileName);
    if (Ext.empty())
        return nullptr;
    for (const TPictureFormatInfo& F : Formats)
        for (const std::string_view E : F.Extensions)
            if (!E.empty() && E == Ext)
                return &F;
    return nullptr;
}

bool IsPictureFileName(std::string_view FileName)
{
    return PictureFormatOf(FileName) != nullptr;
}

bool IsStereoFileName(std::string_view FileName)
{
    const TPictureFormatInfo* F = PictureFormatOf(FileName);
    return F && F->Stereo != TStereoKind::Never;
}

bool IsPairPictureName(std::string_view FileName)
{
    const TPictureFormatInfo* F = PictureFormatOf(FileName);
    return F && F->Stereo != TStereoKind::Always;
}

int CountStereoViews(const std::string& FileName)
{
    const TPictureFormatInfo* F = PictureFormatOf(FileName);
    return F ? NamingTheFile(FileName, TFileNaming::Reading, [&] { return CountViewsOf(*F, FileName); }) : 1;
}

TStatedFile StatedFile(const std::string& Path, bool Pair)
{
    if (const TPictureFormatInfo* F = PictureFormatOf(FileNameOf(Path)))
        return F->Stated(Path, Pair);
    return TStatedFile{TFileHead(Path).FileSize(), 0, {}};
}

std::vector<TOpenFilter> OpenDialogFilters()
{
    std::vector<TOpenFilter> Filters;
    const auto Patterns = [](const TPictureFormatInfo& F) {
        std::vector<std::string> P;
        for (const std::string_view E : F.Extensions)
            if (!E.empty())
                P.push_back(std::string("*").append(E));
        return P;
    };
    const auto Append = [](std::vector<std::string>& To, const std::vector<std::string>& More) {
        To.insert(To.end(), More.begin(), More.end());
    };
    TOpenFilter All{TMsg::AllReadableFiles, {}};
    for (const TPictureFormatInfo& F : Formats)
        Append(All.Patterns, Patterns(F));
    Filters.push_back(All);
    // Each kind of single picture once, in the table's order.
    for (const TPictureFormatInfo& F : Formats) {
        if (F.Stereo == TStereoKind::Always)
            continue;
        auto Same = std::find_if(Filters.begin() + 1, Filters.end(),
                                 [&](const TOpenFilter& Filter) { return Filter.Name == F.KindName; });
        if (Same == Filters.end())
            Filters.push_back({F.KindName, Patterns(F)});
        else
            Append(Same->Patterns, Patterns(F));
    }
    TOpenFilter Stereo{TMsg::StereoPhotos, {}};
    for (const TStereoKind Kind : {TStereoKind::Always, TStereoKind::WhenGrouped})
        for (const TPictureFormatInfo& F : Formats)
            if (F.Stereo == Kind)
                Append(Stereo.Patterns, Patterns(F));
    Filters.push_back(Stereo);
    return Filters;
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

TSource OpenSource(const std::string& File, TFileView View, const TOpenHints& Hints)
{
    return NamingTheFile(File, TFileNaming::Reading, [&] {
        const TPictureFormatInfo* F = PictureFormatOf(FileNameOf(File));
        if (!F)
            throw Exception(TMsg::UnknownExtension, File);
        return F->OpenView(File, View, Hints);
    });
}

void OpenStereoPair(const std::string& File, const TOpenHints& Hints, TSource& Left, TSource& Right)
{
    NamingTheFile(File, TFileNaming::Reading, [&] {
        const TPictureFormatInfo* F = PictureFormatOf(FileNameOf(File));
        if (!F || !F->OpenPair)
            throw Exception(TMsg::NotStereoFile, File);
        TSource L, R;
        F->OpenPair(File, Hints, L, R);
        Left = std::move(L);
        Right = std::move(R);
    });
}

void OpenSplitPicture(const std::string& File, TSplitLayout Layout, TSource& Left, TSource& Right)
{
    NamingTheFile(File, TFileNaming::Reading, [&] {
        const TSource Whole = OpenSource(File, TFileView::Whole);
        TBitmap L, R;
        NamingTheFile(File, TFileNaming::Sentence, [&] { SplitPicture(Whole->Picture(), Layout, &L, &R); });
        // Both halves come from the one photo.
        Left = std::make_shared<TPictureSource>(L, File, Whole->Metadata());
        Right = std::make_shared<TPictureSource>(R, File, Whole->Metadata());
    });
}

} // namespace pairlume
