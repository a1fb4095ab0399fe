// The commands that make stereo pictures without the window, run as a user
// runs them: the built program as a process of its own, with no display in
// its environment, on real files in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "JpegTestFiles.h"
#include "ProgramRun.h"
#include "TestFiles.h"
#include "engine/MpoFile.h"
#include "engine/SettingsStore.h"
#include "engine/SettingsTable.h"
#include "platform/JPEGImage.h"

using namespace pairlume;
using namespace pairlume::tests;
using pairlume::testing::PhotoJpeg;
namespace fs = std::filesystem;

namespace {

// Everything in a folder, names only.
std::set<std::string> Listing(const fs::path& Folder)
{
    std::set<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(Folder))
        Names.insert(Entry.path().filename().string());
    return Names;
}

std::unique_ptr<TBitmap> Decoded(const fs::path& Path)
{
    const std::string Bytes = ReadFile(Path);
    auto B = std::make_unique<TBitmap>();
    DecodeJpeg(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size(), *B);
    return B;
}

using BatchCommand = TProgramTest;

} // namespace

TEST_F(BatchCommand, StereoFilesGiveTheirTwoViews)
{
    const std::vector<std::uint8_t> Left = PhotoJpeg(320, 240);
    const std::vector<std::uint8_t> Right = PhotoJpeg(300, 240);
    WriteBytes(In("left.jpg"), Left);
    WriteBytes(In("right.jpg"), Right);
    fs::create_directories(In("mpo"));
    WriteBytes(In("mpo/pair2.MPO"), MakeMpo(Left, Right));
    WriteBytes(In("mpo/pair10.mpo"), MakeMpo(Left, Right));
    WriteBytes(In("mpo/single.jpg"), Left); // not a stereo file

    const TRun Two = Run({"--compose", "left.jpg", "right.jpg", "-o", "two.jpg", "--height", "120"});
    ASSERT_EQ(Two.Status, 0) << Two.Errors;
    const TRun One = Run({"--compose", "mpo/pair2.MPO", "-o", "one.jpg", "--height", "120"});
    ASSERT_EQ(One.Status, 0) << One.Errors;
    EXPECT_TRUE(ReadFile(In("one.jpg")) == ReadFile(In("two.jpg")));

    const TRun Batch = Run({"--batch", "mpo", "out", "--height", "120"});
    EXPECT_EQ(Batch.Status, 0) << Batch.Errors;
    EXPECT_EQ(Listing(In("out")), (std::set<std::string>{"pair2.jpg", "pair10.jpg"}));
    EXPECT_TRUE(ReadFile(In("out/pair10.jpg")) == ReadFile(In("two.jpg")));
}

TEST_F(BatchCommand, BatchPairsInNaturalOrderAndGoesOnPastABrokenPair)
{
    // Solid colours tell which files were paired.
    fs::create_directories(In("L"));
    fs::create_directories(In("R"));
    const auto Save = [](TColor Colour, const fs::path& Path) {
        TBitmap P;
        P.Allocate(pf24bit, 80, 60);
        P.Canvas().Brush.Color = Colour;
        P.Canvas().FillRect(TRect{0, 0, 80, 60});
        TJPEGImage J;
        J.Assign(P);
        J.SetCompressionQuality(100);
        J.SaveToFile(Path.string());
    };
    Save(RGB(250, 0, 0), In("L/IMG2.jpg"));
    Save(RGB(0, 250, 0), In("L/IMG10.JPG"));
    Save(RGB(0, 0, 250), In("L/IMG1.jpeg"));
    WriteFile(In("L/IMG3.jpg"), "\xFF\xD8\xFF\xE0 not really a JPEG");
    Save(RGB(250, 250, 0), In("R/r01.JPG"));
    Save(RGB(0, 250, 250), In("R/r002.jpg"));
    Save(RGB(250, 0, 250), In("R/r3.jpg"));
    Save(RGB(250, 250, 250), In("R/r4.Jpeg"));

    const TRun R = Run({"--batch", "L", "R", "out", "--height", "60", "--no-crop", "--gap", "0", "--icon", "none",
                        "--text", ""});
    EXPECT_EQ(R.Status, 1) << R.Errors;
    EXPECT_NE(R.Errors.find("失敗 ("), std::string::npos) << R.Errors;
    EXPECT_NE(R.Errors.find("L/IMG3.jpg: JPEG"), std::string::npos) << R.Errors;
    EXPECT_NE(R.Errors.find("作成 3 件、スキップ 0 件、失敗 1 件"), std::string::npos) << R.Errors;
    EXPECT_EQ(Listing(In("out")), (std::set<std::string>{"IMG1.jpg", "IMG2.jpg", "IMG10.jpg"}));
    struct TExpected {
        const char* File;
        TColor Left;
        TColor Right;
    };
    for (const TExpected& E : {TExpected{"out/IMG1.jpg", RGB(0, 0, 250), RGB(250, 250, 0)},
                               TExpected{"out/IMG2.jpg", RGB(250, 0, 0), RGB(0, 250, 250)},
                               TExpected{"out/IMG10.jpg", RGB(0, 250, 0), RGB(250, 250, 250)}}) {
        SCOPED_TRACE(E.File);
        const std::unique_ptr<TBitmap> Out = Decoded(In(E.File));
        ASSERT_EQ(Out->Width(), 160);
        const auto Near = [](TColor A, TColor B) {
            return std::abs(GetRValue(A) - GetRValue(B)) < 12 && std::abs(GetGValue(A) - GetGValue(B)) < 12 &&
                   std::abs(GetBValue(A) - GetBValue(B)) < 12;
        };
        EXPECT_TRUE(Near(Out->Pixel(20, 30), E.Left));
        EXPECT_TRUE(Near(Out->Pixel(140, 30), E.Right));
    }
}

