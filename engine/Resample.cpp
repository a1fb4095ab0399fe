#include "engine/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/ThreadBudget.h"

// The arithmetic below follows a fixed recipe so that results are the same
// bytes on every run: every expression is evaluated in long double (the x87
// 64-bit-significand type), quantities declared float or double are rounded
// to that width when stored, and Round means nearest with ties to even.
static_assert(std::numeric_limits<long double>::digits == 64, "needs the x87 extended type");

namespace pairlume {

namespace {

using Ext = long double;

// Division as the floating-point environment defines it: dividing by zero is
// an error, and so is 0 / 0.
Ext Divide(Ext A, Ext B)
{
    if (B == 0) {
        if (A == 0 || std::isnan(A))
            throw EInvalidOp();
        throw EZeroDivide();
    }
    return A / B;
}

// Storing into a float: a value beyond its range is an overflow error.
float ToSingle(Ext V)
{
    const float F = float(V);
    if (std::isinf(F) && std::isfinite(V))
        throw Exception(TMsg::FloatOverflow);
    return F;
}

// A picture without pixels has nothing to sample from.
void RequirePixels(const TBitmap& Source, int NewWidth, int NewHeight)
{
    if (Source.Empty() && NewWidth > 0 && NewHeight > 0)
        throw Exception(TMsg::CannotResizeEmpty);
}

// Ties to even in the default rounding mode. On x86 this is the one
// instruction the library's llrintl is made of, without the call.
std::int64_t Round(Ext V)
{
#if defined(__x86_64__) || defined(__i386__)
    std::int64_t R;
    asm("fistpll %0" : "=m"(R) : "t"(V) : "st");
    return R;
#else
    return std::llrint(V);
#endif
}

// The progress reports of one resampling; the first, "starting at 0", goes
// out as the resampling begins.
class TProgress {
public:
    TProgress(const TBitmap& Source, bool Report, TMsg Msg)
        : FSource(Source), FOn(Report && bool(Source.OnProgress)), FMsg(Msg)
    {
        (*this)(psStarting, 0);
    }
    bool On() const { return FOn; }
    void operator()(TProgressStage Stage, int Percent) const
    {
        if (FOn)
            FSource.OnProgress(FSource, Stage, std::uint8_t(Percent), false, TRect{}, FMsg);
    }

private:
    const TBitmap& FSource;
    bool FOn;
    TMessage FMsg;
};

// Steps 5 and 6 of the common frame: the result in the source's format and
// the table of its row addresses; the source's row table too.
struct TFrame {
    std::unique_ptr<TBitmap> Result;
    std::vector<const std::uint8_t*> SrcRows;
    std::vector<std::uint8_t*> DstRows;
};

TFrame MakeFrame(const TBitmap& Source, int NewWidth, int NewHeight, bool AssignFirst)
{
    TFrame F;
    F.Result = std::make_unique<TBitmap>();
    if (AssignFirst)
        F.Result->Assign(Source);
    F.Result->SetPixelFormat(Source.PixelFormat());
    F.Result->SetWidth(NewWidth);
    F.Result->SetHeight(NewHeight);
    F.SrcRows.resize(size_t(Source.Height()));
    for (int Y = 0; Y < Source.Height(); ++Y)
        F.SrcRows[size_t(Y)] = Source.ScanLine(Y);
    F.DstRows.resize(size_t(std::max(NewHeight, 0)));
    for (int Y = 0; Y < NewHeight; ++Y)
        F.DstRows[size_t(Y)] = F.Result->ScanLine(Y);
    return F;
}

int BytesOf(TPixelFormat F) { return F == pf32bit ? 4 : F == pf24bit ? 3 : F == pf8bit ? 1 : 0; }

// The bytes of one pixel of Source, which the bilinear and area resamplers
// take only in 24 or 32 bits.
int TrueColourBytes(const TBitmap& Source)
{
    const TPixelFormat Format = Source.PixelFormat();
    if (Format != pf24bit && Format != pf32bit)
        throw Exception(TMsg::UnsupportedPixelFormat);
    return BytesOf(Format);
}

// Runs Body(y) for every result row. Rows are independent and each writes only
// its own row, so without progress reports they are shared out over the
// process's free threads (platform/ThreadBudget.h); the bytes are the same
// either way.
template <class TBody>
void ForEachRow(int Rows, const TProgress& Progress, TBody Body)
{
    const TExtraThreads Extra(Progress.On() || Rows < 2 ? 0u : unsigned(Rows - 1));
    if (Extra.Count() == 0) {
        for (int Y = 0; Y < Rows; ++Y) {
            Body(Y);
            Progress(psRunning, int(std::int64_t(Y) * 100 / Rows));
        }
        return;
    }
    const int Workers = 1 + int(Extra.Count());
    std::vector<std::exception_ptr> Errors(static_cast<size_t>(Workers));
    std::vector<int> FailedRow(size_t(Workers), std::numeric_limits<int>::max());
    auto Run = [&](int W) {
        // Interleaved rows keep the work even when the cost varies down the picture.
        for (int Y = W; Y < Rows; Y += Workers) {
            try {
                Body(Y);
            } catch (...) {
                Errors[size_t(W)] = std::current_exception();
                FailedRow[size_t(W)] = Y;
                return;
            }
        }
    };
    // A worker whose thread the system refuses has its rows done here, after
    // this thread's own; the bytes and the error chosen are the same.
    std::vector<std::thread> Threads(static_cast<size_t>(Workers));
    for (int W = 1; W < Workers; ++W)
        Threads[size_t(W)] = TExtraThreads::Start([&Run, W] { Run(W); });
    Run(0);
    for (int W = 1; W < Workers; ++W) {
        if (Threads[size_t(W)].joinable())
            Threads[size_t(W)].join();
        else
            Run(W);
    }
    // The error of the first failing row is the one the sequential order meets.
    int First = -1;
    for (int W = 0; W < Workers; ++W)
        if (Errors[size_t(W)] && (First < 0 || FailedRow[size_t(W)] < FailedRow[size_t(First)]))
            First = W;
    if (First >= 0)
        std::rethrow_exception(Errors[size_t(First)]);
}

} // namespace

std::unique_ptr<TBitmap> ResizeBitmap(const TBitmap& Source, int NewWidth, int NewHeight, TResizeMethod Method,
                                      bool ReportProgress)
{
    if (NewWidth == Source.Width() && NewHeight == Source.Height()) {
        auto Copy = std::make_unique<TBitmap>();
        Copy->Assign(Source);
        return Copy;
    }
    switch (Method) {
    case rmStretchDraw:
        return ResizeStretchDraw(Source, NewWidth, NewHeight);
    case rmNearestNeighbor:
        return ResizeNearestNeighbor(Source, NewWidth, NewHeight, ReportProgress);
    case rmBilinear:
        return ResizeBilinear(Source, NewWidth, NewHeight, ReportProgress);
    case rmIntegral:
        return ResizeIntegral(Source, NewWidth, NewHeight, ReportProgress);
    }
    return nullptr;
}

std::unique_ptr<TBitmap> ResizeStretchDraw(const TBitmap& Source, int NewWidth, int NewHeight)
{
    try {
        auto Result = std::make_unique<TBitmap>();
        Result->Assign(Source);
        Result->SetWidth(NewWidth);
        Result->SetHeight(NewHeight);
        Result->Canvas().StretchDraw(TRect{0, 0, NewWidth, NewHeight}, &Source);
        return Result;
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<TBitmap> ResizeNearestNeighbor(const TBitmap& Source, int NewWidth, int NewHeight,
                                               bool ReportProgress)
{
    const TPixelFormat Format = Source.PixelFormat();
    const int SrcW = Source.Width();
    const int SrcH = Source.Height();
    if (Format != pf1bit && Format != pf4bit && Format != pf8bit && Format != pf24bit && Format != pf32bit)
        throw Exception(TMsg::UnsupportedPixelFormat);
    const int Bits = Format == pf1bit ? 1 : Format == pf4bit ? 4 : 0;
    const int Bytes = BytesOf(Format);
    const TProgress Progress(Source, ReportProgress, TMsg::ResizeNearest);
    TFrame F = MakeFrame(Source, NewWidth, NewHeight, Format == pf8bit);
    RequirePixels(Source, NewWidth, NewHeight);

    // The source column of result column x depends on x alone; computing it
    // once per column gives the very values the per-pixel formula gives.
    auto Clamp = [](std::int64_t V, int Size) { return int(V < 0 ? 0 : V >= Size ? Size - 1 : V); };
    std::vector<int> Columns(size_t(std::max(NewWidth, 0)));
    for (int X = 0; X < NewWidth; ++X)
        Columns[size_t(X)] = Clamp(Round(Ext(X) / NewWidth * SrcW), SrcW);

    ForEachRow(NewHeight, Progress, [&](int Y) {
        const int SY = Clamp(Round(Ext(Y) / NewHeight * SrcH), SrcH);
        const std::uint8_t* S = F.SrcRows[size_t(SY)];
        std::uint8_t* D = F.DstRows[size_t(Y)];
        if (Bits == 0) {
            for (int X = 0; X < NewWidth; ++X) {
                const std::uint8_t* P = S + std::int64_t(Columns[size_t(X)]) * Bytes;
                for (int K = 0; K < Bytes; ++K)
                    *D++ = P[K];
            }
            return;
        }
        const int N = 8 / Bits;
        const unsigned M = (1u << Bits) - 1;
        for (int X = 0; X < NewWidth; ++X) {
            const int SX = Columns[size_t(X)];
            const unsigned V = (unsigned(S[SX / N]) >> ((N - 1 - SX % N) * Bits)) & M;
            const int Shift = (N - 1 - X % N) * Bits;
            *D = std::uint8_t((*D & ~(M << Shift)) | (V << Shift));
            if (X % N == N - 1)
                ++D;
        }
    });
    Progress(psEnding, 100);
    return std::move(F.Result);
}

std::unique_ptr<TBitmap> ResizeBilinear(const TBitmap& Source, int NewWidth, int NewHeight, bool ReportProgress)
{
    const int Bytes = TrueColourBytes(Source);
    const int SrcW = Source.Width();
    const int SrcH = Source.Height();
    const TProgress Progress(Source, ReportProgress, TMsg::ResizeBilinear);
    TFrame F = MakeFrame(Source, NewWidth, NewHeight, false);
    RequirePixels(Source, NewWidth, NewHeight);

    struct TCol {
        int IX;
        int IX1;
        float DX;
    };
    std::vector<TCol> Columns(size_t(std::max(NewWidth, 0)));
    for (int X = 0; X < NewWidth; ++X) {
        const float FX = ToSingle(Ext(X) / NewWidth * SrcW);
        const auto IX = int(std::trunc(FX));
        Columns[size_t(X)] = TCol{IX, IX + 1 == SrcW ? IX : IX + 1, ToSingle(Ext(FX) - std::trunc(Ext(FX)))};
    }

    ForEachRow(NewHeight, Progress, [&](int Y) {
        const float FY = ToSingle(Ext(Y) / NewHeight * SrcH);
        const auto IY = int(std::trunc(FY));
        const float DY = ToSingle(Ext(FY) - std::trunc(Ext(FY)));
        const int Lower = IY + 1 == SrcH ? IY : IY + 1;
        const std::uint8_t* R0 = F.SrcRows[size_t(IY)];
        const std::uint8_t* R1 = F.SrcRows[size_t(Lower)];
        std::uint8_t* D = F.DstRows[size_t(Y)];
        for (int X = 0; X < NewWidth; ++X) {
            const TCol& C = Columns[size_t(X)];
            const std::uint8_t* P00 = R0 + std::int64_t(C.IX) * Bytes;
            const std::uint8_t* P10 = R0 + std::int64_t(C.IX1) * Bytes;
            const std::uint8_t* P01 = R1 + std::int64_t(C.IX) * Bytes;
            const std::uint8_t* P11 = R1 + std::int64_t(C.IX1) * Bytes;
            const Ext DX = C.DX;
            for (int K = 0; K < Bytes; ++K) {
                const float Top = ToSingle((1 - DX) * P00[K] + P10[K] * DX);
                const float Bottom = ToSingle((1 - DX) * P01[K] + P11[K] * DX);
                *D++ = std::uint8_t(Round((1 - Ext(DY)) * Top + Bottom * Ext(DY)));
            }
        }
    });
    Progress(psEnding, 100);
    return std::move(F.Result);
}

namespace {

// How much of the unit cell [P, P + 1) lies inside [A, B].
double Coverage(int P, float A, float B)
{
    const Ext E = P;
    if (E > A && E + 1 < B)
        return 1;
    if (E <= A && E + 1 < B)
        return double(1 - (Ext(A) - E));
    if (E > A && E + 1 >= B)
        return double(Ext(B) - E);
    return double(Ext(B) - Ext(A));
}

// The source cells that each result column (or row) covers: for index x the
// entries Begin[x] to Begin[x + 1] - 1 give the cell, already clamped to the
// picture, and its weight. They depend on the index alone, so they are worked
// out once instead of for every pixel, with the very same arithmetic.
struct TTaps {
    std::vector<int> Begin;
    std::vector<int> Cell;
    std::vector<double> Weight;
};

void AddTaps(TTaps& T, int Index, float Scale, int Last)
{
    const Ext Epsilon = 0.000001L;
    const float Lo = ToSingle(Ext(Index) * Scale);
    const float Hi = ToSingle(Ext(Index + 1) * Scale - Epsilon);
    for (int I = int(std::floor(Lo)); I <= int(std::floor(Hi)); ++I) {
        T.Cell.push_back(std::min(I, Last));
        T.Weight.push_back(Coverage(I, Lo, Hi));
    }
}

TTaps MakeTaps(int Count, float Scale, int Last)
{
    TTaps T;
    T.Begin.reserve(size_t(Count) + 1);
    for (int X = 0; X < Count; ++X) {
        T.Begin.push_back(int(T.Cell.size()));
        AddTaps(T, X, Scale, Last);
    }
    T.Begin.push_back(int(T.Cell.size()));
    return T;
}

// Result pixels X0 to X1 - 1 of one row. Sums are rounded to single
// precision after every addition, rows of the source outer and columns
// inner, as the result is defined.
template <int Bytes>
void IntegralRow(std::uint8_t* D, const TTaps& Columns, const std::int64_t* Offsets, int X0, int X1,
                 const std::vector<const std::uint8_t*>& Rows, const std::vector<double>& RowWeights, Ext Area)
{
    const size_t RowCount = Rows.size();
    D += std::int64_t(X0) * Bytes;
    for (int X = X0; X < X1; ++X) {
        const int First = Columns.Begin[size_t(X)];
        const int End = Columns.Begin[size_t(X) + 1];
        float S0 = 0, S1 = 0, S2 = 0, S3 = 0;
        for (size_t J = 0; J < RowCount; ++J) {
            const std::uint8_t* Row = Rows[J];
            const Ext WY = RowWeights[J];
            for (int T = First; T < End; ++T) {
                const std::uint8_t* P = Row + Offsets[T];
                const Ext W = Columns.Weight[size_t(T)] * WY;
                S0 = float(S0 + W * P[0]);
                S1 = float(S1 + W * P[1]);
                S2 = float(S2 + W * P[2]);
                if constexpr (Bytes == 4)
                    S3 = float(S3 + W * P[3]);
            }
        }
        *D++ = std::uint8_t(Round(Divide(S0, Area)));
        *D++ = std::uint8_t(Round(Divide(S1, Area)));
        *D++ = std::uint8_t(Round(Divide(S2, Area)));
        if constexpr (Bytes == 4)
            *D++ = std::uint8_t(Round(Divide(S3, Area)));
    }
}

// The fast path of area integration. Each step of a pixel's sum is
// S := single(S + W * P) with the product and the sum taken in extended
// precision. When every product W * P and every sum S + W * P is exact in
// double precision, the extended steps are exact as well, and both ways end
// in one rounding of the same exact value to single: the same float. That
// holds when all these values are multiples of one power of two 2^G and stay
// below 2^(53 + G). The weights are products of a column and a row weight,
// so G is the sum of the finest bits of the two; the values stay below 256
// times the sum of all weights (the partial sums round to single, which may
// add a few parts in 2^24 of their size; the bound leaves room for that).
// Pixels that pass this test are computed four at a time in double lanes;
// the others, and machines without AVX2, take the extended steps above.
struct TGrain {
    int LowBit;   // exponent of the finest bit of any non-zero weight
    double Sum;   // sum of the weights
    // Bits from the finest bit of the weights up to the power of two above
    // their sum; 0 when every weight is 0.
    int Span;
};

constexpr int NoBits = std::numeric_limits<int>::max();
constexpr int Unbounded = 1 << 20;

TGrain GrainOf(const double* Weights, size_t Count)
{
    TGrain G{NoBits, 0, 0};
    for (size_t I = 0; I < Count; ++I) {
        const double W = std::fabs(Weights[I]);
        G.Sum += W;
        if (W == 0 || !std::isfinite(W))
            continue;
        int E;
        const double M = std::frexp(W, &E); // W = M * 2^E, M in [0.5, 1)
        const auto Mantissa = std::uint64_t(std::ldexp(M, 53));
        G.LowBit = std::min(G.LowBit, E - 53 + int(__builtin_ctzll(Mantissa)));
    }
    if (!std::isfinite(G.Sum))
        G.Span = Unbounded;
    else if (G.LowBit != NoBits) {
        int E;
        std::frexp(G.Sum, &E); // Sum < 2^E
        G.Span = E - G.LowBit;
    }
    return G;
}

// With the column weights' sum below 2^EX and the row weights' below 2^EY,
// every product and partial sum of a pixel stays below 2^(8 + EX + EY) times
// the growth that the partial sums' roundings to single allow, less than 2
// for up to 2^20 steps; and all of them are multiples of 2^(LowX + LowY).
// So they have at most 9 + SpanX + SpanY significant bits, 53 in a double.
bool ExactInDouble(const TGrain& X, const TGrain& Y, std::int64_t Steps)
{
    return Steps <= (std::int64_t(1) << 20) && 9 + X.Span + Y.Span <= 53;
}

bool HaveAvx2()
{
    static const bool Has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return Has;
}

// Column taps padded to the same count for every result column; a padding
// tap has weight 0 (adding an exact 0 changes no sum) and points at a pixel
// of the column's own span, so it reads nothing new.
struct TPaddedTaps {
    int Count = 0;
    std::vector<std::int64_t> Offset;
    std::vector<double> Weight;
    std::vector<TGrain> Grain;
    // When the column weights are singles, a fused multiply-add in single
    // precision rounds the same exact value as the extended steps, with
    // eight lanes for two pixels (see QuadSingleRowStep). Per quad of result
    // columns, pair by pair and tap by tap: four lanes of the first pixel's
    // weight, four of the second's.
    std::vector<float> PairWeight;
    std::vector<bool> SingleWeights; // per quad: every column weight is a single
};

TPaddedTaps PadTaps(const TTaps& Columns, int NewWidth, int Bytes)
{
    TPaddedTaps P;
    for (int X = 0; X < NewWidth; ++X)
        P.Count = std::max(P.Count, Columns.Begin[size_t(X) + 1] - Columns.Begin[size_t(X)]);
    P.Offset.resize(size_t(NewWidth) * size_t(P.Count));
    P.Weight.resize(P.Offset.size());
    P.Grain.resize(size_t(NewWidth));
    for (int X = 0; X < NewWidth; ++X) {
        const int First = Columns.Begin[size_t(X)];
        const int End = Columns.Begin[size_t(X) + 1];
        for (int T = 0; T < P.Count; ++T) {
            const size_t I = size_t(X) * size_t(P.Count) + size_t(T);
            const bool Real = First + T < End;
            const int Tap = Real ? First + T : std::max(First, End - 1);
            P.Offset[I] = End > First ? std::int64_t(Columns.Cell[size_t(Tap)]) * Bytes : 0;
            P.Weight[I] = Real ? Columns.Weight[size_t(Tap)] : 0.0;
        }
        P.Grain[size_t(X)] = GrainOf(Columns.Weight.data() + First, size_t(End - First));
    }
    const int Quads = NewWidth / 4;
    P.PairWeight.resize(size_t(Quads) * 2 * size_t(P.Count) * 8);
    P.SingleWeights.resize(size_t(Quads));
    for (int Q = 0; Q < Quads; ++Q) {
        bool Single = true;
        for (int Pair = 0; Pair < 2; ++Pair)
            for (int T = 0; T < P.Count; ++T)
                for (int Half = 0; Half < 2; ++Half) {
                    const double W = P.Weight[size_t(4 * Q + 2 * Pair + Half) * size_t(P.Count) + size_t(T)];
                    Single = Single && double(float(W)) == W;
                    float* Lanes = &P.PairWeight[((size_t(2 * Q + Pair) * size_t(P.Count) + size_t(T)) * 8) +
                                                 size_t(4 * Half)];
                    std::fill(Lanes, Lanes + 4, float(W));
                }
        P.SingleWeights[size_t(Q)] = Single;
    }
    return P;
}

// How far ahead of a quad's last pixel its source rows are fetched: the
// rows are read once each, left to right, several at a time.
constexpr int PrefetchAhead = 512;

// A pixel's bytes as doubles, one a lane: the bytes widened to 64-bit lanes
// below the bits of 2^52, which then come off exactly.
template <int Bytes, bool ByteByByte>
__attribute__((target("avx2"))) inline __m256d LoadPixel(const std::uint8_t* P)
{
    __m256i Wide;
    if constexpr (Bytes == 3 && ByteByByte) {
        const std::uint32_t V = std::uint32_t(P[0]) | (std::uint32_t(P[1]) << 8) | (std::uint32_t(P[2]) << 16);
        Wide = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(int(V)));
    } else {
        std::int32_t V;
        std::memcpy(&V, P, 4); // for 3 bytes the fourth lane is never used
        Wide = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(V));
    }
    const __m256d Two52 = _mm256_set1_pd(4503599627370496.0);
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(Wide, _mm256_castpd_si256(Two52))), Two52);
}

