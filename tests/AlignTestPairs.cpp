/*
 * Makes synthetic stereo pairs whose misalignment is known exactly, and measures how well an
 * alignment recovers it. The scene is a function of continuous coordinates and a seed, so the
 * right view is computed at the transformed points and not resampled from the left one.
 * MakeHardPair builds on such a pair by changing the exposure, adding grain and, if asked,
 * enlarging; MeasuredCase gives the matching true values for CornerErrorPercent. Rows are shared
 * among threads, but each depends only on its own position and the seed, so the pictures don't
 * vary with the number of cores.
 */
#include "AlignTestPairs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/LatticeHash.h"

namespace pairlume::test {

namespace {

constexpr double Pi = 3.14159265358979323846;

// Value noise in [0, 1] with a smooth (quintic) blend, one lattice step per Cell.
double Noise(double X, double Y, double Cell, std::uint32_t Seed)
{
    const double U = X / Cell;
    const double V = Y / Cell;
    const double FU = std::floor(U);
    const double FV = std::floor(V);
    // Rounded down, not toward zero, since right-view points can lie left of or above the picture:
    // at U = -0.5 the cell is -1 and the fraction 0.5.
    const auto I = std::int32_t(FU);
    const auto J = std::int32_t(FV);
    // Runs from 0 to 1 with no slope at either end, so neighbouring cells join without a visible
    // crease.
    auto Fade = [](double T) { return T * T * T * (T * (T * 6 - 15) + 10); };
    const double SX = Fade(U - FU);
    const double SY = Fade(V - FV);
    // The shift leaves 24 bits, and dividing by 2^24 - 1 makes the largest hash exactly 1.
    auto At = [&](int DI, int DJ) { return double(LatticeHash(I + DI, J + DJ, Seed) >> 8) / 16777215.0; };
    const double Top = At(0, 0) + (At(1, 0) - At(0, 0)) * SX;
    const double Bottom = At(0, 1) + (At(1, 1) - At(0, 1)) * SX;
    return Top + (Bottom - Top) * SY;
}

// The scene at a point, in blue, green and red: soft gradients, patches with
// sharp edges and a fine texture, at sizes that follow the picture's width.
void Scene(double X, double Y, double Unit, std::uint32_t Seed, double& B, double& G, double& R)
{
    const double Soft = 0.5 * Noise(X, Y, 90 * Unit, Seed) + 0.3 * Noise(X, Y, 37 * Unit, Seed + 1);
    const double Fine = 0.5 * Noise(X, Y, 13 * Unit, Seed + 2) + 0.5 * Noise(X, Y, 5 * Unit, Seed + 3);
    // Patches: a threshold of noise, with an edge about a pixel wide.
    const double Edge = (Noise(X, Y, 31 * Unit, Seed + 4) - 0.5) * 31 * Unit * 0.6;
    // The factor 31 * Unit matches the noise's cell, so the edge keeps its width in pixels at any
    // picture size. At Unit 1 the slope is 18.6, and a patch is fully on or off once the noise is
    // about 0.027 away from 0.5.
    const double Patch = std::clamp(0.5 + Edge, 0.0, 1.0);
    // Lies between 0.15 and 0.98. The tint adds or takes up to 0.1, so blue and red can pass 255
    // and rely on the clamp in Byte.
    const double L = 0.15 + 0.35 * Soft + 0.25 * Fine + 0.3 * Patch;
    const double Tint = Noise(X, Y, 200 * Unit, Seed + 5) - 0.5;
    B = 255 * (L - 0.2 * Tint);
    G = 255 * L;
    R = 255 * (L + 0.2 * Tint);
}

std::uint8_t Byte(double V) { return std::uint8_t(std::clamp(std::lround(V), 0L, 255L)); }

void Put(TBitmap& Picture, int X, int Y, double B, double G, double R)
{
    std::uint8_t* P = Picture.ScanLine(Y) + 3 * X;
    P[0] = Byte(B);
    P[1] = Byte(G);
    P[2] = Byte(R);
}

// Rows are independent; the machine's cores share them.
template <class F>
void ForRows(int Height, F Row)
{
    // hardware_concurrency may return 0 when the count is unknown; one thread is then used.
    const int Threads = int(std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
    std::vector<std::thread> Workers;
    for (int T = 0; T < Threads; ++T)
        Workers.emplace_back([=] {
            // Rows are dealt out in turn: with 4 threads, thread 1 makes rows 1, 5, 9 and so on.
            // Row must therefore write nothing but its own line. Whatever it refers to stays alive
            // because ForRows joins all threads before returning.
            for (int Y = T; Y < Height; Y += Threads)
                Row(Y);
        });
    for (std::thread& W : Workers)
        W.join();
}

} // namespace

// The same misalignment in a picture of another size: vertical offsets follow the height and
// disparity the width, so 12 px at 1600 rows become 24 px at 3200. Angle and scale carry over as
// they are, which fits an enlargement that keeps the proportions.
TAlignCase Enlarged(const TAlignCase& Case, int Width, int Height)
{
    TAlignCase Result = Case;
    Result.VerticalPx = Case.VerticalPx * Height / Case.Height;
    Result.Disparity = Case.Disparity * Width / Case.Width;
    Result.Width = Width;
    Result.Height = Height;
    return Result;
}

// The largest row error over the picture, in percent of its height. The difference of the two
// corrections is linear in X and Y, so its extreme lies at a corner and four points are enough.
// Horizontal differences don't count. An offset wrong by 8 px alone gives 0.5 at 1600 rows.
double CornerErrorPercent(const TAlignCase& Case, const TStereoAlignment& Measured)
{
    // Both corrections move a right point (X, Y), taken about the centre, to
    // the left row  -S sin(theta) X + S cos(theta) Y - V  about the centre.
    auto Row = [](double V, double RotationDeg, double S, double X, double Y) {
        const double Theta = RotationDeg * Pi / 180;
        return -S * std::sin(Theta) * X + S * std::cos(Theta) * Y - V;
    };
    double Worst = 0;
    for (const double X : {-(Case.Width - 1) / 2.0, (Case.Width - 1) / 2.0})
        for (const double Y : {-(Case.Height - 1) / 2.0, (Case.Height - 1) / 2.0})
            Worst = std::max(Worst, std::abs(Row(Case.VerticalPx, Case.RotationDeg, Case.Scale, X, Y) -
                                             Row(Measured.VerticalPx, Measured.RotationDeg, Measured.Scale, X, Y)));
    return Worst / Case.Height * 100;
}

void MakeScene(TBitmap& Picture, int Width, int Height, std::uint32_t Seed)
{
    Picture.Allocate(pf24bit, Width, Height);
    // Features grow with the width, so one seed shows the same scene at every size. MakeStereoPair
    // must use the same unit, or its two views would show different scenes.
    const double Unit = Width / 1500.0;
    ForRows(Height, [&](int Y) {
        for (int X = 0; X < Width; ++X) {
            double B, G, R;
            Scene(X, Y, Unit, Seed, B, G, R);
            Put(Picture, X, Y, B, G, R);
        }
    });
}

// Left is the plain scene. Each right pixel is mapped through the true correction to a left point,
// shifted sideways by its depth, and the scene is computed there; correcting Right by the case's
// values thus brings its rows onto Left's.
void MakeStereoPair(const TAlignCase& Case, TBitmap& Left, TBitmap& Right)
{
    const int W = Case.Width;
    const int H = Case.Height;
    MakeScene(Left, W, H, Case.Seed);
    Right.Allocate(pf24bit, W, H);
    const double Unit = W / 1500.0;
    const double CX = (W - 1) / 2.0;
    const double CY = (H - 1) / 2.0;
    const double Theta = Case.RotationDeg * Pi / 180;
    const double C = Case.Scale * std::cos(Theta);
    const double S = Case.Scale * std::sin(Theta);
    ForRows(H, [&](int Y) {
        for (int X = 0; X < W; ++X) {
            // The left point this right pixel shows once corrected: turned
            // counter-clockwise on screen ([c s; -s c] with y down), scaled,
            // moved up by the vertical offset.
            const double DX = X - CX;
            // Taken about the centre, with the same signs as the row formula in
            // CornerErrorPercent; the two must change together.
            const double DY = Y - CY;
            const double QX = CX + C * DX + S * DY;
            const double QY = CY - S * DX + C * DY - Case.VerticalPx;
            // Nearer in the middle and towards the bottom, as a landscape is.
            const double Depth = (0.5 + 0.5 * std::sin(Pi * QX / W)) * (0.6 + 0.4 * QY / H);
            // With DepthRange a feature stands KnownParallax pixels further right in Right than in
            // Left. Otherwise a positive Disparity moves it left, by 0.3 to 1 times its value
            // within the picture: 12 to 40 px for 40.
            const double Shown = Case.DepthRange ? QX - KnownParallax(Case, QY) : QX + Case.Disparity * Depth;
            double B, G, R;
            Scene(Shown, QY, Unit, Case.Seed, B, G, R);
            Put(Right, X, Y, B, G, R);
        }
    });
}

// Parallax by left-view row: FarPx in the top fifth, NearPx in the bottom fifth and linear
// between. Halfway down, T is 0.5, so -10 and 20 give 5.
double KnownParallax(const TAlignCase& Case, double Y)
{
    const double T = std::clamp((Y / Case.Height - 0.2) / 0.6, 0.0, 1.0);
    return Case.FarPx + (Case.NearPx - Case.FarPx) * T;
}

namespace {

double Grey(const TBitmap& B, int X, int Y)
{
    const std::uint8_t* P = B.ScanLine(Y) + 3 * X;
    return 0.114 * P[0] + 0.587 * P[1] + 0.299 * P[2];
}

} // namespace

// Measures the sideways shift between the views in rows Y0 to Y1 by matching blocks, and returns
// the median, positive when Right's features lie further right, as in KnownParallax. The rows must
// lie within both pictures. The margin of MaxShift + 1 columns keeps every shifted block inside
// them.
double ProbeParallax(const TBitmap& Left, const TBitmap& Right, int Y0, int Y1, int MaxShift)
{
    constexpr int Block = 16;
    const int W = std::min(Left.Width(), Right.Width());
    std::vector<double> Found;
    for (int BY = Y0; BY + Block <= Y1; BY += Block)
        for (int BX = MaxShift + 1; BX + Block + MaxShift + 1 <= W; BX += Block + 8) {
            std::vector<double> Cost;
            for (int D = -MaxShift; D <= MaxShift; ++D) {
                double Sum = 0;
                for (int Y = BY; Y < BY + Block; ++Y)
                    for (int X = BX; X < BX + Block; ++X)
                        Sum += std::abs(Grey(Left, X, Y) - Grey(Right, X + D, Y));
                Cost.push_back(Sum);
            }
            const auto Best = std::min_element(Cost.begin(), Cost.end()) - Cost.begin();
            // At either end of the search range the true minimum may lie beyond it, and the
            // parabola would lack a neighbour, so the block is dropped.
            if (Best == 0 || Best + 1 == std::ptrdiff_t(Cost.size()))
                continue;
            // A parabola through the best cost and its neighbours.
            const double A = Cost[std::size_t(Best - 1)], B = Cost[std::size_t(Best)], C = Cost[std::size_t(Best + 1)];
            // Costs 30, 10, 20 give Den 30 and a step of 0.17 toward the cheaper neighbour. Equal
            // costs give 0 and no step.
            const double Den = A - 2 * B + C;
            Found.push_back(double(Best - MaxShift) + (Den > 0 ? 0.5 * (A - C) / Den : 0));
        }
    // No block gave a usable match; the value is far outside any real shift, so a caller's
    // tolerance check fails.
    if (Found.empty())
        return 1e9;
    std::nth_element(Found.begin(), Found.begin() + std::ptrdiff_t(Found.size() / 2), Found.end());
    return Found[Found.size() / 2];
}

double ColumnBrightness(const TBitmap& Picture, int X)
{
    double Sum = 0;
    for (int Y = 0; Y < Picture.Height(); ++Y)
        Sum += Grey(Picture, X, Y);
    return Picture.Height() > 0 ? Sum / Picture.Height() : 0;
}

void Expose(TBitmap& Picture, double Gain, double Noise, std::uint32_t Seed)
{
    const int W = Picture.Width();
    ForRows(Picture.Height(), [&](int Y) {
        std::uint8_t* Row = Picture.ScanLine(Y);
        for (int I = 0; I < 3 * W; ++I) {
            // Normal grain from two uniform hashes (Box-Muller).
            const double U1 = (double(LatticeHash(I, Y, Seed) >> 8) + 1) / 16777217.0;
            const double U2 = double(LatticeHash(I, Y, Seed ^ 0x9e3779b9u) >> 8) / 16777216.0;
            // The 1 added in U1 keeps it above 0, where the logarithm would be infinite.
            const double Grain = std::sqrt(-2 * std::log(U1)) * std::cos(2 * Pi * U2);
            Row[I] = Byte(Row[I] * Gain + Noise * Grain);
        }
    });
}

// Bilinear resize. Source and Result must be two bitmaps, because Result is allocated before
// Source is read.
void Enlarge(const TBitmap& Source, int Width, int Height, TBitmap& Result)
{
    Result.Allocate(pf24bit, Width, Height);
    const int SW = Source.Width(), SH = Source.Height();
    const double FX = double(SW) / Width, FY = double(SH) / Height;
    ForRows(Height, [&](int Y) {
        // Maps pixel centres to pixel centres: when doubling, row 1 reads from 0.25, and row 0
        // from -0.25, which is clamped to 0.
        const double SY = std::clamp((Y + 0.5) * FY - 0.5, 0.0, SH - 1.0);
        // Held to the last row but one, so Y1 is still a valid row; the bottom edge then has
        // weight 1 on Y1. A source of one row uses row 0 twice.
        const int Y0 = std::min(int(SY), SH - 2 < 0 ? 0 : SH - 2);
        const int Y1 = std::min(Y0 + 1, SH - 1);
        const double WY = SY - Y0;
        std::uint8_t* Out = Result.ScanLine(Y);
        for (int X = 0; X < Width; ++X) {
            const double SX = std::clamp((X + 0.5) * FX - 0.5, 0.0, SW - 1.0);
            const int X0 = std::min(int(SX), SW - 2 < 0 ? 0 : SW - 2);
            const int X1 = std::min(X0 + 1, SW - 1);
            const double WX = SX - X0;
            for (int C = 0; C < 3; ++C) {
                auto At = [&](int PX, int PY) { return double(Source.ScanLine(PY)[3 * PX + C]); };
                const double Top = At(X0, Y0) + (At(X1, Y0) - At(X0, Y0)) * WX;
                const double Bottom = At(X0, Y1) + (At(X1, Y1) - At(X0, Y1)) * WX;
                Out[3 * X + C] = Byte(Top + (Bottom - Top) * WY);
            }
        }
    });
}

void MakeHardPair(const THardPair& Pair, TBitmap& Left, TBitmap& Right)
{
    MakeStereoPair(Pair.Case, Left, Right);
    // Seeds 2n and 2n + 1 give the two views different grain, so it can't be matched between them.
    Expose(Left, Pair.LeftGain, Pair.Grain, 2 * Pair.Case.Seed);
    Expose(Right, Pair.RightGain, Pair.Grain, 2 * Pair.Case.Seed + 1);
    // Enlarged last, so the grain is blurred along with the picture. A Width of 0 keeps the size
    // of the case.
    if (Pair.Width > 0 && (Pair.Width != Pair.Case.Width || Pair.Height != Pair.Case.Height)) {
        TBitmap Large;
        Enlarge(Left, Pair.Width, Pair.Height, Large);
        Left.Assign(Large);
        Enlarge(Right, Pair.Width, Pair.Height, Large);
        Right.Assign(Large);
    }
}

// The true values at the size MakeHardPair delivers; measurements must be compared with these and
// not with Pair.Case.
TAlignCase MeasuredCase(const THardPair& Pair)
{
    return Pair.Width > 0 ? Enlarged(Pair.Case, Pair.Width, Pair.Height) : Pair.Case;
}

// A grey ramp from 200 to just under 230, with no edges or texture for an alignment to hold on to.
void MakeFeatureless(TBitmap& Picture, int Width, int Height)
{
    Picture.Allocate(pf24bit, Width, Height);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            const double V = 200 + 20.0 * X / Width + 10.0 * Y / Height;
            Put(Picture, X, Y, V, V, V);
        }
}

void WriteBmpFile(const std::string& Path, const TBitmap& B)
{
    const int W = B.Width(), H = B.Height();
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
    const int Row = (W * 3 + 3) & ~3;
    std::vector<std::uint8_t> File(54 + std::size_t(Row) * std::size_t(H), 0);
    // Writes little-endian, as BMP requires. Fields not set below stay 0 from the vector, among
    // them the compression field, where 0 means uncompressed.
    auto Put = [&](std::size_t At, std::uint32_t V, int Bytes) {
        for (int I = 0; I < Bytes; ++I)
            File[At + std::size_t(I)] = std::uint8_t(V >> (8 * I));
    };
    File[0] = 'B';
    File[1] = 'M';
    Put(2, std::uint32_t(File.size()), 4);
    Put(10, 54, 4);
    Put(14, 40, 4);
    Put(18, std::uint32_t(W), 4);
    Put(22, std::uint32_t(H), 4);
    Put(26, 1, 2);
    Put(28, 24, 2);
    Put(34, std::uint32_t(Row * H), 4);
    // Bottom row first.
    for (int Y = 0; Y < H; ++Y)
        std::memcpy(&File[54 + std::size_t(H - 1 - Y) * std::size_t(Row)], B.ScanLine(Y), std::size_t(W) * 3);
    // The temporary stream is closed at the end of the statement, so the data has been handed over
    // before a test starts the program on it.
    std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(File.data()), std::streamsize(File.size()));
}

} // namespace pairlume::test
