// Writes a deterministic photo-like JPEG for the benchmarks: soft gradients,
// large and small structure and a fine grain, as a camera's picture has, so
// that the file's size and its decoding cost are those of a real photo.
//
//     make_photo OUT.jpg WIDTH HEIGHT SHIFT SEED [QUALITY]
//
// SHIFT moves the scene to the left by that many pixels (the other eye's
// view); SEED changes only the grain. Same arguments, same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "tests/LatticeHash.h"

namespace {

using pairlume::test::LatticeHash;

// Smooth value noise in [0, 1) on a lattice of Cell pixels.
float ValueNoise(int X, int Y, int Cell, std::uint32_t Seed)
{
    const int CX = X >= 0 ? X / Cell : (X - Cell + 1) / Cell;
    const int CY = Y / Cell;
    const float FX = float(X - CX * Cell) / float(Cell);
    const float FY = float(Y - CY * Cell) / float(Cell);
    const float SX = FX * FX * (3 - 2 * FX);
    const float SY = FY * FY * (3 - 2 * FY);
    auto V = [&](int I, int J) { return float(LatticeHash(CX + I, CY + J, Seed) >> 8) / 16777216.0f; };
    const float Top = V(0, 0) + (V(1, 0) - V(0, 0)) * SX;
    const float Bottom = V(0, 1) + (V(1, 1) - V(0, 1)) * SX;
    return Top + (Bottom - Top) * SY;
}

std::uint8_t Clamp(float V) { return std::uint8_t(V < 0 ? 0 : V > 255 ? 255 : V + 0.5f); }

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: make_photo OUT.jpg WIDTH HEIGHT SHIFT SEED [QUALITY]\n");
        return 2;
    }
    const int W = std::atoi(argv[2]);
    const int H = std::atoi(argv[3]);
    const int Shift = std::atoi(argv[4]);
    const auto Seed = std::uint32_t(std::strtoul(argv[5], nullptr, 10));
    const int Quality = argc > 6 ? std::atoi(argv[6]) : 92;
    if (W <= 0 || H <= 0 || W > 20000 || H > 20000) {
        std::fprintf(stderr, "make_photo: bad size\n");
        return 2;
    }
    std::FILE* Out = std::fopen(argv[1], "wb");
    if (!Out) {
        std::perror(argv[1]);
        return 1;
    }
    jpeg_compress_struct Info;
    jpeg_error_mgr Errors;
    Info.err = jpeg_std_error(&Errors);
    jpeg_create_compress(&Info);
    jpeg_stdio_dest(&Info, Out);
    Info.image_width = JDIMENSION(W);
    Info.image_height = JDIMENSION(H);
    Info.input_components = 3;
    Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, Quality, TRUE);
    jpeg_start_compress(&Info, TRUE);

    std::vector<std::uint8_t> Row(std::size_t(W) * 3);
    const float Horizon = float(H) * 0.42f;
    for (int Y = 0; Y < H; ++Y) {
        for (int X = 0; X < W; ++X) {
            const int SX = X + Shift; // the scene, seen from the other eye
            // Large shapes, middle detail and fine texture of the scene.
            const float Large = ValueNoise(SX, Y, 700, 1) * 0.6f + ValueNoise(SX, Y, 260, 2) * 0.4f;
            const float Detail = ValueNoise(SX, Y, 48, 3) * 0.6f + ValueNoise(SX, Y, 11, 4) * 0.4f;
            const float Texture = ValueNoise(SX, Y, 3, 5);
            float R, G, B;
            if (float(Y) < Horizon + (Large - 0.5f) * float(H) * 0.15f) {
                // Sky: a gradient with soft clouds.
                const float T = float(Y) / Horizon;
                const float Cloud = std::fmax(0.0f, Large - 0.45f) * 300.0f + Detail * 20.0f;
                R = 90 + 80 * T + Cloud;
                G = 140 + 60 * T + Cloud;
                B = 220 + 20 * T + Cloud * 0.8f;
            } else {
                // Ground: vegetation and stone with shading.
                const float Shade = 0.55f + 0.45f * Large;
                R = (70 + 90 * Detail + 40 * Texture) * Shade;
                G = (90 + 110 * Detail + 30 * Texture) * Shade;
                B = (40 + 50 * Detail + 30 * Texture) * Shade;
            }
            const float Grain = float(int(LatticeHash(X, Y, Seed + 100) & 15) - 8) * 0.7f;
            Row[std::size_t(X) * 3] = Clamp(R + Grain);
            Row[std::size_t(X) * 3 + 1] = Clamp(G + Grain);
            Row[std::size_t(X) * 3 + 2] = Clamp(B + Grain);
        }
        JSAMPROW P = Row.data();
        jpeg_write_scanlines(&Info, &P, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    if (std::fclose(Out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
