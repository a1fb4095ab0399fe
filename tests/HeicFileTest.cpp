// HEIC files as phones and headsets make them, written in the test by
// libheif's encoder and given their stereo group here; heif-info tells the
// group it finds, heif-convert decodes the same files for comparison, and
// exiftool reads their colour profiles and Exif.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "HeicTestFiles.h"
#include "StereoTestFiles.h"
#include "TestFiles.h"
#include "engine/HeicFile.h"
#include "engine/IccProfile.h"
#include "OpenedPictures.h"

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

constexpr TColor LeftColours[4] = {RGB(220, 40, 40), RGB(40, 200, 40), RGB(40, 40, 220), RGB(230, 220, 30)};
constexpr TColor RightColours[4] = {RGB(40, 200, 210), RGB(200, 40, 200), RGB(235, 235, 235), RGB(30, 30, 30)};

// The colours a picture shows at the middle of its four quadrants, as far
// as lossy coding lets them be told.
bool ShowsQuadrants(const TBitmap& B, const TColor (&Expected)[4], int Tolerance = 24)
{
    const int X[2] = {B.Width() / 4, B.Width() * 3 / 4};
    const int Y[2] = {B.Height() / 4, B.Height() * 3 / 4};
    for (int Q = 0; Q < 4; ++Q) {
        const TColor C = B.Pixel(X[Q % 2], Y[Q / 2]);
        const TColor E = Expected[Q];
        if (std::abs(GetRValue(C) - GetRValue(E)) > Tolerance || std::abs(GetGValue(C) - GetGValue(E)) > Tolerance ||
            std::abs(GetBValue(C) - GetBValue(E)) > Tolerance)
            return false;
    }
    return true;
}

// What a viewer shows of the quadrants after an Exif-style orientation: 6
// turns a quarter clockwise, 2 mirrors left to right.
std::array<TColor, 4> Turned(const TColor (&Stored)[4], int Orientation)
{
    if (Orientation == 6)
        return {Stored[2], Stored[0], Stored[3], Stored[1]};
    if (Orientation == 2)
        return {Stored[1], Stored[0], Stored[3], Stored[2]};
    return {Stored[0], Stored[1], Stored[2], Stored[3]};
}

bool ShowsQuadrants(const TBitmap& B, const std::array<TColor, 4>& Expected)
{
    const TColor Array[4] = {Expected[0], Expected[1], Expected[2], Expected[3]};
    return ShowsQuadrants(B, Array);
}

// The largest difference of any sample between a picture and the one
// heif-convert wrote, read back through ImageMagick; 256 for another size.
int DifferenceFromConverted(const TBitmap& Ours, const fs::path& Png)
{
    const std::string Size = ToolOutput("identify -format '%w %h' '" + Png.string() + "'");
    int W = 0, H = 0;
    std::sscanf(Size.c_str(), "%d %d", &W, &H);
    if (W != Ours.Width() || H != Ours.Height())
        return 256;
    const fs::path Raw = Png.string() + ".rgb";
    ToolOutput("convert '" + Png.string() + "' -depth 8 'rgb:" + Raw.string() + "'");
    const std::string Samples = ReadFile(Raw);
    if (Samples.size() != std::size_t(W) * std::size_t(H) * 3)
        return 256;
    int Largest = 0;
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            const auto* P = reinterpret_cast<const std::uint8_t*>(Samples.data()) + (std::size_t(Y) * W + X) * 3;
            const TColor C = Ours.Pixel(X, Y);
            Largest = std::max({Largest, std::abs(GetRValue(C) - P[0]), std::abs(GetGValue(C) - P[1]),
                                std::abs(GetBValue(C) - P[2])});
        }
    return Largest;
}

// What the call wrote to descriptor 2 (which it must keep clean).
std::string StderrOf(const std::function<void()>& Call)
{
    TTestFolder Capture{"pairlume-stderr-"};
    const fs::path File = Capture / "stderr";
    const int Into = ::open(File.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int Kept = ::dup(STDERR_FILENO);
    ::dup2(Into, STDERR_FILENO);
    ::close(Into);
    Call();
    std::fflush(stderr);
    ::dup2(Kept, STDERR_FILENO);
    ::close(Kept);
    return ReadFile(File);
}

class Heic : public TStereoFolderTest {
protected:
    Heic()
    {
        DrawQuadrants(L, 64, 48, LeftColours);
        DrawQuadrants(R, 64, 48, RightColours);
    }
    TBitmap L, R;
};

} // namespace

