/*
 * Builds HEIC files in memory for the tests, valid ones first and then variants with chosen bytes
 * changed. Pictures go through libheif's encoder, and the finished file is read back to learn its
 * item ids, which a stereo group can then refer to. Edits of the finished bytes find their place
 * by walking the box tree. An edit that changes the length goes through one splice routine, which
 * corrects the sizes of the enclosing boxes and the item locations in iloc. The coded picture size
 * is changed by parsing and rewriting the SPS bit by bit.
 */
#include "HeicTestFiles.h"

#include <libheif/heif.h>

#include <cstring>
#include <stdexcept>

namespace pairlume::tests {

namespace {

// Turns libheif's returned error into an exception that names the step, so a test stops there
// instead of going on with a half-made file.
void Ok(const heif_error& E, const char* What)
{
    if (E.code != heif_error_Ok)
        throw std::runtime_error(std::string(What) + ": " + E.message);
}

// Reads N bytes as a big-endian number. N may be 0 and then gives 0, which SpliceMeta relies on
// for iloc fields of no width; reading past the end throws through at().
std::uint64_t GetN(const TBytes& B, std::size_t At, int N)
{
    std::uint64_t V = 0;
    for (int I = 0; I < N; ++I)
        V = V << 8 | B.at(At + std::size_t(I));
    return V;
}

// Writes the lowest byte last and works backwards, so the number is big-endian and bits above N
// bytes are dropped. With N = 0 nothing is written.
void PutN(TBytes& B, std::size_t At, int N, std::uint64_t V)
{
    for (int I = N - 1; I >= 0; --I, V >>= 8)
        B.at(At + std::size_t(I)) = std::uint8_t(V);
}

void Append32(TBytes& B, std::uint32_t V)
{
    for (int S = 24; S >= 0; S -= 8)
        B.push_back(std::uint8_t(V >> S));
}

void AppendType(TBytes& B, const char* T)
{
    for (int I = 0; I < 4; ++I)
        B.push_back(std::uint8_t(T[I]));
}

// Copies the picture into a new libheif image of 8 bits a channel, with an alpha channel just when
// the view has an opacity. The caller must release the image.
heif_image* MakeImage(const THeicView& V)
{
    const TBitmap& P = *V.Picture;
    const bool Alpha = V.Opacity.has_value();
    heif_image* Img = nullptr;
    Ok(heif_image_create(P.Width(), P.Height(), heif_colorspace_RGB,
                         Alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &Img),
       "create");
    Ok(heif_image_add_plane(Img, heif_channel_interleaved, P.Width(), P.Height(), 8), "plane");
    int Stride = 0;
    std::uint8_t* Plane = heif_image_get_plane(Img, heif_channel_interleaved, &Stride);
    const int Channels = Alpha ? 4 : 3;
    for (int Y = 0; Y < P.Height(); ++Y)
        for (int X = 0; X < P.Width(); ++X) {
            const TColor C = P.Pixel(X, Y);
            // Rows are Stride bytes apart, which may be more than Width * Channels.
            std::uint8_t* D = Plane + std::size_t(Y) * std::size_t(Stride) + std::size_t(X) * Channels;
            D[0] = GetRValue(C);
            D[1] = GetGValue(C);
            D[2] = GetBValue(C);
            // One opacity holds for the whole picture.
            if (Alpha)
                D[3] = *V.Opacity;
        }
    if (!V.Icc.empty())
        Ok(heif_image_set_raw_color_profile(Img, "prof", V.Icc.data(), V.Icc.size()), "icc");
    return Img;
}

// The caller frees the result. The matrix and the full range are fixed; the primaries and transfer
// come from the view as plain code numbers.
heif_color_profile_nclx* MakeNclx(const THeicView& V)
{
    heif_color_profile_nclx* Nclx = heif_nclx_color_profile_alloc();
    Nclx->color_primaries = heif_color_primaries(V.NclxPrimaries);
    Nclx->transfer_characteristics = heif_transfer_characteristics(V.NclxTransfer);
    Nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    Nclx->full_range_flag = 1;
    return Nclx;
}

} // namespace

void DrawQuadrants(TBitmap& Picture, int Width, int Height, const TColor (&Colours)[4])
{
    Picture.Allocate(pf24bit, Width, Height);
    // Colours go top left, top right, bottom left, bottom right. With an odd size the right and
    // lower parts get the extra line: a width of 65 gives 32 columns on the left and 33 on the
    // right.
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            Picture.SetPixel(X, Y, Colours[(Y >= Height / 2 ? 2 : 0) + (X >= Width / 2 ? 1 : 0)]);
}

// Overwrites four bytes in place. The file keeps its length, so no box size or iloc offset has to
// follow.
void Put32(TBytes& B, std::size_t At, std::uint32_t V)
{
    PutN(B, At, 4, V);
}

std::uint32_t Get32(const TBytes& B, std::size_t At)
{
    return std::uint32_t(GetN(B, At, 4));
}

// Encodes the views in order into one file and returns its bytes with the ids of the top-level
// items, so that Ids[I] belongs to Views[I]. Primary is an index into Views, not an item id.
THeicFile EncodeHeic(const std::vector<THeicView>& Views, int Primary, bool GridWrapper, int Quality)
{
    heif_context* Ctx = heif_context_alloc();
    heif_encoder* Enc = nullptr;
    Ok(heif_context_get_encoder_for_format(Ctx, heif_compression_HEVC, &Enc), "encoder");
    Ok(heif_encoder_set_lossy_quality(Enc, Quality), "quality");
    // x265 prints its settings on stderr otherwise.
    heif_encoder_set_parameter(Enc, "x265:log-level", "error");
    heif_encoder_set_parameter(Enc, "preset", "fast");
    heif_image_handle* PrimaryHandle = nullptr;
    for (std::size_t I = 0; I < Views.size(); ++I) {
        heif_image* Img = MakeImage(Views[I]);
        heif_encoding_options* Options = heif_encoding_options_alloc();
        Options->image_orientation = heif_orientation(Views[I].Orientation);
        // Wraps the coded image in a grid item, so the file has a hidden tile besides the image a
        // viewer sees; without it the coded item is the picture itself.
        Options->macOS_compatibility_workaround = GridWrapper;
        // libheif leaves the nclx box out by default (for macOS).
        heif_color_profile_nclx* Nclx = Views[I].NclxPrimaries ? MakeNclx(Views[I]) : nullptr;
        if (Nclx) {
            Ok(heif_image_set_nclx_color_profile(Img, Nclx), "nclx");
            Options->macOS_compatibility_workaround_no_nclx_profile = 0;
            Options->output_nclx_profile = Nclx;
        }
        heif_image_handle* H = nullptr;
        Ok(heif_context_encode_image(Ctx, Img, Enc, Options, &H), "encode");
        heif_encoding_options_free(Options);
        // Options points at the profile, so it is freed after the encoding.
        if (Nclx)
            heif_nclx_color_profile_free(Nclx);
        heif_image_release(Img);
        // Exif is attached to an encoded item, so this has to wait for the handle that the
        // encoding returns.
        if (!Views[I].Exif.empty())
            Ok(heif_context_add_exif_metadata(Ctx, H, Views[I].Exif.data(), int(Views[I].Exif.size())), "exif");
        // The primary's handle is kept until the context has been told which image is primary; the
        // others are released at once.
        if (int(I) == Primary)
            PrimaryHandle = H;
        else
            heif_image_handle_release(H);
    }
    Ok(heif_context_set_primary_image(Ctx, PrimaryHandle), "primary");
    heif_image_handle_release(PrimaryHandle);
    heif_encoder_release(Enc);

    THeicFile Out;
    // The callback appends, so the file comes out whole even if libheif hands it over in several
    // pieces. It captures nothing, as a C function pointer requires, and gets the target through
    // User.
    heif_writer Writer{1, [](heif_context*, const void* Data, size_t Size, void* User) {
                           auto* B = static_cast<TBytes*>(User);
                           B->insert(B->end(), static_cast<const std::uint8_t*>(Data),
                                     static_cast<const std::uint8_t*>(Data) + Size);
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                       }};
    Ok(heif_context_write(Ctx, &Writer, &Out.File), "write");
    heif_context_free(Ctx);

    // The item ids, read back: the top-level images come in encoding order
    // (with the grid wrapper, each image's hidden tile takes an id first).
    heif_context* Back = heif_context_alloc();
    // Back reads straight from Out.File, which must stay unchanged until Back is freed.
    Ok(heif_context_read_from_memory_without_copy(Back, Out.File.data(), Out.File.size(), nullptr), "read back");
    const int N = heif_context_get_number_of_top_level_images(Back);
    std::vector<heif_item_id> Ids(std::size_t(std::max(N, 0)));
    heif_context_get_list_of_top_level_image_IDs(Back, Ids.data(), N);
    heif_context_free(Back);
    // With another count the ids could not be matched to the views by position. A negative N
    // becomes a huge number here and throws as well.
    if (std::size_t(N) != Views.size())
        throw std::runtime_error("unexpected number of top-level images");
    Out.Ids.assign(Ids.begin(), Ids.end());
    return Out;
}

// Returns a grpl box holding a single group of the given type. Ids and Version are written
// unchecked, so tests can also make groups that break the rules.
TBytes GroupBox(const char* Type, std::uint32_t GroupId, const std::vector<std::uint32_t>& Ids, int Version)
{
    TBytes G;
    // Size, type, version with flags, group id and count take 20 bytes, then 4 for each id: two
    // ids make 28, and the grpl around them 36.
    Append32(G, std::uint32_t(20 + 4 * Ids.size()));
    AppendType(G, Type);
    // The version is the top byte; the three bytes of flags stay 0.
    Append32(G, std::uint32_t(Version) << 24);
    Append32(G, GroupId);
    Append32(G, std::uint32_t(Ids.size()));
    for (const std::uint32_t Id : Ids)
        Append32(G, Id);
    TBytes L;
    Append32(L, std::uint32_t(8 + G.size()));
    AppendType(L, "grpl");
    L.insert(L.end(), G.begin(), G.end());
    return L;
}

// Returns the offset of the box's size field, not of its content. Nth counts from 0 among the
// matches of the last name in Path; for the names before it the first match is entered. Names must
// have four characters.
std::optional<std::size_t> FindBox(const TBytes& File, const std::vector<std::string>& Path, int Nth)
{
    std::size_t Begin = 0, End = File.size();
    for (std::size_t Step = 0; Step < Path.size(); ++Step) {
        const bool Last = Step + 1 == Path.size();
        int Seen = 0;
        std::optional<std::size_t> Hit;
        for (std::size_t Pos = Begin; Pos + 8 <= End;) {
            // A size of 1 means that a 64-bit size follows the type; 0 means that the box reaches
            // the end of its parent.
            std::uint64_t Size = Get32(File, Pos);
            if (Size == 1)
                Size = GetN(File, Pos + 8, 8);
            else if (Size == 0)
                Size = End - Pos;
            // A size below 8 might never move Pos forward, and one past the parent would lead
            // outside it, so the search gives up on both.
            if (Size < 8 || Size > End - Pos)
                return std::nullopt;
            // Seen is counted up just on the last step: with Nth = 1 the first match leaves it at
            // 1 and the second one is taken.
            if (std::memcmp(&File[Pos + 4], Path[Step].data(), 4) == 0 && (!Last || Seen++ == Nth)) {
                Hit = Pos;
                // Full boxes with children: their version and flags first.
                Begin = Pos + 8 + (Path[Step] == "meta" || Path[Step] == "iinf" || Path[Step] == "iref" ? 4 : 0);
                End = Pos + Size;
                // The entry count lies before the children, 2 bytes wide in version 0 and 4
                // otherwise.
                if (Path[Step] == "iinf")
                    Begin += File[Pos + 8] == 0 ? 2 : 4;
                break;
            }
            Pos += Size;
        }
        if (!Hit)
            return std::nullopt;
        if (Last)
            return Hit;
    }
    return std::nullopt;
}

// Replaces Remove bytes at At by Insert and returns the changed copy. Parents must list the
// offsets of all boxes around At; they begin before it, so their offsets hold in the new file too.
TBytes SpliceMeta(const TBytes& File, std::size_t At, std::size_t Remove, const TBytes& Insert,
                  const std::vector<std::size_t>& Parents, bool IntoItemAtStart)
{
    const std::int64_t Delta = std::int64_t(Insert.size()) - std::int64_t(Remove);
    TBytes Out(File.begin(), File.begin() + std::ptrdiff_t(At));
    Out.insert(Out.end(), Insert.begin(), Insert.end());
    Out.insert(Out.end(), File.begin() + std::ptrdiff_t(At + Remove), File.end());
    for (const std::size_t P : Parents) {
        // Sizes 0 and 1 have special meanings, and adding Delta to them would make a wrong number.
        // The parents are corrected before FindBox walks the new file, since it needs matching
        // sizes.
        if (Get32(Out, P) < 8)
            throw std::runtime_error("a parent box without a 32-bit size");
        Put32(Out, P, std::uint32_t(std::int64_t(Get32(Out, P)) + Delta));
    }
    // Data that lay past the changed bytes moved by Delta.
    const std::size_t Moved = At + Remove + (IntoItemAtStart ? 1 : 0);
    const std::optional<std::size_t> Iloc = FindBox(Out, {"meta", "iloc"});
    if (!Iloc)
        throw std::runtime_error("no iloc");
    std::size_t P = *Iloc + 8;
    const int Version = Out.at(P);
    P += 4;
    // Each half byte gives a field's width in bytes: 0x44 means 4-byte offsets and 4-byte lengths.
    // The index width exists from version 1 on.
    const int OffsetSize = Out.at(P) >> 4, LengthSize = Out.at(P) & 15;
    const int BaseSize = Out.at(P + 1) >> 4, IndexSize = Version >= 1 ? Out.at(P + 1) & 15 : 0;
    P += 2;
    const std::uint32_t Items = Version < 2 ? std::uint32_t(GetN(Out, P, 2)) : Get32(Out, P);
    P += Version < 2 ? 2 : 4;
    for (std::uint32_t I = 0; I < Items; ++I) {
        P += Version < 2 ? 2 : 4; // item_ID
        int Method = 0;
        if (Version >= 1) {
            // The low four bits tell what the offsets count from; 0 is the start of the file.
            Method = Out.at(P + 1) & 15;
            P += 2;
        }
        const std::uint32_t DataRef = std::uint32_t(GetN(Out, P, 2));
        P += 2;
        const std::size_t BaseAt = P;
        const std::uint64_t Base = GetN(Out, P, BaseSize);
        P += std::size_t(BaseSize);
        const std::uint32_t Extents = std::uint32_t(GetN(Out, P, 2));
        P += 2;
        // Only data in this file moves; idat data counts from its own box.
        const bool Moves = Method == 0 && DataRef == 0;
        bool BaseMoved = false;
        // Moving the base carries its extents along, so BaseMoved keeps their own offsets from
        // being shifted a second time.
        if (Moves && BaseSize > 0 && Base >= Moved) {
            PutN(Out, BaseAt, BaseSize, std::uint64_t(std::int64_t(Base) + Delta));
            BaseMoved = true;
        }
        for (std::uint32_t E = 0; E < Extents; ++E) {
            P += std::size_t(IndexSize);
            const std::uint64_t Offset = GetN(Out, P, OffsetSize);
            const std::uint64_t Length = GetN(Out, P + std::size_t(OffsetSize), LengthSize);
            // An extent behind the change is shifted; one that contains At stays and changes its
            // length. With 40 bytes put at the start of a 100-byte extent at 500, the offset stays
            // 500 and the length becomes 140.
            if (Moves && !BaseMoved && OffsetSize > 0 && Base + Offset >= Moved)
                PutN(Out, P, OffsetSize, std::uint64_t(std::int64_t(Offset) + Delta));
            else if (Moves && Base + Offset <= At && At < Base + Offset + Length && LengthSize > 0)
                PutN(Out, P + std::size_t(OffsetSize), LengthSize, std::uint64_t(std::int64_t(Length) + Delta));
            P += std::size_t(OffsetSize + LengthSize);
        }
    }
    return Out;
}

// Adds the box as the last child of meta, so the children before it keep their places and meta is
// the one parent to grow.
TBytes InsertIntoMeta(const TBytes& File, const TBytes& Box)
{
    const std::optional<std::size_t> Meta = FindBox(File, {"meta"});
    // 12 bytes are the header with version and flags; the test also turns away the special sizes 0
    // and 1.
    if (!Meta || Get32(File, *Meta) < 12)
        throw std::runtime_error("no meta box with a 32-bit size");
    return SpliceMeta(File, *Meta + Get32(File, *Meta), 0, Box, {*Meta});
}

// The order in the group decides the sides: Left is listed first, whichever image is primary.
TBytes WithStereoGroup(const THeicFile& Heic, std::uint32_t Left, std::uint32_t Right)
{
    // The group's id differs from every item id, as the format asks.
    return InsertIntoMeta(Heic.File, GroupBox("ster", 1000, {Left, Right}));
}

namespace {

// The bits of an RBSP, emulation-prevention bytes taken out.
struct TBitReader {
    TBytes B;
    // Counts bits, not bytes, from the highest bit of the first byte.
    std::size_t Pos = 0;
    unsigned Bit()
    {
        // Past the end at() throws, which also ends the search for a 1 in Ue when just zeros are
        // left.
        const unsigned V = (B.at(Pos / 8) >> (7 - Pos % 8)) & 1;
        ++Pos;
        return V;
    }
    // Takes up to 32 bits, highest first; 0 bits give 0, as Ue needs for the code "1".
    std::uint32_t Bits(int N)
    {
        std::uint32_t V = 0;
        while (N--)
            V = V << 1 | Bit();
        return V;
    }
    // Reads an unsigned Exp-Golomb code: as many bits follow the first 1 as zeros stood before it.
    // For 00101 there are two zeros, so the value is 3 + 1 = 4.
    std::uint32_t Ue()
    {
        int Zeros = 0;
        while (!Bit())
            ++Zeros;
        return (std::uint32_t(1) << Zeros) - 1 + Bits(Zeros);
    }
};

struct TBitWriter {
    std::vector<bool> Out;
    void Bits(std::uint32_t V, int N)
    {
        while (N--)
            Out.push_back((V >> N) & 1);
    }
    // The reverse of the reader's Ue: V + 1 in binary after one zero fewer than it has digits. For
    // 4 that is 101 after two zeros, 00101.
    void Ue(std::uint32_t V)
    {
        const std::uint32_t X = V + 1;
        int N = 0;
        while ((X >> N) > 1)
            ++N;
        Bits(0, N);
        Bits(X, N + 1);
    }
};

} // namespace

// Takes an SPS NAL unit with its two header bytes but no length field, and returns it with another
// width and height. These codes vary in length and shift all bits behind them, so the whole unit
// is read and written anew.
TBytes RewriteSps(const TBytes& Nal, std::uint32_t Width, std::uint32_t Height)
{
    TBitReader R;
    for (std::size_t I = 2; I < Nal.size(); ++I) {
        // A 3 after two zero bytes was put in for transport and is no content. From index 4 on,
        // both zeros lie behind the header.
        if (I >= 4 && Nal[I] == 3 && Nal[I - 1] == 0 && Nal[I - 2] == 0)
            continue;
        R.B.push_back(Nal[I]);
    }
    TBitWriter W;
    // Moves N bits unchanged; 32 is the most that one call can carry.
    const auto Copy = [&](int N) { W.Bits(R.Bits(N), N); };
    Copy(4);
    const int SubLayers = int(R.Bits(3));
    W.Bits(std::uint32_t(SubLayers), 3);
    Copy(1);
    Copy(32), Copy(32), Copy(32); // general profile, tier and level
    std::vector<std::pair<int, int>> Present;
    for (int I = 0; I < SubLayers; ++I) {
        const int P = int(R.Bit()), L = int(R.Bit());
        W.Bits(std::uint32_t(P), 1), W.Bits(std::uint32_t(L), 1);
        Present.push_back({P, L});
    }
    // If there are sub-layers, their flags are padded to eight pairs.
    if (SubLayers > 0)
        for (int I = SubLayers; I < 8; ++I)
            Copy(2);
    // The details follow after all the flags, in the same order: 88 bits of profile and 8 of
    // level, each if its flag was set.
    for (const auto& [P, L] : Present) {
        if (P)
            Copy(32), Copy(32), Copy(24);
        if (L)
            Copy(8);
    }
    W.Ue(R.Ue()); // sps id
    const std::uint32_t Chroma = R.Ue();
    W.Ue(Chroma);
    // This flag is in the stream just for chroma format 3; copying it otherwise would put all
    // later fields off by one bit.
    if (Chroma == 3)
        Copy(1);
    // The old width and height are read to get past them and dropped.
    R.Ue(), R.Ue();
    W.Ue(Width), W.Ue(Height);
    // The rest up to the stop bit, then a new stop bit and the alignment.
    std::size_t Last = R.B.size() * 8;
    // Stops with Last just behind the final 1, which is the stop bit; the loop below therefore
    // copies up to Last - 1.
    while (Last > R.Pos && !((R.B[(Last - 1) / 8] >> (7 - (Last - 1) % 8)) & 1))
        --Last;
    while (R.Pos < Last - 1)
        W.Out.push_back(R.Bit());
    W.Out.push_back(true);
    while (W.Out.size() % 8)
        W.Out.push_back(false);
    TBytes Out(Nal.begin(), Nal.begin() + 2);
    int Zeros = 0;
    for (std::size_t I = 0; I < W.Out.size(); I += 8) {
        std::uint8_t V = 0;
        for (int K = 0; K < 8; ++K)
            V = std::uint8_t(V << 1 | W.Out[I + std::size_t(K)]);
        // Puts the emulation-prevention bytes back, since the new bits can form other zero runs:
        // 00 00 01 is written as 00 00 03 01.
        if (Zeros >= 2 && V <= 3) {
            Out.push_back(3);
            Zeros = 0;
        }
        Out.push_back(V);
        Zeros = V == 0 ? Zeros + 1 : 0;
    }
    return Out;
}

// Changes the size in the first SPS of the Nth hvcC box. The ispe box and the coded picture data
// stay as they were, so the file then contradicts itself unless the caller adapts them.
TBytes SetCodedSize(const TBytes& File, int Nth, std::uint32_t Width, std::uint32_t Height)
{
    const std::size_t Meta = *FindBox(File, {"meta"});
    const std::size_t Iprp = *FindBox(File, {"meta", "iprp"});
    const std::size_t Ipco = *FindBox(File, {"meta", "iprp", "ipco"});
    const std::size_t Hvcc = *FindBox(File, {"meta", "iprp", "ipco", "hvcC"}, Nth);
    // The array count follows 22 bytes of configuration. Each array is a type byte, a 2-byte count
    // and that many units with a 2-byte length before them.
    std::size_t P = Hvcc + 8 + 22;
    const int Arrays = File.at(P++);
    for (int A = 0; A < Arrays; ++A) {
        const int Type = File.at(P) & 0x3F;
        const int Count = int(GetN(File, P + 1, 2));
        P += 3;
        for (int N = 0; N < Count; ++N) {
            const std::size_t Len = std::size_t(GetN(File, P, 2));
            if (Type == 33) {
                const TBytes Nal(File.begin() + std::ptrdiff_t(P + 2), File.begin() + std::ptrdiff_t(P + 2 + Len));
                const TBytes New = RewriteSps(Nal, Width, Height);
                TBytes Field = {std::uint8_t(New.size() >> 8), std::uint8_t(New.size())};
                Field.insert(Field.end(), New.begin(), New.end());
                // The length field is replaced with its unit because the length can change: 16384
                // takes 29 bits where 64 takes 13. All four boxes around it grow by the same
                // amount.
                return SpliceMeta(File, P, 2 + Len, Field, {Meta, Iprp, Ipco, Hvcc});
            }
            P += 2 + Len;
        }
    }
    throw std::runtime_error("no SPS in hvcC");
}

} // namespace pairlume::tests