// Each lane rounded to single precision (to nearest, ties to even), for
// values 0 and positive values far inside the normal range of single: adding
// 2^(e + 29), with 2^e the lane's leading bit, leaves exactly the 24 bits of a
// single in the double's significand, rounded as the addition rounds;
// subtracting it again is exact. For 0 the added value is 2^-994, which goes
// and comes back exactly.
__attribute__((target("avx2"))) inline __m256d RoundToSingle(__m256d V)
{
    const __m256i ExponentMask = _mm256_set1_epi64x(0x7FF0000000000000LL);
    const __m256i Plus29 = _mm256_set1_epi64x(std::int64_t(29) << 52);
    const __m256d Magic =
        _mm256_castsi256_pd(_mm256_add_epi64(_mm256_and_si256(_mm256_castpd_si256(V), ExponentMask), Plus29));
    return _mm256_sub_pd(_mm256_add_pd(V, Magic), Magic);
}

// One source row's share of four result pixels: for each column tap, the
// four pixels one after the other, so that four independent sums are in
// flight. UnitRow: the row's weight is 1, and the column weight is the
// whole weight.
template <int Bytes, bool ByteByByte, bool UnitRow>
__attribute__((target("avx2,fma"))) inline void QuadRowStep(__m256d (&S)[4], const std::uint8_t* Row,
                                                             double RowWeight, const std::int64_t* Offset,
                                                             const double* Weight, int Count)
{
    const __m256d WY = _mm256_set1_pd(RowWeight);
    _mm_prefetch(reinterpret_cast<const char*>(Row + Offset[4 * Count - 1] + PrefetchAhead), _MM_HINT_T0);
    for (int T = 0; T < Count; ++T) {
        for (int K = 0; K < 4; ++K) {
            const size_t I = size_t(K) * size_t(Count) + size_t(T);
            __m256d W = _mm256_broadcast_sd(Weight + I);
            if constexpr (!UnitRow)
                W = _mm256_mul_pd(W, WY);
            const __m256d P = LoadPixel<Bytes, ByteByByte>(Row + Offset[I]);
            // Exact product and sum, then the rounding to single.
            S[K] = RoundToSingle(_mm256_fmadd_pd(W, P, S[K]));
        }
    }
}