// Whichever image is primary and whichever order the items were written in,
// the group's first image is the left view; so it is from the file's plain
// hvc1 items and from odd sizes. Each view is the picture heif-convert
// decodes for that item, and one side's view is the pair's view of it.
TEST_F(Heic, ASpatialPhotoOpensAsItsPairInTheGroupsOrder)
{
    TBitmap OddL, OddR;
    DrawQuadrants(OddL, 65, 49, LeftColours);
    DrawQuadrants(OddR, 57, 41, RightColours);
    struct TCase {
        const char* Name;
        std::vector<THeicView> Views; // as encoded, in this order
        int Primary;
        bool Grid;
        int LeftIndex; // which of them the group lists first
    };
    const TCase Cases[] = {
        {"left-primary.HEIC", {{&L}, {&R}}, 0, true, 0},
        {"right-primary.heic", {{&L}, {&R}}, 1, true, 0},
        // The right view written first, with the lower id, primary: the
        // group lists the views the other way.
        {"group-against-ids.heif", {{&R}, {&L}}, 0, true, 1},
        {"plain-items-odd.HEIF", {{&OddL}, {&OddR}}, 0, false, 0},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const THeicFile Heic = EncodeHeic(C.Views, C.Primary, C.Grid);
        const std::uint32_t LeftId = Heic.Ids[std::size_t(C.LeftIndex)];
        const std::uint32_t RightId = Heic.Ids[std::size_t(1 - C.LeftIndex)];
        const std::string Path = Write(C.Name, WithStereoGroup(Heic, LeftId, RightId));
        EXPECT_NE(ToolOutput("heif-info -d '" + Path + "'")
                      .find("entity IDs: " + std::to_string(LeftId) + " " + std::to_string(RightId)),
                  std::string::npos);

        EXPECT_EQ(CountStereoViews(Path), 2);
        TBitmap Left, Right;
        LoadStereoFile(Path, Left, Right);
        const TBitmap& WantLeft = *C.Views[std::size_t(C.LeftIndex)].Picture;
        EXPECT_EQ(Left.Width(), WantLeft.Width());
        EXPECT_EQ(Left.Height(), WantLeft.Height());
        EXPECT_TRUE(ShowsQuadrants(Left, LeftColours));
        EXPECT_TRUE(ShowsQuadrants(Right, RightColours));

        const fs::path Png = Dir / (std::string(C.Name) + ".png");
        // heif-convert numbers the pictures of the file: NAME-1.png, NAME-2.png.
        ToolOutput("heif-convert '" + Path + "' '" + Png.string() + "'");
        const auto Converted = [&](int Index) {
            return Dir / (std::string(C.Name) + "-" + std::to_string(Index + 1) + ".png");
        };
        EXPECT_LE(DifferenceFromConverted(Left, Converted(C.LeftIndex)), 1);
        EXPECT_LE(DifferenceFromConverted(Right, Converted(1 - C.LeftIndex)), 1);

        TBitmap One;
        LoadImageFile(Path, One, TFileView::Left);
        EXPECT_TRUE(SamePicture(One, Left));
        LoadImageFile(Path, One, TFileView::Right);
        EXPECT_TRUE(SamePicture(One, Right));
    }
}

// Without a group a HEIC file is an ordinary picture: its primary image on
// either side, also when it holds a second image, and no pair.
TEST_F(Heic, AFileWithoutAGroupIsOnePicture)
{
    const std::string One = Write("photo.heic", EncodeHeic({{&R}}, 0).File);
    const std::string Two = Write("two.HEIC", EncodeHeic({{&L}, {&R}}, 1).File);
    for (const std::string& Path : {One, Two}) {
        SCOPED_TRACE(Path);
        EXPECT_EQ(CountStereoViews(Path), 1);
        for (const TFileView Side : {TFileView::Left, TFileView::Right}) {
            TBitmap B;
            LoadImageFile(Path, B, Side);
            EXPECT_TRUE(ShowsQuadrants(B, RightColours));
        }
        TBitmap A, B;
        EXPECT_EQ(ErrorOf([&] { LoadStereoFile(Path, A, B); }),
                  "この HEIC ファイルには左右の画像の組 (ステレオ写真) がないため、左右の画像として開けません。\r\n" +
                      Path);
        EXPECT_TRUE(A.Empty());
    }
}

