// The JPEG codec object: decoding with the program's settings, encoding the
// composite, and data that is broken or hostile.
#include <gtest/gtest.h>

#include <jerror.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "JpegTestFiles.h"
#include "TestFiles.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/JPEGImage.h"
#include "WithoutThreads.h"

using namespace pairlume;
using namespace pairlume::testing;
using namespace pairlume::tests;

namespace {

using TBytes = std::vector<std::uint8_t>;

void Decode(const TBytes& File, TBitmap& Out)
{
    TJPEGImage Jpeg;
    Jpeg.LoadFromMemory(File.data(), File.size());
    Jpeg.DecodeTo(Out);
}

// The EJPEG that decoding File raises; None when it decodes.
TMessage DecodeError(const TBytes& File)
{
    try {
        TBitmap B;
        Decode(File, B);
    } catch (const EJPEG& E) {
        return E.Message();
    } catch (const Exception& E) {
        ADD_FAILURE() << "not EJPEG: " << MessageText(E.Message());
        return E.Message();
    }
    return {};
}

// The library's number, then what it means.
TMessage JpegError(int Code, TMsg Reason) { return Msg(TMsg::JpegErrorWithReason, Code, Reason); }

// A composite-like picture in the display format: colours, black gap, white.
void MakeComposite(TBitmap& B, int W, int H)
{
    B.SetSize(W, H);
    const TBytes S = TestSamples(W, H, 3);
    for (int Y = 0; Y < H; ++Y) {
        std::uint8_t* Row = B.ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            const std::uint8_t* P = &S[(std::size_t(Y) * W + X) * 3];
            Row[4 * X] = P[2];
            Row[4 * X + 1] = P[1];
            Row[4 * X + 2] = P[0];
        }
    }
}

TBytes Encode(const TBitmap& Source, std::uint8_t Quality, bool Progressive = true)
{
    TJPEGImage Jpeg;
    Jpeg.Assign(Source);
    Jpeg.SetProgressiveEncoding(Progressive);
    Jpeg.SetCompressionQuality(Quality);
    Jpeg.Compress();
    return Jpeg.Data();
}

// The file with its frame header claiming another size; its data then ends
// long before the picture does, and the library fills the rest as after an
// early end.
TBytes ClaimSize(TBytes File, int W, int H)
{
    for (std::size_t I = 2; I + 8 < File.size(); ++I)
        if (File[I] == 0xFF && (File[I + 1] == 0xC0 || File[I + 1] == 0xC2)) {
            File[I + 5] = std::uint8_t(H >> 8);
            File[I + 6] = std::uint8_t(H & 0xFF);
            File[I + 7] = std::uint8_t(W >> 8);
            File[I + 8] = std::uint8_t(W & 0xFF);
            break;
        }
    return File;
}

TBytes SmallProgressive(int Components)
{
    return WriteJpeg({.Width = 8,
                      .Height = 8,
                      .Components = Components,
                      .InSpace = Components == 1 ? JCS_GRAYSCALE : JCS_RGB,
                      .Progressive = true},
                     TestSamples(8, 8, Components));
}

} // namespace

TEST(JPEGImage, ColourFileDecodesToBlueGreenRedRows)
{
    // Flat blocks of pure colours survive compression closely enough to tell
    // the channel order.
    const int W = 32, H = 16;
    TBytes S(std::size_t(W) * H * 3);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            std::uint8_t* P = &S[(std::size_t(Y) * W + X) * 3];
            P[0] = X < 16 ? 255 : 0; // red on the left, blue on the right
            P[1] = 0;
            P[2] = X < 16 ? 0 : 255;
        }
    TBitmap B;
    Decode(WriteJpeg({.Width = W, .Height = H, .Quality = 100}, S), B);
    ASSERT_EQ(B.PixelFormat(), pf24bit);
    ASSERT_EQ(B.Width(), W);
    ASSERT_EQ(B.Height(), H);
    const std::uint8_t* Row = B.ScanLine(8);
    EXPECT_GT(Row[3 * 4 + 2], 240);  // red byte third
    EXPECT_LT(Row[3 * 4 + 0], 15);
    EXPECT_GT(Row[3 * 28 + 0], 240); // blue byte first
    EXPECT_LT(Row[3 * 28 + 2], 15);
}

