/*
 * Encodes raw samples to JPEG in memory with libjpeg, and walks the bytes of a finished JPEG to
 * report on it or to lengthen it. The reading half rests on one marker walk, which steps over
 * entropy-coded data and yields marker offsets in file order. The summary of frame, scans and
 * Huffman tables and the repeating of the last scan both index the file from those offsets, so
 * they expect well-formed input such as the encoder here produces.
 */
#include "JpegTestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace pairlume::testing {

// Samples must hold at least Width * Height * Components bytes, as the size is not checked here.
std::vector<std::uint8_t> WriteJpeg(const TJpegParams& Params, const std::vector<std::uint8_t>& Samples)
{
    jpeg_compress_struct Info;
    jpeg_error_mgr Errors;
    Info.err = jpeg_std_error(&Errors); // a test file that fails to encode ends the test program
    jpeg_create_compress(&Info);
    unsigned char* Buffer = nullptr;
    unsigned long Size = 0;
    // libjpeg keeps these two addresses and allocates the buffer itself, so Buffer and Size are
    // final only after jpeg_finish_compress.
    jpeg_mem_dest(&Info, &Buffer, &Size);
    Info.image_width = JDIMENSION(Params.Width);
    Info.image_height = JDIMENSION(Params.Height);
    Info.input_components = Params.Components;
    Info.in_color_space = Params.InSpace;
    // Derives its defaults from in_color_space and overwrites earlier settings, so it comes after
    // the input fields and before every adjustment below.
    jpeg_set_defaults(&Info);
    if (Params.FileSpace != JCS_UNKNOWN)
        jpeg_set_colorspace(&Info, Params.FileSpace);
    if (Params.FloatDct)
        Info.dct_method = JDCT_FLOAT;
    jpeg_set_quality(&Info, Params.Quality, TRUE);
    // The scan script depends on the file's colour space, so this has to follow
    // jpeg_set_colorspace.
    if (Params.Progressive)
        jpeg_simple_progression(&Info);
    jpeg_start_compress(&Info, TRUE);
    while (Info.next_scanline < Info.image_height) {
        JSAMPROW Row = const_cast<JSAMPROW>(Samples.data() + std::size_t(Info.next_scanline) * Params.Width * Params.Components);
        jpeg_write_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    std::vector<std::uint8_t> File(Buffer, Buffer + Size);
    std::free(Buffer);
    return File;
}

// The divisors are kept at 1 or more, so a picture one pixel wide or high does not divide by zero.
std::vector<std::uint8_t> TestSamples(int Width, int Height, int Components)
{
    std::vector<std::uint8_t> S(std::size_t(Width) * Height * Components);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            for (int C = 0; C < Components; ++C) {
                // A gradient per channel with a sharp-edged square in the middle.
                int V = (X * 255 / std::max(Width - 1, 1) + Y * 97 / std::max(Height - 1, 1) + C * 60) % 256;
                // Both bounds are exclusive: at width 16 the square covers columns 5 to 11.
                if (X > Width / 4 && X < Width * 3 / 4 && Y > Height / 4 && Y < Height * 3 / 4)
                    V = C == 1 ? 230 : 20;
                S[(std::size_t(Y) * Width + X) * Components + C] = std::uint8_t(V);
            }
    return S;
}

namespace {

// The example tables of the JPEG standard (K.3), which libjpeg writes when
// it does not optimise: code counts per length, then the symbols.
struct TStandardTable {
    std::uint8_t Bits[16];
    int Symbols;
};
const TStandardTable StandardTables[] = {
    {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, 12},    // DC luminance
    {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, 12},    // DC chrominance
    {{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}, 162}, // AC luminance
    {{0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}, 162}, // AC chrominance
};

// Big-endian, and the value counts its own two bytes: 0x00 0x11 is 17, so 15 bytes of payload
// follow.
int SegmentLength(const std::vector<std::uint8_t>& F, std::size_t At) { return (F[At] << 8) | F[At + 1]; }

// Offsets of every marker (the 0xFF byte) in order, stopping at EOI.
struct TMarker {
    std::size_t At;
    std::uint8_t Code;
};

std::vector<TMarker> Markers(const std::vector<std::uint8_t>& F)
{
    std::vector<TMarker> M;
    // Skips SOI, which has no length field.
    std::size_t P = 2;
    while (P + 1 < F.size()) {
        if (F[P] != 0xFF) {
            ++P;
            continue;
        }
        const std::uint8_t Code = F[P + 1];
        // Steps one byte, not two, so that the second 0xFF of a pair is still tried as the start
        // of a marker.
        if (Code == 0x00 || Code == 0xFF || (Code >= 0xD0 && Code <= 0xD7)) {
            ++P; // stuffed byte, fill byte or restart marker inside entropy-coded data
            continue;
        }
        M.push_back({P, Code});
        if (Code == 0xD9)
            break;
        // For SOS the length covers only the scan header, so the walk goes on inside the
        // compressed data and searches byte by byte for the next marker.
        P += 2 + std::size_t(SegmentLength(F, P + 2));
    }
    return M;
}

} // namespace

TJpegMarkers ReadMarkers(const std::vector<std::uint8_t>& File)
{
    TJpegMarkers R;
    for (const TMarker& M : Markers(File)) {
        if (M.Code == 0xC0)
            R.Baseline = true;
        if (M.Code == 0xC2)
            R.Progressive = true;
        if (M.Code == 0xC0 || M.Code == 0xC2) {
            // Length, precision, height, width, component count, then three
            // bytes a component: its id, H << 4 | V and its table.
            const int Components = File[M.At + 9];
            for (int C = 0; C < Components; ++C) {
                // The frame's fixed part ends at offset 9 and the first component id is at 10,
                // hence 11. A byte of 0x22 gives {2, 2}.
                const std::uint8_t Factors = File[M.At + 11 + 3 * std::size_t(C)];
                R.Sampling.emplace_back(Factors >> 4, Factors & 15);
            }
        }
        if (M.Code == 0xDA)
            ++R.Scans;
        if (M.Code != 0xC4)
            continue;
        const std::size_t End = M.At + 2 + std::size_t(SegmentLength(File, M.At + 2));
        std::size_t P = M.At + 4;
        // One DHT segment may carry several tables, so the loop runs to the segment's end and
        // counts each.
        while (P < End) {
            ++R.HuffmanTables;
            const std::uint8_t* Bits = &File[P + 1];
            int Count = 0;
            for (int I = 0; I < 16; ++I)
                Count += Bits[I];
            for (const TStandardTable& S : StandardTables)
                if (std::memcmp(Bits, S.Bits, 16) == 0 && Count == S.Symbols)
                    R.AnyStandardHuffmanTable = true;
            // One class and id byte, 16 counts, then the symbols: a table with 12 symbols takes 29
            // bytes.
            P += 17 + std::size_t(Count);
        }
    }
    return R;
}

std::vector<std::uint8_t> RepeatLastScan(const std::vector<std::uint8_t>& File, int Extra)
{
    const std::vector<TMarker> M = Markers(File);
    // Zero can mean "not found" because the marker walk starts at offset 2.
    std::size_t LastScan = 0, End = 0;
    for (const TMarker& Mk : M) {
        if (Mk.Code == 0xDA)
            LastScan = Mk.At;
        if (Mk.Code == 0xD9)
            End = Mk.At;
    }
    if (LastScan == 0 || End == 0)
        throw std::runtime_error("no scan");
    std::vector<std::uint8_t> Out(File.begin(), File.begin() + std::ptrdiff_t(End));
    // Copies from the SOS marker up to EOI: with the scan at 600 and EOI at 1000, each repeat adds
    // 400 bytes. Extra of 0 gives the file back unchanged.
    for (int I = 0; I < Extra; ++I)
        Out.insert(Out.end(), File.begin() + std::ptrdiff_t(LastScan), File.begin() + std::ptrdiff_t(End));
    Out.insert(Out.end(), File.begin() + std::ptrdiff_t(End), File.end());
    return Out;
}

} // namespace pairlume::testing
