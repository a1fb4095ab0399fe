// The stereo window on the command line, run as a user runs it: the built
// program on generated pairs whose depth is known, its pictures measured by
// the test's own matcher.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AlignTestPairs.h"
#include "ProgramRun.h"
#include "TestFiles.h"
#include "platform/JPEGImage.h"

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

class StereoWindowCommand : public TProgramTest {
protected:
    void SetUp() override
    {
        // 20 px in front of the frame at the bottom, 25 px behind it at the
        // top, in the sources' pixels; composed at half their height.
        TBitmap Left, Right, Flat;
        test::MakeStereoPair(test::TAlignCase{1200, 800, 0, 0, 1, 0, 51, true, -20, 25}, Left, Right);
        test::WriteBmpFile(In("left.bmp"), Left);
        test::WriteBmpFile(In("right.bmp"), Right);
        test::MakeFeatureless(Flat, 1200, 800);
        test::WriteBmpFile(In("flat.bmp"), Flat);
    }

    // --compose with a picture easy to take apart: no gap, icon or caption.
    TRun Compose(const std::string& Left, const std::string& Right, const std::string& Out,
                 std::vector<std::string> Extra)
    {
        std::vector<std::string> Args = {"--compose", Left,   Right,   "-o",        Out,         "--height", "400",
                                         "--no-crop", "--gap", "0",    "--icon",    "none",      "--text",   "",
                                         "--quality", "100"};
        Args.insert(Args.end(), Extra.begin(), Extra.end());
        return Run(Args);
    }

    struct TViews {
        TBitmap Left, Right;
    };
    // The two views of a composite without a gap.
    std::unique_ptr<TViews> Views(const std::string& File)
    {
        const std::vector<std::uint8_t> Bytes = ReadBytes(In(File));
        TBitmap All;
        DecodeJpeg(Bytes.data(), Bytes.size(), All);
        auto Made = std::make_unique<TViews>();
        TViews& V = *Made;
        const int W = All.Width() / 2;
        for (TBitmap* View : {&V.Left, &V.Right}) {
            View->Allocate(pf24bit, W, All.Height());
            View->Canvas().Draw(View == &V.Left ? 0 : -W, 0, &All);
        }
        return Made;
    }
    static double Near(const TViews& V)
    {
        const int H = V.Left.Height();
        return test::ProbeParallax(V.Left, V.Right, H * 85 / 100, H * 97 / 100, 40);
    }
};

} // namespace

// --window auto puts the near point at the frame, --shift then moves the
// whole depth by its pixels of the picture made (alone, from the pair as
// taken); no view shows a blank strip at an edge.
TEST_F(StereoWindowCommand, WindowAutoPutsTheNearPointAtTheFrameAndShiftMovesIt)
{
    struct {
        std::vector<std::string> Options;
        double Near;
    } const Cases[] = {
        {{}, -10},
        {{"--window", "auto"}, 0},
        {{"--window", "auto", "--shift", "15"}, 15},
        {{"--shift", "15", "--window", "auto"}, 15},
        {{"--shift", "15"}, 5},
        {{"--shift=-6"}, -16},
    };
    int Index = 0;
    for (const auto& Case : Cases) {
        SCOPED_TRACE(::testing::PrintToString(Case.Options));
        const std::string Out = "out" + std::to_string(Index++) + ".jpg";
        const TRun R = Compose("left.bmp", "right.bmp", Out, Case.Options);
        ASSERT_EQ(R.Status, 0) << R.Errors;
        EXPECT_EQ(R.Errors, "");
        const std::unique_ptr<TViews> Made = Views(Out);
        const TViews& V = *Made;
        EXPECT_EQ(V.Left.Height(), 400);
        // Within 1 % of the width of the frame.
        EXPECT_NEAR(Near(V), Case.Near, Case.Near == 0 ? 0.01 * V.Left.Width() : 1);
        if (Case.Near == 0)
            EXPECT_GE(Near(V), -1);
        for (const TBitmap* View : {&V.Left, &V.Right})
            for (const int X : {0, 1, View->Width() - 2, View->Width() - 1})
                EXPECT_GT(test::ColumnBrightness(*View, X), 25) << "column " << X;
    }
}

// A pair without depth to measure is made unshifted, with a word naming
// it; a shift beyond what the picture allows makes nothing and says why; a
// batch places each pair's window on its own.
TEST_F(StereoWindowCommand, PairsItCannotPlaceAreMadeUnshiftedOrRefused)
{
    ASSERT_EQ(Compose("flat.bmp", "flat.bmp", "plain.jpg", {}).Status, 0);
    const TRun Flat = Compose("flat.bmp", "flat.bmp", "auto.jpg", {"--window", "auto"});
    EXPECT_EQ(Flat.Status, 0);
    EXPECT_NE(Flat.Errors.find("flat.bmp: 奥行きを測れないため、ウィンドウを自動調整せずに作りました。"),
              std::string::npos)
        << Flat.Errors;
    EXPECT_EQ(ReadBytes(In("auto.jpg")), ReadBytes(In("plain.jpg")));

    const TRun TooFar = Compose("left.bmp", "right.bmp", "far.jpg", {"--shift", "151"});
    EXPECT_EQ(TooFar.Status, 1);
    EXPECT_NE(TooFar.Errors.find("left.bmp: ずらす量が大きすぎます。"), std::string::npos) << TooFar.Errors;
    EXPECT_FALSE(fs::exists(In("far.jpg")));

    fs::create_directories(In("L"));
    fs::create_directories(In("R"));
    fs::copy_file(In("left.bmp"), In("L/a.bmp"));
    fs::copy_file(In("right.bmp"), In("R/a.bmp"));
    fs::copy_file(In("flat.bmp"), In("L/b.bmp"));
    fs::copy_file(In("flat.bmp"), In("R/b.bmp"));
    const TRun Batch = Run({"--batch", "L", "R", "out", "--height", "400", "--no-crop", "--gap", "0", "--icon", "none",
                            "--text", "", "--quality", "100", "--window", "auto"});
    EXPECT_EQ(Batch.Status, 0) << Batch.Errors;
    EXPECT_NE(Batch.Errors.find("L/b.bmp: 奥行きを測れないため"), std::string::npos) << Batch.Errors;
    EXPECT_EQ(Batch.Errors.find("L/a.bmp:"), std::string::npos) << Batch.Errors;
    EXPECT_NEAR(Near(*Views("out/a.jpg")), 0, 0.01 * 600);
    EXPECT_EQ(ReadBytes(In("out/b.jpg")), ReadBytes(In("plain.jpg")));
}
