// The newer sources on the command line, run as a user runs them (the built
// program as a process of its own): spatial HEIC files, one picture cut into
// its two views, and PNG, TIFF and WebP pictures. Each gives exactly the
// bytes of the same pictures handed over as plain files, which heif-convert
// and ImageMagick make; and a decoder's English never reaches the terminal
// while the program's own messages do.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "AlignTestPairs.h"
#include "HeicTestFiles.h"
#include "ProgramRun.h"
#include "StereoTestFiles.h"
#include "TestFiles.h"

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

class Sources : public TProgramTest {
protected:
    // Composes the inputs with the options every case shares; the output's bytes.
    std::string Compose(const std::vector<std::string>& Inputs, const std::string& Output)
    {
        std::vector<std::string> Line = {"--compose"};
        Line.insert(Line.end(), Inputs.begin(), Inputs.end());
        Line.insert(Line.end(), {"-o", Output, "--height", "40", "--gap", "6", "--text", ""});
        const TRun R = Run(Line);
        EXPECT_EQ(R.Status, 0) << R.Errors;
        EXPECT_EQ(R.Errors, "");
        return ReadFile(In(Output));
    }
    void Shell(const std::string& Command) { ToolOutput("cd '" + Sandbox.Folder().string() + "' && " + Command); }
};

} // namespace

// A spatial photo composes as its two views would as two files (each view
// as heif-convert decodes it), whatever the letter case of its extension;
// a batch takes every .heic and .heif file of the folder.
TEST_F(Sources, ASpatialPhotoComposesAsItsTwoViews)
{
    TBitmap L, R;
    test::MakeScene(L, 96, 64, 3);
    test::MakeScene(R, 96, 64, 4);
    // The right view written first and primary: only the group tells.
    const THeicFile Heic = EncodeHeic({{&R}, {&L}}, 0);
    const TBytes Pair = WithStereoGroup(Heic, Heic.Ids[1], Heic.Ids[0]);
    WriteBytes(In("IMG_0001.HEIC"), Pair);
    Shell("heif-convert IMG_0001.HEIC views.png");
    const std::string FromViews = Compose({"views-2.png", "views-1.png"}, "views.jpg");
    EXPECT_TRUE(Compose({"IMG_0001.HEIC"}, "spatial.jpg") == FromViews);

    fs::create_directories(In("photos"));
    WriteBytes(In("photos/a.heic"), Pair);
    WriteBytes(In("photos/b.HEIF"), Pair);
    WriteBytes(In("photos/c.jpg"), ReadBytes(In("views.jpg"))); // no stereo file
    const TRun Batch = Run({"--batch", "photos", "out", "--height", "40", "--gap", "6", "--text", ""});
    EXPECT_EQ(Batch.Status, 0) << Batch.Errors;
    EXPECT_TRUE(ReadFile(In("out/a.jpg")) == FromViews);
    EXPECT_TRUE(ReadFile(In("out/b.jpg")) == FromViews);
    EXPECT_FALSE(fs::exists(In("out/c.jpg")));
}