TEST_F(BatchCommand, FoldersOfDifferentCountsComposeNothing)
{
    fs::create_directories(In("L"));
    fs::create_directories(In("R"));
    for (const char* Name : {"L/DSC_0001.jpg", "L/DSC_0002.jpg", "L/DSC_0003.jpg", "R/DSC_0001.jpg", "R/DSC_0003.jpg"})
        WriteBytes(In(Name), PhotoJpeg(64, 48));
    const TRun R = Run({"--batch", "L", "R", "out"});
    EXPECT_EQ(R.Status, 2);
    EXPECT_NE(R.Errors.find("(左 3 枚、右 2 枚)"), std::string::npos) << R.Errors;
    EXPECT_NE(R.Errors.find("L/DSC_0002.jpg"), std::string::npos) << R.Errors;
    EXPECT_FALSE(fs::exists(In("out")));
}

TEST_F(BatchCommand, AnExistingOutputIsKeptUnlessOverwriteIsGiven)
{
    fs::create_directories(In("L"));
    fs::create_directories(In("R"));
    fs::create_directories(In("out"));
    for (const char* Name : {"L/a1.jpg", "L/a2.jpg", "R/b1.jpg", "R/b2.jpg"})
        WriteBytes(In(Name), PhotoJpeg(64, 48));
    WriteFile(In("out/a1.jpg"), "the user's own file");
    WriteFile(In("single.jpg"), "another file of the user's");

    const TRun Kept = Run({"--batch", "L", "R", "out"});
    EXPECT_EQ(Kept.Status, 0) << Kept.Errors;
    EXPECT_NE(Kept.Errors.find("スキップ (1/2): out/a1.jpg は既にあります"), std::string::npos) << Kept.Errors;
    EXPECT_NE(Kept.Errors.find("作成 1 件、スキップ 1 件、失敗 0 件"), std::string::npos) << Kept.Errors;
    EXPECT_EQ(ReadFile(In("out/a1.jpg")), "the user's own file");
    // Nothing besides the outputs is left in the folder.
    EXPECT_EQ(Listing(In("out")), (std::set<std::string>{"a1.jpg", "a2.jpg"}));

    const TRun Single = Run({"--compose", "L/a1.jpg", "R/b1.jpg", "-o", "single.jpg"});
    EXPECT_EQ(Single.Status, 1);
    EXPECT_NE(Single.Errors.find("--overwrite"), std::string::npos) << Single.Errors;
    EXPECT_EQ(ReadFile(In("single.jpg")), "another file of the user's");

    const TRun Replaced = Run({"--batch", "L", "R", "out", "--overwrite"});
    EXPECT_EQ(Replaced.Status, 0) << Replaced.Errors;
    // The same pictures on both rows: the same file twice.
    EXPECT_TRUE(ReadFile(In("out/a1.jpg")) == ReadFile(In("out/a2.jpg")));
    EXPECT_EQ(Decoded(In("out/a1.jpg"))->Height(), Setting::ImageHeight.Default);
    EXPECT_EQ(Listing(In("out")), (std::set<std::string>{"a1.jpg", "a2.jpg"}));

    // Never over an input, not even with --overwrite.
    const std::string Input = ReadFile(In("L/a1.jpg"));
    const TRun OverInput = Run({"--compose", "L/a1.jpg", "R/b1.jpg", "-o", "L/a1.jpg", "--overwrite"});
    EXPECT_EQ(OverInput.Status, 1);
    EXPECT_NE(OverInput.Errors.find("入力ファイルと同じです"), std::string::npos) << OverInput.Errors;
    EXPECT_TRUE(ReadFile(In("L/a1.jpg")) == Input);
}