// Two pixels' bytes as singles, four lanes each.
template <int Bytes>
__attribute__((target("avx2"))) inline __m256 LoadPixelPair(const std::uint8_t* A, const std::uint8_t* B)
{
    std::int32_t VA, VB;
    std::memcpy(&VA, A, 4); // for 3 bytes the fourth lanes are never used
    std::memcpy(&VB, B, 4);
    const __m128i Both = _mm_unpacklo_epi32(_mm_cvtsi32_si128(VA), _mm_cvtsi32_si128(VB));
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(Both));
}

// Single lanes for a source row whose weight WY has at most 16 significant
// bits: WY * P is then a single itself (exact), and the fused step
// single(S + W * (WY * P)) rounds the same exact value as the extended steps.
// F01 holds the sums of the quad's first two pixels, F23 of the other two.
template <int Bytes, bool UnitRow>
__attribute__((target("avx2,fma"))) inline void QuadSingleRowStep(__m256& F01, __m256& F23, const std::uint8_t* Row,
                                                                   float RowWeight, const std::int64_t* Offset,
                                                                   const float* PairWeight, int Count)
{
    const __m256 WY = _mm256_set1_ps(RowWeight);
    const size_t C = size_t(Count);
    _mm_prefetch(reinterpret_cast<const char*>(Row + Offset[3 * C + C - 1] + PrefetchAhead), _MM_HINT_T0);
    for (size_t T = 0; T < C; ++T) {
        __m256 P01 = LoadPixelPair<Bytes>(Row + Offset[T], Row + Offset[C + T]);
        __m256 P23 = LoadPixelPair<Bytes>(Row + Offset[2 * C + T], Row + Offset[3 * C + T]);
        if constexpr (!UnitRow) {
            P01 = _mm256_mul_ps(P01, WY);
            P23 = _mm256_mul_ps(P23, WY);
        }
        F01 = _mm256_fmadd_ps(_mm256_loadu_ps(PairWeight + T * 8), P01, F01);
        F23 = _mm256_fmadd_ps(_mm256_loadu_ps(PairWeight + (C + T) * 8), P23, F23);
    }
}