TEST(JPEGImage, DecodesLikeTheLibraryWithTheProgramsSettings)
{
    // djpeg with the same settings (floating-point DCT; block smoothing and
    // fancy upsampling are its defaults) gives the same samples.
    const TBytes File = WriteJpeg({.Width = 37, .Height = 23, .Quality = 75}, TestSamples(37, 23, 3));
    const TTestFolder Folder("pairlume-jpeg-");
    const auto& Dir = Folder.Path();
    std::ofstream(Dir / "a.jpg", std::ios::binary).write(reinterpret_cast<const char*>(File.data()), std::streamsize(File.size()));
    const std::string Command = "djpeg -dct float -outfile '" + (Dir / "a.ppm").string() + "' '" + (Dir / "a.jpg").string() + "'";
    ASSERT_EQ(std::system(Command.c_str()), 0);
    std::ifstream Ppm(Dir / "a.ppm", std::ios::binary);
    std::string Magic;
    int W, H, Max;
    Ppm >> Magic >> W >> H >> Max;
    Ppm.get();
    TBytes Rgb((std::istreambuf_iterator<char>(Ppm)), std::istreambuf_iterator<char>());
    ASSERT_EQ(Rgb.size(), std::size_t(37 * 23 * 3));

    TBitmap B;
    Decode(File, B);
    for (int Y = 0; Y < 23; ++Y)
        for (int X = 0; X < 37; ++X) {
            const std::uint8_t* P = &Rgb[(std::size_t(Y) * 37 + X) * 3];
            ASSERT_EQ(B.Pixel(X, Y), RGB(P[0], P[1], P[2])) << X << "," << Y;
        }
}

TEST(JPEGImage, GrayscaleIsDitheredTo236Grays)
{
    const int W = 64, H = 64;
    TBitmap B;
    Decode(WriteJpeg({.Width = W, .Height = H, .Components = 1, .InSpace = JCS_GRAYSCALE}, TestSamples(W, H, 1)), B);
    ASSERT_EQ(B.PixelFormat(), pf8bit);
    ASSERT_EQ(B.Palette().size(), 236u);
    for (std::size_t I = 0; I < 236; ++I) {
        const TRGBQuad& Q = B.Palette()[I];
        EXPECT_EQ(Q.rgbRed, Q.rgbGreen);
        EXPECT_EQ(Q.rgbRed, Q.rgbBlue);
        // evenly spaced levels from 0 to 255
        EXPECT_EQ(Q.rgbRed, (I * 255 + 117) / 235) << I;
    }
    B.SetPixelFormat(pf24bit);
    std::set<int> Grays;
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            const std::uint8_t* P = B.ScanLine(Y) + 3 * X;
            ASSERT_EQ(P[0], P[1]);
            ASSERT_EQ(P[0], P[2]);
            Grays.insert(P[0]);
        }
    EXPECT_LE(Grays.size(), 236u);
    EXPECT_GT(Grays.size(), 50u);
}

TEST(JPEGImage, ProgressiveDecodesExactlyLikeBaseline)
{
    for (int Components : {3, 1}) {
        const J_COLOR_SPACE Space = Components == 3 ? JCS_RGB : JCS_GRAYSCALE;
        const TBytes Samples = TestSamples(50, 30, Components);
        TBitmap Baseline, Progressive;
        Decode(WriteJpeg({.Width = 50, .Height = 30, .Components = Components, .InSpace = Space}, Samples), Baseline);
        Decode(WriteJpeg({.Width = 50, .Height = 30, .Components = Components, .InSpace = Space, .Progressive = true},
                         Samples),
               Progressive);
        EXPECT_TRUE(SamePicture(Baseline, Progressive, TPalette::Ignored)) << Components;
    }
}

TEST(JPEGImage, CutOffFileStillLoads)
{
    for (bool Progressive : {false, true}) {
        const TBytes File =
            WriteJpeg({.Width = 64, .Height = 64, .Progressive = Progressive}, TestSamples(64, 64, 3));
        const TBytes Cut(File.begin(), File.begin() + std::ptrdiff_t(File.size() * 6 / 10));
        TBitmap B;
        ASSERT_NO_THROW(Decode(Cut, B)) << Progressive;
        EXPECT_EQ(B.Width(), 64);
        EXPECT_EQ(B.Height(), 64);
    }
}

