// PNG, TIFF and WebP pictures written here with the formats' own libraries
// from samples the test chooses, so the expected pixels follow from the
// samples by the rules the program states: 16 bits rounded to 8, grey and
// palette as their colours, transparency over black, the recorded
// orientation applied. Opened as the program opens them, by extension.
#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <functional>

#include "StereoTestFiles.h"
#include "TestFiles.h"
#include "engine/IccProfile.h"
#include "engine/PictureCodecs.h"
#include "OpenedPictures.h"

using namespace pairlume;
using namespace pairlume::tests;

namespace {

// Samples of a test picture, row by row, Channels per pixel, each below
// 2^Bits.
struct TSamples {
    int Width = 0;
    int Height = 0;
    int Channels = 0;
    int Bits = 8;
    std::vector<std::uint16_t> V;
    // Samples are interleaved and the index is unchecked. In a picture 7 wide with 3 channels,
    // At(2, 1, 1) reads V[(1 * 7 + 2) * 3 + 1], which is V[28].
    std::uint16_t At(int X, int Y, int C) const { return V[(std::size_t(Y) * Width + X) * Channels + C]; }
};

// Values that spread over the whole range and meet the rounding edges of a
// reduction to 8 bits; an opacity channel runs from clear to opaque.
TSamples MakeSamples(int Width, int Height, int Channels, int Bits, bool Opacity)
{
    TSamples S{Width, Height, Channels, Bits, {}};
    const std::uint32_t Max = (1u << Bits) - 1;
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            for (int C = 0; C < Channels; ++C) {
                // Depends on the position alone, so equal arguments give equal samples in every
                // run. With 2 bits the remainder is taken by 4: X = 1, Y = 0, C = 0 gives 7919 % 4
                // = 3.
                std::uint32_t V = (std::uint32_t(X) * 7919u + std::uint32_t(Y) * 104729u + std::uint32_t(C) * 1299709u) %
                                  (Max + 1);
                if (Bits == 16 && (X + Y + C) % 3 == 0)
                    V = (V / 257) * 257 + 128; // exactly halfway between two 8-bit values
                // Comes last, so the opacity ramp replaces whatever was computed above. In a 7 x 5
                // picture the divisor is 34: pixel (0, 0) gets 0, pixel (3, 2) gets 255 * 17 / 34
                // = 127 at 8 bits, and pixel (6, 4) gets Max. The picture needs more than one
                // pixel, or the divisor is 0.
                if (Opacity && C == Channels - 1)
                    V = Max * std::uint32_t(X + Y * Width) / std::uint32_t(Width * Height - 1);
                S.V.push_back(std::uint16_t(V));
            }
    return S;
}

std::uint8_t To8(std::uint32_t V, int Bits)
{
    // Rounds to the nearest step of 257. For 128 the sum is 32640 + 32767 = 65407, still below
    // 65535, so the result is 0; for 129 it is 65662, so the result is 1. Samples of fewer than 16
    // bits pass unchanged: 2-bit grey has to be widened by the caller.
    return Bits == 16 ? std::uint8_t((V * 255 + 32767) / 65535) : std::uint8_t(V);
}

// The picture the samples show: grey or colour, with the last channel as an
// opacity when there is one, over black.
void Expected(const TSamples& S, bool Alpha, TBitmap& B)
{
    B.Allocate(pf24bit, S.Width, S.Height);
    // Alpha is the caller's statement about the last channel. One remaining colour channel means
    // grey, and the loop below then reads channel 0 for red, green and blue alike.
    const int Colours = S.Channels - (Alpha ? 1 : 0);
    for (int Y = 0; Y < S.Height; ++Y)
        for (int X = 0; X < S.Width; ++X) {
            std::uint8_t C[3];
            for (int K = 0; K < 3; ++K)
                C[K] = To8(S.At(X, Y, Colours == 1 ? 0 : K), S.Bits);
            if (Alpha) {
                // The opacity is reduced to 8 bits before it multiplies the colour, so two
                // roundings take place. A decoder that multiplies at 16 bits and rounds once can
                // differ by one, which is what the tolerance of 1 in the 16-bit opacity cases
                // allows. At 8 bits, colour 200 with opacity 128 gives (25600 + 127) / 255 = 100.
                const std::uint32_t A = To8(S.At(X, Y, S.Channels - 1), S.Bits);
                for (auto& K : C)
                    K = std::uint8_t((K * A + 127) / 255);
            }
            B.SetPixel(X, Y, RGB(C[0], C[1], C[2]));
        }
}

// The largest difference of any sample; 256 for pictures of other sizes.
int LargestDifference(const TBitmap& A, const TBitmap& B)
{
    // Two 8-bit samples differ by at most 255, so 256 exceeds every tolerance; returning here also
    // keeps the loops from reading outside the smaller picture.
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return 256;
    int Largest = 0;
    for (int Y = 0; Y < A.Height(); ++Y)
        for (int X = 0; X < A.Width(); ++X) {
            const TColor P = A.Pixel(X, Y), Q = B.Pixel(X, Y);
            Largest = std::max({Largest, std::abs(GetRValue(P) - GetRValue(Q)), std::abs(GetGValue(P) - GetGValue(Q)),
                                std::abs(GetBValue(P) - GetBValue(Q))});
        }
    return Largest;
}

// A little-endian Exif block holding only an orientation.
std::string ExifWithOrientation(int Orientation)
{
    // The explicit lengths 18 and 7 are needed because the literals contain NUL bytes, at which a
    // plain conversion to std::string would stop. The orientation lands at offset 18 of the 26
    // bytes; a changed literal needs its count changed too.
    return std::string("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18) + char(Orientation) +
           std::string("\0\0\0\0\0\0\0", 7);
}

// --- writers -------------------------------------------------------------

struct TPngOptions {
    bool Interlaced = false;
    // A palette picture must state its type here, since its single channel would otherwise be
    // written as grey.
    int ColourType = -1; // from the channels when -1
    // An empty member from here on leaves its chunk out of the file.
    std::vector<png_color> Palette;
    std::vector<png_byte> PaletteOpacity;
    std::string Icc;
    std::string Exif;
};

// libpng hands over the file in pieces, in file order; the io pointer is the TBytes that WritePng
// registers.
extern "C" void PngAppend(png_structp Png, png_bytep Data, png_size_t Size)
{
    auto* Out = static_cast<TBytes*>(png_get_io_ptr(Png));
    Out->insert(Out->end(), Data, Data + Size);
}

// Nothing is buffered, yet the function must exist: given a null flush callback, libpng falls back
// on its own, which treats the io pointer as a FILE.
extern "C" void PngNoFlush(png_structp) {}

TBytes WritePng(const TSamples& S, const TPngOptions& O = {})
{
    TBytes Out;
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    // libpng reports an error by jumping back to this point, where setjmp then returns non-zero.
    // The empty result makes the picture test stop at its check for an empty file.
    if (setjmp(png_jmpbuf(Png))) {
        png_destroy_write_struct(&Png, &Info);
        ADD_FAILURE() << "libpng could not write the test file";
        return {};
    }
    png_set_write_fn(Png, &Out, PngAppend, PngNoFlush);
    // Indexed by the channel count, 1 to 4; entry 0 only fills the unused place.
    const int Types[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
    const int Type = O.ColourType >= 0 ? O.ColourType : Types[S.Channels];
    png_set_IHDR(Png, Info, png_uint_32(S.Width), png_uint_32(S.Height), S.Bits, Type,
                 O.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!O.Palette.empty())
        png_set_PLTE(Png, Info, O.Palette.data(), int(O.Palette.size()));
    if (!O.PaletteOpacity.empty())
        png_set_tRNS(Png, Info, O.PaletteOpacity.data(), int(O.PaletteOpacity.size()), nullptr);
    if (!O.Icc.empty())
        png_set_iCCP(Png, Info, "test", PNG_COMPRESSION_TYPE_BASE, reinterpret_cast<png_const_bytep>(O.Icc.data()),
                     png_uint_32(O.Icc.size()));
    if (!O.Exif.empty())
        png_set_eXIf_1(Png, Info, png_uint_32(O.Exif.size()),
                       reinterpret_cast<png_bytep>(const_cast<char*>(O.Exif.data())));
    // Writes the header and the chunks that precede the pixels, so the palette, opacity, profile
    // and Exif block have to be set before this call.
    png_write_info(Png, Info);
    // Samples packed as the file stores them: 16-bit big-endian, below 8
    // bits several to a byte.
    const std::size_t RowBytes = png_get_rowbytes(Png, Info);
    // The rows start as zeros because samples below 8 bits are merged in with OR.
    std::vector<std::vector<png_byte>> Rows(std::size_t(S.Height), std::vector<png_byte>(RowBytes, 0));
    for (int Y = 0; Y < S.Height; ++Y)
        for (int I = 0; I < S.Width * S.Channels; ++I) {
            const std::uint16_t V = S.V[std::size_t(Y) * S.Width * S.Channels + I];
            auto& Row = Rows[std::size_t(Y)];
            if (S.Bits == 16) {
                Row[std::size_t(I) * 2] = png_byte(V >> 8);
                Row[std::size_t(I) * 2 + 1] = png_byte(V);
            } else if (S.Bits == 8) {
                Row[std::size_t(I)] = png_byte(V);
            } else {
                const int PerByte = 8 / S.Bits;
                // The leftmost pixel takes the highest bits: with 2 bits the shifts are 6, 4, 2
                // and 0. A row of 7 such pixels fills 14 bits, so it takes 2 bytes and the last
                // two bits stay 0.
                Row[std::size_t(I / PerByte)] |= png_byte(V << (8 - S.Bits * (I % PerByte + 1)));
            }
        }
    std::vector<png_bytep> Pointers;
    for (auto& Row : Rows)
        Pointers.push_back(Row.data());
    // Takes all rows at once, which lets libpng make the passes of an interlaced file itself.
    png_write_image(Png, Pointers.data());
    png_write_end(Png, Info);
    png_destroy_write_struct(&Png, &Info);
    return Out;
}

// How WriteTiff stores the samples. The defaults give uncompressed strips; a 0 orientation, an
// empty palette or an empty profile leaves its tag out, and ExtraSample counts only with 2 or 4
// channels.
struct TTiffOptions {
    int Compression = COMPRESSION_NONE;
    int TileSize = 0; // tiles of this size when not 0, else strips of 2 rows
    int Orientation = 0;
    std::uint16_t ExtraSample = EXTRASAMPLE_UNASSALPHA;
    std::vector<std::uint16_t> Palette; // red, green and blue maps, 16-bit
    std::string Icc;
};

TBytes WriteTiff(const TSamples& S, const TTiffOptions& O = {})
{
    // TIFFOpen works on a named file, so the picture goes through a scratch folder and is read
    // back into memory at the end.
    TTestFolder Scratch{"pairlume-tiff-"};
    const std::string Path = (Scratch / "t.tif").string();
    TIFF* T = TIFFOpen(Path.c_str(), "w");
    TIFFSetField(T, TIFFTAG_IMAGEWIDTH, std::uint32_t(S.Width));
    TIFFSetField(T, TIFFTAG_IMAGELENGTH, std::uint32_t(S.Height));
    TIFFSetField(T, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(S.Channels));
    TIFFSetField(T, TIFFTAG_BITSPERSAMPLE, std::uint16_t(S.Bits));
    TIFFSetField(T, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const bool Grey = S.Channels <= 2;
    // The palette is tested before the channel count, as palette indices also come as one channel
    // and would be declared grey.
    TIFFSetField(T, TIFFTAG_PHOTOMETRIC,
                 !O.Palette.empty() ? PHOTOMETRIC_PALETTE : Grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    // Declares the last channel as opacity, either separate from the colours or already multiplied
    // into them. The pixel data look the same in both cases, so a reader has only this tag to go
    // by.
    if (S.Channels == 2 || S.Channels == 4) {
        const std::uint16_t Extra = O.ExtraSample;
        TIFFSetField(T, TIFFTAG_EXTRASAMPLES, 1, &Extra);
    }
    if (!O.Palette.empty()) {
        // The red, green and blue maps lie one after another: 768 values make N = 256. libtiff
        // gets no length and reads 2^BitsPerSample values from each pointer, so that tag must be
        // set first and N must match it.
        const std::size_t N = O.Palette.size() / 3;
        TIFFSetField(T, TIFFTAG_COLORMAP, O.Palette.data(), O.Palette.data() + N, O.Palette.data() + 2 * N);
    }
    TIFFSetField(T, TIFFTAG_COMPRESSION, O.Compression);
    if (O.Orientation)
        TIFFSetField(T, TIFFTAG_ORIENTATION, std::uint16_t(O.Orientation));
    if (!O.Icc.empty())
        TIFFSetField(T, TIFFTAG_ICCPROFILE, std::uint32_t(O.Icc.size()), O.Icc.data());
    // Samples must have 8 or 16 bits; fewer would give 0 bytes here. That is why the palette test
    // widens its 2-bit indices to 8.
    const int SampleBytes = S.Bits / 8;
    // Copies the rectangle at X0, Y0 into Buffer, whose rows are Stride pixels long. What lies
    // outside the picture stays 0: a 16 x 16 tile of four 16-bit channels takes 2048 bytes, of
    // which a 7 x 5 picture fills only the top-left part.
    const auto Pack = [&](int X0, int Y0, int W, int H, int Stride, std::vector<std::uint8_t>& Buffer) {
        Buffer.assign(std::size_t(Stride) * std::size_t(H) * S.Channels * SampleBytes, 0);
        for (int Y = 0; Y < H && Y0 + Y < S.Height; ++Y)
            for (int X = 0; X < W && X0 + X < S.Width; ++X)
                for (int C = 0; C < S.Channels; ++C) {
                    const std::uint16_t V = S.At(X0 + X, Y0 + Y, C);
                    const std::size_t At = ((std::size_t(Y) * Stride + X) * S.Channels + C) * SampleBytes;
                    // libtiff expects 16-bit samples in the machine's byte order, so they are
                    // copied as they are, unlike in the PNG writer, which puts the high byte first
                    // by hand.
                    if (SampleBytes == 2)
                        std::memcpy(&Buffer[At], &V, 2);
                    else
                        Buffer[At] = std::uint8_t(V);
                }
    };
    std::vector<std::uint8_t> Buffer;
    if (O.TileSize) {
        // The TIFF format requires tile sides that are multiples of 16. Tiles are always written
        // whole, even where they reach past the picture.
        TIFFSetField(T, TIFFTAG_TILEWIDTH, std::uint32_t(O.TileSize));
        TIFFSetField(T, TIFFTAG_TILELENGTH, std::uint32_t(O.TileSize));
        for (int Y = 0; Y < S.Height; Y += O.TileSize)
            for (int X = 0; X < S.Width; X += O.TileSize) {
                Pack(X, Y, O.TileSize, O.TileSize, O.TileSize, Buffer);
                TIFFWriteTile(T, Buffer.data(), std::uint32_t(X), std::uint32_t(Y), 0, 0);
            }
    } else {
        TIFFSetField(T, TIFFTAG_ROWSPERSTRIP, std::uint32_t(2));
        for (int Y = 0; Y < S.Height; Y += 2) {
            Pack(0, Y, S.Width, 2, S.Width, Buffer);
            // The last strip may be shorter: with 5 rows the strips start at 0, 2 and 4, and the
            // one at 4 holds min(2, 5 - 4) = 1 row.
            TIFFWriteEncodedStrip(T, TIFFComputeStrip(T, std::uint32_t(Y), 0), Buffer.data(),
                                  tmsize_t(std::size_t(S.Width) * std::min(2, S.Height - Y) * S.Channels * SampleBytes));
        }
    }
    // Closing writes out the directory and whatever is still buffered; the file is complete only
    // after this, so the read has to follow.
    TIFFClose(T);
    return ReadBytes(Path);
}

// A lossless WebP of 8-bit RGB or RGBA samples, with ICCP and EXIF chunks.
TBytes WriteWebp(const TSamples& S, const std::string& Icc = {}, const std::string& Exif = {})
{
    // Narrows each sample to a byte, so S must hold 8-bit samples. Anything but four channels is
    // encoded as RGB and needs three.
    std::vector<std::uint8_t> Rgb(S.V.begin(), S.V.end());
    std::uint8_t* Encoded = nullptr;
    // With these default settings the encoder may change the colour of fully clear pixels; shown
    // over black, they come out the same.
    const std::size_t Size =
        S.Channels == 4 ? WebPEncodeLosslessRGBA(Rgb.data(), S.Width, S.Height, S.Width * 4, &Encoded)
                        : WebPEncodeLosslessRGB(Rgb.data(), S.Width, S.Height, S.Width * 3, &Encoded);
    TBytes Out(Encoded, Encoded + Size);
    // The encoder allocated this buffer and the caller must release it, which is possible once Out
    // has its copy.
    WebPFree(Encoded);
    if (Icc.empty() && Exif.empty())
        return Out;
    const WebPData Image{Out.data(), Out.size()};
    // The 1 makes the mux keep its own copy of the image, so it does not depend on Out, which is
    // overwritten below.
    WebPMux* Mux = WebPMuxCreate(&Image, 1);
    if (!Icc.empty()) {
        const WebPData Chunk{reinterpret_cast<const std::uint8_t*>(Icc.data()), Icc.size()};
        WebPMuxSetChunk(Mux, "ICCP", &Chunk, 1);
    }
    if (!Exif.empty()) {
        const WebPData Chunk{reinterpret_cast<const std::uint8_t*>(Exif.data()), Exif.size()};
        WebPMuxSetChunk(Mux, "EXIF", &Chunk, 1);
    }
    WebPData Assembled;
    WebPMuxAssemble(Mux, &Assembled);
    Out.assign(Assembled.bytes, Assembled.bytes + Assembled.size);
    // The assembled file is a separate allocation that belongs to the caller; it is released only
    // after its bytes are in Out.
    WebPDataClear(&Assembled);
    WebPMuxDelete(Mux);
    return Out;
}

class Codecs : public TStereoFolderTest {};

} // namespace

// 8 and 16 bits, grey, colour, opacity, palettes, interlacing, tiles and
// compression: every picture is its samples by the program's rules, the
// 16-bit ones within a rounding step where an opacity multiplies them.
TEST_F(Codecs, EveryKindOfPictureGivesItsSamples)
{
    // The odd sides matter: 7 pixels of 2 bits end in the middle of a byte, and 5 rows leave a
    // TIFF strip half filled.
    const TSamples Rgb8 = MakeSamples(7, 5, 3, 8, false);
    const TSamples Rgb16 = MakeSamples(7, 5, 3, 16, false);
    const TSamples Rgba8 = MakeSamples(7, 5, 4, 8, true);
    const TSamples Rgba16 = MakeSamples(7, 5, 4, 16, true);
    const TSamples Grey8 = MakeSamples(7, 5, 1, 8, false);
    const TSamples Grey16 = MakeSamples(7, 5, 1, 16, false);
    const TSamples GreyAlpha8 = MakeSamples(7, 5, 2, 8, true);
    const TSamples Grey2 = MakeSamples(7, 5, 1, 2, false);
    // Four palette entries, the third half clear, the fourth clear.
    TSamples Indexed = MakeSamples(7, 5, 1, 2, false);
    const std::vector<png_color> Palette = {{200, 10, 20}, {30, 180, 40}, {50, 60, 250}, {250, 240, 30}};
    const std::vector<png_byte> PaletteOpacity = {255, 255, 128, 0};
    // The palette looked up by hand: each index becomes its red, green, blue and opacity, so
    // Expected can treat the picture as ordinary RGBA.
    TSamples IndexedColours{7, 5, 4, 8, {}};
    for (const std::uint16_t I : Indexed.V)
        IndexedColours.V.insert(IndexedColours.V.end(),
                                {Palette[I].red, Palette[I].green, Palette[I].blue, PaletteOpacity[I]});
    TSamples Grey2Colours{7, 5, 1, 8, {}};
    // Spreads 2-bit grey over 8 bits: 0, 1, 2 and 3 become 0, 85, 170 and 255.
    for (const std::uint16_t V : Grey2.V)
        Grey2Colours.V.push_back(std::uint16_t(V * 85));
    // An 8-bit TIFF palette has 256 entries per colour; the first four are used.
    std::vector<std::uint16_t> TiffPalette(3 * 256);
    for (std::size_t I = 0; I < 4; ++I) {
        // TIFF colour maps hold 16-bit values. Multiplying by 257 repeats the byte, so 200 becomes
        // 51400 (0xC8C8), and either rounding or taking the high byte gives 200 back.
        TiffPalette[I] = std::uint16_t(Palette[I].red * 257);
        TiffPalette[256 + I] = std::uint16_t(Palette[I].green * 257);
        TiffPalette[512 + I] = std::uint16_t(Palette[I].blue * 257);
    }
    TSamples IndexedOpaque{7, 5, 3, 8, {}};
    for (const std::uint16_t I : Indexed.V)
        IndexedOpaque.V.insert(IndexedOpaque.V.end(), {Palette[I].red, Palette[I].green, Palette[I].blue});
    // The same indices, stored one to a byte as WriteTiff needs them.
    TSamples Indexed8 = Indexed;
    Indexed8.Bits = 8;

    struct TCase {
        // Also the name of the file on disk, whose extension decides how it is opened; the endings
        // in mixed case check that case does not matter.
        const char* Name;
        TBytes File;
        // A reference to one of the sample sets above, so those must outlive the table; a
        // temporary would not do here.
        const TSamples& Shows;
        bool Alpha;
        int Tolerance;
    };
    TPngOptions Interlaced;
    Interlaced.Interlaced = true;
    TPngOptions PaletteFile;
    PaletteFile.ColourType = PNG_COLOR_TYPE_PALETTE;
    PaletteFile.Palette = Palette;
    PaletteFile.PaletteOpacity = PaletteOpacity;
    TTiffOptions Lzw;
    Lzw.Compression = COMPRESSION_LZW;
    TTiffOptions Tiled;
    // Larger than the picture in both directions, so the decoder has to drop the padding of the
    // tile.
    Tiled.TileSize = 16;
    Tiled.Compression = COMPRESSION_ADOBE_DEFLATE;
    TTiffOptions Associated;
    Associated.ExtraSample = EXTRASAMPLE_ASSOCALPHA;
    TTiffOptions TiffPaletteFile;
    TiffPaletteFile.Palette = TiffPalette;
    // Colours already multiplied by their opacity show as they are stored.
    TSamples Premultiplied = Rgba8;
    TSamples PremultipliedColours{7, 5, 3, 8, {}};
    for (std::size_t I = 0; I < Premultiplied.V.size(); I += 4)
        for (std::size_t K = 0; K < 3; ++K) {
            // Rounds as Expected does; the opacity at I + 3 is not changed by the loop, so all
            // three colours use the same value.
            Premultiplied.V[I + K] = std::uint16_t((Premultiplied.V[I + K] * Premultiplied.V[I + 3] + 127) / 255);
            PremultipliedColours.V.push_back(Premultiplied.V[I + K]);
        }

    const TCase Cases[] = {
        {"rgb8.png", WritePng(Rgb8), Rgb8, false, 0},
        {"rgb16.PNG", WritePng(Rgb16), Rgb16, false, 0},
        {"rgba8.png", WritePng(Rgba8), Rgba8, true, 0},
        {"rgba16.png", WritePng(Rgba16), Rgba16, true, 1},
        {"grey8.png", WritePng(Grey8), Grey8, false, 0},
        {"grey16.png", WritePng(Grey16), Grey16, false, 0},
        {"grey-alpha8.png", WritePng(GreyAlpha8), GreyAlpha8, true, 0},
        {"grey2.png", WritePng(Grey2), Grey2Colours, false, 0},
        {"palette.png", WritePng(Indexed, PaletteFile), IndexedColours, true, 0},
        {"interlaced-rgba16.png", WritePng(Rgba16, Interlaced), Rgba16, true, 1},
        {"interlaced-rgb8.png", WritePng(Rgb8, Interlaced), Rgb8, false, 0},
        {"rgb8.tif", WriteTiff(Rgb8), Rgb8, false, 0},
        {"rgb16-lzw.TIFF", WriteTiff(Rgb16, Lzw), Rgb16, false, 0},
        {"rgba8.tif", WriteTiff(Rgba8), Rgba8, true, 0},
        {"rgba16-tiled.tiff", WriteTiff(Rgba16, Tiled), Rgba16, true, 1},
        {"premultiplied.tif", WriteTiff(Premultiplied, Associated), PremultipliedColours, false, 0},
        // libtiff keeps the high byte of 16-bit grey.
        {"grey16.tif", WriteTiff(Grey16), Grey16, false, 1},
        {"grey-alpha8.tif", WriteTiff(GreyAlpha8), GreyAlpha8, true, 0},
        {"palette.tif", WriteTiff(Indexed8, TiffPaletteFile), IndexedOpaque, false, 0},
        {"rgb8.webp", WriteWebp(Rgb8), Rgb8, false, 0},
        {"rgba8.WebP", WriteWebp(Rgba8), Rgba8, true, 1},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // An empty file means that the writer failed; stopping here keeps that apart from a
        // decoding error.
        ASSERT_FALSE(C.File.empty());
        TBitmap Want;
        Expected(C.Shows, C.Alpha, Want);
        TBitmap Got;
        LoadImageFile(Write(C.Name, C.File), Got);
        // Brings the loaded picture to the format of Want, whatever format the loader chose.
        Got.SetPixelFormat(pf24bit);
        EXPECT_LE(LargestDifference(Got, Want), C.Tolerance);
    }
}

// Each format hands over its ICC profile and its Exif block, and the
// orientation that a TIFF tag or the Exif block records turns the picture
// as it does a JPEG (6: a quarter turn clockwise).
TEST_F(Codecs, ProfilesExifAndOrientationComeAlong)
{
    // Unequal sides make a missing turn show in the size already: 6 x 4 must come out as 4 x 6.
    const TSamples S = MakeSamples(6, 4, 3, 8, false);
    TBitmap Upright;
    Expected(S, false, Upright);
    TColourSpace Wide;
    Wide.Primaries = 9;
    Wide.Transfer = 13;
    Wide.Red = {0.708, 0.292};
    Wide.Green = {0.170, 0.797};
    Wide.Blue = {0.131, 0.046};
    Wide.White = {0.3127, 0.3290};
    // Built by the program rather than from filler bytes, because libpng may refuse to write a
    // profile with a malformed header.
    const std::string Icc = ProfileOfColourSpace(Wide);
    const std::string Exif = ExifWithOrientation(6);
    TPngOptions Png;
    Png.Icc = Icc;
    Png.Exif = Exif;
    TTiffOptions Tiff;
    Tiff.Icc = Icc;
    // The same turn as value 6 in the Exif block, but stored in the TIFF's own tag; the TIFF case
    // therefore expects no Exif block.
    Tiff.Orientation = ORIENTATION_RIGHTTOP;
    using TDecode = void (*)(const std::uint8_t*, std::size_t, TBitmap&, TPictureMetadata*, std::int64_t);
    const struct {
        const char* Name;
        TBytes File;
        // Called directly instead of through LoadImageFile, so the test can receive the metadata.
        TDecode Decode;
        // The case with the prefix expects the same block as the plain one: the six prefix bytes
        // must be gone.
        std::string WantExif;
    } Cases[] = {
        {"png", WritePng(S, Png), DecodePng, Exif},
        {"tiff", WriteTiff(S, Tiff), DecodeTiff, ""},
        {"webp", WriteWebp(S, Icc, Exif), DecodeWebp, Exif},
        // Some writers keep a JPEG's "Exif\0\0" before the block.
        {"webp with prefix", WriteWebp(S, Icc, std::string("Exif\0\0", 6) + Exif), DecodeWebp, Exif},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TBitmap B;
        TPictureMetadata M;
        C.Decode(C.File.data(), C.File.size(), B, &M, MaxPicturePixels);
        EXPECT_EQ(M.Icc, Icc);
        EXPECT_EQ(M.Exif, C.WantExif);
        // The sizes are asserted, not just expected, since the loop below reads pixels by them.
        ASSERT_EQ(B.Width(), 4);
        ASSERT_EQ(B.Height(), 6);
        // Turned clockwise: the stored top-left pixel shows top right.
        for (int Y = 0; Y < 6; ++Y)
            for (int X = 0; X < 4; ++X)
                ASSERT_EQ(B.Pixel(X, Y), Upright.Pixel(Y, 3 - X)) << X << "," << Y;
    }
}

// Broken, cut, lying and foreign files: a Japanese message naming the file
// and the bitmap unchanged; a stated size past the cap is refused before
// the pixels are asked for.
TEST_F(Codecs, BadFilesAreRefusedWithTheirNames)
{
    const TSamples S = MakeSamples(40, 30, 3, 8, false);
    const TBytes Png = WritePng(S), Tiff = WriteTiff(S), Webp = WriteWebp(S);
    // Keep must not exceed the size of B.
    const auto Cut = [](const TBytes& B, std::size_t Keep) { return TBytes(B.begin(), B.begin() + std::ptrdiff_t(Keep)); };
    // A PNG header stating 20000 x 20000 with its checksum right.
    TBytes HugePng = Png;
    {
        // 0x4E20 is 20000. After the 8-byte signature and the 4-byte chunk length, the header's
        // type stands at 12 and its width and height at 16 and 20.
        const std::uint8_t Size[8] = {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20};
        std::memcpy(&HugePng[16], Size, 8);
        // The checksum covers the 4 type bytes and the 13 data bytes, 17 from offset 12, and is
        // stored at 29, high byte first. With a wrong one the file would count as damaged and
        // never reach the size check.
        const std::uint32_t Crc = std::uint32_t(crc32(crc32(0, nullptr, 0), &HugePng[12], 17));
        for (int I = 0; I < 4; ++I)
            HugePng[29 + std::size_t(I)] = std::uint8_t(Crc >> (24 - 8 * I));
    }
    // A TIFF whose width and height tags say 30000 x 30000.
    const TSamples Tiny = MakeSamples(1, 1, 3, 8, false);
    TBytes HugeTiff = WriteTiff(Tiny);
    // Looks for the entries of tags 0x0100 and 0x0101 with 16-bit values, low byte first, and sets
    // the value 8 bytes into each: 0x30, 0x75 is 30000. The search starts after the 8-byte header
    // and steps by 2, as directories begin at even offsets. A 1 x 1 picture leaves little else
    // that could be taken for an entry.
    for (std::size_t I = 8; I + 12 <= HugeTiff.size(); I += 2)
        if ((HugeTiff[I] == 0x00 || HugeTiff[I] == 0x01) && HugeTiff[I + 1] == 0x01 && HugeTiff[I + 2] == 3) {
            HugeTiff[I + 8] = 0x30;
            HugeTiff[I + 9] = 0x75;
        }
    TBytes Garbage = Png;
    // Spares the signature and header, which end at byte 33, and the 12-byte end chunk, so the
    // file still looks like a PNG of the right size and fails only in its compressed data.
    for (std::size_t I = 60; I < Garbage.size() - 12; ++I)
        Garbage[I] = std::uint8_t(I * 37);
    const std::string TooLarge = "画像が大きすぎます";
    // The cut files keep their opening bytes and so count as damaged, not as foreign: 40 bytes of
    // the TIFF still hold its 8-byte header.
    const struct {
        const char* Name;
        TBytes File;
        // The beginning of the expected message; the ending with the path is checked separately.
        std::string Words;
    } Cases[] = {
        {"empty.png", {}, "このファイルは PNG ファイルではありません"},
        {"jpeg.png", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}, "このファイルは PNG ファイルではありません"},
        {"cut.png", Cut(Png, Png.size() / 2), "PNG ファイルが壊れているため、読み込めません"},
        {"garbage.png", Garbage, "PNG ファイルが壊れているため、読み込めません"},
        {"huge.png", HugePng, TooLarge + " (20000×20000 ピクセル)"},
        {"empty.tif", {}, "このファイルは TIFF ファイルではありません"},
        {"cut.tif", Cut(Tiff, 40), "TIFF ファイルが壊れているため、読み込めません"},
        {"huge.tif", HugeTiff, TooLarge + " (30000×30000 ピクセル)"},
        {"empty.webp", {}, "このファイルは WebP ファイルではありません"},
        {"text.webp", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'},
         "このファイルは WebP ファイルではありません"},
        {"cut.webp", Cut(Webp, Webp.size() / 2), "WebP ファイルが壊れているため、読み込めません"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Path = Write(C.Name, C.File);
        TBitmap B;
        // Gives the bitmap a size that none of the files state, so a loader that touched it before
        // failing would show.
        B.Allocate(pf24bit, 2, 2);
        const std::string Message = ErrorOf([&] { LoadImageFile(Path, B); });
        // Searching backwards from position 0 can match only there, so this tests how the message
        // begins.
        EXPECT_EQ(Message.rfind(C.Words, 0), 0u) << Message;
        EXPECT_TRUE(Message.ends_with("。\r\n" + Path)) << Message;
        EXPECT_EQ(B.Width(), 2);
    }
}