// Whether W * P is a single for every byte P: W has at most 16 significant bits.
bool ScalesBytesExactly(double W)
{
    if (W == 0)
        return true;
    if (!std::isfinite(W))
        return false;
    int E;
    const auto Mantissa = std::uint64_t(std::ldexp(std::frexp(std::fabs(W), &E), 53));
    return 53 - __builtin_ctzll(Mantissa) <= 16;
}

// Four result pixels from X on, written to D (the first one's bytes). The
// sums stay in single lanes while the rows allow and move to double lanes
// (exactly: they are singles) for the rows that need those. The last step,
// Round(S / Area) in extended precision, is taken in double lanes too, as S
// times the reciprocal of Area: that quotient lies within a 2^-51 part of
// the exact one (below 2^-42 for quotients up to 512), the extended one
// within 2^-64, so both round to the same integer unless the quotient comes
// within 2^-40 of a half; such channels take the extended step.
template <int Bytes>
__attribute__((target("avx2,fma"))) void IntegralQuad(std::uint8_t* D, const TPaddedTaps& Columns, int X,
                                                      const std::vector<const std::uint8_t*>& Rows,
                                                      const std::vector<double>& RowWeights,
                                                      const std::vector<char>& ScalesBytes,
                                                      const std::uint8_t* LastRow, float Area)
{
    __m256d S[4];
    __m256 F01 = _mm256_setzero_ps(), F23 = _mm256_setzero_ps();
    bool InSingles = true;
    const size_t Base = size_t(X) * size_t(Columns.Count);
    const std::int64_t* Offset = Columns.Offset.data() + Base;
    const double* Weight = Columns.Weight.data() + Base;
    const bool Single = Columns.SingleWeights[size_t(X / 4)];
    const float* PairWeight = Columns.PairWeight.data() + size_t(X / 2) * size_t(Columns.Count) * 8;
    for (size_t J = 0; J < Rows.size(); ++J) {
        // Nothing past the picture's last pixel may be read.
        const bool ByteByByte = Bytes == 3 && Rows[J] == LastRow;
        const bool SingleRow = !ByteByByte && Single && (RowWeights[J] == 1.0 || ScalesBytes[J]);
        if (SingleRow && !InSingles) {
            F01 = _mm256_set_m128(_mm256_cvtpd_ps(S[1]), _mm256_cvtpd_ps(S[0]));
            F23 = _mm256_set_m128(_mm256_cvtpd_ps(S[3]), _mm256_cvtpd_ps(S[2]));
            InSingles = true;
        } else if (!SingleRow && InSingles) {
            S[0] = _mm256_cvtps_pd(_mm256_castps256_ps128(F01));
            S[1] = _mm256_cvtps_pd(_mm256_extractf128_ps(F01, 1));
            S[2] = _mm256_cvtps_pd(_mm256_castps256_ps128(F23));
            S[3] = _mm256_cvtps_pd(_mm256_extractf128_ps(F23, 1));
            InSingles = false;
        }
        if (SingleRow && RowWeights[J] == 1.0)
            QuadSingleRowStep<Bytes, true>(F01, F23, Rows[J], 1.0f, Offset, PairWeight, Columns.Count);
        else if (SingleRow)
            QuadSingleRowStep<Bytes, false>(F01, F23, Rows[J], float(RowWeights[J]), Offset, PairWeight,
                                            Columns.Count);
        else if (ByteByByte)
            QuadRowStep<Bytes, true, false>(S, Rows[J], RowWeights[J], Offset, Weight, Columns.Count);
        else if (RowWeights[J] == 1.0)
            QuadRowStep<Bytes, false, true>(S, Rows[J], RowWeights[J], Offset, Weight, Columns.Count);
        else
            QuadRowStep<Bytes, false, false>(S, Rows[J], RowWeights[J], Offset, Weight, Columns.Count);
    }
    if (InSingles) {
        S[0] = _mm256_cvtps_pd(_mm256_castps256_ps128(F01));
        S[1] = _mm256_cvtps_pd(_mm256_extractf128_ps(F01, 1));
        S[2] = _mm256_cvtps_pd(_mm256_castps256_ps128(F23));
        S[3] = _mm256_cvtps_pd(_mm256_extractf128_ps(F23, 1));
    }
    const __m256d Reciprocal = _mm256_set1_pd(1.0 / double(Area));
    const __m256d Half = _mm256_set1_pd(0.5);
    const __m256d NearHalf = _mm256_set1_pd(0x1p-40);
    const __m256d Magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
    const __m128i LowByte = _mm_set1_epi32(0xFF);
    const int Used = (1 << Bytes) - 1;
    __m128i Whole[4];
    int Ties[4];
    for (int K = 0; K < 4; ++K) {
        const __m256d Q = _mm256_mul_pd(S[K], Reciprocal);
        const __m256d R = _mm256_round_pd(Q, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m256d FromHalf = _mm256_and_pd(_mm256_sub_pd(_mm256_and_pd(_mm256_sub_pd(Q, R), Magnitude), Half),
                                               Magnitude);
        Ties[K] = _mm256_movemask_pd(_mm256_cmp_pd(FromHalf, NearHalf, _CMP_LE_OQ)) & Used;
        // Whole numbers, so the conversion is exact; a result byte is the
        // low 8 bits of the rounded value.
        Whole[K] = _mm_and_si128(_mm256_cvtpd_epi32(R), LowByte);
    }
    const __m128i Packed = _mm_packus_epi16(_mm_packus_epi32(Whole[0], Whole[1]), _mm_packus_epi32(Whole[2], Whole[3]));
    if constexpr (Bytes == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(D), Packed);
    } else {
        const __m128i Three = _mm_shuffle_epi8(Packed, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(D), Three);
        const std::int32_t Last = _mm_extract_epi32(Three, 2);
        std::memcpy(D + 8, &Last, 4);
    }
    for (int K = 0; K < 4; ++K) {
        if (!Ties[K])
            continue;
        alignas(32) double Sums[4];
        _mm256_store_pd(Sums, S[K]);
        for (int C = 0; C < Bytes; ++C)
            if (Ties[K] & (1 << C))
                D[K * Bytes + C] = std::uint8_t(Round(Divide(float(Sums[C]), Area)));
    }
}