TEST(JPEGImage, FourComponentFilesBecomeRgb)
{
    // Inks per pixel: none, full cyan, full black, half of each. libjpeg
    // writes an Adobe marker, so the samples are read as Adobe's inverted inks.
    struct TInk {
        std::uint8_t C, M, Y, K;
        TColor Expected;
    };
    const TInk Inks[] = {{255, 255, 255, 255, RGB(255, 255, 255)},
                         {0, 255, 255, 255, RGB(0, 255, 255)},
                         {255, 255, 255, 0, RGB(0, 0, 0)},
                         {255, 128, 255, 128, RGB(128, 64, 128)}};
    for (J_COLOR_SPACE FileSpace : {JCS_CMYK, JCS_YCCK}) {
        const int W = 64, H = 16;
        TBytes S(std::size_t(W) * H * 4);
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) {
                const TInk& I = Inks[X / 16];
                std::uint8_t* P = &S[(std::size_t(Y) * W + X) * 4];
                P[0] = I.C;
                P[1] = I.M;
                P[2] = I.Y;
                P[3] = I.K;
            }
        TBitmap B;
        Decode(WriteJpeg({.Width = W, .Height = H, .Components = 4, .InSpace = JCS_CMYK, .FileSpace = FileSpace,
                          .Quality = 100},
                         S),
               B);
        ASSERT_EQ(B.PixelFormat(), pf24bit);
        for (int K = 0; K < 4; ++K) {
            const TColor C = B.Pixel(K * 16 + 8, 8);
            const TColor E = Inks[K].Expected;
            EXPECT_NEAR(GetRValue(C), GetRValue(E), 4) << FileSpace << " ink " << K;
            EXPECT_NEAR(GetGValue(C), GetGValue(E), 4) << FileSpace << " ink " << K;
            EXPECT_NEAR(GetBValue(C), GetBValue(E), 4) << FileSpace << " ink " << K;
        }
    }
}

