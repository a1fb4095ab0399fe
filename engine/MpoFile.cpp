/*
 * Reads the two stereo views out of a Multi-Picture file and builds such a file from two JPEGs.
 * Reading finds the APP2 block of the first image, checks its index and turns the block-relative
 * offsets into places in the file. Writing goes the other way: SaveStereoMpo calls StereoMpo,
 * which encodes both pictures and passes them to MakeMpo, where the MP blocks are laid out by
 * TWriter and spliced in. MakeMpo works out sizes and offsets before a block is written, so its
 * layout constants must agree with what TWriter emits.
 */
#include "engine/MpoFile.h"

#include <cerrno>

#include "engine/JpegSegments.h"
#include "engine/TiffReader.h"
#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/JPEGImage.h"

namespace pairlume {

namespace {

constexpr std::uint16_t TagMpfVersion = 0xB000;
constexpr std::uint16_t TagNumberOfImages = 0xB001;
constexpr std::uint16_t TagMpEntry = 0xB002;
constexpr std::uint16_t TagIndividualNum = 0xB101;
constexpr std::uint16_t TagBaseViewpointNum = 0xB204;
// Field types as TIFF numbers them; an UNDEFINED field counts its length in bytes.
constexpr std::uint16_t TypeLong = 4;
constexpr std::uint16_t TypeUndefined = 7;
constexpr std::uint32_t RepresentativeImage = 0x20000000;
constexpr std::uint32_t MpTypeMask = 0x00FFFFFF;
// For the attribute word 0x20020002 this mask gives 0, a JPEG, and MpTypeMask gives 0x020002,
// disparity.
constexpr std::uint32_t MpFormatMask = 0x07000000;
constexpr std::uint32_t MpFormatJpeg = 0;

[[noreturn]] void ThrowBrokenIndex()
{
    throw Exception(TMsg::MpoBrokenIndex);
}

// Where the segments that a new APP2 block follows end: after the start of
// image and any APP0 and APP1 segments right behind it.
std::size_t AfterLeadingApps(const std::vector<std::uint8_t>& Jpeg)
{
    // At least four bytes are required, so the marker test cannot read past a short input.
    if (Jpeg.size() < 4 || Jpeg[0] != 0xFF || Jpeg[1] != 0xD8)
        throw Exception(TMsg::MpoInputNotJpeg);
    std::size_t At = 2;
    // Stops at the first other marker, or where fewer than four bytes remain for a marker and its
    // length.
    while (At + 4 <= Jpeg.size() && Jpeg[At] == 0xFF && (Jpeg[At + 1] == 0xE0 || Jpeg[At + 1] == 0xE1)) {
        // The length counts its own two bytes but not the marker: an APP0 of length 16 found at 2
        // moves At to 20.
        const std::size_t Len = (std::size_t(Jpeg[At + 2]) << 8) | Jpeg[At + 3];
        // A segment that overruns the input ends the walk in front of it, so the result never
        // passes the end and can be used to split the vector.
        if (Len < 2 || At + 2 + Len > Jpeg.size())
            break;
        At += 2 + Len;
    }
    return At;
}

// Big-endian numbers, as the format's own examples write them.
struct TWriter {
    std::vector<std::uint8_t> Bytes;
    // Keeps only the low 16 bits of V; U32 relies on this when it passes its whole value for the
    // lower half.
    void U16(std::uint32_t V)
    {
        Bytes.push_back(std::uint8_t(V >> 8));
        Bytes.push_back(std::uint8_t(V));
    }
    void U32(std::uint32_t V)
    {
        U16(V >> 16);
        U16(V);
    }
    // One 12-byte IFD entry. Value holds the data itself when it fits four bytes, otherwise its
    // offset from the byte-order mark.
    void Entry(std::uint16_t Tag, std::uint16_t Type, std::uint32_t Count, std::uint32_t Value)
    {
        U16(Tag);
        U16(Type);
        U32(Count);
        U32(Value);
    }
    // Big-endian byte-order mark and the offset of the first IFD.
    void Header(std::uint32_t FirstIfd)
    {
        U32(0x4D4D002A);
        U32(FirstIfd);
    }
    void Version() { Entry(TagMpfVersion, TypeUndefined, 4, 0x30313030); } // "0100"
    // The MP Attribute IFD of one image, the last IFD of its block.
    void AttributeIfd(std::uint32_t Number)
    {
        // Three entries follow, in ascending tag order as TIFF asks; the count must change with
        // them, and so must the 3 * 12 in MakeMpo.
        U16(3);
        Version();
        Entry(TagIndividualNum, TypeLong, 1, Number);
        Entry(TagBaseViewpointNum, TypeLong, 1, 1);
        // A next-IFD offset of zero ends the chain.
        U32(0);
    }
};

// The offset of the MP data inside an APP2 segment, from the segment's marker.
constexpr std::size_t BlockInSegment = 8;

// The APP2 segment: marker, length, "MPF\0" and the TIFF-structured block.
std::vector<std::uint8_t> App2Segment(const std::vector<std::uint8_t>& Block)
{
    TWriter S;
    S.U16(0xFFE2);
    // The length covers itself (2), the signature (4) and the block, but not the marker. The
    // blocks made here are 124 and 50 bytes, giving 130 and 56, well inside 16 bits.
    S.U16(std::uint32_t(Block.size() + 6));
    S.U32(0x4D504600); // "MPF\0"
    for (std::uint8_t B : Block)
        S.Bytes.push_back(B);
    return S.Bytes;
}

} // namespace

// Picks the views by type first and checks their places afterwards, so a bad entry for a
// thumbnail, say, does not spoil the pair. A missing index is no error, but a damaged one is.
std::vector<TMpoImage> ReadMpoImages(const std::uint8_t* Bytes, std::size_t Size, std::uint32_t* Listed)
{
    const std::vector<TMpoImage> Whole{{0, Size}};
    if (Listed)
        *Listed = 1;
    const TJpegSegment App2 = FindJpegSegment(Bytes, Size, 0xE2, "MPF\0", 4);
    if (!App2.Data)
        return Whole;
    // Image offsets count from the start of the MP block's byte-order mark.
    const std::size_t Base = App2.Offset + 4;
    // The signature has matched, so the data holds at least these four bytes and the subtraction
    // cannot wrap.
    const TTiffReader Mp(App2.Data + 4, App2.Size - 4);
    if (!Mp.Valid())
        ThrowBrokenIndex();
    TTiffEntry Entries;
    if (!Mp.FindTag(Mp.FirstIfd(), TagMpEntry, Entries) || Entries.Type != TypeUndefined || Entries.Count == 0 ||
        Entries.Count % 16 != 0)
        ThrowBrokenIndex();
    // Each MP Entry takes 16 bytes: attribute, size, offset and two 16-bit dependent image
    // numbers. A field of 32 bytes thus lists two images.
    const std::uint32_t Count = Entries.Count / 16;
    TTiffEntry Number;
    // The stated number is checked only where the tag is present; without it the length of the
    // entry table decides.
    if (Mp.FindTag(Mp.FirstIfd(), TagNumberOfImages, Number)) {
        std::uint32_t Stated = 0;
        if (Number.Type != TypeLong || Number.Count != 1 || !Mp.U32(Number.ValueAt, Stated) || Stated != Count)
            ThrowBrokenIndex();
    }
    if (Listed)
        *Listed = Count;
    // FindTag saw all the entries inside the block. Cameras store a
    // thumbnail, a preview or a gain map as further images too: only the
    // types tell the views.
    std::uint32_t Views[2] = {};
    int Found = 0;
    for (std::uint32_t I = 0; I < Count && Found < 2; ++I) {
        std::uint32_t Attribute = 0;
        Mp.U32(Entries.ValueAt + 16ull * I, Attribute);
        const std::uint32_t Type = Attribute & MpTypeMask;
        if ((Attribute & MpFormatMask) == MpFormatJpeg && (Type == MpTypeDisparity || Type == MpTypeMultiAngle))
            Views[Found++] = I;
    }
    // Listed keeps the index's count here although only one entry is returned.
    if (Found < 2)
        return Whole;
    std::uint32_t FirstSize = 0, FirstOffset = 0;
    Mp.U32(Entries.ValueAt + 4, FirstSize);
    Mp.U32(Entries.ValueAt + 8, FirstOffset);
    // The first image starts the file and must hold its own index.
    if (FirstOffset != 0 || FirstSize < App2.Offset + App2.Size || FirstSize > Size)
        ThrowBrokenIndex();
    std::vector<TMpoImage> Result;
    for (const std::uint32_t I : Views) {
        // The first image has offset 0, which the checks below refuse for the others, and its size
        // is already checked.
        if (I == 0) {
            Result.push_back({0, FirstSize});
            continue;
        }
        std::uint32_t ImageSize = 0, Offset = 0;
        Mp.U32(Entries.ValueAt + 16ull * I + 4, ImageSize);
        Mp.U32(Entries.ValueAt + 16ull * I + 8, Offset);
        // Added in 64 bits, since a 32-bit offset plus Base could wrap to a place that looks
        // valid.
        const std::uint64_t Start = std::uint64_t(Base) + Offset;
        if (Offset == 0 || ImageSize < 4 || Start < FirstSize || Start + 2 > Size || Bytes[Start] != 0xFF ||
            Bytes[Start + 1] != 0xD8)
            ThrowBrokenIndex();
        // It starts where the index says, as a JPEG, but the file ends first.
        if (Size - Start < ImageSize)
            throw Exception(Msg(TMsg::MpoCutShort, I + 1));
        Result.push_back({std::size_t(Start), ImageSize});
    }
    return Result;
}

std::vector<std::uint8_t> MakeMpo(const std::vector<std::uint8_t>& First, const std::vector<std::uint8_t>& Second)
{
    const std::size_t FirstAt = AfterLeadingApps(First);
    const std::size_t SecondAt = AfterLeadingApps(Second);

    TWriter Attributes2;
    Attributes2.Header(8);
    Attributes2.AttributeIfd(2);
    const std::vector<std::uint8_t> Segment2 = App2Segment(Attributes2.Bytes);

    // Header 8, index IFD 2 + 3 * 12 + 4, two entries of 16, attribute IFD.
    constexpr std::uint32_t IndexIfd = 8;
    // This comes to 50: the 8-byte header, the entry count (2), three entries (36) and the
    // next-IFD offset (4). AttributesAt is then 82 and Segment1Size 132.
    constexpr std::uint32_t EntriesAt = IndexIfd + 2 + 3 * 12 + 4;
    constexpr std::uint32_t AttributesAt = EntriesAt + 2 * 16;
    constexpr std::size_t Segment1Size = BlockInSegment + AttributesAt + 2 + 3 * 12 + 4;
    // The entries state final sizes, so the growth from each inserted segment is counted before
    // the index is written.
    const std::uint64_t FirstSize = std::uint64_t(First.size()) + Segment1Size;
    const std::uint64_t SecondSize = std::uint64_t(Second.size()) + Segment2.size();
    // Keeping the sum within 32 bits also makes the narrowing casts of both sizes and of the
    // second offset lossless.
    if (FirstSize + SecondSize > 0xFFFFFFFFu)
        throw Exception(TMsg::MpoTooLarge);
    // The place of the byte-order mark in the finished file: past marker and length (4) and
    // signature (4). With FirstAt 20 it is 28, which is what ReadMpoImages computes as its Base.
    const std::uint64_t Base = FirstAt + 4 + 4;

    TWriter Index;
    Index.Header(IndexIfd);
    Index.U16(3);
    Index.Version();
    Index.Entry(TagNumberOfImages, TypeLong, 1, 2);
    Index.Entry(TagMpEntry, TypeUndefined, 2 * 16, EntriesAt);
    // Links the index IFD to the attribute IFD that follows the two entries.
    Index.U32(AttributesAt);
    Index.U32(RepresentativeImage | MpTypeDisparity);
    Index.U32(std::uint32_t(FirstSize));
    Index.U32(0);
    Index.U32(0); // no dependent images
    Index.U32(MpTypeDisparity);
    Index.U32(std::uint32_t(SecondSize));
    // A first file of 1000 bytes grows to 1132; with Base 28 the offset is 1104, and a reader adds
    // 28 again to reach 1132.
    Index.U32(std::uint32_t(FirstSize - Base));
    Index.U32(0);
    // Must begin exactly at AttributesAt, so nothing may be written between the entries and this
    // call.
    Index.AttributeIfd(1);
    const std::vector<std::uint8_t> Segment1 = App2Segment(Index.Bytes);

    std::vector<std::uint8_t> Out;
    Out.reserve(std::size_t(FirstSize + SecondSize));
    // Each input is split at its insertion point with its segment between the halves; the second
    // image starts at FirstSize.
    Out.insert(Out.end(), First.begin(), First.begin() + std::ptrdiff_t(FirstAt));
    Out.insert(Out.end(), Segment1.begin(), Segment1.end());
    Out.insert(Out.end(), First.begin() + std::ptrdiff_t(FirstAt), First.end());
    Out.insert(Out.end(), Second.begin(), Second.begin() + std::ptrdiff_t(SecondAt));
    Out.insert(Out.end(), Segment2.begin(), Segment2.end());
    Out.insert(Out.end(), Second.begin() + std::ptrdiff_t(SecondAt), Second.end());
    return Out;
}

std::vector<std::uint8_t> StereoMpo(const TBitmap& Left, const TBitmap& Right, std::uint8_t Quality,
                                    const TSourceMetadata& LeftMetadata, const TSourceMetadata& RightMetadata,
                                    const TMetadataSettings& Settings)
{
    if (Left.Empty() || Right.Empty())
        throw Exception(TMsg::MpoNeedsBothSides);
    // Each call has its own encoder, so the order in which the two arguments are evaluated does
    // not matter.
    auto Encode = [&](const TBitmap& Picture, const TSourceMetadata& Metadata) {
        TJPEGImage Jpeg;
        Jpeg.SetProgressiveEncoding(true);
        Jpeg.SetCompressionQuality(Quality);
        Jpeg.CompressFrom(Picture);
        Jpeg.InsertSegments(MetadataSegments(Metadata, Picture.Width(), Picture.Height(), Settings));
        return Jpeg.TakeData();
    };
    return MakeMpo(Encode(Left, LeftMetadata), Encode(Right, RightMetadata));
}

void SaveStereoMpo(const std::string& FileName, const TBitmap& Left, const TBitmap& Right, std::uint8_t Quality,
                   const TSourceMetadata& LeftMetadata, const TSourceMetadata& RightMetadata,
                   const TMetadataSettings& Settings)
{
    // The whole file is made in memory first, so a failed encoding throws before the target is
    // touched.
    const std::vector<std::uint8_t> File = StereoMpo(Left, Right, Quality, LeftMetadata, RightMetadata, Settings);
    if (!WriteFileAtomic(FileName, std::string_view(reinterpret_cast<const char*>(File.data()), File.size())))
        throw CannotCreateError(FileName, errno);
}

} // namespace pairlume