template <int Bytes>
void IntegralRowFast(std::uint8_t* D, const TTaps& Columns, const TPaddedTaps& Padded, const std::int64_t* Offsets,
                     int NewWidth, const std::vector<const std::uint8_t*>& Rows, const std::vector<double>& RowWeights,
                     float Area, const std::uint8_t* LastRow)
{
    const TGrain RowGrain = GrainOf(RowWeights.data(), RowWeights.size());
    const std::int64_t Steps = std::int64_t(Padded.Count) * std::int64_t(Rows.size());
    std::vector<char> ScalesBytes(RowWeights.size());
    for (size_t J = 0; J < RowWeights.size(); ++J)
        ScalesBytes[J] = ScalesBytesExactly(RowWeights[J]);
    int X = 0;
    for (; X + 4 <= NewWidth; X += 4) {
        bool Exact = true;
        for (int K = 0; K < 4; ++K)
            Exact = Exact && ExactInDouble(Padded.Grain[size_t(X + K)], RowGrain, Steps);
        if (Exact)
            IntegralQuad<Bytes>(D + std::int64_t(X) * Bytes, Padded, X, Rows, RowWeights, ScalesBytes, LastRow, Area);
        else
            IntegralRow<Bytes>(D, Columns, Offsets, X, X + 4, Rows, RowWeights, Area);
    }
    IntegralRow<Bytes>(D, Columns, Offsets, X, NewWidth, Rows, RowWeights, Area);
}

} // namespace

