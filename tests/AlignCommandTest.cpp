// Alignment on the command line (--align, --measure-alignment), run as a
// user runs it: the built program as a process of its own, without a
// display, on files made in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AlignTestPairs.h"
#include "BusyThreads.h"
#include "JpegTestFiles.h"
#include "ProgramRun.h"
#include "TestFiles.h"
#include "engine/MpoFile.h"
#include "platform/JPEGImage.h"
#include "platform/ThreadBudget.h"

using namespace pairlume;
using namespace pairlume::tests;
using pairlume::testing::PhotoJpeg;
namespace fs = std::filesystem;

namespace {

using AlignCommand = TProgramTest;

} // namespace

// A view cut to a thin strip is no partner for a photo: it cannot be
// aligned, and finding that out must not take the machine's memory (a copy
// of the strip at the photo's height would be millions of pixels wide). A
// pair that is composed unaligned is refused as too wide, as without --align.
TEST_F(AlignCommand, AThinViewIsRefusedAtOnce)
{
    const std::vector<std::uint8_t> Photo = PhotoJpeg(640, 480);
    WriteBytes(In("photo.jpg"), Photo);
    WriteBytes(In("strip.jpg"), PhotoJpeg(65500, 8));
    WriteBytes(In("band.jpg"), PhotoJpeg(20000, 16));
    WriteBytes(In("thin.mpo"), MakeMpo(Photo, PhotoJpeg(65500, 8)));
    // A guard, not a measurement: the program itself needs a few tens of MiB.
    MemoryLimitKiB = 400 * 1024;
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        const char* Message;
    } const Cases[] = {
        {{"--measure-alignment", "photo.jpg", "strip.jpg"}, 3, "位置合わせできません"},
        {{"--measure-alignment", "photo.jpg", "band.jpg"}, 3, "位置合わせできません"},
        {{"--measure-alignment", "strip.jpg", "photo.jpg"}, 3, "位置合わせできません"},
        {{"--measure-alignment", "thin.mpo"}, 3, "位置合わせできません"},
        {{"--compose", "photo.jpg", "band.jpg", "--align", "-o", "band-out.jpg"}, 1, "画像が大きすぎます"},
        {{"--compose", "thin.mpo", "--align", "-o", "mpo-out.jpg"}, 1, "画像が大きすぎます"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Args[0] + " " + C.Args[1]);
        const TRun R = Run(C.Args);
        EXPECT_EQ(R.Status, C.Status) << R.Errors;
        EXPECT_NE(R.Errors.find(C.Message), std::string::npos) << R.Errors;
    }
    EXPECT_FALSE(fs::exists(In("band-out.jpg")));
    EXPECT_FALSE(fs::exists(In("mpo-out.jpg")));
}

// A batch keeps no more threads busy than the machine has cores: its second
// pair, the second file of each pair, the resampler's rows and OpenCV's loops
// all take their threads from one count. It still keeps them all busy.
TEST_F(AlignCommand, ABatchKeepsNoMoreThreadsBusyThanCores)
{
    TBitmap Left, Right;
    test::MakeStereoPair(test::TAlignCase{2400, 1600, 12, 0.4, 1.01, 40, 61}, Left, Right);
    constexpr int Pairs = 6;
    for (const auto& [Picture, Side] : {std::pair<TBitmap*, std::string>{&Left, "L"}, {&Right, "R"}}) {
        fs::create_directories(In(Side));
        TJPEGImage Jpeg;
        Jpeg.Assign(*Picture);
        Jpeg.SaveToFile(In(Side + "/p1.jpg").string());
        for (int I = 2; I <= Pairs; ++I)
            fs::copy_file(In(Side + "/p1.jpg"), In(Side + "/p" + std::to_string(I) + ".jpg"));
    }
    const int Cores = int(CoresForThreads());
    TBusySamples Seen;
    const pid_t Child = Start({"--batch", "L", "R", "out", "--align", "--height", "1200"});
    // The main thread only reports; the pairs are made on the others.
    const TRun R = Finish(Child, [&] { Seen.Add(RunnableThreads(Child, {Child}), Cores); });
    EXPECT_EQ(R.Status, 0) << R.Errors;
    for (int I = 1; I <= Pairs; ++I)
        EXPECT_TRUE(fs::exists(In("out/p" + std::to_string(I) + ".jpg"))) << I;
    EXPECT_TRUE(Seen.KeptWithin()) << Seen.Over << " of " << Seen.Samples << " samples saw more than " << Cores
                                   << " threads busy, at most " << Seen.Most;
    EXPECT_GE(Seen.Most, std::min(Cores, 2)) << "two pairs at once";
}

