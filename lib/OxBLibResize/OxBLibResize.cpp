#include "lib/OxBLibResize/OxBLibResize.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "platform/Exception.h"

// The arithmetic below follows a fixed recipe so that results are the same
// bytes on every run: every expression is evaluated in long double (the x87
// 64-bit-significand type), quantities declared float or double are rounded
// to that width when stored, and Round means nearest with ties to even.
static_assert(std::numeric_limits<long double>::digits == 64, "needs the x87 extended type");

namespace pairlume {

namespace {

using Ext = long double;

const char* const MsgUnsupported = "未対応のピクセルフォーマットです";
const char* const MsgNearest = "サイズ変更（ニアレストネイバー法）";
const char* const MsgBilinear = "サイズ変更（バイリニア法）";
const char* const MsgIntegral = "サイズ変更（積分法）";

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
        throw Exception("浮動小数点数のオーバーフローです");
    return F;
}

// A picture without pixels has nothing to sample from.
void RequirePixels(const TBitmap& Source, int NewWidth, int NewHeight)
{
    if (Source.Empty() && NewWidth > 0 && NewHeight > 0)
        throw Exception("空の画像はサイズ変更できません");
}

std::int64_t Round(Ext V) { return std::llrint(V); } // ties to even in the default rounding mode

class TProgress {
public:
    TProgress(const TBitmap& Source, bool Report, const char* Msg)
        : FSource(Source), FOn(Report && bool(Source.OnProgress)), FMsg(Msg)
    {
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
    std::string FMsg;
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

// Runs Body(y) for every result row. Rows are independent and each writes only
// its own row, so without progress reports they are shared out over the cores;
// the bytes are the same either way.
template <class TBody>
void ForEachRow(int Rows, const TProgress& Progress, TBody Body)
{
    const unsigned Cores = std::max(1u, std::thread::hardware_concurrency());
    if (Progress.On() || Cores == 1 || Rows < 2) {
        for (int Y = 0; Y < Rows; ++Y) {
            Body(Y);
            Progress(psRunning, int(std::int64_t(Y) * 100 / Rows));
        }
        return;
    }
    const int Workers = int(std::min<unsigned>(Cores, unsigned(Rows)));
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
    std::vector<std::thread> Threads;
    Threads.reserve(size_t(Workers - 1));
    for (int W = 1; W < Workers; ++W)
        Threads.emplace_back(Run, W);
    Run(0);
    for (auto& T : Threads)
        T.join();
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
        throw Exception(MsgUnsupported);
    const int Bits = Format == pf1bit ? 1 : Format == pf4bit ? 4 : 0;
    const int Bytes = BytesOf(Format);
    const TProgress Progress(Source, ReportProgress, MsgNearest);
    Progress(psStarting, 0);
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
    const TPixelFormat Format = Source.PixelFormat();
    const int SrcW = Source.Width();
    const int SrcH = Source.Height();
    if (Format != pf24bit && Format != pf32bit)
        throw Exception(MsgUnsupported);
    const int Bytes = BytesOf(Format);
    const TProgress Progress(Source, ReportProgress, MsgBilinear);
    Progress(psStarting, 0);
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

// One result row. Sums are rounded to single precision after every addition,
// rows of the source outer and columns inner, as the result is defined.
template <int Bytes>
void IntegralRow(std::uint8_t* D, const TTaps& Columns, const std::int64_t* Offsets, int NewWidth,
                 const std::vector<const std::uint8_t*>& Rows, const std::vector<double>& RowWeights, Ext Area)
{
    const size_t RowCount = Rows.size();
    for (int X = 0; X < NewWidth; ++X) {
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

} // namespace

std::unique_ptr<TBitmap> ResizeIntegral(const TBitmap& Source, int NewWidth, int NewHeight, bool ReportProgress)
{
    const TPixelFormat Format = Source.PixelFormat();
    const int SrcW = Source.Width();
    const int SrcH = Source.Height();
    if (Format != pf24bit && Format != pf32bit)
        throw Exception(MsgUnsupported);
    const int Bytes = BytesOf(Format);
    const TProgress Progress(Source, ReportProgress, MsgIntegral);
    Progress(psStarting, 0);
    TFrame F = MakeFrame(Source, NewWidth, NewHeight, false);

    std::int32_t Pixels;
    if (__builtin_mul_overflow(SrcW, SrcH, &Pixels))
        throw Exception("画像が大きすぎます");
    const float Area = ToSingle(Divide(Divide(Ext(Pixels), NewWidth), NewHeight));
    const float ScaleX = ToSingle(Divide(SrcW, NewWidth));
    const float ScaleY = ToSingle(Divide(SrcH, NewHeight));

    const TTaps Columns = MakeTaps(NewWidth, ScaleX, SrcW - 1);
    std::vector<std::int64_t> Offsets(Columns.Cell.size());
    for (size_t T = 0; T < Offsets.size(); ++T)
        Offsets[T] = std::int64_t(Columns.Cell[T]) * Bytes;
    // A source without pixels has no rows to read; its area of 0 makes every
    // pixel fail in the division below, as it should.
    const int LastY = SrcH - 1;

    ForEachRow(NewHeight, Progress, [&](int Y) {
        TTaps RowTaps;
        AddTaps(RowTaps, Y, ScaleY, LastY);
        std::vector<const std::uint8_t*> Rows;
        Rows.reserve(RowTaps.Cell.size());
        for (int J : RowTaps.Cell)
            Rows.push_back(F.SrcRows[size_t(J)]);
        if (Bytes == 4)
            IntegralRow<4>(F.DstRows[size_t(Y)], Columns, Offsets.data(), NewWidth, Rows, RowTaps.Weight, Area);
        else
            IntegralRow<3>(F.DstRows[size_t(Y)], Columns, Offsets.data(), NewWidth, Rows, RowTaps.Weight, Area);
    });
    Progress(psEnding, 100);
    return std::move(F.Result);
}

} // namespace pairlume
