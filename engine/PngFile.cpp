// PNG pictures through libpng. libpng reports fatal errors by a long jump
// out of its own code; the functions that set the jump target hold no C++
// object with a destructor, so the jump passes over nothing that must run.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "engine/ExifOrientation.h"
#include "engine/PictureCodecs.h"
#include "platform/Exception.h"

namespace pairlume {

namespace {

struct TPngSource {
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t Pos;
};

struct TPngHeader {
    png_uint_32 Width;
    png_uint_32 Height;
    int Interlaced;
    int Alpha;
    std::size_t RowBytes;
};

extern "C" void PngRead(png_structp Png, png_bytep Out, png_size_t Length)
{
    auto* Source = static_cast<TPngSource*>(png_get_io_ptr(Png));
    if (Length > Source->Size - Source->Pos)
        png_error(Png, "end of data");
    std::memcpy(Out, Source->Data + Source->Pos, Length);
    Source->Pos += Length;
}

extern "C" void PngError(png_structp Png, png_const_charp)
{
    png_longjmp(Png, 1);
}

extern "C" void PngWarning(png_structp, png_const_charp) {}

// The header, and the transformations to 8-bit blue-green-red with, when the
// picture has any transparency, its opacity as a fourth byte.
bool ReadHeader(png_structp Png, png_infop Info, TPngHeader* Header)
{
    if (setjmp(png_jmpbuf(Png)))
        return false;
    png_read_info(Png, Info);
    int Depth = 0, Colour = 0, Interlace = 0;
    png_get_IHDR(Png, Info, &Header->Width, &Header->Height, &Depth, &Colour, &Interlace, nullptr, nullptr);
    Header->Alpha = (Colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(Png, Info, PNG_INFO_tRNS);
    // Palette to colours, grey below 8 bits to 8, tRNS to an opacity.
    png_set_expand(Png);
    if (Depth == 16)
        png_set_scale_16(Png);
    if (!(Colour & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(Png);
    png_set_bgr(Png);
    Header->Interlaced = Interlace != PNG_INTERLACE_NONE;
    if (Header->Interlaced)
        png_set_interlace_handling(Png);
    png_read_update_info(Png, Info);
    Header->RowBytes = png_get_rowbytes(Png, Info);
    return true;
}

bool ReadImage(png_structp Png, png_bytepp Rows)
{
    if (setjmp(png_jmpbuf(Png)))
        return false;
    png_read_image(Png, Rows);
    return true;
}

bool ReadRow(png_structp Png, png_bytep Row)
{
    if (setjmp(png_jmpbuf(Png)))
        return false;
    png_read_row(Png, Row, nullptr);
    return true;
}

// The chunks after the pixels (an eXIf may come there).
bool ReadEnd(png_structp Png, png_infop Info)
{
    if (setjmp(png_jmpbuf(Png)))
        return false;
    png_read_end(Png, Info);
    return true;
}

[[noreturn]] void Broken()
{
    throw Exception(TMsg::PngBroken);
}

// Blue, green, red and opacity over black.
void Flatten(const std::uint8_t* In, std::uint8_t* Out, int Width)
{
    for (int X = 0; X < Width; ++X, In += 4, Out += 3) {
        const unsigned A = In[3];
        Out[0] = std::uint8_t((In[0] * A + 127) / 255);
        Out[1] = std::uint8_t((In[1] * A + 127) / 255);
        Out[2] = std::uint8_t((In[2] * A + 127) / 255);
    }
}

class TPngReader {
public:
    TPngReader()
    {
        FPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
        if (FPng)
            FInfo = png_create_info_struct(FPng);
        if (!FPng || !FInfo)
            throw EOutOfMemory();
    }
    ~TPngReader() { png_destroy_read_struct(&FPng, &FInfo, nullptr); }
    TPngReader(const TPngReader&) = delete;
    TPngReader& operator=(const TPngReader&) = delete;
    png_structp Png() const { return FPng; }
    png_infop Info() const { return FInfo; }

private:
    png_structp FPng = nullptr;
    png_infop FInfo = nullptr;
};

} // namespace

void DecodePng(const std::uint8_t* Bytes, std::size_t Size, TBitmap& Bitmap, TPictureMetadata* Metadata,
               std::int64_t MaxPixels)
{
    if (Size < 8 || png_sig_cmp(Bytes, 0, 8) != 0)
        throw Exception(TMsg::PngNotPng);
    TPngReader Reader;
    png_structp Png = Reader.Png();
    png_infop Info = Reader.Info();
    TPngSource Source{Bytes, Size, 0};
    png_set_read_fn(Png, &Source, PngRead);
    TPngHeader Header{};
    if (!ReadHeader(Png, Info, &Header))
        Broken();
    const int W = int(Header.Width), H = int(Header.Height);
    CheckPictureSize(W, H, MaxPixels);
    const std::size_t Channels = Header.Alpha ? 4 : 3;
    if (Header.RowBytes != std::size_t(W) * Channels)
        Broken();
    TBitmap Picture;
    Picture.Reshape(pf24bit, W, H);
    if (!Header.Alpha) {
        std::vector<png_bytep> Rows(static_cast<std::size_t>(H));
        for (int Y = 0; Y < H; ++Y)
            Rows[std::size_t(Y)] = Picture.ScanLine(Y);
        if (!ReadImage(Png, Rows.data()))
            Broken();
    } else if (!Header.Interlaced) {
        std::vector<std::uint8_t> Row(Header.RowBytes);
        for (int Y = 0; Y < H; ++Y) {
            if (!ReadRow(Png, Row.data()))
                Broken();
            Flatten(Row.data(), Picture.ScanLine(Y), W);
        }
    } else {
        // Each pass fills some pixels of every row: the opacity of all of
        // them is held until the last pass.
        std::vector<std::uint8_t> Whole(Header.RowBytes * std::size_t(H));
        std::vector<png_bytep> Rows(static_cast<std::size_t>(H));
        for (int Y = 0; Y < H; ++Y)
            Rows[std::size_t(Y)] = Whole.data() + Header.RowBytes * std::size_t(Y);
        if (!ReadImage(Png, Rows.data()))
            Broken();
        for (int Y = 0; Y < H; ++Y)
            Flatten(Rows[std::size_t(Y)], Picture.ScanLine(Y), W);
    }
    // What follows the pixels adds metadata only: a file cut there still
    // gives its picture.
    ReadEnd(Png, Info);
    TPictureMetadata Found;
    png_charp Name = nullptr;
    png_bytep Profile = nullptr;
    png_uint_32 ProfileSize = 0;
    int Compression = 0;
    if (png_get_iCCP(Png, Info, &Name, &Compression, &Profile, &ProfileSize) && Profile)
        Found.Icc.assign(reinterpret_cast<const char*>(Profile), ProfileSize);
    png_bytep Exif = nullptr;
    png_uint_32 ExifSize = 0;
    if (png_get_eXIf_1(Png, Info, &ExifSize, &Exif) && Exif)
        Found.Exif.assign(reinterpret_cast<const char*>(Exif), ExifSize);
    ApplyExifOrientation(Picture, ExifBlockOrientation(reinterpret_cast<const std::uint8_t*>(Found.Exif.data()),
                                                       Found.Exif.size()));
    Bitmap.SwapPicture(Picture);
    if (Metadata)
        *Metadata = std::move(Found);
}

std::optional<TStatedPicture> StatedPngPicture(const std::uint8_t* Bytes, std::size_t Size)
{
    // The signature, then IHDR: always the first chunk.
    static const std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (Size < 29 || std::memcmp(Bytes, Signature, 8) != 0 || std::memcmp(Bytes + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const auto U32 = [&](std::size_t At) {
        return std::uint32_t(Bytes[At]) << 24 | std::uint32_t(Bytes[At + 1]) << 16 | std::uint32_t(Bytes[At + 2]) << 8 |
               Bytes[At + 3];
    };
    TStatedPicture P;
    P.Width = U32(16);
    P.Height = U32(20);
    // An interlaced picture with transparency is held whole, four bytes a
    // pixel, until its last pass; a tRNS chunk after IHDR can give any
    // picture transparency, so every interlaced one counts it.
    if (Bytes[28] != 0)
        P.Extra = std::uint64_t(P.Width) * std::uint64_t(P.Height) * 4;
    return P;
}

} // namespace pairlume
