// The command line on picture and stereo files that give no pair, run as a
// user runs it: the built program as a process of its own, on files made in
// its folder. Every failure names the file at fault and makes nothing; a
// stereo file is measured as the pair it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "AlignTestPairs.h"
#include "JpegTestFiles.h"
#include "ProgramRun.h"
#include "StereoTestFiles.h"
#include "TestFiles.h"
#include "engine/MpoFile.h"

using namespace pairlume;
using namespace pairlume::tests;
using pairlume::testing::PhotoJpeg;
namespace fs = std::filesystem;

namespace {

using InputFiles = TProgramTest;

const std::regex JsonLine(R"(\{"vertical_px": (-?[0-9]+\.[0-9]{2}), "rotation_deg": (-?[0-9]+\.[0-9]{4}), )"
                          R"("scale": ([0-9]+\.[0-9]{5}), "residual_px": ([0-9]+\.[0-9]{2}), "matches": ([0-9]+)\}\n)");

} // namespace

// A phone's MPO holds a photo and its gain map (MP type "undefined"), no
// pair: composing or measuring it is refused, and a batch counts it failed.
TEST_F(InputFiles, AnMpoWithoutTwoViewsIsNoPair)
{
    const TBytes Photo = MakeTestMpo({{PhotoJpeg(56, 70), MpRepresentative | MpBaselinePrimary},
                                      {PhotoJpeg(349, 434), MpUndefined}});
    WriteBytes(In("IMG_0001.MPO"), Photo);
    fs::create_directories(In("mpo"));
    WriteBytes(In("mpo/pair.mpo"), MakeMpo(PhotoJpeg(160, 120), PhotoJpeg(160, 120)));
    WriteBytes(In("mpo/photo.mpo"), Photo);
    const std::string NoPair = "この MPO ファイルには左右の画像の組 (ステレオ写真) がないため、左右の画像として開けません。";

    const TRun Compose = Run({"--compose", "IMG_0001.MPO", "-o", "out.jpg"});
    EXPECT_EQ(Compose.Status, 1);
    EXPECT_EQ(Compose.Errors, "duplora: IMG_0001.MPO: " + NoPair + "\n");
    EXPECT_FALSE(fs::exists(In("out.jpg")));

    const TRun Batch = Run({"--batch", "mpo", "out"});
    EXPECT_EQ(Batch.Status, 1);
    EXPECT_NE(Batch.Errors.find("mpo/photo.mpo: " + NoPair), std::string::npos) << Batch.Errors;
    EXPECT_NE(Batch.Errors.find("作成 1 件、スキップ 0 件、失敗 1 件"), std::string::npos) << Batch.Errors;
    EXPECT_TRUE(fs::exists(In("out/pair.jpg")));
    EXPECT_FALSE(fs::exists(In("out/photo.jpg")));

    const TRun Measure = Run({"--measure-alignment", "IMG_0001.MPO"});
    EXPECT_EQ(Measure.Status, 1);
    EXPECT_NE(Measure.Errors.find(NoPair), std::string::npos) << Measure.Errors;
    EXPECT_EQ(Measure.Output, "");
}

// One stereo file, or the same one named twice, is measured as its two views:
// exactly as the two JPEG files it was made of, never its first view against
// itself. A JPS gives its cross-eyed halves.
TEST_F(InputFiles, AStereoFileIsMeasuredAsItsTwoViews)
{
    TBitmap Left, Right;
    test::MakeStereoPair(test::TAlignCase{640, 480, -6.5, 0.5, 1.01, 16, 7}, Left, Right);
    const TBytes LeftJpeg = EncodeJpeg(Left), RightJpeg = EncodeJpeg(Right);
    WriteBytes(In("left.jpg"), LeftJpeg);
    WriteBytes(In("right.jpg"), RightJpeg);
    WriteBytes(In("pair.mpo"), MakeMpo(LeftJpeg, RightJpeg));
    // Cross-eyed: the right view first.
    TBitmap Both;
    Both.Allocate(pf24bit, 1280, 480);
    Both.Canvas().Draw(0, 0, &Right);
    Both.Canvas().Draw(640, 0, &Left);
    WriteBytes(In("pair.jps"), EncodeJpeg(Both));

    const TRun Files = Run({"--measure-alignment", "left.jpg", "right.jpg"});
    ASSERT_EQ(Files.Status, 0) << Files.Errors;
    std::smatch M;
    ASSERT_TRUE(std::regex_match(Files.Output, M, JsonLine)) << Files.Output;
    EXPECT_NEAR(std::stod(M[1]), -6.5, 0.5);
    for (const std::vector<std::string>& Args :
         {std::vector<std::string>{"pair.mpo"}, {"pair.mpo", "pair.mpo"}, {"pair.mpo", "./pair.mpo"}}) {
        SCOPED_TRACE(Args.back());
        std::vector<std::string> Line = {"--measure-alignment"};
        Line.insert(Line.end(), Args.begin(), Args.end());
        const TRun R = Run(Line);
        EXPECT_EQ(R.Status, 0) << R.Errors;
        EXPECT_EQ(R.Output, Files.Output);
        EXPECT_EQ(R.Errors, "");
    }
    const TRun Jps = Run({"--measure-alignment", "pair.jps"});
    ASSERT_EQ(Jps.Status, 0) << Jps.Errors;
    ASSERT_TRUE(std::regex_match(Jps.Output, M, JsonLine)) << Jps.Output;
    EXPECT_NEAR(std::stod(M[1]), -6.5, 0.5);
    EXPECT_NEAR(std::stod(M[3]), 1.01, 0.002);

    // One file that is no stereo file is not a pair.
    const TRun One = Run({"--measure-alignment", "left.jpg"});
    EXPECT_EQ(One.Status, 2);
    EXPECT_NE(One.Errors.find("使い方: duplora --measure-alignment 左の画像 右の画像\n"), std::string::npos)
        << One.Errors;
    EXPECT_EQ(One.Output, "");
}