std::unique_ptr<TBitmap> ResizeIntegral(const TBitmap& Source, int NewWidth, int NewHeight, bool ReportProgress)
{
    return ResizeIntegralWith(Source, NewWidth, NewHeight, ReportProgress, HaveAvx2());
}

namespace {

// Everything about an area resampling that does not depend on the source's
// pixels: the column taps, the area and the row scale. A result row is then
// made from the source rows its row taps name, wherever those rows are held.
class TIntegralPlan {
public:
    TIntegralPlan(int SrcW, int SrcH, int NewWidth, int NewHeight, int Bytes, bool Vector)
        : FBytes(Bytes), FNewWidth(NewWidth), FLastY(SrcH - 1)
    {
        std::int32_t Pixels;
        if (__builtin_mul_overflow(SrcW, SrcH, &Pixels))
            throw Exception(TMsg::PictureTooLarge);
        FArea = ToSingle(Divide(Divide(Ext(Pixels), NewWidth), NewHeight));
        const float ScaleX = ToSingle(Divide(SrcW, NewWidth));
        FScaleY = ToSingle(Divide(SrcH, NewHeight));
        // A negative size makes no pixels, as with the other methods.
        FColumns = MakeTaps(std::max(NewWidth, 0), ScaleX, SrcW - 1);
        FOffsets.resize(FColumns.Cell.size());
        for (size_t T = 0; T < FOffsets.size(); ++T)
            FOffsets[T] = std::int64_t(FColumns.Cell[T]) * Bytes;
        // A source without pixels has no rows to read; its area of 0 makes
        // every pixel fail in the division below, as it should.
        FFast = Vector && HaveAvx2() && SrcW > 0 && SrcH > 0;
        if (FFast)
            FPadded = PadTaps(FColumns, std::max(NewWidth, 0), Bytes);
    }

