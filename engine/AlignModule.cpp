#include "engine/StereoAlignment.h"
#include "engine/LoadedModules.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/parallel/parallel_backend.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "platform/Exception.h"
#include "platform/ThreadBudget.h"

namespace pairlume {

namespace {

constexpr double Pi = 3.14159265358979323846;

// Features are found on copies no larger than this on their longer side:
// enough detail for hundreds of matches, small enough to stay quick.
constexpr int WorkingSide = 1600;
// Fewer consistent matches than this are chance, not a measurement.
constexpr int MinMatches = 24;

// The pixels of a 24-bit bitmap as OpenCV sees them, without a copy; any
// other format is converted into Holder first.
cv::Mat PixelsOf(const TBitmap& Picture, TBitmap& Holder)
{
    const TBitmap* P = &Picture;
    if (Picture.PixelFormat() != pf24bit) {
        Holder.Assign(Picture);
        Holder.SetPixelFormat(pf24bit);
        P = &Holder;
    }
    return cv::Mat(P->Height(), P->Width(), CV_8UC3, const_cast<std::uint8_t*>(P->ScanLine(0)),
                   std::size_t(P->RowBytes()));
}

// Reduced by a whole factor: a box average over Factor x Factor pixels, the
// few rows and columns that make no whole box left out, so every pixel of the
// copy stands exactly for one box of the original.
cv::Mat ReduceBy(const cv::Mat& Source, int Factor)
{
    if (Factor <= 1)
        return Source;
    const int W = Source.cols / Factor;
    const int H = Source.rows / Factor;
    cv::Mat Reduced;
    cv::resize(Source(cv::Rect(0, 0, W * Factor, H * Factor)), Reduced, cv::Size(W, H), 0, 0, cv::INTER_AREA);
    return Reduced;
}

// A grey working copy and the scale from its pixels back to the source's:
// source = (copy + 0.5) x Scale - 0.5, per axis.
struct TWorkingCopy {
    cv::Mat Grey;
    double ScaleX = 1;
    double ScaleY = 1;
};

TWorkingCopy GreyCopy(const cv::Mat& Source, int Factor)
{
    TWorkingCopy Copy;
    cv::cvtColor(ReduceBy(Source, Factor), Copy.Grey, cv::COLOR_BGR2GRAY);
    Copy.ScaleX = Copy.ScaleY = Factor;
    return Copy;
}

// The right view at the left copy's height, for a right source of another
// size: the features must be compared at one scale.
TWorkingCopy GreyCopyAt(const cv::Mat& Source, int Height)
{
    TWorkingCopy Copy;
    const int Width = std::max(1, int(std::lround(double(Source.cols) * Height / Source.rows)));
    cv::Mat Reduced;
    cv::resize(Source, Reduced, cv::Size(Width, Height), 0, 0, cv::INTER_AREA);
    cv::cvtColor(Reduced, Copy.Grey, cv::COLOR_BGR2GRAY);
    Copy.ScaleX = double(Source.cols) / Width;
    Copy.ScaleY = double(Source.rows) / Height;
    return Copy;
}

// The optical flow follows equal grey levels: a view taken darker, or with
// more contrast, pulls every point it follows. Picture is brought to the
// mean and spread of Reference (a gain and an offset), in place.
void MatchExposure(cv::Mat& Picture, const cv::Mat& Reference)
{
    cv::Scalar Mean, Spread, ReferenceMean, ReferenceSpread;
    cv::meanStdDev(Picture, Mean, Spread);
    cv::meanStdDev(Reference, ReferenceMean, ReferenceSpread);
    // An even picture has no contrast to bring anywhere.
    if (Spread[0] < 0.5 || ReferenceSpread[0] < 0.5)
        return;
    const double Gain = ReferenceSpread[0] / Spread[0];
    Picture.convertTo(Picture, CV_8U, Gain, ReferenceMean[0] - Gain * Mean[0]);
}

// Where the views meet. The correction maps a right point P (taken at the
// left's height, factor K) to the left point
//     Q = CL + S R(theta) (P - CR) + (0, -V),
// R(theta) turning counter-clockwise on screen. Only Q's vertical coordinate
// is compared, as
//     Q.y - CL.y = A (P.x - CR.x) + B (P.y - CR.y) + C,
// with A = -S sin(theta), B = S cos(theta), C = -V: linear in A, B and C.
struct TFrame {
    double K = 1;
    double CLX = 0, CLY = 0;
    double CRX = 0, CRY = 0;
    TFrame(int LW, int LH, int RW, int RH)
        : K(double(LH) / RH), CLX((LW - 1) / 2.0), CLY((LH - 1) / 2.0), CRX((RW * (double(LH) / RH) - 1) / 2.0),
          CRY((LH - 1) / 2.0)
    {
    }
    // A right source point at the left's height.
    double NormX(double X) const { return (X + 0.5) * K - 0.5; }
    double NormY(double Y) const { return (Y + 0.5) * K - 0.5; }
};

struct TPairPoint {
    double LX, LY; // left source
    double RX, RY; // right, at the left's height
};

struct TModel {
    double A = 0, B = 1, C = 0;
    double Residual(const TPairPoint& P, const TFrame& F) const
    {
        return P.LY - F.CLY - (A * (P.RX - F.CRX) + B * (P.RY - F.CRY) + C);
    }
    double Scale() const { return std::hypot(A, B); }
    double RotationDeg() const { return std::atan2(-A, B) * 180 / Pi; }
    double Vertical() const { return -C; }
};

bool Plausible(const TModel& M, int Height)
{
    const double S = M.Scale();
    return S >= MinAlignScale && S <= MaxAlignScale && std::abs(M.RotationDeg()) <= MaxAlignRotationDeg &&
           std::abs(M.Vertical()) <= MaxAlignVerticalFraction * Height;
}

// Least squares over the chosen points; false when they fix no model.
bool FitModel(const std::vector<TPairPoint>& Points, const std::vector<int>& Chosen, const TFrame& F, TModel& Model)
{
    if (Chosen.size() < 3)
        return false;
    cv::Mat Design(int(Chosen.size()), 3, CV_64F);
    cv::Mat Target(int(Chosen.size()), 1, CV_64F);
    for (int I = 0; I < int(Chosen.size()); ++I) {
        const TPairPoint& P = Points[std::size_t(Chosen[std::size_t(I)])];
        Design.at<double>(I, 0) = P.RX - F.CRX;
        Design.at<double>(I, 1) = P.RY - F.CRY;
        Design.at<double>(I, 2) = 1;
        Target.at<double>(I, 0) = P.LY - F.CLY;
    }
    cv::Mat X;
    if (!cv::solve(Design, Target, X, Chosen.size() == 3 ? cv::DECOMP_LU : cv::DECOMP_QR))
        return false;
    Model.A = X.at<double>(0);
    Model.B = X.at<double>(1);
    Model.C = X.at<double>(2);
    return std::isfinite(Model.A) && std::isfinite(Model.B) && std::isfinite(Model.C);
}

std::vector<int> Inliers(const std::vector<TPairPoint>& Points, const TModel& M, const TFrame& F, double Threshold)
{
    std::vector<int> Result;
    for (int I = 0; I < int(Points.size()); ++I)
        if (std::abs(M.Residual(Points[std::size_t(I)], F)) <= Threshold)
            Result.push_back(I);
    return Result;
}

// Random sample consensus over the vertical coordinates: three matches fix a
// model; the model most matches agree with wins. The generator's seed is
// fixed, so a pair always gives the same result.
bool Consensus(const std::vector<TPairPoint>& Points, const TFrame& F, double Threshold, int Height, TModel& Best)
{
    const int N = int(Points.size());
    if (N < MinMatches)
        return false;
    cv::RNG Random(0x5eed1234u);
    std::size_t BestCount = 0;
    for (int Round = 0; Round < 1500; ++Round) {
        const int I = Random.uniform(0, N);
        const int J = Random.uniform(0, N);
        const int K = Random.uniform(0, N);
        if (I == J || J == K || I == K)
            continue;
        TModel M;
        if (!FitModel(Points, {I, J, K}, F, M) || !Plausible(M, Height))
            continue;
        std::size_t Count = 0;
        for (const TPairPoint& P : Points)
            Count += std::abs(M.Residual(P, F)) <= Threshold;
        if (Count > BestCount) {
            BestCount = Count;
            Best = M;
        }
    }
    return BestCount >= std::size_t(MinMatches);
}

// Matches that both views agree on: each is the other's best, and clearly
// better than the second best.
std::vector<cv::DMatch> MutualMatches(const cv::Mat& LeftDescriptors, const cv::Mat& RightDescriptors)
{
    std::vector<cv::DMatch> Result;
    if (LeftDescriptors.rows < 2 || RightDescriptors.rows < 2)
        return Result;
    cv::BFMatcher Matcher(cv::NORM_HAMMING);
    std::vector<std::vector<cv::DMatch>> Forward;
    std::vector<std::vector<cv::DMatch>> Backward;
    Matcher.knnMatch(LeftDescriptors, RightDescriptors, Forward, 2);
    Matcher.knnMatch(RightDescriptors, LeftDescriptors, Backward, 1);
    for (const auto& Pair : Forward) {
        if (Pair.size() < 2 || Pair[0].distance >= 0.8f * Pair[1].distance)
            continue;
        const auto& Back = Backward[std::size_t(Pair[0].trainIdx)];
        if (!Back.empty() && Back[0].trainIdx == Pair[0].queryIdx)
            Result.push_back(Pair[0]);
    }
    return Result;
}

double Median(std::vector<double> Values)
{
    if (Values.empty())
        return 0;
    const auto Mid = Values.begin() + std::ptrdiff_t(Values.size() / 2);
    std::nth_element(Values.begin(), Mid, Values.end());
    return *Mid;
}

// The value below which Percent of the values lie: the one at that rank of
// the sorted values, between two ranks in proportion.
double Percentile(std::vector<double> Values, double Percent)
{
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    const double Rank = Percent / 100 * double(Values.size() - 1);
    const std::size_t Low = std::size_t(Rank);
    const std::size_t High = std::min(Low + 1, Values.size() - 1);
    return Values[Low] + (Values[High] - Values[Low]) * (Rank - double(Low));
}

// The standard error of the fitted vertical position at the worst corner of
// the right view (at the left's height): the scatter of the chosen points
// about the fit (a robust standard deviation) through the spread of their
// positions, sigma sqrt(c' (X'X)^-1 c) for each corner c = (dx, dy, 1).
double CornerUncertainty(const std::vector<TPairPoint>& Points, const std::vector<int>& Chosen, const TFrame& F,
                         const TModel& Model)
{
    cv::Matx33d Normal = cv::Matx33d::zeros();
    std::vector<double> Spread;
    for (int I : Chosen) {
        const TPairPoint& P = Points[std::size_t(I)];
        const cv::Vec3d Row(P.RX - F.CRX, P.RY - F.CRY, 1);
        Normal += Row * Row.t();
        Spread.push_back(std::abs(Model.Residual(P, F)));
    }
    bool Invertible = false;
    const cv::Matx33d Inverse = Normal.inv(cv::DECOMP_LU, &Invertible);
    if (!Invertible)
        return HUGE_VAL;
    const double Sigma = 1.4826 * Median(Spread);
    double Worst = 0;
    for (const double DX : {-F.CRX, F.CRX})
        for (const double DY : {-F.CRY, F.CRY}) {
            const cv::Vec3d Corner(DX, DY, 1);
            Worst = std::max(Worst, Corner.dot(Inverse * Corner));
        }
    return Sigma * std::sqrt(Worst);
}

// Fits again and again, each time setting aside the points that stray far
// from the fit (beyond three robust standard deviations, never closer than
// Floor). Chosen receives the points the last fit rests on.
bool RobustFit(const std::vector<TPairPoint>& Points, const TFrame& F, double Floor, TModel& Model,
               std::vector<int>& Chosen)
{
    Chosen.resize(Points.size());
    for (std::size_t I = 0; I < Chosen.size(); ++I)
        Chosen[I] = int(I);
    for (int Pass = 0; Pass < 4; ++Pass) {
        TModel Next;
        if (!FitModel(Points, Chosen, F, Next))
            return false;
        Model = Next;
        std::vector<double> Spread;
        for (int I : Chosen)
            Spread.push_back(std::abs(Model.Residual(Points[std::size_t(I)], F)));
        Chosen = Inliers(Points, Model, F, std::max(3 * 1.4826 * Median(Spread), Floor));
    }
    return FitModel(Points, Chosen, F, Model);
}

// Follows matches, known to a pixel or two, to a fraction of a source pixel:
// a small tile of each source around every match, the right one resampled
// through the turn and size found so far so that only a shift is left, both
// sets laid side by side in grey mosaics, and the optical flow between the
// mosaics. Only the tiles are read, never the whole sources.
std::vector<TPairPoint> FollowInSources(const cv::Mat& Left, const cv::Mat& Right, const std::vector<TPairPoint>& Points,
                                        const TModel& Model)
{
    constexpr int Tile = 48;
    constexpr int Half = Tile / 2;
    constexpr std::size_t MaxPoints = 800;
    const std::size_t Step = std::max<std::size_t>(1, (Points.size() + MaxPoints - 1) / MaxPoints);
    // Right offset per left offset: the inverse of the correction's linear part.
    const double Theta = Model.RotationDeg() * Pi / 180;
    const double C = std::cos(Theta) / Model.Scale();
    const double S = std::sin(Theta) / Model.Scale();
    std::vector<TPairPoint> Taken;
    const double Reach = Half * 1.5 + 2;
    for (std::size_t I = 0; I < Points.size(); I += Step) {
        const TPairPoint& P = Points[I];
        const int LX = int(std::lround(P.LX)) - Half, LY = int(std::lround(P.LY)) - Half;
        if (LX < 0 || LY < 0 || LX + Tile > Left.cols || LY + Tile > Left.rows || P.RX < Reach || P.RY < Reach ||
            P.RX > Right.cols - 1 - Reach || P.RY > Right.rows - 1 - Reach)
            continue;
        Taken.push_back(P);
    }
    if (Taken.empty())
        return {};
    const int Columns = 32;
    const int Rows = int((Taken.size() + Columns - 1) / Columns);
    cv::Mat LeftMosaic(Rows * Tile, Columns * Tile, CV_8UC3, cv::Scalar::all(0));
    cv::Mat RightMosaic(Rows * Tile, Columns * Tile, CV_8UC3, cv::Scalar::all(0));
    std::vector<cv::Point2f> From, To;
    for (std::size_t I = 0; I < Taken.size(); ++I) {
        const TPairPoint& P = Taken[I];
        const int TX = int(I % Columns) * Tile, TY = int(I / Columns) * Tile;
        const int LX = int(std::lround(P.LX)) - Half, LY = int(std::lround(P.LY)) - Half;
        Left(cv::Rect(LX, LY, Tile, Tile)).copyTo(LeftMosaic(cv::Rect(TX, TY, Tile, Tile)));
        // Tile pixel T shows the right source at P.R + Inverse (T - centre),
        // the centre being where the left point lies in its tile.
        const double CX = P.LX - LX, CY = P.LY - LY;
        const cv::Matx23d Map(C, -S, P.RX - C * CX + S * CY, S, C, P.RY - S * CX - C * CY);
        cv::Mat Target = RightMosaic(cv::Rect(TX, TY, Tile, Tile));
        cv::warpAffine(Right, Target, Map, Target.size(), cv::INTER_CUBIC | cv::WARP_INVERSE_MAP,
                       cv::BORDER_REPLICATE);
        From.emplace_back(float(CX + TX), float(CY + TY));
        To.push_back(From.back());
    }
    cv::Mat LeftGrey, RightGrey;
    cv::cvtColor(LeftMosaic, LeftGrey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(RightMosaic, RightGrey, cv::COLOR_BGR2GRAY);
    for (std::size_t I = 0; I < Taken.size(); ++I) {
        const cv::Rect T(int(I % Columns) * Tile, int(I / Columns) * Tile, Tile, Tile);
        cv::Mat RightTile = RightGrey(T);
        MatchExposure(RightTile, LeftGrey(T));
    }
    std::vector<unsigned char> Found;
    std::vector<float> Errors;
    cv::calcOpticalFlowPyrLK(LeftGrey, RightGrey, From, To, Found, Errors, cv::Size(21, 21), 0,
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 40, 0.001),
                             cv::OPTFLOW_USE_INITIAL_FLOW);
    std::vector<TPairPoint> Result;
    for (std::size_t I = 0; I < Taken.size(); ++I) {
        const double DX = double(To[I].x) - From[I].x;
        const double DY = double(To[I].y) - From[I].y;
        // The flow must stay well inside its tile to have followed the match.
        if (!Found[I] || std::abs(DX) > Half / 3.0 || std::abs(DY) > Half / 3.0)
            continue;
        TPairPoint Q = Taken[I];
        Q.RX += C * DX - S * DY;
        Q.RY += S * DX + C * DY;
        Result.push_back(Q);
    }
    return Result;
}

// The integral frame of one aligned side: the left source reduced by
// LeftFactor, and the map from its pixels to those of the right source
// reduced by RightFactor.
struct TAlignGeometry {
    int LeftFactor = 1;
    int RightFactor = 1;
    int FrameW = 0;
    int FrameH = 0;
    int RightW = 0;
    int RightH = 0;
    // Frame pixel (U, V) shows right pixel (M00 U + M01 V + M02, M10 U + M11 V + M12).
    double M[2][3] = {};
    cv::Rect Cut;
};

TAlignGeometry Geometry(int LW, int LH, int RW, int RH, const TStereoAlignment& A, int TargetHeight)
{
    TAlignGeometry G;
    if (TargetHeight > 0) {
        G.LeftFactor = std::max(1, LH / (2 * TargetHeight));
        G.RightFactor = std::max(1, RH / (2 * TargetHeight));
    }
    G.FrameW = LW / G.LeftFactor;
    G.FrameH = LH / G.LeftFactor;
    G.RightW = RW / G.RightFactor;
    G.RightH = RH / G.RightFactor;
    const TFrame F(LW, LH, RW, RH);
    // The inverse of the correction: left point Q to right point P (at the
    // left's height), P = CR + R(-theta) (Q - CL + (0, V)) / S.
    const double Theta = A.RotationDeg * Pi / 180;
    const double C = std::cos(Theta) / A.Scale;
    const double S = std::sin(Theta) / A.Scale;
    // R(theta) turning counter-clockwise on screen is [c s; -s c] with y
    // down, so its inverse is [c -s; s c].
    const double Fl = G.LeftFactor;
    const double Fr = G.RightFactor;
    // Frame pixel U -> left X = (U + 0.5) Fl - 0.5 -> ... -> right pixel
    // (X' + 0.5) / K / Fr - 0.5; the chain is affine, so it is composed as one.
    auto Map = [&](double U, double V, double& X, double& Y) {
        const double QX = (U + 0.5) * Fl - 0.5 - F.CLX;
        const double QY = (V + 0.5) * Fl - 0.5 - F.CLY + A.VerticalPx;
        const double PX = F.CRX + C * QX - S * QY;
        const double PY = F.CRY + S * QX + C * QY;
        X = (PX + 0.5) / F.K / Fr - 0.5;
        Y = (PY + 0.5) / F.K / Fr - 0.5;
    };
    double X0, Y0, XU, YU, XV, YV;
    Map(0, 0, X0, Y0);
    Map(1, 0, XU, YU);
    Map(0, 1, XV, YV);
    G.M[0][0] = XU - X0;
    G.M[0][1] = XV - X0;
    G.M[0][2] = X0;
    G.M[1][0] = YU - Y0;
    G.M[1][1] = YV - Y0;
    G.M[1][2] = Y0;

    // Per frame row, the columns whose right point lies within the right
    // picture's pixel centres (no edge is ever extended into the picture).
    const int H = G.FrameH;
    std::vector<int> Lo(std::size_t(std::max(H, 1)), 0);
    std::vector<int> Hi(std::size_t(std::max(H, 1)), -1);
    const double Eps = 1e-9;
    for (int V = 0; V < H; ++V) {
        double L = 0;
        double R = G.FrameW - 1;
        auto Keep = [&](double Slope, double Offset, double Max) {
            // 0 <= Slope U + Offset <= Max
            if (std::abs(Slope) < 1e-12) {
                if (Offset < -Eps || Offset > Max + Eps)
                    R = L - 1;
                return;
            }
            double U0 = (0 - Offset) / Slope;
            double U1 = (Max - Offset) / Slope;
            if (U0 > U1)
                std::swap(U0, U1);
            L = std::max(L, U0 - Eps);
            R = std::min(R, U1 + Eps);
        };
        Keep(G.M[0][0], G.M[0][1] * V + G.M[0][2], G.RightW - 1);
        Keep(G.M[1][0], G.M[1][1] * V + G.M[1][2], G.RightH - 1);
        Lo[std::size_t(V)] = int(std::ceil(L));
        Hi[std::size_t(V)] = int(std::floor(R));
    }
    // The largest rectangle: its width over rows V0..V1 is the least right
    // end minus the greatest left end, found in constant time from tables of
    // ranges; a coarse pass over the rows, then every row near the best.
    int Levels = 1;
    while ((1 << Levels) <= H)
        ++Levels;
    auto MaxLo = std::vector<std::vector<int>>(std::size_t(Levels));
    auto MinHi = std::vector<std::vector<int>>(std::size_t(Levels));
    MaxLo[0] = Lo;
    MinHi[0] = Hi;
    for (int L = 1; L < Levels; ++L) {
        const int Half = 1 << (L - 1);
        const std::size_t Count = std::size_t(std::max(0, H - (1 << L) + 1));
        MaxLo[std::size_t(L)].resize(Count);
        MinHi[std::size_t(L)].resize(Count);
        for (std::size_t I = 0; I < Count; ++I) {
            MaxLo[std::size_t(L)][I] = std::max(MaxLo[std::size_t(L - 1)][I], MaxLo[std::size_t(L - 1)][I + std::size_t(Half)]);
            MinHi[std::size_t(L)][I] = std::min(MinHi[std::size_t(L - 1)][I], MinHi[std::size_t(L - 1)][I + std::size_t(Half)]);
        }
    }
    auto Area = [&](int V0, int V1, int& Left, int& Right) -> std::int64_t {
        int L = 0;
        while ((2 << L) <= V1 - V0 + 1)
            ++L;
        Left = std::max(MaxLo[std::size_t(L)][std::size_t(V0)], MaxLo[std::size_t(L)][std::size_t(V1 - (1 << L) + 1)]);
        Right = std::min(MinHi[std::size_t(L)][std::size_t(V0)], MinHi[std::size_t(L)][std::size_t(V1 - (1 << L) + 1)]);
        return Right < Left ? 0 : std::int64_t(Right - Left + 1) * (V1 - V0 + 1);
    };
    std::int64_t Best = 0;
    int B0 = 0, B1 = -1, BL = 0, BR = -1;
    auto Try = [&](int V0, int V1) {
        if (V0 < 0 || V1 >= H || V1 < V0)
            return;
        int L, R;
        const std::int64_t Got = Area(V0, V1, L, R);
        if (Got > Best) {
            Best = Got;
            B0 = V0;
            B1 = V1;
            BL = L;
            BR = R;
        }
    };
    const int Step = std::max(1, H / 128);
    for (int V0 = 0; V0 < H; V0 += Step)
        for (int V1 = H - 1; V1 >= V0; V1 -= Step)
            Try(V0, V1);
    const int C0 = B0, C1 = B1;
    for (int V0 = C0 - Step; V0 <= C0 + Step; ++V0)
        for (int V1 = C1 - Step; V1 <= C1 + Step; ++V1)
            Try(V0, V1);
    G.Cut = Best > 0 ? cv::Rect(BL, B0, BR - BL + 1, B1 - B0 + 1) : cv::Rect();
    return G;
}

TStereoAlignment Measure(const TBitmap& Left, const TBitmap& Right, double MaxCornerUncertainty)
{
    TStereoAlignment Result;
    if (Left.Empty() || Right.Empty())
        return Result;
    const int LW = Left.Width(), LH = Left.Height(), RW = Right.Width(), RH = Right.Height();
    // Sizes first: the right copy is made at the left copy's height, so a
    // right view of another shape would give a copy of the left's area times
    // the ratio of the shapes (a strip 65500 x 8 beside a photo, millions of
    // pixels wide).
    const double Shapes = (double(RW) / RH) / (double(LW) / LH);
    if (Shapes > MaxAlignShapeRatio || Shapes < 1 / MaxAlignShapeRatio)
        return Result;
    const int Factor = std::max(1, (std::max(LW, LH) + WorkingSide - 1) / WorkingSide);
    if (LW / Factor < 16 || LH / Factor < 16)
        return Result;
    TBitmap LeftHolder, RightHolder;
    const cv::Mat LeftPixels = PixelsOf(Left, LeftHolder);
    const cv::Mat RightPixels = PixelsOf(Right, RightHolder);
    const TWorkingCopy LeftCopy = GreyCopy(LeftPixels, Factor);
    TWorkingCopy RightCopy =
        LW == RW && LH == RH ? GreyCopy(RightPixels, Factor) : GreyCopyAt(RightPixels, LeftCopy.Grey.rows);
    MatchExposure(RightCopy.Grey, LeftCopy.Grey);

    cv::Ptr<cv::ORB> Detector = cv::ORB::create(2000, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 12);
    std::vector<cv::KeyPoint> LeftKeys, RightKeys;
    cv::Mat LeftDescriptors, RightDescriptors;
    Detector->detectAndCompute(LeftCopy.Grey, cv::noArray(), LeftKeys, LeftDescriptors);
    Detector->detectAndCompute(RightCopy.Grey, cv::noArray(), RightKeys, RightDescriptors);
    const std::vector<cv::DMatch> Matches = MutualMatches(LeftDescriptors, RightDescriptors);

    const TFrame F(LW, LH, RW, RH);
    // Working-copy points to source points; the right ones at the left's height.
    auto LeftPoint = [&](cv::Point2f P, TPairPoint& Q) {
        Q.LX = (P.x + 0.5) * LeftCopy.ScaleX - 0.5;
        Q.LY = (P.y + 0.5) * LeftCopy.ScaleY - 0.5;
    };
    auto RightPoint = [&](cv::Point2f P, TPairPoint& Q) {
        Q.RX = F.NormX((P.x + 0.5) * RightCopy.ScaleX - 0.5);
        Q.RY = F.NormY((P.y + 0.5) * RightCopy.ScaleY - 0.5);
    };
    std::vector<TPairPoint> Points;
    std::vector<cv::Point2f> LeftAt, RightAt;
    for (const cv::DMatch& M : Matches) {
        TPairPoint Q;
        LeftPoint(LeftKeys[std::size_t(M.queryIdx)].pt, Q);
        RightPoint(RightKeys[std::size_t(M.trainIdx)].pt, Q);
        Points.push_back(Q);
        LeftAt.push_back(LeftKeys[std::size_t(M.queryIdx)].pt);
        RightAt.push_back(RightKeys[std::size_t(M.trainIdx)].pt);
    }
    const double WorkingPixel = LeftCopy.ScaleY;
    TModel Model;
    if (!Consensus(Points, F, 1.5 * WorkingPixel, LH, Model))
        return Result;
    std::vector<int> Chosen = Inliers(Points, Model, F, 1.5 * WorkingPixel);
    if (!FitModel(Points, Chosen, F, Model))
        return Result;

    // Refinement: feature positions are whole pixels of their pyramid level;
    // each agreed match is followed to a fraction of a pixel by the optical
    // flow between the copies, and the model fitted again to those.
    std::vector<cv::Point2f> From, To;
    for (int I : Chosen) {
        From.push_back(LeftAt[std::size_t(I)]);
        To.push_back(RightAt[std::size_t(I)]);
    }
    std::vector<unsigned char> Found;
    std::vector<float> Errors;
    cv::calcOpticalFlowPyrLK(LeftCopy.Grey, RightCopy.Grey, From, To, Found, Errors, cv::Size(21, 21), 1,
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 40, 0.001),
                             cv::OPTFLOW_USE_INITIAL_FLOW);
    std::vector<TPairPoint> Refined;
    for (std::size_t I = 0; I < From.size(); ++I) {
        if (!Found[I])
            continue;
        TPairPoint Q;
        LeftPoint(From[I], Q);
        RightPoint(To[I], Q);
        // A point the flow moved far from its feature followed something else.
        const TPairPoint& Before = Points[std::size_t(Chosen[I])];
        if (std::abs(Q.RX - Before.RX) > 2 * WorkingPixel || std::abs(Q.RY - Before.RY) > 2 * WorkingPixel)
            continue;
        Refined.push_back(Q);
    }
    if (!RobustFit(Refined, F, 0.05 * WorkingPixel, Model, Chosen))
        return Result;
    // On reduced copies a fraction of a copy's pixel is still several of the
    // source's, and the flow between copies is blurred by the turn and size
    // still between them: the agreed matches are followed once more in the
    // sources, with the turn and size taken out.
    if (LW == RW && LH == RH) {
        std::vector<TPairPoint> Agreed;
        for (int I : Chosen)
            Agreed.push_back(Refined[std::size_t(I)]);
        std::vector<TPairPoint> Fine = FollowInSources(LeftPixels, RightPixels, Agreed, Model);
        TModel FineModel;
        std::vector<int> FineChosen;
        if (int(Fine.size()) >= MinMatches && RobustFit(Fine, F, 0.05, FineModel, FineChosen) &&
            int(FineChosen.size()) >= MinMatches) {
            Refined = std::move(Fine);
            Chosen = std::move(FineChosen);
            Model = FineModel;
        }
    }
    if (int(Chosen.size()) < MinMatches || !Plausible(Model, LH))
        return Result;
    // Matches bunched in one corner fix no turn and no size.
    double MinX = 1e300, MaxX = -1e300, MinY = 1e300, MaxY = -1e300;
    std::vector<double> Residuals;
    for (int I : Chosen) {
        const TPairPoint& P = Refined[std::size_t(I)];
        MinX = std::min(MinX, P.LX);
        MaxX = std::max(MaxX, P.LX);
        MinY = std::min(MinY, P.LY);
        MaxY = std::max(MaxY, P.LY);
        Residuals.push_back(std::abs(Model.Residual(P, F)));
    }
    if (MaxX - MinX < 0.3 * LW || MaxY - MinY < 0.3 * LH)
        return Result;