TEST_F(BatchCommand, CtrlCStopsAfterThePairsUnderWay)
{
    fs::create_directories(In("L"));
    fs::create_directories(In("R"));
    const std::vector<std::uint8_t> Photo = PhotoJpeg(2000, 1500);
    constexpr int Pairs = 40;
    for (int I = 1; I <= Pairs; ++I) {
        WriteBytes(In("L/p" + std::to_string(I) + ".jpg"), Photo);
        WriteBytes(In("R/p" + std::to_string(I) + ".jpg"), Photo);
    }
    const TRun R = Run({"--batch", "L", "R", "out"}, In("out/p1.jpg"));
    EXPECT_EQ(R.Status, 130) << R.Errors;
    EXPECT_NE(R.Errors.find("中断しました。"), std::string::npos) << R.Errors;
    const std::set<std::string> Made = Listing(In("out"));
    EXPECT_LT(Made.size(), std::size_t(Pairs));
    // Each file there is a whole picture; no part-written file is left.
    for (const std::string& Name : Made) {
        SCOPED_TRACE(Name);
        EXPECT_EQ(Name.rfind('.', 0), std::string::npos);
        EXPECT_EQ(Decoded(In("out") / Name)->Height(), Setting::ImageHeight.Default);
    }
}

TEST_F(BatchCommand, BadCommandLinesAreRefusedBeforeAnyWork)
{
    WriteBytes(In("left.jpg"), PhotoJpeg(64, 48));
    struct TCase {
        std::vector<std::string> Args;
        const char* Message;
    };
    const TCase Cases[] = {
        {{"--compose", "left.jpg", "left.jpg", "-o", "x.jpg", "--height", "4001"}, "--height の値「4001」は使えません。10 から 4000 までの整数"},
        {{"--compose", "left.jpg", "left.jpg", "-o", "x.jpg", "--layout", "bogus"}, "--layout の値「bogus」は使えません。sbs、anaglyph"},
        {{"--batch", "L", "R", "out", "--swap=1"}, "--swap は値をとりません"},
        {{"--compose", "left.jpg", "left.jpg", "-o", "x.jpg", "--quality", "0"}, "--quality の値「0」は使えません。1 から 100 までの整数"},
        {{"--compose", "left.jpg", "left.jpg", "-o", "x.jpg", "--icon", "both"}, "--icon の値「both」は使えません"},
        {{"--compose", "left.jpg", "left.jpg"}, "-o で指定してください"},
        {{"--batch", "L", "R", "out", "--sharpen"}, "--batch に --sharpen というオプションはありません"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Message);
        const TRun R = Run(C.Args);
        EXPECT_EQ(R.Status, 2);
        EXPECT_NE(R.Errors.find(C.Message), std::string::npos) << R.Errors;
        EXPECT_FALSE(fs::exists(In("x.jpg")));
        EXPECT_FALSE(fs::exists(In("out")));
    }
}