    int LastY() const { return FLastY; }

    // The source rows of result row Y and their weights, top to bottom.
    TTaps RowTaps(int Y) const
    {
        TTaps T;
        AddTaps(T, Y, FScaleY, FLastY);
        return T;
    }

    // Result row Y into D from Rows, the source rows that RowTaps(Y) names
    // in its order. LastRow is the source's last row where Rows hold it:
    // rows before it may be read a byte past their last pixel.
    void MakeRow(std::uint8_t* D, const TTaps& RowTaps, const std::vector<const std::uint8_t*>& Rows,
                 const std::uint8_t* LastRow) const
    {
        if (FFast && FBytes == 4)
            IntegralRowFast<4>(D, FColumns, FPadded, FOffsets.data(), FNewWidth, Rows, RowTaps.Weight, FArea, LastRow);
        else if (FFast)
            IntegralRowFast<3>(D, FColumns, FPadded, FOffsets.data(), FNewWidth, Rows, RowTaps.Weight, FArea, LastRow);
        else if (FBytes == 4)
            IntegralRow<4>(D, FColumns, FOffsets.data(), 0, FNewWidth, Rows, RowTaps.Weight, FArea);
        else
            IntegralRow<3>(D, FColumns, FOffsets.data(), 0, FNewWidth, Rows, RowTaps.Weight, FArea);
    }

private:
    int FBytes;
    int FNewWidth;
    int FLastY;
    float FArea = 0;
    float FScaleY = 0;
    TTaps FColumns;
    std::vector<std::int64_t> FOffsets;
    bool FFast = false;
    TPaddedTaps FPadded;
};

} // namespace

