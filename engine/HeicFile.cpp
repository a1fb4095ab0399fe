#include "engine/HeicFile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/IccProfile.h"
#include "platform/Exception.h"
#include "platform/QuietStderr.h"
#include "platform/TryStartThread.h"

namespace pairlume {

void ThrowNotHeic()
{
    throw Exception(TMsg::HeicNotHeic);
}

void ThrowUnsupportedHeic()
{
    throw Exception(TMsg::HeicUnsupported);
}

namespace {

// ---------------------------------------------------------------------------
// Boxes

constexpr std::uint32_t FourCC(const char (&S)[5])
{
    return std::uint32_t(std::uint8_t(S[0])) << 24 | std::uint32_t(std::uint8_t(S[1])) << 16 |
           std::uint32_t(std::uint8_t(S[2])) << 8 | std::uint32_t(std::uint8_t(S[3]));
}

std::uint32_t Get32(const std::uint8_t* P)
{
    return std::uint32_t(P[0]) << 24 | std::uint32_t(P[1]) << 16 | std::uint32_t(P[2]) << 8 | P[3];
}

[[noreturn]] void Broken()
{
    throw Exception(TMsg::HeicBrokenBoxes);
}

// One box: its type, where its content starts and where it ends, as offsets
// into the file, End never past the parent's end.
struct TBox {
    std::uint32_t Type = 0;
    std::size_t Body = 0;
    std::size_t End = 0;
};

// The box at Pos inside a parent ending at Limit; false when Pos is at
// Limit. Size 0 runs to the parent's end, size 1 takes the 64-bit size after
// the type.
bool NextBox(const std::uint8_t* Data, std::size_t& Pos, std::size_t Limit, TBox& Out)
{
    if (Pos == Limit)
        return false;
    const std::size_t Left = Limit - Pos;
    if (Left < 8)
        Broken();
    const std::uint32_t Size32 = Get32(Data + Pos);
    Out.Type = Get32(Data + Pos + 4);
    std::size_t Header = 8;
    std::uint64_t Size = Size32;
    if (Size32 == 1) {
        if (Left < 16)
            Broken();
        Size = std::uint64_t(Get32(Data + Pos + 8)) << 32 | Get32(Data + Pos + 12);
        Header = 16;
    } else if (Size32 == 0) {
        Size = Left;
    }
    if (Out.Type == FourCC("uuid"))
        Header += 16;
    // Compared as 64-bit numbers before any sum, so no size can wrap.
    if (Size < Header || Size > Left)
        Broken();
    Out.Body = Pos + Header;
    Out.End = Pos + std::size_t(Size);
    Pos = Out.End;
    return true;
}

// The first child of the given type inside [Begin, End), walking siblings
// only as far as needed.
std::optional<TBox> FindChild(const std::uint8_t* Data, std::size_t Begin, std::size_t End, std::uint32_t Type)
{
    TBox B;
    for (std::size_t Pos = Begin; NextBox(Data, Pos, End, B);)
        if (B.Type == Type)
            return B;
    return std::nullopt;
}

// The file-level meta box after the leading ftyp, libheif's first demand.
TBox MetaBox(const std::uint8_t* Data, std::size_t Size)
{
    TBox B;
    std::size_t Pos = 0;
    try {
        if (!NextBox(Data, Pos, Size, B) || B.Type != FourCC("ftyp"))
            ThrowNotHeic();
    } catch (const Exception&) {
        ThrowNotHeic();
    }
    const std::optional<TBox> Meta = FindChild(Data, Pos, Size, FourCC("meta"));
    if (!Meta)
        ThrowNotHeic();
    // meta is a full box: version and flags come before its children.
    if (Meta->End - Meta->Body < 4)
        Broken();
    if (Data[Meta->Body] != 0)
        ThrowUnsupportedHeic();
    return *Meta;
}

// A cursor over [Pos, End) of the file; every read checked.
struct TReader {
    const std::uint8_t* Data;
    std::size_t Pos;
    std::size_t End;
    std::uint64_t Get(int Bytes)
    {
        if (Bytes < 0 || std::size_t(Bytes) > End - Pos)
            Broken();
        std::uint64_t V = 0;
        for (int I = 0; I < Bytes; ++I)
            V = V << 8 | Data[Pos++];
        return V;
    }
    void Skip(std::size_t N)
    {
        if (N > End - Pos)
            Broken();
        Pos += N;
    }
};

// The bits of a sequence parameter set with its emulation-prevention bytes
// taken out; only its front, where the picture size lies, is kept.
class TSpsBits {
public:
    TSpsBits(const std::uint8_t* Nal, std::size_t Size)
    {
        int Zeros = 0;
        // The two bytes of the NAL unit header come first.
        for (std::size_t I = 2; I < Size && FBytes.size() < 512; ++I) {
            if (Zeros >= 2 && Nal[I] == 3) {
                Zeros = 0;
                continue;
            }
            Zeros = Nal[I] == 0 ? Zeros + 1 : 0;
            FBytes.push_back(Nal[I]);
        }
    }
    std::uint32_t Bits(int N)
    {
        std::uint32_t V = 0;
        while (N--) {
            if (FPos >= FBytes.size() * 8)
                Broken();
            V = V << 1 | ((FBytes[FPos / 8] >> (7 - FPos % 8)) & 1);
            ++FPos;
        }
        return V;
    }
    // An unsigned Exp-Golomb number.
    std::uint32_t Ue()
    {
        int Zeros = 0;
        while (!Bits(1))
            if (++Zeros > 31)
                Broken();
        return std::uint32_t((std::uint64_t(1) << Zeros) - 1 + Bits(Zeros));
    }
    void Skip(int N)
    {
        for (; N > 16; N -= 16)
            Bits(16);
        Bits(N);
    }

private:
    std::vector<std::uint8_t> FBytes;
    std::size_t FPos = 0;
};

struct TSize {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
};

// pic_width_in_luma_samples and pic_height_in_luma_samples of an SPS NAL
// unit (ITU-T H.265 7.3.2.2).
TSize SpsSize(const std::uint8_t* Nal, std::size_t Size)
{
    TSpsBits B(Nal, Size);
    B.Skip(4); // sps_video_parameter_set_id
    const int SubLayers = int(B.Bits(3));
    B.Skip(1);
    B.Skip(96); // general profile, tier and level
    std::vector<std::pair<bool, bool>> Present;
    for (int I = 0; I < SubLayers; ++I) {
        const bool Profile = B.Bits(1);
        const bool Level = B.Bits(1);
        Present.push_back({Profile, Level});
    }
    if (SubLayers > 0)
        B.Skip(2 * (8 - SubLayers));
    for (const auto& [Profile, Level] : Present) {
        if (Profile)
            B.Skip(88);
        if (Level)
            B.Skip(8);
    }
    B.Ue();           // sps_seq_parameter_set_id
    if (B.Ue() == 3)  // chroma_format_idc
        B.Skip(1);    // separate_colour_plane_flag
    TSize S;
    S.Width = B.Ue();
    S.Height = B.Ue();
    return S;
}

void CheckSps(const std::uint8_t* Nal, std::size_t Size, const std::optional<TSize>& Stated, std::int64_t MaxPixels)
{
    const TSize S = SpsSize(Nal, Size);
    // Coded pictures are padded to whole coding blocks, at most 64 samples.
    if (std::int64_t(S.Width) * S.Height > MaxPixels ||
        (Stated && (S.Width > std::uint64_t(Stated->Width) + 64 || S.Height > std::uint64_t(Stated->Height) + 64)))
        throw Exception(Msg(TMsg::HeicCodedSizeMismatch, S.Width, S.Height));
}

// The hvc1 items of the iinf box.
std::vector<std::uint32_t> HevcItems(const std::uint8_t* Data, const TBox& Iinf)
{
    std::vector<std::uint32_t> Items;
    TReader R{Data, Iinf.Body, Iinf.End};
    const int Version = int(R.Get(1));
    R.Skip(3);
    R.Get(Version == 0 ? 2 : 4); // entry_count
    TBox E;
    for (std::size_t P = R.Pos; NextBox(Data, P, Iinf.End, E);) {
        if (E.Type != FourCC("infe"))
            continue;
        TReader I{Data, E.Body, E.End};
        const int V = int(I.Get(1));
        I.Skip(3);
        if (V < 2)
            continue;
        const std::uint32_t Id = std::uint32_t(I.Get(V == 2 ? 2 : 4));
        I.Skip(2); // item_protection_index
        if (I.Get(4) == FourCC("hvc1"))
            Items.push_back(Id);
    }
    return Items;
}

// Each item's property indexes (1-based into ipco) from the ipma box.
std::map<std::uint32_t, std::vector<std::uint32_t>> Associations(const std::uint8_t* Data, const TBox& Ipma)
{
    std::map<std::uint32_t, std::vector<std::uint32_t>> Assoc;
    TReader R{Data, Ipma.Body, Ipma.End};
    const int Version = int(R.Get(1));
    R.Skip(2);
    const bool Wide = R.Get(1) & 1;
    const std::uint64_t Count = R.Get(4);
    for (std::uint64_t N = 0; N < Count; ++N) {
        const std::uint32_t Id = std::uint32_t(R.Get(Version < 1 ? 2 : 4));
        const int Links = int(R.Get(1));
        std::vector<std::uint32_t>& L = Assoc[Id];
        for (int K = 0; K < Links; ++K)
            L.push_back(std::uint32_t(R.Get(Wide ? 2 : 1)) & (Wide ? 0x7FFF : 0x7F));
    }
    return Assoc;
}

struct TSpan {
    std::size_t Begin;
    std::size_t Length;
};

// Each item's data as spans of the file, from the iloc box. Data elsewhere
// (another file, a method libheif does not read) is left to libheif.
std::map<std::uint32_t, std::vector<TSpan>> ItemSpans(const std::uint8_t* Data, std::size_t Size, const TBox& Iloc,
                                                      const std::optional<TBox>& Idat)
{
    std::map<std::uint32_t, std::vector<TSpan>> Spans;
    TReader R{Data, Iloc.Body, Iloc.End};
    const int Version = int(R.Get(1));
    R.Skip(3);
    const int Sizes = int(R.Get(1));
    const int More = int(R.Get(1));
    const int OffsetSize = Sizes >> 4, LengthSize = Sizes & 15, BaseSize = More >> 4;
    const int IndexSize = Version >= 1 ? More & 15 : 0;
    const std::uint64_t Items = R.Get(Version < 2 ? 2 : 4);
    for (std::uint64_t N = 0; N < Items; ++N) {
        const std::uint32_t Id = std::uint32_t(R.Get(Version < 2 ? 2 : 4));
        const int Method = Version >= 1 ? int(R.Get(2) & 15) : 0;
        R.Get(2); // data_reference_index
        const std::uint64_t Base = R.Get(BaseSize);
        const std::uint64_t Count = R.Get(2);
        for (std::uint64_t E = 0; E < Count; ++E) {
            R.Get(IndexSize);
            const std::uint64_t Offset = R.Get(OffsetSize);
            const std::uint64_t Length = R.Get(LengthSize);
            std::size_t From = 0, Limit = Size;
            if (Method == 1) {
                if (!Idat)
                    continue;
                From = Idat->Body;
                Limit = Idat->End;
            } else if (Method != 0) {
                continue;
            }
            // Each step compared before it is added, so nothing wraps.
            if (Offset > Limit - From || Base > Limit - From - Offset)
                continue;
            const std::size_t Begin = From + std::size_t(Base + Offset);
            const std::size_t Rest = Limit - Begin;
            Spans[Id].push_back({Begin, Length == 0 ? Rest : std::size_t(std::min<std::uint64_t>(Length, Rest))});
        }
    }
    return Spans;
}

} // namespace

std::optional<THeicStereoGroup> FindHeicStereoGroup(const std::uint8_t* Data, std::size_t Size)
{
    const TBox Meta = MetaBox(Data, Size);
    const std::optional<TBox> Groups = FindChild(Data, Meta.Body + 4, Meta.End, FourCC("grpl"));
    if (!Groups)
        return std::nullopt;
    const std::optional<TBox> Ster = FindChild(Data, Groups->Body, Groups->End, FourCC("ster"));
    if (!Ster)
        return std::nullopt;
    const std::uint8_t* P = Data + Ster->Body;
    const std::size_t Length = Ster->End - Ster->Body;
    // version and flags, group_id, num_entities_in_group
    if (Length < 12)
        Broken();
    if (P[0] != 0)
        throw Exception(TMsg::HeicStereoGroupUnsupported);
    const std::uint32_t Count = Get32(P + 8);
    // Divided rather than multiplied, so a count near 2^32 cannot wrap.
    if (Count > (Length - 12) / 4)
        Broken();
    if (Count < 2)
        throw Exception(TMsg::HeicStereoGroupNotTwo);
    THeicStereoGroup G;
    G.GroupId = Get32(P + 4);
    G.Left = Get32(P + 12);
    G.Right = Get32(P + 16);
    if (G.Left == G.Right)
        throw Exception(TMsg::HeicStereoGroupSameImage);
    return G;
}

void CheckHeicCodedSizes(const std::uint8_t* Data, std::size_t Size, std::int64_t MaxPixels)
{
    const TBox Meta = MetaBox(Data, Size);
    const std::size_t First = Meta.Body + 4;
    const std::optional<TBox> Iinf = FindChild(Data, First, Meta.End, FourCC("iinf"));
    const std::optional<TBox> Iloc = FindChild(Data, First, Meta.End, FourCC("iloc"));
    const std::optional<TBox> Iprp = FindChild(Data, First, Meta.End, FourCC("iprp"));
    const std::optional<TBox> Idat = FindChild(Data, First, Meta.End, FourCC("idat"));
    // libheif refuses such files before it decodes anything.
    if (!Iinf || !Iloc || !Iprp)
        return;
    const std::optional<TBox> Ipco = FindChild(Data, Iprp->Body, Iprp->End, FourCC("ipco"));
    const std::optional<TBox> Ipma = FindChild(Data, Iprp->Body, Iprp->End, FourCC("ipma"));
    if (!Ipco || !Ipma)
        return;
    const std::vector<std::uint32_t> Hevc = HevcItems(Data, *Iinf);
    if (Hevc.empty())
        return;
    std::vector<TBox> Properties;
    TBox B;
    for (std::size_t P = Ipco->Body; NextBox(Data, P, Ipco->End, B);)
        Properties.push_back(B);
    const auto Assoc = Associations(Data, *Ipma);
    const auto Spans = ItemSpans(Data, Size, *Iloc, Idat);

    for (const std::uint32_t Id : Hevc) {
        std::optional<TBox> Hvcc;
        std::optional<TSize> Stated;
        if (const auto It = Assoc.find(Id); It != Assoc.end())
            for (const std::uint32_t Index : It->second) {
                if (Index == 0 || Index > Properties.size())
                    continue;
                const TBox& P = Properties[Index - 1];
                if (P.Type == FourCC("hvcC") && !Hvcc)
                    Hvcc = P;
                if (P.Type == FourCC("ispe") && !Stated) {
                    TReader I{Data, P.Body, P.End};
                    I.Skip(4);
                    TSize S;
                    S.Width = std::uint32_t(I.Get(4));
                    S.Height = std::uint32_t(I.Get(4));
                    Stated = S;
                }
            }
        if (!Hvcc)
            continue;
        TReader H{Data, Hvcc->Body, Hvcc->End};
        H.Skip(21);
        const int LengthSize = int(H.Get(1) & 3) + 1;
        const int Arrays = int(H.Get(1));
        for (int A = 0; A < Arrays; ++A) {
            const int Type = int(H.Get(1) & 0x3F);
            const int Count = int(H.Get(2));
            for (int N = 0; N < Count; ++N) {
                const std::size_t Len = std::size_t(H.Get(2));
                const std::size_t At = H.Pos;
                H.Skip(Len);
                if (Type == 33)
                    CheckSps(Data + At, Len, Stated, MaxPixels);
            }
        }
        // The NAL units of the coded data, each after its length as hvcC
        // says; libheif joins an item's spans, so a unit may run across them.
        const auto It = Spans.find(Id);
        if (It == Spans.end())
            continue;
        std::vector<std::uint8_t> Joined;
        const std::uint8_t* Stream = nullptr;
        std::size_t StreamSize = 0;
        if (It->second.size() == 1) {
            Stream = Data + It->second[0].Begin;
            StreamSize = It->second[0].Length;
        } else {
            for (const TSpan& S : It->second) {
                // More than the file holds: spans that name the same bytes
                // over and over, which libheif would join too.
                if (S.Length > Size - Joined.size())
                    Broken();
                Joined.insert(Joined.end(), Data + S.Begin, Data + S.Begin + S.Length);
            }
            Stream = Joined.data();
            StreamSize = Joined.size();
        }
        for (std::size_t P = 0; StreamSize - P > std::size_t(LengthSize);) {
            std::size_t Len = 0;
            for (int K = 0; K < LengthSize; ++K)
                Len = Len << 8 | Stream[P + std::size_t(K)];
            P += std::size_t(LengthSize);
            // The decoder refuses a unit that runs past the data.
            if (Len > StreamSize - P)
                break;
            if (Len >= 2 && ((Stream[P] >> 1) & 0x3F) == 33)
                CheckSps(Stream + P, Len, Stated, MaxPixels);
            P += Len;
        }
    }
}

} // namespace pairlume
