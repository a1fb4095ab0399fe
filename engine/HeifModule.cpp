#include "engine/HeicFile.h"
#include "engine/LoadedModules.h"

#include <libheif/heif.h>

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

// Decoding through libheif, in a module of its own so that only a program
// that meets a HEIC file loads the library and its codecs.

namespace pairlume {

namespace {

// ---------------------------------------------------------------------------
// Decoding

struct TContextFree {
    void operator()(heif_context* P) const { heif_context_free(P); }
};
struct THandleFree {
    void operator()(heif_image_handle* P) const { heif_image_handle_release(P); }
};
struct TImageFree {
    void operator()(heif_image* P) const { heif_image_release(P); }
};
struct TOptionsFree {
    void operator()(heif_decoding_options* P) const { heif_decoding_options_free(P); }
};
struct TNclxFree {
    void operator()(heif_color_profile_nclx* P) const { heif_nclx_color_profile_free(P); }
};
using TContext = std::unique_ptr<heif_context, TContextFree>;
using THandle = std::unique_ptr<heif_image_handle, THandleFree>;

// libheif's own texts are English and name no file: only its codes count.
[[noreturn]] void Fail(const heif_error& E)
{
    if (E.subcode == heif_suberror_Security_limit_exceeded)
        throw Exception(TMsg::HeicTooLarge);
    switch (E.code) {
    case heif_error_Unsupported_filetype:
        ThrowNotHeic();
    case heif_error_Unsupported_feature:
        ThrowUnsupportedHeic();
    case heif_error_Memory_allocation_error:
        throw EOutOfMemory();
    default:
        throw Exception(TMsg::HeicBrokenData);
    }
}

void Check(const heif_error& E)
{
    if (E.code != heif_error_Ok)
        Fail(E);
}

void CheckPixels(std::int64_t Width, std::int64_t Height, std::int64_t MaxPixels)
{
    if (Width <= 0 || Height <= 0)
        throw Exception(TMsg::HeicNoSize);
    CheckPictureSize(Width, Height, MaxPixels);
}

// libheif builds shared tables on first use, racily before 1.17, so it is
// set up once before any thread decodes.
void InitLibheif()
{
    static std::once_flag Once;
    std::call_once(Once, [] { heif_init(nullptr); });
}

TContext OpenContext(const std::uint8_t* Data, std::size_t Size)
{
    TContext Ctx(heif_context_alloc());
    if (!Ctx)
        throw EOutOfMemory();
    // While reading, libheif refuses any item (a thumbnail or a hidden tile
    // as well) one of whose sides reaches this limit; the pixel cap is held
    // against each view afterwards. Its test is "side >= limit".
    heif_context_set_maximum_image_size_limit(Ctx.get(), 65535 + 1);
    // The tiles of a grid decode on the calling thread: the two views
    // already keep both cores busy.
    heif_context_set_max_decoding_threads(Ctx.get(), 0);
    Check(heif_context_read_from_memory_without_copy(Ctx.get(), Data, Size, nullptr));
    return Ctx;
}

// The view's handle, its stated and shown sizes checked against the cap.
THandle ViewHandle(heif_context* Ctx, std::optional<std::uint32_t> Id, std::int64_t MaxPixels)
{
    heif_image_handle* Raw = nullptr;
    const heif_error E =
        Id ? heif_context_get_image_handle(Ctx, *Id, &Raw) : heif_context_get_primary_image_handle(Ctx, &Raw);
    if (E.code != heif_error_Ok) {
        // Not a top-level image: missing, a hidden tile, a metadata item.
        if (Id)
            throw Exception(Msg(TMsg::HeicStereoGroupMissingImage, *Id));
        Fail(E);
    }
    THandle H(Raw);
    // The stored size (the decoder's allocation) and the shown one (after a
    // quarter turn or a crop).
    CheckPixels(heif_image_handle_get_ispe_width(H.get()), heif_image_handle_get_ispe_height(H.get()), MaxPixels);
    CheckPixels(heif_image_handle_get_width(H.get()), heif_image_handle_get_height(H.get()), MaxPixels);
    return H;
}

// Behind CheckHeicCodedSizes: libheif holds this limit against each coded
// picture (and a grid's output) before the decoder allocates it. One limit
// for both sides, padded to whole coding blocks.
void BoundCodedSize(heif_context* Ctx, heif_image_handle* H)
{
    const int Side = std::max({heif_image_handle_get_ispe_width(H), heif_image_handle_get_ispe_height(H),
                               heif_image_handle_get_width(H), heif_image_handle_get_height(H)});
    heif_context_set_maximum_image_size_limit(Ctx, (Side + 63) / 64 * 64 + 1);
}

// The picture's colours: its ICC profile as stored, or one made from the
// primaries and transfer that an nclx box states; none for sRGB.
std::string ColourProfile(heif_image_handle* H)
{
    std::string Icc;
    if (const std::size_t N = heif_image_handle_get_raw_color_profile_size(H); N > 0) {
        Icc.resize(N);
        if (heif_image_handle_get_raw_color_profile(H, Icc.data()).code == heif_error_Ok)
            return Icc;
        Icc.clear();
    }
    heif_color_profile_nclx* Raw = nullptr;
    const heif_error Got = heif_image_handle_get_nclx_color_profile(H, &Raw);
    // libheif 1.15 hands the profile over also when it refuses one of its
    // values (a primaries code it does not know): it is ours to free then too.
    const std::unique_ptr<heif_color_profile_nclx, TNclxFree> Nclx(Raw);
    if (Got.code != heif_error_Ok || !Nclx)
        return Icc;
    TColourSpace Space;
    Space.Primaries = int(Nclx->color_primaries);
    Space.Transfer = int(Nclx->transfer_characteristics);
    Space.Red = {Nclx->color_primary_red_x, Nclx->color_primary_red_y};
    Space.Green = {Nclx->color_primary_green_x, Nclx->color_primary_green_y};
    Space.Blue = {Nclx->color_primary_blue_x, Nclx->color_primary_blue_y};
    Space.White = {Nclx->color_primary_white_x, Nclx->color_primary_white_y};
    return ProfileOfColourSpace(Space);
}

// The first Exif item of the picture as a TIFF block: the item starts with
// the offset of the TIFF header after those four bytes.
std::string ExifBlock(heif_image_handle* H)
{
    heif_item_id Id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(H, "Exif", &Id, 1) < 1)
        return {};
    const std::size_t Size = heif_image_handle_get_metadata_size(H, Id);
    if (Size < 4 + 8)
        return {};
    std::string Item(Size, '\0');
    if (heif_image_handle_get_metadata(H, Id, Item.data()).code != heif_error_Ok)
        return {};
    // The item starts with the big-endian offset of the TIFF header.
    const auto* Head = reinterpret_cast<const std::uint8_t*>(Item.data());
    const std::uint32_t Offset =
        std::uint32_t(Head[0]) << 24 | std::uint32_t(Head[1]) << 16 | std::uint32_t(Head[2]) << 8 | Head[3];
    if (Offset > Size - 4 - 8)
        return {};
    std::string Block = Item.substr(4 + Offset);
    // Some writers keep a JPEG's "Exif\0\0" in front and count from it.
    if (Block.compare(0, 6, std::string("Exif\0\0", 6)) == 0)
        Block.erase(0, 6);
    if (Block.compare(0, 4, "II*\0", 4) != 0 && Block.compare(0, 4, "MM\0*", 4) != 0)
        return {};
    return Block;
}

void Decode(heif_context* Ctx, heif_image_handle* H, TBitmap& Bitmap, TPictureMetadata* Metadata,
            std::int64_t MaxPixels)
{
    BoundCodedSize(Ctx, H);
    std::unique_ptr<heif_decoding_options, TOptionsFree> Options(heif_decoding_options_alloc());
    if (!Options)
        throw EOutOfMemory();
    Options->convert_hdr_to_8bit = 1;
    const bool Alpha = heif_image_handle_has_alpha_channel(H);
    heif_image* Raw = nullptr;
    Check(heif_decode_image(H, &Raw, heif_colorspace_RGB,
                            Alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, Options.get()));
    const std::unique_ptr<heif_image, TImageFree> Image(Raw);
    const int W = heif_image_get_width(Image.get(), heif_channel_interleaved);
    const int Hh = heif_image_get_height(Image.get(), heif_channel_interleaved);
    CheckPixels(W, Hh, MaxPixels);
    int Stride = 0;
    const std::uint8_t* Plane = heif_image_get_plane_readonly(Image.get(), heif_channel_interleaved, &Stride);
    if (!Plane || Stride <= 0 || heif_image_get_bits_per_pixel_range(Image.get(), heif_channel_interleaved) != 8)
        ThrowUnsupportedHeic();
    // Colours already multiplied by their opacity are the picture over black.
    const bool Multiply = Alpha && !heif_image_handle_is_premultiplied_alpha(H);
    const int In = Alpha ? 4 : 3;
    TBitmap Picture;
    Picture.Reshape(pf24bit, W, Hh);
    for (int Y = 0; Y < Hh; ++Y) {
        const std::uint8_t* S = Plane + std::size_t(Y) * std::size_t(Stride);
        std::uint8_t* D = Picture.ScanLine(Y);
        for (int X = 0; X < W; ++X, S += In, D += 3) {
            if (Multiply) {
                const unsigned A = S[3];
                D[0] = std::uint8_t((S[2] * A + 127) / 255);
                D[1] = std::uint8_t((S[1] * A + 127) / 255);
                D[2] = std::uint8_t((S[0] * A + 127) / 255);
            } else {
                D[0] = S[2];
                D[1] = S[1];
                D[2] = S[0];
            }
        }
    }
    if (Metadata) {
        Metadata->Icc = ColourProfile(H);
        Metadata->Exif = ExifBlock(H);
    }
    Bitmap.SwapPicture(Picture);
}

void DecodePicture(const std::uint8_t* Bytes, std::size_t Size, THeicPicture Which, TBitmap& Bitmap,
                   TPictureMetadata* Metadata, std::int64_t MaxPixels)
{
    InitLibheif();
    // The group is read (and its boxes checked) for the primary image too:
    // a file whose pair cannot be found is not taken as a plain picture.
    const std::optional<THeicStereoGroup> Group = FindHeicStereoGroup(Bytes, Size);
    CheckHeicCodedSizes(Bytes, Size, MaxPixels);
    const TQuietStderr Quiet;
    const TContext Ctx = OpenContext(Bytes, Size);
    std::optional<std::uint32_t> Id;
    if (Group && Which != THeicPicture::Primary) {
        // Both views must be there, as for the pair: one side of a file
        // whose pair cannot be found is not opened as if all were well.
        const bool Right = Which == THeicPicture::RightView;
        ViewHandle(Ctx.get(), Right ? Group->Left : Group->Right, MaxPixels);
        Id = Right ? Group->Right : Group->Left;
    }
    const THandle H = ViewHandle(Ctx.get(), Id, MaxPixels);
    Decode(Ctx.get(), H.get(), Bitmap, Metadata, MaxPixels);
}

void DecodePair(const std::uint8_t* Bytes, std::size_t Size, TBitmap& Left, TBitmap& Right,
                TPictureMetadata* LeftMetadata, TPictureMetadata* RightMetadata, std::int64_t MaxPixels)
{
    InitLibheif();
    const std::optional<THeicStereoGroup> Group = FindHeicStereoGroup(Bytes, Size);
    if (!Group)
        throw Exception(TMsg::HeicNoStereoPair);
    CheckHeicCodedSizes(Bytes, Size, MaxPixels);
    const TQuietStderr Quiet;
    const TContext Ctx = OpenContext(Bytes, Size);
    // Both views are found and measured before either is decoded, so a
    // lying right view costs no decoding of the left one.
    const THandle LeftHandle = ViewHandle(Ctx.get(), Group->Left, MaxPixels);
    ViewHandle(Ctx.get(), Group->Right, MaxPixels);

    TBitmap L, R;
    TPictureMetadata LM, RM;
    // libheif vouches for one context per thread: the right view gets a
    // context of its own over the same bytes.
    RunBothAtOnce([&] { Decode(Ctx.get(), LeftHandle.get(), L, &LM, MaxPixels); },
                  [&] {
                      const TContext Own = OpenContext(Bytes, Size);
                      const THandle H = ViewHandle(Own.get(), Group->Right, MaxPixels);
                      Decode(Own.get(), H.get(), R, &RM, MaxPixels);
                  });
    Left.SwapPicture(L);
    Right.SwapPicture(R);
    if (LeftMetadata)
        *LeftMetadata = std::move(LM);
    if (RightMetadata)
        *RightMetadata = std::move(RM);
}

std::vector<TStatedPicture> StatedPictures(const std::uint8_t* Bytes, std::size_t Size, bool Pair)
{
    std::vector<TStatedPicture> Pictures;
    try {
        InitLibheif();
        const std::optional<THeicStereoGroup> Group = FindHeicStereoGroup(Bytes, Size);
        const TContext Ctx = OpenContext(Bytes, Size);
        std::vector<std::optional<std::uint32_t>> Ids = {std::nullopt};
        if (Pair && Group)
            Ids = {Group->Left, Group->Right};
        for (const std::optional<std::uint32_t>& Id : Ids) {
            const THandle H = ViewHandle(Ctx.get(), Id, MaxPicturePixels);
            TStatedPicture P;
            P.Width = heif_image_handle_get_width(H.get());
            P.Height = heif_image_handle_get_height(H.get());
            // The HEVC decoder's picture and its tables, and libheif's
            // RGB copy: about ten bytes a stored pixel while it decodes.
            P.Extra = std::uint64_t(heif_image_handle_get_ispe_width(H.get())) *
                      std::uint64_t(heif_image_handle_get_ispe_height(H.get())) * 10;
            Pictures.push_back(P);
        }
    } catch (const Exception&) {
        Pictures.clear();
    }
    return Pictures;
}

} // namespace

} // namespace pairlume

extern "C" PAIRLUME_MODULE_ENTRY const pairlume::THeifModule* pairlume_heif_module()
{
    static const pairlume::THeifModule Module{pairlume::DecodePicture, pairlume::DecodePair,
                                              pairlume::StatedPictures};
    return &Module;
}