TEST(JPEGImage, LibraryErrorsBecomeEJPEGWithTheMessageNumberAndItsMeaning)
{
    const TMsg NotJpeg = TMsg::JpegReasonNotJpeg;
    const TBytes Png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    EXPECT_EQ(DecodeError(Png), JpegError(JERR_NO_SOI, NotJpeg));
    EXPECT_EQ(DecodeError({'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0}), JpegError(JERR_NO_SOI, NotJpeg));
    EXPECT_EQ(DecodeError({'t', 'e', 'x', 't', '\n'}), JpegError(JERR_NO_SOI, NotJpeg));
    // Empty data is taken by LoadFromMemory and fails when decoded.
    TJPEGImage Empty;
    Empty.LoadFromMemory(nullptr, 0);
    TBitmap B;
    try {
        Empty.DecodeTo(B);
        FAIL();
    } catch (const EJPEG& E) {
        EXPECT_EQ(E.Message(), JpegError(JERR_INPUT_EMPTY, TMsg::JpegReasonEmpty));
    }
    // Only the start of a file, or a file cut before its picture data: the
    // library ends it and finds no picture.
    const TMsg CutShort = TMsg::JpegReasonTruncated;
    EXPECT_EQ(DecodeError({0xFF, 0xD8}), JpegError(JERR_NO_IMAGE, CutShort));
    const TBytes Whole = WriteJpeg({.Width = 8, .Height = 8}, TestSamples(8, 8, 3));
    std::size_t Scan = 2;
    while (Whole[Scan + 1] != 0xDA)
        Scan += 2 + ((std::size_t(Whole[Scan + 2]) << 8) | Whole[Scan + 3]);
    EXPECT_EQ(DecodeError(TBytes(Whole.begin(), Whole.begin() + std::ptrdiff_t(Scan))),
              JpegError(JERR_SOF_NO_SOS, CutShort));
    // A second start of image where a marker should be.
    TBytes Twice = Whole;
    Twice.insert(Twice.begin() + 2, {0xFF, 0xD8});
    EXPECT_EQ(DecodeError(Twice), JpegError(JERR_SOI_DUPLICATE, TMsg::JpegReasonCorrupt));
    // Two components are no colour space the program can show.
    TBytes Two = WriteJpeg({.Width = 8, .Height = 8, .Components = 2, .InSpace = JCS_UNKNOWN}, TBytes(8 * 8 * 2, 7));
    EXPECT_EQ(DecodeError(Two), JpegError(JERR_CONVERSION_NOTIMPL, TMsg::JpegReasonUnsupported));
    // A hierarchical (SOF5) frame, which the library has no decoder for.
    TBytes Hierarchical = Whole;
    for (std::size_t I = 2; I + 1 < Hierarchical.size(); ++I)
        if (Hierarchical[I] == 0xFF && Hierarchical[I + 1] == 0xC0) {
            Hierarchical[I + 1] = 0xC5;
            break;
        }
    EXPECT_EQ(DecodeError(Hierarchical), JpegError(JERR_SOF_UNSUPPORTED, TMsg::JpegReasonUnsupported));
    // A number without a common meaning stays as the library gives it: a
    // reserved marker.
    TBytes Reserved = Whole;
    Reserved.insert(Reserved.begin() + 2, {0xFF, 0x02});
    EXPECT_EQ(DecodeError(Reserved), Msg(TMsg::JpegError, int(JERR_UNKNOWN_MARKER)));
}

TEST(JPEGImage, LoadingParsesTheHeaderAtOnce)
{
    const TBytes File = WriteJpeg({.Width = 21, .Height = 13}, TestSamples(21, 13, 3));
    TJPEGImage Jpeg;
    Jpeg.LoadFromMemory(File.data(), File.size());
    EXPECT_EQ(Jpeg.Width(), 21);
    EXPECT_EQ(Jpeg.Height(), 13);
    EXPECT_EQ(Jpeg.Data(), File);

    // A failing load keeps what was held.
    const TBytes Text = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_THROW(Jpeg.LoadFromMemory(Text.data(), Text.size()), EJPEG);
    EXPECT_EQ(Jpeg.Data(), File);

    // A stream is read from its position to its end.
    std::stringstream Stream;
    Stream << "xyz" << std::string(File.begin(), File.end());
    Stream.seekg(3);
    TJPEGImage FromStream;
    FromStream.LoadFromStream(Stream);
    EXPECT_EQ(FromStream.Data(), File);
}

TEST(JPEGImage, RefusesHugePicturesRightAfterTheHeader)
{
    // A 16 x 16 file whose frame header claims 20000 x 20000 (4e8 pixels).
    TBytes File = WriteJpeg({}, TestSamples(16, 16, 3));
    for (std::size_t I = 2; I + 8 < File.size(); ++I)
        if (File[I] == 0xFF && File[I + 1] == 0xC0) {
            File[I + 5] = 20000 >> 8;
            File[I + 6] = 20000 & 0xFF;
            File[I + 7] = 20000 >> 8;
            File[I + 8] = 20000 & 0xFF;
            break;
        }
    TJPEGImage Jpeg;
    try {
        Jpeg.LoadFromMemory(File.data(), File.size());
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Code(), TMsg::PictureTooLargeToRead);
        ASSERT_EQ(E.Message().Args.size(), 3u);
        EXPECT_EQ(E.Message().Args[0], TMessage::Verbatim("20000"));
        EXPECT_EQ(E.Message().Args[1], TMessage::Verbatim("20000"));
    }
}

TEST(JPEGImage, StopsAFileWithTooManyScans)
{
    const TBytes File =
        WriteJpeg({.Width = 8, .Height = 8, .Components = 1, .InSpace = JCS_GRAYSCALE, .Progressive = true},
                  TestSamples(8, 8, 1));
    const int Scans = ReadMarkers(File).Scans;
    TBitmap B;
    // Exactly at the limit the file decodes; one scan more is refused.
    EXPECT_NO_THROW(Decode(RepeatLastScan(File, MaxJpegScans - Scans), B));
    EXPECT_EQ(DecodeError(RepeatLastScan(File, MaxJpegScans - Scans + 1)), Msg(TMsg::JpegTooManyScans, 500));
}

TEST(JPEGImage, RefusesMultiScanFilesWhoseBuffersWouldPassTheMemoryLimit)
{
    // A few hundred bytes that claim 16384 x 16384, within the pixel limit:
    // the coefficients of every block would take 512 MB in gray and 805 MB
    // in colour (chroma halved both ways), besides the picture itself. They
    // are refused before either is made; so is a gray one just past the
    // limit (2048 x 1281 blocks of 128 bytes).
    struct TCase {
        int Components, W, H;
    } Cases[] = {{1, 16384, 16384}, {3, 16384, 16384}, {1, 16384, 10248}};
    for (const TCase& K : Cases) {
        const TBytes File = ClaimSize(SmallProgressive(K.Components), K.W, K.H);
        ASSERT_LT(File.size(), 1000u);
        EXPECT_EQ(DecodeError(File), Msg(TMsg::JpegTooLargeForScans, K.W, K.H, 320)) << K.Components;
    }
    // What must still open, worked out. The widest composite (65500 x 1500),
    // as the JPEG page encodes it (chroma halved both ways), has 8188 x 188
    // luma and twice 4094 x 94 chroma blocks, with room to spare for the
    // library's other needs. A 24-megapixel (6000 x 4000) progressive photo
    // with full-resolution colour has 750 x 500 blocks in each of its 3
    // components. One of a single scan, as a 100-megapixel baseline photo
    // is, needs no such buffer at all.
    EXPECT_EQ(MaxJpegDecoderMemory, 320L << 20);
    EXPECT_LT((8188L * 188 + 2L * 4094 * 94) * 128 + (16L << 20), MaxJpegDecoderMemory);
    EXPECT_LT(3L * 750 * 500 * 128, MaxJpegDecoderMemory);
}

TEST(JPEGImage, StopsAFileWhoseScansCoverTooManyBlocks)
{
    // 4096 x 2048 gray has 512 x 256 = 131072 blocks, and every scan of a
    // one-component file covers all of them: 240 scans (31.5 million
    // blocks) are taken, 270 (35.4 million) are not, long before the limit
    // of scans.
    const TBytes File = ClaimSize(SmallProgressive(1), 4096, 2048);
    const int Scans = ReadMarkers(File).Scans;
    EXPECT_EQ(MaxJpegScanBlocks, 1LL << 25);
    TBitmap B;
    EXPECT_NO_THROW(Decode(RepeatLastScan(File, 240 - Scans), B));
    EXPECT_EQ(B.Width(), 4096);
    EXPECT_EQ(DecodeError(RepeatLastScan(File, 270 - Scans)), Msg(TMsg::JpegTooCostly, 33554432));
    // A 24-megapixel progressive photo with full-resolution colour, in the
    // library's usual ten scans, covers 14 times the 375000 blocks of one
    // component: a quarter of the limit would still do. The widest composite
    // in those scans: all its blocks twice (the DC scans), the luma blocks
    // four times more and the chroma blocks twice more.
    EXPECT_LT(14LL * 375000 * 4, MaxJpegScanBlocks);
    const long long Luma = 8188LL * 188, Chroma = 2LL * 4094 * 94;
    EXPECT_LT((2 * (Luma + Chroma) + 4 * Luma + 2 * Chroma) * 2, MaxJpegScanBlocks);
}

TEST(JPEGImage, EncodedFilesAreProgressiveWithOptimisedTablesAtEveryQuality)
{
    TBitmap Composite;
    MakeComposite(Composite, 120, 40);
    for (int Q = 0; Q <= 100; Q += 10) {
        const TBytes File = Encode(Composite, std::uint8_t(Q));
        const TJpegMarkers M = ReadMarkers(File);
        EXPECT_TRUE(M.Progressive) << Q;
        EXPECT_FALSE(M.Baseline) << Q;
        EXPECT_GT(M.Scans, 1) << Q;
        EXPECT_GT(M.HuffmanTables, 0) << Q;
        EXPECT_FALSE(M.AnyStandardHuffmanTable) << Q;
        // JFIF header.
        ASSERT_GT(File.size(), 11u);
        EXPECT_EQ(std::string(File.begin() + 6, File.begin() + 11), std::string("JFIF\0", 5));
    }
}

TEST(JPEGImage, QualityZeroWritesTheFileOfQualityOne)
{
    TBitmap Composite;
    MakeComposite(Composite, 64, 32);
    EXPECT_EQ(Encode(Composite, 0), Encode(Composite, 1));
    EXPECT_NE(Encode(Composite, 1), Encode(Composite, 2));
}

TEST(JPEGImage, EncodesLikeTheLibraryGivenTwentyFourBitRows)
{
    // The display-format rows go in as they are stored; the file equals the
    // one libjpeg writes from the same picture as 24-bit RGB samples with
    // the same settings.
    TBitmap Composite;
    MakeComposite(Composite, 77, 35);
    TBitmap As24;
    As24.Assign(Composite);
    As24.SetPixelFormat(pf24bit);
    const TBytes FromDevice = Encode(Composite, 80);
    EXPECT_EQ(FromDevice, Encode(As24, 80));

    TBytes Rgb;
    for (int Y = 0; Y < 35; ++Y)
        for (int X = 0; X < 77; ++X) {
            const std::uint8_t* P = As24.ScanLine(Y) + 3 * X;
            Rgb.insert(Rgb.end(), {P[2], P[1], P[0]});
        }
    EXPECT_EQ(FromDevice, WriteJpeg({.Width = 77, .Height = 35, .Quality = 80, .Progressive = true}, Rgb));

    // Palettised pictures are encoded through 24 bits.
    TBitmap Palettised;
    Palettised.Assign(As24);
    Palettised.SetPixelFormat(pf8bit);
    TBitmap Back;
    Back.Assign(Palettised);
    Back.SetPixelFormat(pf24bit);
    EXPECT_EQ(Encode(Palettised, 80), Encode(Back, 80));
}

TEST(JPEGImage, AssignTakesACopyAndDropsOldBytes)
{
    TBitmap Composite, Original;
    MakeComposite(Composite, 40, 20);
    MakeComposite(Original, 40, 20);
    TJPEGImage Jpeg;
    Jpeg.Assign(Composite);
    Jpeg.SetCompressionQuality(50);
    Jpeg.SetProgressiveEncoding(true);
    Composite.Canvas().Brush.Color = clWhite;
    Composite.Canvas().FillRect({0, 0, 40, 20}); // the copy is not affected
    Jpeg.Compress();
    const TBytes First = Jpeg.Data();
    EXPECT_EQ(First, Encode(Original, 50));
    Jpeg.Assign(Composite);
    EXPECT_TRUE(Jpeg.Data().empty());
    EXPECT_EQ(Jpeg.Width(), 40);

    // The decoded preview has the composite's size and is 24-bit.
    TBitmap Preview;
    TJPEGImage Read;
    Read.LoadFromMemory(First.data(), First.size());
    Read.DecodeTo(Preview);
    EXPECT_EQ(Preview.Width(), 40);
    EXPECT_EQ(Preview.Height(), 20);
    EXPECT_EQ(Preview.PixelFormat(), pf24bit);
}

TEST(JPEGImage, SaveToFileWritesTheHeldBytesOrNothing)
{
    const TTestFolder Folder("pairlume-save-");
    const auto& Dir = Folder.Path();
    TBitmap Composite;
    MakeComposite(Composite, 30, 10);
    TJPEGImage Jpeg;
    Jpeg.Assign(Composite);
    Jpeg.SetProgressiveEncoding(true);
    Jpeg.SetCompressionQuality(70);
    Jpeg.Compress();

    const auto Target = Dir / "out.jpg";
    std::ofstream(Target) << "an older and much longer file than the new one will be, so it must be emptied";
    Jpeg.SaveToFile(Target.string());
    std::ifstream In(Target, std::ios::binary);
    const TBytes Written((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Written, Jpeg.Data());

    // A folder that does not exist: the message names the file, nothing is left.
    const std::string Missing = (Dir / "no-such-folder" / "x.jpg").string();
    try {
        Jpeg.SaveToFile(Missing);
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), Msg(TMsg::CannotCreateFile, TMsg::FolderNotFound));
        EXPECT_EQ(E.File(), Missing);
    }
    // Only out.jpg remains: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir), std::filesystem::directory_iterator()), 1);

    // With no bytes held, saving encodes first.
    TJPEGImage Fresh;
    Fresh.Assign(Composite);
    std::ostringstream Out;
    Fresh.SaveToStream(Out);
    EXPECT_EQ(Out.str().substr(0, 2), "\xFF\xD8");
}

TEST(JPEGImage, FailingDecodeKeepsTheTarget)
{
    TBitmap B;
    B.Allocate(pf24bit, 3, 2);
    B.SetPixel(2, 1, RGB(9, 8, 7));
    TJPEGImage Jpeg;
    Jpeg.LoadFromMemory(nullptr, 0);
    EXPECT_THROW(Jpeg.DecodeTo(B), EJPEG);
    EXPECT_EQ(B.Width(), 3);
    EXPECT_EQ(B.Pixel(2, 1), RGB(9, 8, 7));
}

TEST(JPEGImage, CompressFromGivesTheBytesOfACopyWithoutKeepingOne)
{
    // The composite's own format and a 24-bit picture, with odd sizes that
    // leave partial blocks at the right and bottom edges.
    TBitmap Composite, Deep;
    MakeComposite(Composite, 53, 35);
    Deep.Assign(Composite);
    Deep.SetPixelFormat(pf24bit);
    for (const TBitmap* Source : {&Composite, &Deep}) {
        for (const std::uint8_t Quality : {std::uint8_t(0), std::uint8_t(80), std::uint8_t(100)}) {
            TJPEGImage Jpeg;
            Jpeg.SetProgressiveEncoding(true);
            Jpeg.SetCompressionQuality(Quality);
            Jpeg.CompressFrom(*Source);
            EXPECT_EQ(Jpeg.Data(), Encode(*Source, Quality)) << int(Quality);
            EXPECT_EQ(Jpeg.Width(), 53);
            EXPECT_EQ(Jpeg.Height(), 35);

            // The preview straight from the held bytes is the one the
            // detour through a stream and a second object gives.
            TBitmap Direct, ThroughStream;
            DecodeJpeg(Jpeg.Data().data(), Jpeg.DataSize(), Direct);
            std::stringstream Stream;
            Jpeg.SaveToStream(Stream);
            Stream.seekg(0);
            TJPEGImage Read;
            Read.LoadFromStream(Stream);
            Read.DecodeTo(ThroughStream);
            EXPECT_TRUE(SamePicture(Direct, ThroughStream, TPalette::Ignored));
        }
    }
    // Later changes to the source do not reach the held bytes, and saving
    // writes those bytes without encoding again.
    TJPEGImage Jpeg;
    Jpeg.SetProgressiveEncoding(true);
    Jpeg.SetCompressionQuality(80);
    Jpeg.CompressFrom(Composite);
    const TBytes Held = Jpeg.Data();
    Composite.Canvas().Brush.Color = clWhite;
    Composite.Canvas().FillRect({0, 0, 53, 35});
    std::stringstream Saved;
    Jpeg.SaveToStream(Saved);
    const std::string S = Saved.str();
    EXPECT_EQ(TBytes(S.begin(), S.end()), Held);
}

TEST(JPEGImage, FailedCompressFromHoldsThePictureAsAssignWould)
{
    // Wider than a JPEG file can be: the library refuses it.
    TBitmap TooWide;
    TooWide.SetSize(70000, 1);
    TJPEGImage Jpeg;
    Jpeg.SetCompressionQuality(80);
    TBitmap Small;
    MakeComposite(Small, 8, 8);
    Jpeg.CompressFrom(Small);
    ASSERT_FALSE(Jpeg.Data().empty());
    EXPECT_THROW(Jpeg.CompressFrom(TooWide), EJPEG);
    EXPECT_TRUE(Jpeg.Data().empty());
    EXPECT_EQ(Jpeg.Width(), 70000);
}

TEST(JPEGImage, CancelledDecodingStopsAndLeavesTheTarget)
{
    TBitmap Composite;
    MakeComposite(Composite, 64, 48);
    for (const bool Progressive : {false, true}) {
        const TBytes File = Encode(Composite, 80, Progressive);
        TBitmap Target;
        MakeComposite(Target, 5, 5);
        const std::atomic<bool> Cancel{true};
        EXPECT_THROW(DecodeJpeg(File.data(), File.size(), Target, &Cancel), EAbort);
        EXPECT_EQ(Target.Width(), 5);
        EXPECT_EQ(Target.PixelFormat(), pfDevice);
        const std::atomic<bool> Go{false};
        DecodeJpeg(File.data(), File.size(), Target, &Go);
        EXPECT_EQ(Target.Width(), 64);
    }
}

TEST(JPEGImage, DecodesWhenTheSystemRefusesAThreadToPrepareThePages)
{
    // Large enough (over 8 MB of rows) that the decoder asks a second
    // thread to map the picture's pages ahead of it.
    const TBytes File = WriteJpeg({.Width = 1700, .Height = 1700}, TestSamples(1700, 1700, 3));
    TBitmap Expected;
    Decode(File, Expected);
    const std::string Outcome = tests::WithoutThreads([&] {
        TBitmap Got;
        Decode(File, Got);
        for (int Y = 0; Y < Got.Height(); ++Y)
            if (std::memcmp(Got.ScanLine(Y), Expected.ScanLine(Y), size_t(Got.RowBytes())) != 0)
                return false;
        return Got.Height() == 1700;
    });
    if (Outcome == "skip")
        GTEST_SKIP() << "threads cannot be refused here";
    EXPECT_EQ(Outcome, "ok");
}