std::unique_ptr<TBitmap> ResizeIntegralWith(const TBitmap& Source, int NewWidth, int NewHeight, bool ReportProgress,
                                            bool Vector)
{
    const int Bytes = TrueColourBytes(Source);
    const int SrcW = Source.Width();
    const int SrcH = Source.Height();
    const TProgress Progress(Source, ReportProgress, TMsg::ResizeIntegral);
    TFrame F = MakeFrame(Source, NewWidth, NewHeight, false);
    const TIntegralPlan Plan(SrcW, SrcH, NewWidth, NewHeight, Bytes, Vector);
    const std::uint8_t* LastRow = SrcH > 0 ? F.SrcRows[size_t(Plan.LastY())] : nullptr;

    ForEachRow(NewHeight, Progress, [&](int Y) {
        const TTaps RowTaps = Plan.RowTaps(Y);
        std::vector<const std::uint8_t*> Rows;
        Rows.reserve(RowTaps.Cell.size());
        for (int J : RowTaps.Cell)
            Rows.push_back(F.SrcRows[size_t(J)]);
        Plan.MakeRow(F.DstRows[size_t(Y)], RowTaps, Rows, LastRow);
    });
    Progress(psEnding, 100);
    return std::move(F.Result);
}

struct TIntegralBandResize::TState {
    TIntegralPlan Plan;
    std::unique_ptr<TBitmap> Result;
    int SrcH;
    int NewH;
    std::size_t Stride;
    int Slots;
    std::vector<std::uint8_t> Ring;
    // Where each source row is held: a slot of the ring, or the caller's row.
    std::vector<const std::uint8_t*> Held;
    int NextSource = 0; // the next source row to be written
    int NextResult = 0; // the next result row to be made
    // The source rows each result row needs: from First[y] to Last[y].
    std::vector<int> First;
    std::vector<int> Last;
    std::vector<TTaps> Taps;

    TState(int SrcW, int SrcHeight, int NewWidth, int NewHeight)
        : Plan(SrcW, SrcHeight, NewWidth, NewHeight, 3, HaveAvx2()), SrcH(SrcHeight), NewH(NewHeight)
    {
        Result = std::make_unique<TBitmap>();
        Result->Allocate(pf24bit, NewWidth, NewHeight);
        Taps.reserve(size_t(NewHeight));
        int Span = 1;
        for (int Y = 0; Y < NewHeight; ++Y) {
            Taps.push_back(Plan.RowTaps(Y));
            const std::vector<int>& Cells = Taps.back().Cell;
            // A row without taps needs none; it may be made as soon as the rows before it.
            First.push_back(Cells.empty() ? (Y > 0 ? First.back() : 0) : Cells.front());
            Last.push_back(Cells.empty() ? (Y > 0 ? Last.back() : 0) : Cells.back());
            Span = std::max(Span, Last.back() - First.back() + 1);
        }
        // Room for every row one result row needs, and for the rows the
        // decoder hands over at once while the oldest are still needed.
        Slots = Span + MaxBatch;
        // The fast steps read a pixel's bytes four at a time: one byte past
        // a row's last pixel must be there to be read.
        Stride = (std::size_t(SrcW) * 3 + 4 + 63) / 64 * 64;
        Held.resize(size_t(SrcHeight));
    }

    std::uint8_t* Slot(int Y)
    {
        if (Ring.empty())
            Ring.resize(Stride * std::size_t(Slots));
        return Ring.data() + std::size_t(Y % Slots) * Stride;
    }

    void MakeReadyRows()
    {
        std::vector<const std::uint8_t*> Rows;
        while (NextResult < NewH && Last[size_t(NextResult)] < NextSource) {
            const TTaps& T = Taps[size_t(NextResult)];
            Rows.clear();
            const std::uint8_t* LastRow = nullptr;
            for (int J : T.Cell) {
                Rows.push_back(Held[size_t(J)]);
                if (J == Plan.LastY())
                    LastRow = Rows.back();
            }
            Plan.MakeRow(Result->ScanLine(NextResult), T, Rows, LastRow);
            ++NextResult;
        }
    }
};

TIntegralBandResize::TIntegralBandResize(int SrcWidth, int SrcHeight, int NewWidth, int NewHeight)
{
    if (SrcWidth <= 0 || SrcHeight <= 0 || NewWidth <= 0 || NewHeight <= 0)
        throw Exception(TMsg::CannotResizeEmpty);
    F = std::make_unique<TState>(SrcWidth, SrcHeight, NewWidth, NewHeight);
}

TIntegralBandResize::~TIntegralBandResize() = default;

int TIntegralBandResize::NextRow() const { return F->NextSource; }

int TIntegralBandResize::Room() const
{
    if (F->NextSource >= F->SrcH)
        return 0;
    // A slot is free once no result row still to be made needs its row.
    const int Oldest = F->NextResult < F->NewH ? F->First[size_t(F->NextResult)] : F->NextSource;
    return std::min({MaxBatch, F->SrcH - F->NextSource, Oldest + F->Slots - F->NextSource});
}

std::uint8_t* TIntegralBandResize::Row(int Y) { return F->Slot(Y); }

void TIntegralBandResize::Written(int Count)
{
    for (int I = 0; I < Count; ++I)
        F->Held[size_t(F->NextSource + I)] = F->Slot(F->NextSource + I);
    F->NextSource += Count;
    F->MakeReadyRows();
}

void TIntegralBandResize::Written(int Count, const std::uint8_t* const* Rows)
{
    for (int I = 0; I < Count; ++I)
        F->Held[size_t(F->NextSource + I)] = Rows[I];
    F->NextSource += Count;
    F->MakeReadyRows();
}

std::unique_ptr<TBitmap> TIntegralBandResize::TakeResult()
{
    if (F->NextResult < F->NewH)
        throw Exception(TMsg::TooFewRows);
    return std::move(F->Result);
}

} // namespace pairlume