// Rotation and mirror stored as irot/imir turn each view as a viewer shows
// it, and as heif-convert decodes it.
TEST_F(Heic, StoredRotationAndMirrorAreApplied)
{
    for (const bool Grid : {true, false}) {
        SCOPED_TRACE(Grid ? "grid items" : "plain items");
        const THeicFile Heic = EncodeHeic({{&L, 6}, {&R, 2}}, 0, Grid);
        const std::string Path = Write("turned.heic", WithStereoGroup(Heic, Heic.Ids[0], Heic.Ids[1]));
        TBitmap Left, Right;
        LoadStereoFile(Path, Left, Right);
        EXPECT_EQ(Left.Width(), 48);
        EXPECT_EQ(Left.Height(), 64);
        EXPECT_TRUE(ShowsQuadrants(Left, Turned(LeftColours, 6)));
        EXPECT_TRUE(ShowsQuadrants(Right, Turned(RightColours, 2)));
        ToolOutput("heif-convert '" + Path + "' '" + (Dir / "turned.png").string() + "'");
        EXPECT_LE(DifferenceFromConverted(Left, Dir / "turned-1.png"), 1);
        EXPECT_LE(DifferenceFromConverted(Right, Dir / "turned-2.png"), 1);
    }
}

namespace {

// A little-endian Exif block with the camera's make, as a TIFF structure.
std::string ExifWithMake(const std::string& Make)
{
    std::string B("II*\0\x08\0\0\0", 8);
    const auto U16 = [&](unsigned V) { B += char(V & 0xFF), B += char(V >> 8); };
    const auto U32 = [&](std::uint32_t V) { U16(V & 0xFFFF), U16(V >> 16); };
    U16(1);                                // one entry
    U16(0x010F), U16(2);                   // Make, ASCII
    U32(std::uint32_t(Make.size() + 1));   // with its NUL
    U32(8 + 2 + 12 + 4);                   // after the IFD
    U32(0);                                // no next IFD
    B += Make;
    B += '\0';
    return B;
}

} // namespace