// With --align a pair that cannot be aligned is still made, unaligned, and
// the user is told which one: a warning naming the pair, and the batch's
// summary counts such pairs. The status stays 0. Without --align nothing of
// this is said.
TEST_F(AlignCommand, APairThatCannotBeAlignedIsNamed)
{
    TBitmap Left, Right, Other;
    test::MakeStereoPair(test::TAlignCase{900, 600, 8, 0.5, 1.01, 20, 51}, Left, Right);
    test::MakeScene(Other, 900, 600, 52);
    fs::create_directories(In("L"));
    fs::create_directories(In("R"));
    test::WriteBmpFile(In("L/a.bmp"), Left);
    test::WriteBmpFile(In("R/a.bmp"), Right);
    test::WriteBmpFile(In("L/b.bmp"), Left);
    test::WriteBmpFile(In("R/b.bmp"), Other);
    const std::string Warning = "L/b.bmp と R/b.bmp は位置合わせできないため、位置を合わせずに作成しました";

    const TRun Batch = Run({"--batch", "L", "R", "out", "--align"});
    EXPECT_EQ(Batch.Status, 0) << Batch.Errors;
    EXPECT_NE(Batch.Errors.find(Warning), std::string::npos) << Batch.Errors;
    EXPECT_EQ(Batch.Errors.find("L/a.bmp と"), std::string::npos) << Batch.Errors;
    EXPECT_NE(Batch.Errors.find("作成 2 件（うち位置合わせできず 1 件）、スキップ 0 件、失敗 0 件"), std::string::npos)
        << Batch.Errors;
    EXPECT_TRUE(fs::exists(In("out/a.jpg")));
    EXPECT_TRUE(fs::exists(In("out/b.jpg")));

    const TRun Plain = Run({"--batch", "L", "R", "plain"});
    EXPECT_EQ(Plain.Status, 0) << Plain.Errors;
    EXPECT_EQ(Plain.Errors.find("位置"), std::string::npos) << Plain.Errors;
    EXPECT_NE(Plain.Errors.find("作成 2 件、スキップ 0 件、失敗 0 件 "), std::string::npos) << Plain.Errors;
    // The pair that cannot be aligned is the unaligned picture.
    EXPECT_TRUE(ReadFile(In("out/b.jpg")) == ReadFile(In("plain/b.jpg")));
    EXPECT_FALSE(ReadFile(In("out/a.jpg")) == ReadFile(In("plain/a.jpg")));

    const TRun Single = Run({"--compose", "L/b.bmp", "R/b.bmp", "--align", "-o", "b.jpg"});
    EXPECT_EQ(Single.Status, 0) << Single.Errors;
    EXPECT_EQ(Single.Errors, "duplora: " + Warning + "\n");
    EXPECT_TRUE(ReadFile(In("b.jpg")) == ReadFile(In("plain/b.jpg")));
    const TRun Aligned = Run({"--compose", "L/a.bmp", "R/a.bmp", "--align", "-o", "a.jpg"});
    EXPECT_EQ(Aligned.Status, 0) << Aligned.Errors;
    EXPECT_EQ(Aligned.Errors, "");
}

// The large libraries are loaded by what needs them: a command that makes a
// picture without aligning loads neither Qt, OpenCV nor libheif (they were
// most of its start-up time); --align loads OpenCV.
TEST_F(AlignCommand, ACommandLoadsOnlyTheLibrariesItNeeds)
{
    WriteBytes(In("left.jpg"), PhotoJpeg(160, 120));
    WriteBytes(In("right.jpg"), PhotoJpeg(160, 120));
    fs::create_directories(In("bl"));
    fs::create_directories(In("br"));
    fs::copy_file(In("left.jpg"), In("bl/p.jpg"));
    fs::copy_file(In("right.jpg"), In("br/p.jpg"));
    struct TCase {
        const char* Name;
        std::vector<std::string> Args;
        bool OpenCv;
    } const Cases[] = {
        {"compose", {"--compose", "left.jpg", "right.jpg", "-o", "plain.jpg"}, false},
        {"batch", {"--batch", "bl", "br", "batch-out"}, false},
        {"anaglyph", {"--compose", "left.jpg", "right.jpg", "-o", "anaglyph.jpg", "--layout", "anaglyph"}, false},
        {"align", {"--compose", "left.jpg", "right.jpg", "-o", "aligned.jpg", "--align"}, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The dynamic loader's own record of every file it loads.
        const fs::path Log = In(std::string("loaded-") + C.Name);
        ::setenv("LD_DEBUG", "files", 1);
        ::setenv("LD_DEBUG_OUTPUT", Log.c_str(), 1);
        const TRun R = Run(C.Args);
        ::unsetenv("LD_DEBUG");
        ::unsetenv("LD_DEBUG_OUTPUT");
        EXPECT_EQ(R.Status, 0) << R.Errors;
        std::string Loaded;
        for (const fs::directory_entry& E : fs::directory_iterator(Sandbox.Folder()))
            if (E.path().filename().string().rfind(Log.filename().string() + ".", 0) == 0)
                Loaded += ReadFile(E.path());
        ASSERT_NE(Loaded.find("libjpeg"), std::string::npos) << "no loader record";
        EXPECT_EQ(Loaded.find("libQt6"), std::string::npos);
        EXPECT_EQ(Loaded.find("libheif"), std::string::npos);
        EXPECT_EQ(Loaded.find("libopencv_core") != std::string::npos, C.OpenCv);
    }
}