// A batch in which the HEVC decoder meets broken files (libde265 prints
// English about them) and the program reports them while the other pair
// under way decodes: every Japanese line comes through, no English does.
TEST_F(Sources, TheDecodersEnglishStaysOffTheTerminalAndTheProgramsJapaneseGetsThrough)
{
    TBitmap L, R;
    test::MakeScene(L, 64, 48, 5);
    test::MakeScene(R, 64, 48, 6);
    const THeicFile Plain = EncodeHeic({{&L}, {&R}}, 0, false);
    const TBytes Pair = WithStereoGroup(Plain, Plain.Ids[0], Plain.Ids[1]);
    // A width no coding block divides: libde265 refuses it with "SPS error".
    const TBytes Broken = SetCodedSize(Pair, 0, 65, 48);
    fs::create_directories(In("in"));
    for (int I = 0; I < 8; ++I) {
        WriteBytes(In("in/good" + std::to_string(I) + ".heic"), Pair);
        WriteBytes(In("in/broken" + std::to_string(I) + ".heic"), Broken);
    }
    const TRun Batch = Run({"--batch", "in", "out", "--height", "40"});
    EXPECT_EQ(Batch.Status, 1);
    EXPECT_EQ(Batch.Errors.find("SPS"), std::string::npos) << Batch.Errors;
    for (int I = 0; I < 8; ++I)
        EXPECT_NE(Batch.Errors.find("in/broken" + std::to_string(I) +
                                    ".heic: HEIC ファイルの画像データが壊れているため、読み込めません"),
                  std::string::npos)
            << Batch.Errors;
    EXPECT_NE(Batch.Errors.find("作成 8 件、スキップ 0 件、失敗 8 件"), std::string::npos) << Batch.Errors;

    const TRun One = Run({"--compose", "in/broken0.heic", "-o", "x.jpg"});
    EXPECT_EQ(One.Status, 1);
    EXPECT_EQ(One.Errors.rfind("duplora: in/broken0.heic: HEIC ファイルの画像データが壊れている", 0), 0u) << One.Errors;
    EXPECT_EQ(One.Errors.find("SPS"), std::string::npos) << One.Errors;
}

// --split cuts one picture into its views: lr the left half left, rl the
// right half left (cross-eyed), tb the top half left; the middle column or
// row of an odd size belongs to neither. The result is that of the two
// halves cut by ImageMagick, also for a batch of such pictures.
TEST_F(Sources, SplitGivesTheHalvesOfEachLayout)
{
    TBitmap Whole;
    test::MakeScene(Whole, 61, 41, 7);
    test::WriteBmpFile(In("whole.bmp").string(), Whole);
    // Columns 0-29 and 31-60; rows 0-19 and 21-40.
    Shell("convert whole.bmp -crop 30x41+0+0 +repage BMP3:west.bmp");
    Shell("convert whole.bmp -crop 30x41+31+0 +repage BMP3:east.bmp");
    Shell("convert whole.bmp -crop 61x20+0+0 +repage BMP3:top.bmp");
    Shell("convert whole.bmp -crop 61x20+0+21 +repage BMP3:bottom.bmp");
    const std::string Parallel = Compose({"west.bmp", "east.bmp"}, "parallel.jpg");
    const std::string Cross = Compose({"east.bmp", "west.bmp"}, "cross.jpg");
    const std::string OverUnder = Compose({"top.bmp", "bottom.bmp"}, "over-under.jpg");
    EXPECT_TRUE(Compose({"whole.bmp", "--split", "lr"}, "lr.jpg") == Parallel);
    EXPECT_TRUE(Compose({"whole.bmp", "--split=rl"}, "rl.jpg") == Cross);
    EXPECT_TRUE(Compose({"--split", "tb", "whole.bmp"}, "tb.jpg") == OverUnder);
    // A .jps is cut as told, and as cross-eyed without being told.
    fs::copy_file(In("whole.bmp"), In("whole-copy.bmp"));
    Shell("convert whole.bmp -quality 100 JPEG:whole.jps");
    EXPECT_TRUE(Compose({"whole.jps"}, "jps.jpg") == Compose({"whole.jps", "--split", "rl"}, "jps-rl.jpg"));

    fs::create_directories(In("sbs"));
    fs::copy_file(In("whole.bmp"), In("sbs/one.bmp"));
    fs::copy_file(In("whole.bmp"), In("sbs/two.BMP"));
    WriteFile(In("sbs/notes.txt"), "not a picture");
    const TRun Batch =
        Run({"--batch", "sbs", "out", "--split", "lr", "--height", "40", "--gap", "6", "--text", ""});
    EXPECT_EQ(Batch.Status, 0) << Batch.Errors;
    EXPECT_TRUE(ReadFile(In("out/one.jpg")) == Parallel);
    EXPECT_TRUE(ReadFile(In("out/two.jpg")) == Parallel);
    EXPECT_FALSE(fs::exists(In("out/notes.jpg")));

    // A picture one pixel wide has no halves: the message names it.
    TBitmap Thin;
    test::MakeScene(Thin, 1, 41, 8);
    test::WriteBmpFile(In("thin.bmp").string(), Thin);
    const TRun Narrow = Run({"--compose", "thin.bmp", "--split", "lr", "-o", "thin.jpg"});
    EXPECT_EQ(Narrow.Status, 1);
    EXPECT_NE(Narrow.Errors.find("thin.bmp: 画像の幅 (1 ピクセル) では左右の画像に分けられません"), std::string::npos)
        << Narrow.Errors;
    EXPECT_FALSE(fs::exists(In("thin.jpg")));

    const struct {
        std::vector<std::string> Line;
        std::string Words;
    } Wrong[] = {
        {{"--compose", "whole.bmp", "--split", "lefty", "-o", "x.jpg"}, "--split の値「lefty」は使えません"},
        {{"--compose", "whole.bmp", "whole-copy.bmp", "--split", "lr", "-o", "x.jpg"}, "--split を付けるときは"},
        {{"--compose", "whole.bmp", "-o", "x.jpg"}, "--split で並び方を指定してください"},
        {{"--batch", "sbs", "sbs", "out2", "--split", "tb"}, "--split を付けるときは"},
    };
    for (const auto& W : Wrong) {
        const TRun R = Run(W.Line);
        EXPECT_EQ(R.Status, 2);
        EXPECT_NE(R.Errors.find(W.Words), std::string::npos) << R.Errors;
    }
    EXPECT_FALSE(fs::exists(In("x.jpg")));
    EXPECT_FALSE(fs::exists(In("out2")));
}

