#pragma once
// Photo-like stereo pairs with known alignment errors, drawn from a scene
// defined everywhere (not a picture resampled), so the right view is exactly
// the scene seen through the error and nothing else.
#include <cstdint>
#include <string>

#include "engine/StereoAlignment.h"
#include "platform/Bitmap.h"

namespace pairlume::test {

struct TAlignCase {
    int Width = 1500;
    int Height = 1000;
    // The correction that maps the right view onto the left, in the terms of
    // TStereoAlignment: the right view's content lies VerticalPx lower, and
    // must be turned RotationDeg counter-clockwise and scaled by Scale.
    double VerticalPx = 0;
    double RotationDeg = 0;
    double Scale = 1;
    // The largest horizontal disparity in pixels; it varies across the
    // picture as the depth of a scene does.
    double Disparity = 30;
    std::uint32_t Seed = 1;
    // In place of that depth: a known range of parallax (right x minus left
    // x, in pixels of the corrected views), like ground receding from the
    // camera: NearPx over the lowest fifth of the picture, FarPx over the
    // top fifth, changing evenly between. So at least a fifth of any evenly
    // spread features lies at each end, and the 2nd and 98th percentiles of
    // their parallax are NearPx and FarPx themselves.
    bool DepthRange = false;
    double NearPx = 0;
    double FarPx = 0;
};

// The parallax the pair's scene has at a height of the corrected left view.
double KnownParallax(const TAlignCase& Case, double Y);
// The same case for the pair enlarged to Width x Height: the vertical offset
// in the larger pixels, the turn and the scale as they were.
TAlignCase Enlarged(const TAlignCase& Case, int Width, int Height);
// How far a measured correction is from the case's: the largest vertical
// error it leaves at a corner of the picture, in percent of the height.
double CornerErrorPercent(const TAlignCase& Case, const TStereoAlignment& Measured);

// The left view: the scene itself.
void MakeScene(TBitmap& Picture, int Width, int Height, std::uint32_t Seed);
void MakeStereoPair(const TAlignCase& Case, TBitmap& Left, TBitmap& Right);
// The parallax (right x minus left x) between two views of a scene over the
// rows Y0 to Y1 - 1, found by a block matcher of its own: blocks of the left
// view sought along the same rows of the right, within MaxShift pixels, to a
// fraction of a pixel; the median over the blocks.
double ProbeParallax(const TBitmap& Left, const TBitmap& Right, int Y0, int Y1, int MaxShift);
// The mean brightness of a picture's column: a black strip is near 0, the
// generated scenes never below 30.
double ColumnBrightness(const TBitmap& Picture, int X);
// Another exposure of the same view: every channel times Gain (0.5 is a stop
// darker), then grain of standard deviation Noise grey levels, different for
// every Seed, rounded to bytes as a camera's file holds it.
void Expose(TBitmap& Picture, double Gain, double Noise, std::uint32_t Seed);
// The picture enlarged to Width x Height by bilinear interpolation (pixel
// centres kept), as a small picture blown up to a camera's size.
void Enlarge(const TBitmap& Source, int Width, int Height, TBitmap& Result);

// A pair as a poor camera or a small file gives it: the case's pair made at
// its own size, each view exposed (a gain and grain, as Expose), then both
// enlarged to Width x Height (the case's size when 0).
struct THardPair {
    TAlignCase Case;
    int Width = 0;
    int Height = 0;
    double LeftGain = 1;
    double RightGain = 1;
    double Grain = 0;
};
void MakeHardPair(const THardPair& Pair, TBitmap& Left, TBitmap& Right);
// The case as measured: enlarged to the pair's size.
TAlignCase MeasuredCase(const THardPair& Pair);

// A pale, nearly even picture with nothing to match.
void MakeFeatureless(TBitmap& Picture, int Width, int Height);
// A 24-bit Windows bitmap file of the picture, as the readers take it in.
void WriteBmpFile(const std::string& Path, const TBitmap& Picture);

} // namespace pairlume::test
