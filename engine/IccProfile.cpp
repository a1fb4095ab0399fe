/*
 * Builds a matrix-and-curve ICC profile in memory from numeric primaries, white and a transfer
 * code, and returns its bytes in a string. ProfileOfColourSpace first rejects what it cannot or
 * need not describe, then derives the colour matrices, serialises the tag data with the small Put
 * and Tag helpers, and writes the header last because its first field is the total size. An empty
 * string means no profile. Nothing is shared between calls.
 */
#include "engine/IccProfile.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Exception.h"

namespace pairlume {

namespace {

using TVector = std::array<double, 3>;
using TMatrix = std::array<TVector, 3>;

// Matrices are stored row by row and act on column vectors, so in A * B the matrix B is applied
// first.
TMatrix Multiply(const TMatrix& A, const TMatrix& B)
{
    TMatrix R{};
    for (int I = 0; I < 3; ++I)
        for (int J = 0; J < 3; ++J)
            for (int K = 0; K < 3; ++K)
                R[I][J] += A[I][K] * B[K][J];
    return R;
}

TVector Multiply(const TMatrix& A, const TVector& V)
{
    TVector R{};
    for (int I = 0; I < 3; ++I)
        for (int K = 0; K < 3; ++K)
            R[I] += A[I][K] * V[K];
    return R;
}

// Adjugate divided by determinant. A near-zero determinant means the columns are almost dependent,
// as when the three primaries lie on one line of the chromaticity diagram, and gives nothing.
std::optional<TMatrix> Inverse(const TMatrix& M)
{
    const double A = M[0][0], B = M[0][1], C = M[0][2], D = M[1][0], E = M[1][1], F = M[1][2], G = M[2][0],
                 H = M[2][1], I = M[2][2];
    const double Det = A * (E * I - F * H) - B * (D * I - F * G) + C * (D * H - E * G);
    if (!std::isfinite(Det) || std::fabs(Det) < 1e-9)
        return std::nullopt;
    return TMatrix{{{(E * I - F * H) / Det, (C * H - B * I) / Det, (B * F - C * E) / Det},
                    {(F * G - D * I) / Det, (A * I - C * G) / Det, (C * D - A * F) / Det},
                    {(D * H - E * G) / Det, (B * G - A * H) / Det, (A * E - B * D) / Det}}};
}

// XYZ at luminance 1, so C.Y must not be zero; the caller checks that first. For x 0.3127, y
// 0.3290 the result is about (0.9505, 1, 1.0891).
TVector Xyz(const TChromaticity& C)
{
    return {C.X / C.Y, 1.0, (1 - C.X - C.Y) / C.Y};
}

// The parametric curve (ICC function type 3) that turns the stored values
// into light: Y = (aX + b)^g for X >= d, Y = cX below.
struct TCurve {
    // CurveOf fills these by position, and the curve tag stores them in the same order.
    double G, A, B, C, D;
};

std::optional<TCurve> CurveOf(int Transfer)
{
    switch (Transfer) {
    case 2:  // unspecified: taken as sRGB, as for a picture without profile
    case 13: // IEC 61966-2-1 (sRGB)
        return TCurve{2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    case 1: // BT.709, and the same curve in BT.601 and BT.2020
    case 6:
    case 14:
    case 15:
        return TCurve{1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
    // For a pure power D is 0, so the power branch covers the whole range and C is never used.
    case 4:
        return TCurve{2.2, 1, 0, 0, 0};
    case 5:
        return TCurve{2.8, 1, 0, 0, 0};
    case 8:
        return TCurve{1, 1, 0, 0, 0};
    default:
        return std::nullopt;
    }
}

// ICC numbers are big-endian: 0x04300000 is stored as 04 30 00 00.
void Put32(std::vector<std::uint8_t>& B, std::uint32_t V)
{
    for (int S = 24; S >= 0; S -= 8)
        B.push_back(std::uint8_t(V >> S));
}

void PutType(std::vector<std::uint8_t>& B, const char* T)
{
    B.insert(B.end(), T, T + 4);
}

std::uint32_t S15Fixed16(double V)
{
    return std::uint32_t(std::int32_t(std::lround(V * 65536.0)));
}

std::vector<std::uint8_t> XyzTag(const TVector& V)
{
    std::vector<std::uint8_t> T;
    PutType(T, "XYZ ");
    Put32(T, 0);
    for (double C : V)
        Put32(T, S15Fixed16(C));
    return T;
}

// The text is stored as UTF-16BE by putting a zero byte before each char, so it must be ASCII.
std::vector<std::uint8_t> TextTag(const std::string& Text)
{
    std::vector<std::uint8_t> T;
    PutType(T, "mluc");
    Put32(T, 0);
    Put32(T, 1);  // one record
    Put32(T, 12); // of 12 bytes
    PutType(T, "enUS");
    Put32(T, std::uint32_t(Text.size() * 2));
    // Offset of the text from the start of the tag: seven 4-byte fields come before it.
    Put32(T, 28);
    for (char C : Text) {
        T.push_back(0);
        T.push_back(std::uint8_t(C));
    }
    return T;
}

} // namespace

std::string ProfileOfColourSpace(const TColourSpace& Space)
{
    const std::optional<TCurve> Curve = CurveOf(Space.Transfer);
    if (!Curve)
        return {};
    const bool SrgbLike = Space.Transfer == 1 || Space.Transfer == 2 || Space.Transfer == 6 || Space.Transfer == 13 ||
                          Space.Transfer == 14 || Space.Transfer == 15;
    if ((Space.Primaries == 1 || Space.Primaries == 2) && SrgbLike)
        return {};
    // Written as a negated condition so that NaN fails too. Chromaticities left at their default
    // of zero also end here.
    for (const TChromaticity& C : {Space.Red, Space.Green, Space.Blue, Space.White})
        if (!(C.X > 0 && C.Y > 0 && C.X + C.Y <= 1))
            return {};
    // The primaries' XYZ scaled so that full red, green and blue make the
    // white; then adapted to the D50 white of the connection space.
    const TVector R = Xyz(Space.Red), G = Xyz(Space.Green), B = Xyz(Space.Blue), W = Xyz(Space.White);
    TMatrix P{{{R[0], G[0], B[0]}, {R[1], G[1], B[1]}, {R[2], G[2], B[2]}}};
    const std::optional<TMatrix> PInverse = Inverse(P);
    if (!PInverse)
        return {};
    // Solves P * Scale = W: how much of each primary adds up to the white.
    const TVector Scale = Multiply(*PInverse, W);
    for (int I = 0; I < 3; ++I)
        for (int J = 0; J < 3; ++J)
            P[I][J] *= Scale[J];
    const TVector D50 = {0.9642, 1.0, 0.8249};
    const TMatrix Bradford{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    // Bradford adaptation: both whites are taken to cone responses, scaled there by their ratio,
    // and taken back. Chad therefore maps W to D50, and the columns of P50 add up to D50.
    const TVector From = Multiply(Bradford, W), To = Multiply(Bradford, D50);
    TMatrix Cone{};
    for (int I = 0; I < 3; ++I)
        Cone[I][I] = To[I] / From[I];
    // The inverse is dereferenced unchecked because Bradford is constant, with a determinant of
    // about 1.79.
    const TMatrix Chad = Multiply(*Inverse(Bradford), Multiply(Cone, Bradford));
    const TMatrix P50 = Multiply(Chad, P);

    std::vector<std::uint8_t> CurveTag;
    PutType(CurveTag, "para");
    Put32(CurveTag, 0);
    Put32(CurveTag, 3u << 16); // function type 3, two reserved bytes
    for (double V : {Curve->G, Curve->A, Curve->B, Curve->C, Curve->D})
        Put32(CurveTag, S15Fixed16(V));
    std::vector<std::uint8_t> ChadTag;
    PutType(ChadTag, "sf32");
    Put32(ChadTag, 0);
    for (const TVector& Row : Chad)
        for (double V : Row)
            Put32(ChadTag, S15Fixed16(V));
    struct TTag {
        const char* Signature;
        std::vector<std::uint8_t> Data;
    };
    const std::string Name = Space.Primaries == 12 && Space.Transfer == 13
                                 ? std::string("Display P3")
                                 : Format("RGB (H.273 primaries %d, transfer %d)", Space.Primaries, Space.Transfer);
    const std::vector<TTag> Tags = {
        {"desc", TextTag(Name)},
        {"cprt", TextTag("No copyright, use freely")},
        {"wtpt", XyzTag(D50)},
        {"rXYZ", XyzTag({P50[0][0], P50[1][0], P50[2][0]})},
        {"gXYZ", XyzTag({P50[0][1], P50[1][1], P50[2][1]})},
        {"bXYZ", XyzTag({P50[0][2], P50[1][2], P50[2][2]})},
        {"rTRC", CurveTag},
        {"gTRC", CurveTag},
        {"bTRC", CurveTag},
        {"chad", ChadTag},
    };

    std::vector<std::uint8_t> Header(128, 0);
    std::vector<std::uint8_t> Table;
    Put32(Table, std::uint32_t(Tags.size()));
    std::vector<std::uint8_t> Body;
    // Offsets count from the start of the profile: 128 header bytes, the 4-byte count and ten
    // 12-byte entries put the first element at 252.
    const std::size_t DataAt = Header.size() + 4 + Tags.size() * 12;
    for (const TTag& T : Tags) {
        // Each element starts on a 4-byte boundary.
        while ((DataAt + Body.size()) % 4)
            Body.push_back(0);
        PutType(Table, T.Signature);
        Put32(Table, std::uint32_t(DataAt + Body.size()));
        // The size leaves out the padding, which goes in before the next element's offset is
        // taken.
        Put32(Table, std::uint32_t(T.Data.size()));
        Body.insert(Body.end(), T.Data.begin(), T.Data.end());
    }
    while (Body.size() % 4)
        Body.push_back(0);
    const std::size_t Total = Header.size() + Table.size() + Body.size();
    std::vector<std::uint8_t> H;
    Put32(H, std::uint32_t(Total));
    Put32(H, 0);          // preferred CMM
    Put32(H, 0x04300000); // version 4.3
    PutType(H, "mntr");
    PutType(H, "RGB ");
    PutType(H, "XYZ ");
    for (const std::uint32_t V : {2024u << 16 | 1u, 1u << 16, 0u}) // 2024-01-01 00:00:00
        Put32(H, V);
    PutType(H, "acsp");
    // The fields must stay in this order: "acsp" lands at byte 36, and the D50 illuminant must
    // start at byte 68.
    H.resize(68, 0); // platform, flags, device, attributes, rendering intent
    for (double C : D50)
        Put32(H, S15Fixed16(C));
    H.resize(128, 0);
    std::string Profile(H.begin(), H.end());
    Profile.append(Table.begin(), Table.end());
    Profile.append(Body.begin(), Body.end());
    return Profile;
}

} // namespace pairlume