// PNG, TIFF and WebP pictures (8 and 16 bits, with and without
// compression) compose exactly as the same pixels in bitmap files.
TEST_F(Sources, PngTiffAndWebpComposeAsTheirPixels)
{
    TBitmap L, R;
    test::MakeScene(L, 90, 60, 9);
    test::MakeScene(R, 80, 60, 10);
    test::WriteBmpFile(In("left.bmp").string(), L);
    test::WriteBmpFile(In("right.bmp").string(), R);
    const std::string FromBitmaps = Compose({"left.bmp", "right.bmp"}, "bitmaps.jpg");
    Shell("convert left.bmp left.png && convert right.bmp -depth 16 PNG48:right16.PNG");
    Shell("convert left.bmp -compress lzw left.tif && convert right.bmp -depth 16 -compress zip right16.tiff");
    Shell("convert left.bmp -define webp:lossless=true left.webp && "
          "convert right.bmp -define webp:lossless=true right.WEBP");
    EXPECT_TRUE(Compose({"left.png", "right16.PNG"}, "png.jpg") == FromBitmaps);
    EXPECT_TRUE(Compose({"left.tif", "right16.tiff"}, "tiff.jpg") == FromBitmaps);
    EXPECT_TRUE(Compose({"left.webp", "right.WEBP"}, "webp.jpg") == FromBitmaps);

    fs::create_directories(In("L"));
    fs::create_directories(In("R"));
    fs::copy_file(In("left.png"), In("L/1.png"));
    fs::copy_file(In("left.tif"), In("L/2.tif"));
    fs::copy_file(In("right16.PNG"), In("R/1.PNG"));
    fs::copy_file(In("right.WEBP"), In("R/2.webp"));
    const TRun Batch = Run({"--batch", "L", "R", "out", "--height", "40", "--gap", "6", "--text", ""});
    EXPECT_EQ(Batch.Status, 0) << Batch.Errors;
    EXPECT_TRUE(ReadFile(In("out/1.jpg")) == FromBitmaps);
    EXPECT_TRUE(ReadFile(In("out/2.jpg")) == FromBitmaps);
}