// Whichever file is at fault, a picture that gives no pixels, cannot be
// scaled to the height or is no JPEG, the message names it and not its
// partner; nothing is made. A batch reports each failed pair the same way.
TEST_F(InputFiles, FailuresNameTheFileAtFault)
{
    WriteBytes(In("R.jpg"), PhotoJpeg(320, 240));
    WriteFile(In("empty.bmp"), "");
    WriteBytes(In("one_px_wide.jpg"), PhotoJpeg(1, 1000));
    WriteBytes(In("wide.jpg"), PhotoJpeg(65500, 8));
    WriteFile(In("text.jpg"), "not a picture\n");
    WriteFile(In("text.mpo"), "not a picture\n");
    TBytes Cut = MakeMpo(PhotoJpeg(160, 120), PhotoJpeg(160, 120));
    Cut.resize(Cut.size() - 100);
    WriteBytes(In("cut.mpo"), Cut);
    WriteFile(In("text.heic"), "not a picture\n");

    const std::string NoPixels = "には画像がありません";
    const std::string TooNarrow = "画像の幅が狭すぎるため縮小できません";
    const std::string NotJpeg = "JPEG エラー #53 (JPEG ファイルではありません)";
    struct TCase {
        std::vector<std::string> Inputs;
        std::string Fault;
        std::string Words;
    };
    const TCase Cases[] = {
        {{"empty.bmp", "R.jpg"}, "empty.bmp", NoPixels},
        {{"R.jpg", "empty.bmp"}, "empty.bmp", NoPixels},
        {{"empty.bmp", "empty.bmp"}, "empty.bmp", NoPixels},
        {{"R.jpg", "one_px_wide.jpg"}, "one_px_wide.jpg", TooNarrow},
        {{"one_px_wide.jpg", "R.jpg"}, "one_px_wide.jpg", TooNarrow},
        {{"R.jpg", "wide.jpg"}, "wide.jpg", "画像が大きすぎます (2456250×300 ピクセル)"},
        {{"R.jpg", "text.jpg"}, "text.jpg", NotJpeg},
        {{"text.mpo"}, "text.mpo", "このファイルは MPO ファイルでも JPEG ファイルでもありません。"},
        {{"cut.mpo"}, "cut.mpo", "MPO ファイルが途中で切れていて、2 枚目の画像が最後までないため、読み込めません"},
        {{"text.mpo", "text.mpo"}, "text.mpo", "このファイルは MPO ファイルでも JPEG ファイルでもありません。"},
        {{"text.heic"}, "text.heic", "このファイルは HEIC (HEIF) ファイルではありません"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Inputs.back() + " after " + C.Inputs.front());
        std::vector<std::string> Line = {"--compose"};
        Line.insert(Line.end(), C.Inputs.begin(), C.Inputs.end());
        Line.insert(Line.end(), {"-o", "out.jpg", "--height", "300"});
        const TRun R = Run(Line);
        EXPECT_EQ(R.Status, 1);
        // One line that names the file once, whether before the message or
        // in its sentence.
        EXPECT_EQ(R.Errors.rfind("duplora: ", 0), 0u) << R.Errors;
        EXPECT_EQ(std::count(R.Errors.begin(), R.Errors.end(), '\n'), 1) << R.Errors;
        const std::size_t Named = R.Errors.find(C.Fault);
        EXPECT_NE(Named, std::string::npos) << R.Errors;
        EXPECT_EQ(R.Errors.find(C.Fault, Named + C.Fault.size()), std::string::npos) << R.Errors;
        EXPECT_NE(R.Errors.find(C.Words), std::string::npos) << R.Errors;
        EXPECT_EQ(R.Errors.find("R.jpg"), std::string::npos) << R.Errors;
        EXPECT_FALSE(fs::exists(In("out.jpg")));
        fs::remove(In("out.jpg"));
    }

    // Measuring reads the files as composing does.
    const TRun Measure = Run({"--measure-alignment", "R.jpg", "empty.bmp"});
    EXPECT_EQ(Measure.Status, 1);
    EXPECT_EQ(Measure.Errors, "ファイル empty.bmp " + NoPixels + "\n");

    // A batch: one pair fails on its right picture, one on its left.
    fs::create_directories(In("L"));
    fs::create_directories(In("R"));
    WriteBytes(In("L/a.jpg"), PhotoJpeg(320, 240));
    WriteBytes(In("R/a.jpg"), PhotoJpeg(1, 1000));
    WriteFile(In("L/b.bmp"), "");
    WriteBytes(In("R/b.jpg"), PhotoJpeg(320, 240));
    const TRun Batch = Run({"--batch", "L", "R", "out", "--height", "300"});
    EXPECT_EQ(Batch.Status, 1);
    EXPECT_NE(Batch.Errors.find("R/a.jpg: " + TooNarrow), std::string::npos) << Batch.Errors;
    EXPECT_NE(Batch.Errors.find("): ファイル L/b.bmp " + NoPixels + "\n"), std::string::npos) << Batch.Errors;
    EXPECT_EQ(Batch.Errors.find("L/a.jpg: "), std::string::npos) << Batch.Errors;
    EXPECT_NE(Batch.Errors.find("作成 0 件、スキップ 0 件、失敗 2 件"), std::string::npos) << Batch.Errors;
    EXPECT_TRUE(fs::is_empty(In("out")));
}