// Each layout's size and JPEG sampling as a decoder and a look at the frame
// header find them; side by side, asked for or stored, is the picture
// without a layout; a stored word the program does not know is side by side.
TEST_F(BatchCommand, LayoutsGiveTheirSizesAndSampling)
{
    // Scaled to 120 rows: 160 and 150 columns, so the common area is 150 x 120.
    WriteBytes(In("left.jpg"), PhotoJpeg(320, 240));
    WriteBytes(In("right.jpg"), PhotoJpeg(300, 240));
    const auto Compose = [&](const std::string& Out, std::vector<std::string> More) {
        std::vector<std::string> Args = {"--compose", "left.jpg", "right.jpg", "-o", Out, "--height", "120",
                                         "--no-crop", "--overwrite"};
        Args.insert(Args.end(), More.begin(), More.end());
        const TRun R = Run(Args);
        EXPECT_EQ(R.Status, 0) << R.Errors;
        EXPECT_EQ(R.Errors, "");
        return ReadFile(In(Out));
    };
    using TSampling = std::vector<std::pair<int, int>>;
    const TSampling Default = {{2, 2}, {1, 1}, {1, 1}};
    const TSampling Full = {{1, 1}, {1, 1}, {1, 1}};
    struct TCase {
        const char* Layout;
        int Width, Height;
        TSampling Sampling;
    } const Cases[] = {
        {"sbs", 320, 120, Default},          {"anaglyph", 150, 120, Full}, {"anaglyph-gray", 150, 120, Full},
        {"over-under", 150, 240, Default},   {"half-sbs", 150, 120, Default},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Layout);
        const std::string Out = std::string(C.Layout) + ".jpg";
        Compose(Out, {"--layout", C.Layout});
        const auto Picture = Decoded(In(Out));
        EXPECT_EQ(Picture->Width(), C.Width);
        EXPECT_EQ(Picture->Height(), C.Height);
        const pairlume::testing::TJpegMarkers Markers = pairlume::testing::ReadMarkers(ReadBytes(In(Out)));
        EXPECT_TRUE(Markers.Progressive);
        EXPECT_EQ(Markers.Sampling, C.Sampling);
    }
    const std::string SideBySide = ReadFile(In("sbs.jpg"));
    EXPECT_TRUE(Compose("plain.jpg", {}) == SideBySide);
    WriteFile(Sandbox.IniFile(), "[Preferences]\r\nLayout=bogus\r\n");
    EXPECT_TRUE(Compose("bogus.jpg", {}) == SideBySide);
    WriteFile(Sandbox.IniFile(), "[Preferences]\r\nLayout=over-under\r\n");
    EXPECT_TRUE(Compose("stored.jpg", {}) == ReadFile(In("over-under.jpg")));
    EXPECT_TRUE(Compose("asked.jpg", {"--layout", "sbs"}) == SideBySide);
}

// --swap composes the right file as the left view and the left as the right,
// from two files, from a stereo file and in a batch.
TEST_F(BatchCommand, SwapExchangesTheViews)
{
    const std::vector<std::uint8_t> Left = PhotoJpeg(320, 240);
    const std::vector<std::uint8_t> Right = PhotoJpeg(300, 200, true);
    WriteBytes(In("left.jpg"), Left);
    WriteBytes(In("right.jpg"), Right);
    WriteBytes(In("pair.mpo"), MakeMpo(Left, Right));
    fs::create_directories(In("L"));
    fs::create_directories(In("R"));
    WriteBytes(In("L/a.jpg"), Left);
    WriteBytes(In("R/a.jpg"), Right);
    for (const char* Layout : {"sbs", "anaglyph"}) {
        SCOPED_TRACE(Layout);
        const auto Made = [&](std::vector<std::string> Args, const char* Out) {
            Args.insert(Args.end(), {"--height", "100", "--layout", Layout, "--overwrite"});
            const TRun R = Run(Args);
            EXPECT_EQ(R.Status, 0) << R.Errors;
            return ReadFile(In(Out));
        };
        const std::string Exchanged = Made({"--compose", "right.jpg", "left.jpg", "-o", "rl.jpg"}, "rl.jpg");
        EXPECT_FALSE(Made({"--compose", "left.jpg", "right.jpg", "-o", "lr.jpg"}, "lr.jpg") == Exchanged);
        EXPECT_TRUE(Made({"--compose", "left.jpg", "right.jpg", "-o", "s.jpg", "--swap"}, "s.jpg") == Exchanged);
        EXPECT_TRUE(Made({"--compose", "--swap", "pair.mpo", "-o", "mpo.jpg"}, "mpo.jpg") == Exchanged);
        EXPECT_TRUE(Made({"--batch", "L", "R", "out", "--swap"}, "out/a.jpg") == Exchanged);
    }
}
