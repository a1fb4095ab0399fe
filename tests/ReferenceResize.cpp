/*
 * Resizes a bitmap in three ways, working out one target pixel at a time directly from the source
 * rows. Each entry function creates its result through the same helper, then fills it row by row
 * with a pointer that moves on one byte per channel. The precision of each intermediate value is
 * part of the result: changing a float to a double, or regrouping a sum, can move a value across a
 * rounding boundary and change a byte.
 */
#include "ReferenceResize.h"

#include <cmath>

namespace pairlume::reference {

namespace {

using Ext = long double;

// An 8-bit result starts as a full copy of Source so that it takes over more than format and size,
// such as the palette. The callers then overwrite its pixels.
std::unique_ptr<TBitmap> NewResult(const TBitmap& Source, int W, int H)
{
    auto R = std::make_unique<TBitmap>();
    if (Source.PixelFormat() == pf8bit)
        R->Assign(Source);
    R->SetPixelFormat(Source.PixelFormat());
    R->SetWidth(W);
    R->SetHeight(H);
    return R;
}

int Bytes(const TBitmap& B) { return B.PixelFormat() == pf32bit ? 4 : B.PixelFormat() == pf24bit ? 3 : 1; }

// Gives the share of the cell from P to P + 1 that lies inside the span from A to B. For A = 0 and
// B = 1.99999905, cell 0 takes the second case and gives 1, and cell 1 takes the third and gives
// 0.99999905. The last case is a span that starts and ends within one cell.
double Coverage(int P, float A, float B)
{
    const Ext E = P; // the integer meets the single bounds in extended precision
    if (E > A && E + 1 < B)
        return 1;
    if (E <= A && E + 1 < B)
        return 1 - (Ext(A) - P);
    if (E > A && E + 1 >= B)
        return Ext(B) - P;
    return Ext(B) - Ext(A);
}

} // namespace

std::unique_ptr<TBitmap> Integral(const TBitmap& Source, int NewWidth, int NewHeight)
{
    const int SrcW = Source.Width(), SrcH = Source.Height(), N = Bytes(Source);
    auto R = NewResult(Source, NewWidth, NewHeight);
    const float Area = Ext(SrcW * SrcH) / NewWidth / NewHeight;
    const float ScaleX = Ext(SrcW) / NewWidth;
    const float ScaleY = Ext(SrcH) / NewHeight;
    // Pulls a span's end just below a whole number, so that floor does not pick up the next cell.
    // From 64 upwards a float is too coarse to hold the difference: 64 - 0.000001 is stored as 64,
    // and the extra cell comes in with weight 0.
    const Ext Eps = 0.000001L;
    for (int Y = 0; Y < NewHeight; ++Y) {
        const float Y0 = Ext(Y) * ScaleY;
        const float Y1 = Ext(Y + 1) * ScaleY - Eps;
        std::uint8_t* D = R->ScanLine(Y);
        for (int X = 0; X < NewWidth; ++X) {
            const float X0 = Ext(X) * ScaleX;
            const float X1 = Ext(X + 1) * ScaleX - Eps;
            // The sums are rounded to single precision after each addition, so the order of the
            // loops, rows outside and columns inside, affects the result.
            float S[4] = {0, 0, 0, 0};
            for (int J = int(std::floor(Y0)); J <= int(std::floor(Y1)); ++J) {
                const double WY = Coverage(J, Y0, Y1);
                for (int I = int(std::floor(X0)); I <= int(std::floor(X1)); ++I) {
                    const double WX = Coverage(I, X0, X1);
                    // The clamp is needed when a span's end is stored as the full source size: the
                    // index is then one past the last row or column.
                    const std::uint8_t* P =
                        Source.ScanLine(J >= SrcH ? SrcH - 1 : J) + (I >= SrcW ? SrcW - 1 : I) * N;
                    const Ext W = Ext(WX) * WY;
                    for (int K = 0; K < N; ++K)
                        S[K] = S[K] + W * P[K];
                }
            }
            for (int K = 0; K < N; ++K)
                *D++ = std::uint8_t(std::llrint(S[K] / Ext(Area)));
        }
    }
    return R;
}

std::unique_ptr<TBitmap> Nearest(const TBitmap& Source, int NewWidth, int NewHeight)
{
    const int SrcW = Source.Width(), SrcH = Source.Height(), N = Bytes(Source);
    auto R = NewResult(Source, NewWidth, NewHeight);
    for (int Y = 0; Y < NewHeight; ++Y) {
        std::uint8_t* D = R->ScanLine(Y);
        for (int X = 0; X < NewWidth; ++X) {
            // Rounds to the nearest index, with ties to even, instead of cutting off. From 2 to 4
            // columns this gives 0, 0.5, 1 and 1.5, so 0, 0, 1 and 2, and the clamp below turns
            // the 2 into 1.
            long long SX = std::llrint(Ext(X) / NewWidth * SrcW);
            long long SY = std::llrint(Ext(Y) / NewHeight * SrcH);
            SX = SX < 0 ? 0 : SX >= SrcW ? SrcW - 1 : SX;
            SY = SY < 0 ? 0 : SY >= SrcH ? SrcH - 1 : SY;
            const std::uint8_t* P = Source.ScanLine(int(SY)) + SX * N;
            for (int K = 0; K < N; ++K)
                *D++ = P[K];
        }
    }
    return R;
}

std::unique_ptr<TBitmap> Bilinear(const TBitmap& Source, int NewWidth, int NewHeight)
{
    const int SrcW = Source.Width(), SrcH = Source.Height(), N = Bytes(Source);
    auto R = NewResult(Source, NewWidth, NewHeight);
    for (int Y = 0; Y < NewHeight; ++Y) {
        std::uint8_t* D = R->ScanLine(Y);
        for (int X = 0; X < NewWidth; ++X) {
            const float FX = Ext(X) / NewWidth * SrcW;
            const float FY = Ext(Y) / NewHeight * SrcH;
            const int IX = int(std::trunc(FX)), IY = int(std::trunc(FY));
            const float DX = Ext(FX) - std::trunc(Ext(FX));
            const float DY = Ext(FY) - std::trunc(Ext(FY));
            // In the last column or row the pixel serves as its own neighbour, so the blend never
            // reads past the picture.
            const int IX1 = IX + 1 == SrcW ? IX : IX + 1;
            const int Lower = IY + 1 == SrcH ? IY : IY + 1;
            const std::uint8_t* P00 = Source.ScanLine(IY) + IX * N;
            const std::uint8_t* P10 = Source.ScanLine(IY) + IX1 * N;
            const std::uint8_t* P01 = Source.ScanLine(Lower) + IX * N;
            const std::uint8_t* P11 = Source.ScanLine(Lower) + IX1 * N;
            for (int K = 0; K < N; ++K) {
                const float Top = (1 - Ext(DX)) * P00[K] + P10[K] * Ext(DX);
                const float Bottom = (1 - Ext(DX)) * P01[K] + P11[K] * Ext(DX);
                *D++ = std::uint8_t(std::llrint((1 - Ext(DY)) * Top + Bottom * Ext(DY)));
            }
        }
    }
    return R;
}

} // namespace pairlume::reference