// Each view hands over its Exif item and its colour profile: a stored ICC
// profile byte for byte (as exiftool reads it from the file), a profile
// made from nclx primaries other than sRGB's (Display P3 by exiftool's
// reading of its colorants), none for sRGB's. Transparency lies over black.
TEST_F(Heic, EachViewHandsOverItsExifAndColours)
{
    TColourSpace P3;
    P3.Primaries = 12;
    P3.Transfer = 13;
    P3.Red = {0.680, 0.320};
    P3.Green = {0.265, 0.690};
    P3.Blue = {0.150, 0.060};
    P3.White = {0.3127, 0.3290};
    const std::string Icc = ProfileOfColourSpace(P3);
    ASSERT_FALSE(Icc.empty());

    THeicView Left{&L};
    Left.Icc = Icc;
    Left.Exif = ExifWithMake("LeftCam");
    THeicView Right{&R};
    Right.NclxPrimaries = 12;
    Right.NclxTransfer = 13;
    Right.Exif = ExifWithMake("RightCam");
    const THeicFile Heic = EncodeHeic({Left, Right}, 0);
    const std::string Path = Write("colours.heic", WithStereoGroup(Heic, Heic.Ids[0], Heic.Ids[1]));
    const TBytes Bytes = ReadBytes(Path);

    TBitmap LB, RB;
    TPictureMetadata LM, RM;
    DecodeHeicPair(Bytes.data(), Bytes.size(), LB, RB, &LM, &RM);
    EXPECT_EQ(LM.Icc, Icc);
    EXPECT_EQ(ToolOutput("exiftool -b -ICC_Profile '" + Path + "'"), Icc);
    EXPECT_EQ(LM.Exif, Left.Exif);
    EXPECT_EQ(RM.Exif, Right.Exif);
    EXPECT_NE(ExifTool("-a -Make '" + Path + "'").find("LeftCam"), std::string::npos);

    WriteFile(Dir / "made.icc", RM.Icc);
    const std::string Made = ExifTool("-ProfileDescription -RedMatrixColumn -GreenMatrixColumn -BlueMatrixColumn "
                                      "-ProfileClass '" + (Dir / "made.icc").string() + "'");
    EXPECT_NE(Made.find("Display P3"), std::string::npos) << Made;
    EXPECT_NE(Made.find("0.51512 0.2412 -0.00105"), std::string::npos) << Made;
    EXPECT_NE(Made.find("0.29198 0.69225 0.04189"), std::string::npos) << Made;
    EXPECT_NE(Made.find("0.1571 0.06657 0.78407"), std::string::npos) << Made;
    EXPECT_NE(Made.find("Display Device Profile"), std::string::npos) << Made;

    // sRGB's primaries need no profile, and a primary image hands over its own.
    THeicView Plain{&R};
    Plain.NclxPrimaries = 1;
    Plain.NclxTransfer = 13;
    Plain.Opacity = 128;
    const TBytes Srgb = EncodeHeic({Plain}, 0, true, 100).File;
    TBitmap B;
    TPictureMetadata M;
    M.Icc = "stale";
    DecodeHeicPicture(Srgb.data(), Srgb.size(), THeicPicture::Primary, B, &M);
    EXPECT_EQ(M.Icc, "");
    EXPECT_EQ(M.Exif, "");
    TColor Halved[4];
    for (int Q = 0; Q < 4; ++Q)
        Halved[Q] = RGB(GetRValue(RightColours[Q]) * 128 / 255, GetGValue(RightColours[Q]) * 128 / 255,
                        GetBValue(RightColours[Q]) * 128 / 255);
    EXPECT_TRUE(ShowsQuadrants(B, Halved, 12));
}

// A colour code libheif does not know (a damaged or future nclx box) gives
// no profile and the picture still opens; what libheif handed over for it
// is freed, so the heap is the same however often the file is read.
TEST_F(Heic, AnUnknownColourCodeGivesNoProfileAndLeaksNothing)
{
    THeicView View{&L};
    View.NclxPrimaries = 12;
    View.NclxTransfer = 13;
    TBytes File = EncodeHeic({View}, 0, false).File;
    const std::optional<std::size_t> Colr = FindBox(File, {"meta", "iprp", "ipco", "colr"});
    ASSERT_TRUE(Colr);
    ASSERT_EQ(std::string(File.begin() + std::ptrdiff_t(*Colr + 8), File.begin() + std::ptrdiff_t(*Colr + 12)), "nclx");
    File[*Colr + 12] = 0x2E; // colour_primaries 11788
    File[*Colr + 13] = 0x0C;

    TBitmap B;
    const auto Read = [&] {
        TPictureMetadata M;
        M.Icc = "stale";
        DecodeHeicPicture(File.data(), File.size(), THeicPicture::Primary, B, &M);
        EXPECT_EQ(M.Icc, "");
    };
    Read();
    EXPECT_TRUE(ShowsQuadrants(B, LeftColours, 12));
    for (int I = 0; I < 5; ++I)
        Read();
    const std::size_t Before = mallinfo2().uordblks;
    constexpr int Reads = 300;
    for (int I = 0; I < Reads; ++I)
        Read();
    // A lost profile is 52 bytes a read.
    EXPECT_LT(mallinfo2().uordblks, Before + Reads * 52 / 4);
}

