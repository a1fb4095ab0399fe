#pragma once
// Resampling a bitmap to a new width and height by one of four methods.
#include <memory>

#include "platform/Bitmap.h"

namespace pairlume {

enum TResizeMethod { rmStretchDraw = 0, rmNearestNeighbor = 1, rmBilinear = 2, rmIntegral = 3 };

// A new bitmap holding Source resampled to NewWidth x NewHeight, or null for an
// unknown method or a failed stretch-draw. An unchanged size gives a copy for
// every method. Errors of methods 1 to 3 are passed on.
std::unique_ptr<TBitmap> ResizeBitmap(const TBitmap& Source, int NewWidth, int NewHeight, TResizeMethod Method,
                                      bool ReportProgress);

std::unique_ptr<TBitmap> ResizeStretchDraw(const TBitmap& Source, int NewWidth, int NewHeight);
std::unique_ptr<TBitmap> ResizeNearestNeighbor(const TBitmap& Source, int NewWidth, int NewHeight,
                                               bool ReportProgress);
std::unique_ptr<TBitmap> ResizeBilinear(const TBitmap& Source, int NewWidth, int NewHeight, bool ReportProgress);
std::unique_ptr<TBitmap> ResizeIntegral(const TBitmap& Source, int NewWidth, int NewHeight, bool ReportProgress);
// ResizeIntegral with the choice of its inner steps: Vector true takes the
// double-precision vector lanes wherever they give the same floats (on a
// machine with AVX2), false only the extended-precision steps. The bytes are
// the same either way; ResizeIntegral takes the vector lanes.
std::unique_ptr<TBitmap> ResizeIntegralWith(const TBitmap& Source, int NewWidth, int NewHeight, bool ReportProgress,
                                            bool Vector);

// ResizeIntegral of a 24-bit picture whose rows arrive from top to bottom a
// few at a time, as a decoder makes them: only a band of rows is held, never
// the whole source, and each result row is made as soon as its rows are in,
// with the same bytes as ResizeIntegral of the whole picture. All sizes
// must be positive.
class TIntegralBandResize {
public:
    // Most rows the caller writes between two calls of Written.
    static constexpr int MaxBatch = 16;

    TIntegralBandResize(int SrcWidth, int SrcHeight, int NewWidth, int NewHeight);
    ~TIntegralBandResize();
    TIntegralBandResize(const TIntegralBandResize&) = delete;
    TIntegralBandResize& operator=(const TIntegralBandResize&) = delete;

    // The next source row to be written, and how many from it on may be
    // written now (at least one, up to MaxBatch, until every row is in).
    int NextRow() const;
    int Room() const;
    // Where source row Y (NextRow() to NextRow() + Room() - 1) goes: its
    // pixels, blue-green-red.
    std::uint8_t* Row(int Y);
    // The next Count rows are written; the result rows they complete are made.
    void Written(int Count);
    // Or the next Count rows are the caller's Rows (each with its pixels and,
    // unless it is the last row, at least one byte after them), held by the
    // caller until TakeResult; Room then does not limit Count.
    void Written(int Count, const std::uint8_t* const* Rows);
    // The result, once every source row was written.
    std::unique_ptr<TBitmap> TakeResult();

private:
    struct TState;
    std::unique_ptr<TState> F;
};

} // namespace pairlume