    // The corrected right point's x is CL.x + S (cos theta (P.x - CR.x) +
    // sin theta (P.y - CR.y)), that is CL.x + B (P.x - CR.x) - A (P.y - CR.y).
    std::vector<double> Corrected, Uncorrected;
    for (int I : Chosen) {
        const TPairPoint& P = Refined[std::size_t(I)];
        Corrected.push_back(F.CLX + Model.B * (P.RX - F.CRX) - Model.A * (P.RY - F.CRY) - P.LX);
        Uncorrected.push_back(P.RX - P.LX);
    }

    TStereoAlignment Measured;
    Measured.Aligned = true;
    Measured.NearParallaxPx = Percentile(Corrected, 2);
    Measured.FarParallaxPx = Percentile(Corrected, 98);
    Measured.UncorrectedNearPx = Percentile(Uncorrected, 2);
    Measured.UncorrectedFarPx = Percentile(Uncorrected, 98);
    Measured.VerticalPx = Model.Vertical();
    Measured.RotationDeg = Model.RotationDeg();
    Measured.Scale = Model.Scale();
    Measured.ResidualPx = Median(Residuals);
    Measured.Matches = int(Chosen.size());
    Measured.CornerUncertaintyPx = CornerUncertainty(Refined, Chosen, F, Model);
    if (!(Measured.CornerUncertaintyPx <= MaxCornerUncertainty * LH))
        return Result;
    // A correction that leaves less than a quarter of the picture is no
    // alignment worth showing.
    const TAlignGeometry G = Geometry(LW, LH, RW, RH, Measured, 0);
    if (std::int64_t(G.Cut.width) * G.Cut.height * 4 < std::int64_t(LW) * LH)
        return Result;
    return Measured;
}

TStereoAlignment MeasurePair(const TBitmap& Left, const TBitmap& Right, double MaxCornerUncertainty)
{
    // The library's own failures carry English text: a pair it cannot take
    // is simply one that cannot be aligned.
    try {
        return Measure(Left, Right, MaxCornerUncertainty);
    } catch (const cv::Exception&) {
        return TStereoAlignment();
    }
}

std::unique_ptr<TBitmap> MakeAlignedView(const TBitmap& Left, const TBitmap& Right, const TStereoAlignment& Alignment,
                                     bool RightSide, int TargetHeight)
{
    if (!Alignment.Aligned || Left.Empty() || Right.Empty())
        throw Exception(TMsg::CannotAlign);
    try {
        const TAlignGeometry G =
            Geometry(Left.Width(), Left.Height(), Right.Width(), Right.Height(), Alignment, TargetHeight);
        if (G.Cut.empty())
            throw Exception(TMsg::CannotAlign);
        auto Result = std::make_unique<TBitmap>();
        Result->Allocate(pf24bit, G.Cut.width, G.Cut.height);
        cv::Mat Target(G.Cut.height, G.Cut.width, CV_8UC3, Result->ScanLine(0), std::size_t(Result->RowBytes()));
        TBitmap Holder;
        if (!RightSide) {
            ReduceBy(PixelsOf(Left, Holder), G.LeftFactor)(G.Cut).copyTo(Target);
            return Result;
        }
        const cv::Mat Source = ReduceBy(PixelsOf(Right, Holder), G.RightFactor);
        // The cut's first pixel is the frame's pixel (Cut.x, Cut.y).
        const cv::Matx23d Map(G.M[0][0], G.M[0][1], G.M[0][0] * G.Cut.x + G.M[0][1] * G.Cut.y + G.M[0][2],
                              G.M[1][0], G.M[1][1], G.M[1][0] * G.Cut.x + G.M[1][1] * G.Cut.y + G.M[1][2]);
        cv::warpAffine(Source, Target, Map, Target.size(), cv::INTER_CUBIC | cv::WARP_INVERSE_MAP,
                       cv::BORDER_REPLICATE);
        return Result;
    } catch (const cv::Exception&) {
        throw Exception(TMsg::CannotMakeAlignedView);
    }
}

TAlignedSize AlignedSize(const TBitmap& Left, const TBitmap& Right, const TStereoAlignment& Alignment,
                             int TargetHeight)
{
    TAlignedSize Size;
    if (!Alignment.Aligned || Left.Empty() || Right.Empty())
        return Size;
    const TAlignGeometry G =
        Geometry(Left.Width(), Left.Height(), Right.Width(), Right.Height(), Alignment, TargetHeight);
    Size.Width = G.Cut.width;
    Size.Height = G.Cut.height;
    Size.LeftFactor = G.LeftFactor;
    return Size;
}

// OpenCV's loops on the process's thread budget (platform/ThreadBudget.h)
// instead of a pool of its own that would keep its threads busy beside
// those of the resampler, the decoders and a batch's other pair. A loop's
// stripes are the same whoever runs them, so are the results.
class TBudgetLoops : public cv::parallel::ParallelForAPI {
public:
    void parallel_for(int Tasks, FN_parallel_for_body_cb_t Body, void* Data) override
    {
        TExtraThreads Extra(Tasks > 1 ? unsigned(Tasks - 1) : 0u);
        if (Extra.Count() == 0) {
            Body(0, Tasks, Data);
            return;
        }
        std::atomic<int> Next{0};
        const auto Run = [&](int Thread) {
            const int Outer = ThreadNumber;
            ThreadNumber = Thread;
            for (int Task; (Task = Next.fetch_add(1)) < Tasks;)
                Body(Task, Task + 1, Data);
            ThreadNumber = Outer;
        };
        std::vector<std::thread> Threads;
        for (unsigned T = 1; T <= Extra.Count(); ++T)
            Threads.push_back(TExtraThreads::Start([&Run, T] { Run(int(T)); }));
        // A thread the system refused leaves its stripes to the others.
        Run(0);
        for (std::thread& T : Threads)
            if (T.joinable())
                T.join();
    }
    int getThreadNum() const override { return ThreadNumber; }
    // What the algorithms size their work by: the cores, as OpenCV's own
    // pool would report them.
    int getNumThreads() const override { return int(CoresForThreads()); }
    int setNumThreads(int) override { return getNumThreads(); }
    const char* getName() const override { return "pairlume"; }

private:
    static thread_local int ThreadNumber;
};

thread_local int TBudgetLoops::ThreadNumber = 0;

} // namespace

} // namespace pairlume

extern "C" PAIRLUME_MODULE_ENTRY const pairlume::TAlignModule* pairlume_align_module()
{
    // Once, on the module's first use and before any of its OpenCV calls.
    static const bool OnBudget = [] {
        cv::parallel::setParallelForBackend(std::make_shared<pairlume::TBudgetLoops>(), false);
        return true;
    }();
    (void)OnBudget;
    static const pairlume::TAlignModule Module{pairlume::MeasurePair, pairlume::MakeAlignedView,
                                               pairlume::AlignedSize};
    return &Module;
}
