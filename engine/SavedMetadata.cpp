#include "engine/SavedMetadata.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string_view>

#include <exiv2/exiv2.hpp>

#include "engine/JpegSegments.h"

namespace pairlume {

namespace {

constexpr std::size_t MaxSegmentData = 65533; // 65535 less the length field
constexpr char ExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr char IccSignature[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
constexpr std::size_t MaxExifBlock = MaxSegmentData - sizeof ExifSignature;   // 65527
constexpr std::size_t MaxIccChunk = MaxSegmentData - sizeof IccSignature - 2; // 65519

// Exiv2 reports every repair it makes to a damaged block on standard error,
// in English, unless told not to. Its log settings are plain globals: they
// are set once, and every use of the library here comes after that (the
// once-call orders it before the threads that read them).
void QuietExiv2()
{
    static std::once_flag Once;
    std::call_once(Once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::LogMsg::setHandler(nullptr);
    });
}

bool IsTiffHeader(std::string_view B)
{
    return B.size() >= 8 && (B.substr(0, 4) == std::string_view("II*\0", 4) || B.substr(0, 4) == std::string_view("MM\0*", 4));
}

// IFD0 tags that say how a TIFF stores its pixels (a TIFF file's Exif is its
// IFD0): wrong for the new JPEG, and not recorded in one. YCbCrPositioning
// and ReferenceBlackWhite are recorded for JPEG files and stay.
constexpr std::uint16_t PixelLayoutTags[] = {
    0x00FE, 0x00FF, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0107, 0x0108, 0x0109, 0x010A, 0x0111, 0x0115, 0x0116,
    0x0117, 0x0118, 0x0119, 0x011C, 0x011D, 0x011E, 0x011F, 0x0120, 0x0121, 0x0122, 0x0123, 0x0124, 0x0125, 0x0129,
    0x013D, 0x0140, 0x0141, 0x0142, 0x0143, 0x0144, 0x0145, 0x014A, 0x014C, 0x014D, 0x014E, 0x0150, 0x0151, 0x0152,
    0x0153, 0x0154, 0x0155, 0x015B, 0x0200, 0x0201, 0x0202, 0x0203, 0x0205, 0x0206, 0x0207, 0x0208, 0x0209, 0x0212,
};

// Tags that would lie about the new picture: its orientation (the pixels
// are upright), places and sizes in the old frame, the sensor's pixels per
// unit (with the new size, readers would work out a wrong sensor size and
// 35 mm focal length), the source's identity (a photo manager would take
// the stereo picture for a copy of the photo), and blocks that repeat GPS
// and orientation (an XMP packet, Photoshop resources) or hold the profile,
// which goes to its own segments.
constexpr const char* StaleKeys[] = {
    "Exif.Image.Orientation",
    "Exif.Photo.SubjectArea",
    "Exif.Photo.SubjectLocation",
    "Exif.Iop.RelatedImageWidth",
    "Exif.Iop.RelatedImageLength",
    "Exif.Photo.FocalPlaneXResolution",
    "Exif.Photo.FocalPlaneYResolution",
    "Exif.Photo.FocalPlaneResolutionUnit",
    "Exif.Photo.ImageUniqueID",
    "Exif.Image.XMLPacket",
    "Exif.Image.ImageResources",
    "Exif.Image.InterColorProfile",
};

bool Dropped(const Exiv2::Exifdatum& D, bool KeepGps)
{
    const std::string Group = D.groupName();
    const std::string Key = D.key();
    if (!KeepGps && (Group == "GPSInfo" || Key == "Exif.Image.GPSTag"))
        return true;
    // Pictures of the source: the IFD1 thumbnail, further images, maker-note
    // previews (whose offsets also point outside the block once it moves).
    if (Group == "Thumbnail" || Group == "SubThumb1" || Group == "Image2" || Group == "Image3" ||
        Group.starts_with("SubImage") || Group.find("Preview") != std::string::npos ||
        Group.find("Thumb") != std::string::npos)
        return true;
    const std::string Tag = D.tagName();
    if (Tag.find("Preview") != std::string::npos || Tag.find("Thumbnail") != std::string::npos)
        return true;
    if (Group == "Image" && std::ranges::find(PixelLayoutTags, D.tag()) != std::end(PixelLayoutTags))
        return true;
    return std::ranges::any_of(StaleKeys, [&](const char* K) { return Key == K; });
}

bool IsMakerNote(const Exiv2::Exifdatum& D)
{
    // The note kept as bytes, Exiv2's record of where it was, and every
    // maker-note IFD it decoded (Canon, Nikon3, ...).
    return D.key() == "Exif.Photo.MakerNote" || D.groupName() == "MakerNote" ||
           Exiv2::ExifTags::isMakerGroup(D.groupName());
}

void EraseMakerNote(Exiv2::ExifData& Exif)
{
    for (auto It = Exif.begin(); It != Exif.end();)
        It = IsMakerNote(*It) ? Exif.erase(It) : std::next(It);
}

// A maker note is kept only when Exiv2 decoded it and so lays it out again
// with offsets that hold in the new block; one it keeps as opaque bytes
// would be moved with its inner offsets pointing elsewhere. Olympus and OM
// System notes are left out too: this library version is known to write
// them back damaged.
bool KeepsMakerNote(const Exiv2::ExifData& Exif)
{
    if (std::none_of(Exif.begin(), Exif.end(),
                     [](const Exiv2::Exifdatum& D) { return Exiv2::ExifTags::isMakerGroup(D.groupName()); }))
        return false;
    const auto Make = Exif.findKey(Exiv2::ExifKey("Exif.Image.Make"));
    if (Make == Exif.end())
        return true;
    std::string Name = Make->toString();
    std::transform(Name.begin(), Name.end(), Name.begin(), [](unsigned char C) { return char(std::toupper(C)); });
    return !Name.starts_with("OLYMPUS") && !Name.starts_with("OM DIGITAL");
}

std::string Encode(const Exiv2::ExifData& Exif, Exiv2::ByteOrder Order)
{
    Exiv2::Blob Blob;
    Exiv2::ExifParser::encode(Blob, nullptr, 0, Order, Exif);
    return std::string(Blob.begin(), Blob.end());
}

void PutSegment(std::vector<std::uint8_t>& Out, std::uint8_t Marker, std::string_view Head, std::string_view Body)
{
    const std::size_t Length = 2 + Head.size() + Body.size();
    Out.push_back(0xFF);
    Out.push_back(Marker);
    Out.push_back(std::uint8_t(Length >> 8));
    Out.push_back(std::uint8_t(Length));
    Out.insert(Out.end(), Head.begin(), Head.end());
    Out.insert(Out.end(), Body.begin(), Body.end());
}

// The profile from its chunks, or nothing when they do not make one whole.
std::string JoinIccChunks(const std::uint8_t* Bytes, std::size_t Size)
{
    std::vector<std::string_view> Chunks;
    bool Broken = false;
    ForEachJpegSegment(Bytes, Size, [&](std::uint8_t Marker, const TJpegSegment& S) {
        if (Marker != 0xE2 || S.Size < sizeof IccSignature + 2 ||
            std::memcmp(S.Data, IccSignature, sizeof IccSignature) != 0)
            return true;
        const std::size_t Number = S.Data[12];
        const std::size_t Count = S.Data[13];
        if (Count == 0 || Number == 0 || Number > Count || (!Chunks.empty() && Chunks.size() != Count)) {
            Broken = true;
            return false;
        }
        Chunks.resize(Count);
        std::string_view& Chunk = Chunks[Number - 1];
        if (Chunk.data()) {
            Broken = true; // the same number twice
            return false;
        }
        Chunk = std::string_view(reinterpret_cast<const char*>(S.Data) + 14, S.Size - 14);
        return true;
    });
    std::string Profile;
    if (Broken || std::ranges::any_of(Chunks, [](std::string_view C) { return C.data() == nullptr; }))
        return Profile;
    for (std::string_view Chunk : Chunks)
        Profile += Chunk;
    return Profile;
}

} // namespace

TPictureMetadata ReadJpegMetadata(const std::uint8_t* Bytes, std::size_t Size)
{
    TPictureMetadata M;
    const TJpegSegment App1 = FindJpegSegment(Bytes, Size, 0xE1, ExifSignature, sizeof ExifSignature);
    if (App1.Data)
        M.Exif.assign(reinterpret_cast<const char*>(App1.Data) + sizeof ExifSignature, App1.Size - sizeof ExifSignature);
    M.Icc = JoinIccChunks(Bytes, Size);
    return M;
}

std::string ExifForNewPicture(const std::string& Source, int Width, int Height, bool KeepGps)
{
    // The library's decoder trusts the buffer to be a TIFF structure.
    if (!IsTiffHeader(Source) || Source.size() > 0xFFFFFFFFu)
        return {};
    QuietExiv2();
    try {
        Exiv2::ExifData Exif;
        const Exiv2::ByteOrder Order = Exiv2::ExifParser::decode(
            Exif, reinterpret_cast<const Exiv2::byte*>(Source.data()), std::uint32_t(Source.size()));
        if (Exif.empty())
            return {};
        if (!KeepsMakerNote(Exif))
            EraseMakerNote(Exif);
        Exiv2::ExifThumb(Exif).erase();
        for (auto It = Exif.begin(); It != Exif.end();)
            It = Dropped(*It, KeepGps) ? Exif.erase(It) : std::next(It);
        Exif["Exif.Photo.PixelXDimension"] = std::uint32_t(Width);
        Exif["Exif.Photo.PixelYDimension"] = std::uint32_t(Height);
        // The library shortens an oversized block by itself, dropping its
        // largest tags whatever they are; the maker note goes first here.
        std::string Block = Encode(Exif, Order);
        if (Block.size() > MaxExifBlock) {
            EraseMakerNote(Exif);
            Block = Encode(Exif, Order);
        }
        if (Block.size() > MaxExifBlock || !IsTiffHeader(Block))
            return {};
        return Block;
    } catch (...) {
        // Its errors for broken data, its checked arithmetic, memory: the
        // picture is still saved, without the block. Their texts are English
        // and never shown.
        return {};
    }
}

std::vector<std::uint8_t> MetadataSegments(const TSourceMetadata& Source, int Width, int Height,
                                           const TMetadataSettings& Settings)
{
    std::vector<std::uint8_t> Out;
    if (Settings.Write) {
        const std::string Exif = ExifForNewPicture(Source.Picture.Exif, Width, Height, Settings.KeepGps);
        if (!Exif.empty())
            PutSegment(Out, 0xE1, std::string_view(ExifSignature, sizeof ExifSignature), Exif);
    }
    const std::string& Icc = Source.Picture.Icc;
    const std::size_t Chunks = (Icc.size() + MaxIccChunk - 1) / MaxIccChunk;
    if ((Settings.Write || Source.ProfileAlwaysKept) && Chunks >= 1 && Chunks <= 255) {
        for (std::size_t I = 0; I < Chunks; ++I) {
            char Head[sizeof IccSignature + 2];
            std::memcpy(Head, IccSignature, sizeof IccSignature);
            Head[12] = char(I + 1);
            Head[13] = char(Chunks);
            PutSegment(Out, 0xE2, std::string_view(Head, sizeof Head),
                       std::string_view(Icc).substr(I * MaxIccChunk, MaxIccChunk));
        }
    }
    return Out;
}

} // namespace pairlume
