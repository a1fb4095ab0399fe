#pragma once
// JPEG files for tests, written with libjpeg directly so that they do not
// depend on the encoder under test, and a look at their markers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace pairlume::testing {

struct TJpegParams {
    int Width = 16;
    int Height = 16;
    int Components = 3;                 // of the samples given
    J_COLOR_SPACE InSpace = JCS_RGB;
    J_COLOR_SPACE FileSpace = JCS_UNKNOWN; // JCS_UNKNOWN: the library's default for InSpace
    int Quality = 90;
    bool Progressive = false;
    bool FloatDct = true;
};

// Samples row by row, Components per pixel.
std::vector<std::uint8_t> WriteJpeg(const TJpegParams& Params, const std::vector<std::uint8_t>& Samples);

// A picture with smooth and sharp parts, Components samples per pixel.
std::vector<std::uint8_t> TestSamples(int Width, int Height, int Components);

// A photo-like colour JPEG file of TestSamples, made with libjpeg directly.
inline std::vector<std::uint8_t> PhotoJpeg(int Width, int Height, bool Progressive = false)
{
    TJpegParams P;
    P.Width = Width;
    P.Height = Height;
    P.Progressive = Progressive;
    return WriteJpeg(P, TestSamples(Width, Height, 3));
}

struct TJpegMarkers {
    bool Progressive = false;  // SOF2
    bool Baseline = false;     // SOF0
    int Scans = 0;
    bool AnyStandardHuffmanTable = false; // a DHT table equal to one of the example tables of the standard
    int HuffmanTables = 0;
    // Each component's horizontal and vertical sampling factors, from the
    // frame header: {{2, 2}, {1, 1}, {1, 1}} for the library's default colour.
    std::vector<std::pair<int, int>> Sampling;
};
TJpegMarkers ReadMarkers(const std::vector<std::uint8_t>& File);

// The file with its last scan repeated Extra more times before the end.
std::vector<std::uint8_t> RepeatLastScan(const std::vector<std::uint8_t>& File, int Extra);

} // namespace pairlume::testing