// Files that lie in their boxes, their sizes or their coded data, cut from
// a valid pair: each is refused with a Japanese message that names it, on
// either side and as a pair, before any picture of a lying size is decoded,
// and nothing (no decoder's English) reaches stderr.
TEST_F(Heic, HostileFilesAreRefusedCleanly)
{
    const THeicFile Grid = EncodeHeic({{&L}, {&R}}, 0);
    const TBytes Pair = WithStereoGroup(Grid, Grid.Ids[0], Grid.Ids[1]);
    const THeicFile Plain = EncodeHeic({{&L}, {&R}}, 0, false);
    const TBytes PlainPair = WithStereoGroup(Plain, Plain.Ids[0], Plain.Ids[1]);
    const std::size_t Meta = *FindBox(Pair, {"meta"});
    const std::size_t Grpl = *FindBox(Pair, {"meta", "grpl"});
    const std::size_t Ster = *FindBox(Pair, {"meta", "grpl", "ster"});
    const std::size_t Mdat = *FindBox(Pair, {"mdat"});
    const auto Changed = [](TBytes B, const std::function<void(TBytes&)>& Change) {
        Change(B);
        return B;
    };
    // The ispe of the left view's grid (the first is its hidden tile's).
    const auto ViewSize = [&](std::uint32_t W, std::uint32_t H) {
        return Changed(Pair, [&](TBytes& B) {
            const std::size_t Ispe = *FindBox(B, {"meta", "iprp", "ipco", "ispe"}, 1);
            Put32(B, Ispe + 12, W);
            Put32(B, Ispe + 16, H);
        });
    };
    const std::string NotHeic = "このファイルは HEIC (HEIF) ファイルではありません";
    const std::string Boxes = "HEIC ファイルのボックス構造が壊れているため、読み込めません";
    const std::string CodedSize = "HEIC ファイルの画像データが示す大きさ";
    const std::string Data = "HEIC ファイルの画像データが壊れているため、読み込めません";
    const std::string TooLarge = "画像が大きすぎます";
    const std::string Missing = "を指しているため、読み込めません";

    // An SPS stating 16384 x 16384 put in front of the left item's coded
    // data, where the decoder meets it after the one in hvcC.
    TBytes InStream;
    {
        const std::size_t Hvcc = *FindBox(PlainPair, {"meta", "iprp", "ipco", "hvcC"}, 0);
        std::size_t P = Hvcc + 8 + 22 + 1;
        TBytes Sps;
        for (int A = 0; A < 3 && Sps.empty(); ++A) {
            const int Type = PlainPair[P] & 0x3F;
            P += 3;
            const std::size_t Len = std::size_t(PlainPair[P]) << 8 | PlainPair[P + 1];
            if (Type == 33)
                Sps.assign(PlainPair.begin() + std::ptrdiff_t(P + 2), PlainPair.begin() + std::ptrdiff_t(P + 2 + Len));
            P += 2 + Len;
        }
        const TBytes Big = RewriteSps(Sps, 16384, 16384);
        TBytes Field = {0, 0, std::uint8_t(Big.size() >> 8), std::uint8_t(Big.size())};
        Field.insert(Field.end(), Big.begin(), Big.end());
        const std::size_t PlainMdat = *FindBox(PlainPair, {"mdat"});
        InStream = SpliceMeta(PlainPair, PlainMdat + 8, 0, Field, {PlainMdat}, true);
    }
    // A strip by its stated size whose SPS says 8192 x 8192: a side limit
    // alone lets it through.
    TBytes Strip = SetCodedSize(PlainPair, 0, 8192, 8192);
    {
        const std::size_t Ispe = *FindBox(Strip, {"meta", "iprp", "ipco", "ispe"}, 0);
        Put32(Strip, Ispe + 12, 8192);
        Put32(Strip, Ispe + 16, 64);
    }

    // Which ways of opening must fail (the others give a picture): one side,
    // the other, the pair. A fault in one view's coded data spares the other.
    constexpr int Left = 1, Right = 2, Both = 4, All = Left | Right | Both;
    struct TCase {
        TBytes File;
        std::string Words;
        int Failing = All;
    };
    const std::map<std::string, TCase> Cases = {
        {"empty.heic", {{}, NotHeic}},
        {"cut-in-ftyp.heic", {TBytes(Pair.begin(), Pair.begin() + 10), NotHeic}},
        {"bitmap.heic", {{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, NotHeic}},
        {"cut-in-meta.heic", {TBytes(Pair.begin(), Pair.begin() + std::ptrdiff_t(Meta + 40)), Boxes}},
        {"cut-in-ster.heic", {TBytes(Pair.begin(), Pair.begin() + std::ptrdiff_t(Ster + 22)), Boxes}},
        {"meta-past-end.heic", {Changed(Pair, [&](TBytes& B) { Put32(B, Meta, std::uint32_t(B.size() + 100)); }), Boxes}},
        {"grpl-past-meta.heic", {Changed(Pair, [&](TBytes& B) { Put32(B, Grpl, Get32(B, Grpl) + 64); }), Boxes}},
        {"ster-size-4.heic", {Changed(Pair, [&](TBytes& B) { Put32(B, Ster, 4); }), Boxes}},
        {"ster-count-huge.heic", {Changed(Pair, [&](TBytes& B) { Put32(B, Ster + 16, 0xFFFFFFFFu); }), Boxes}},
        {"ster-count-wraps.heic", {Changed(Pair, [&](TBytes& B) { Put32(B, Ster + 16, 0x40000001u); }), Boxes}},
        {"meta-version-1.heic", {Changed(Pair, [&](TBytes& B) { B[Meta + 8] = 1; }), "この HEIC ファイルの形式には対応していません"}},
        {"ster-version-1.heic", {Changed(Pair, [&](TBytes& B) { B[Ster + 8] = 1; }), "(ster) の形式には対応していません"}},
        {"one-view.heic", {InsertIntoMeta(Grid.File, GroupBox("ster", 1000, {Grid.Ids[0]})), "左右 2 枚の画像がない"}},
        {"same-view-twice.heic",
         {InsertIntoMeta(Grid.File, GroupBox("ster", 1000, {Grid.Ids[0], Grid.Ids[0]})), "左右に同じ画像を指している"}},
        {"missing-view.heic",
         {InsertIntoMeta(Grid.File, GroupBox("ster", 1000, {Grid.Ids[0], 999})), "ファイルにない画像 (ID 999) " + Missing}},
        // The right view's hidden tile: an item, but no image of its own.
        {"tile-as-view.heic",
         {InsertIntoMeta(Grid.File, GroupBox("ster", 1000, {Grid.Ids[0], Grid.Ids[1] - 1})), Missing}},
        {"huge-view.heic", {ViewSize(60000, 60000), TooLarge}},
        {"large-view.heic", {ViewSize(20000, 16000), TooLarge}},
        {"sps-16384.heic", {SetCodedSize(PlainPair, 0, 16384, 16384), CodedSize}},
        {"sps-65000.heic", {SetCodedSize(PlainPair, 0, 65000, 65000), CodedSize}},
        {"sps-in-stream.heic", {InStream, CodedSize}},
        {"sps-strip.heic", {Strip, CodedSize}},
        // A width that no coding block divides: the decoder refuses it and
        // says so in English on stderr.
        {"sps-misaligned.heic", {SetCodedSize(PlainPair, 0, 65, 48), Data, Left | Both}},
        {"cut-in-mdat.heic", {TBytes(Pair.begin(), Pair.begin() + std::ptrdiff_t(Mdat + (Pair.size() - Mdat) / 2)), Data}},
    };
    for (const auto& [Name, Case] : Cases) {
        SCOPED_TRACE(Name);
        const std::string Path = Write(Name, Case.File);
        const std::string Printed = StderrOf([&] {
            for (const int Way : {Left, Right, Both}) {
                TBitmap A, B;
                A.Allocate(pf24bit, 2, 2);
                const std::string Message = ErrorOf([&] {
                    if (Way == Both)
                        LoadStereoFile(Path, A, B);
                    else
                        LoadImageFile(Path, A, Way == Left ? TFileView::Left : TFileView::Right);
                });
                if (!(Case.Failing & Way)) {
                    EXPECT_EQ(Message, "(no error)") << Way;
                    continue;
                }
                EXPECT_NE(Message.find(Case.Words), std::string::npos) << Way << ": " << Message;
                EXPECT_TRUE(Message.ends_with("。\r\n" + Path)) << Way << ": " << Message;
                // Nothing of a failed file is taken.
                EXPECT_EQ(A.Width(), 2);
                EXPECT_TRUE(B.Empty());
            }
        });
        EXPECT_EQ(Printed, "");
    }
}
