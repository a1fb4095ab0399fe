// The commands that make stereo pictures without the window, run as a user
// runs them: the built program as a process of its own, with no display in
// its environment, on real files in a temporary folder.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AlignTestPairs.h"
#include "JpegTestFiles.h"
#include "ProgramRun.h"
#include "TestFiles.h"
#include "UnwritableFolder.h"
#include "engine/MpoFile.h"
#include "engine/SettingsStore.h"
#include "engine/SettingsTable.h"
#include "platform/JPEGImage.h"
#include "platform/Utf8.h"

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

// Whether djpeg, not the program's own decoder, reads the file as a JPEG.
bool DjpegDecodes(const fs::path& File)
{
    return std::system(("djpeg -outfile /dev/null '" + File.string() + "' 2>/dev/null").c_str()) == 0;
}

class BatchCommand : public TProgramTest {
protected:
    // Folders L and R holding Count pairs p1.jpg, p2.jpg, ... of the same photo.
    void SamePairs(int Count, const std::vector<std::uint8_t>& Photo)
    {
        fs::create_directories(In("L"));
        fs::create_directories(In("R"));
        for (int I = 1; I <= Count; ++I) {
            WriteBytes(In("L/p" + std::to_string(I) + ".jpg"), Photo);
            WriteBytes(In("R/p" + std::to_string(I) + ".jpg"), Photo);
        }
    }
};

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
}

// No output of a command may replace any of its inputs: whatever names the
// same file (the same folder, a link, "..", a trailing slash), the command is
// refused before anything is written, even with --overwrite.
TEST_F(BatchCommand, NoOutputEverReplacesAnInput)
{
    const std::vector<std::uint8_t> Left = PhotoJpeg(64, 48);
    const std::vector<std::uint8_t> Right = PhotoJpeg(60, 48, true);
    for (const char* Folder : {"L", "R", "X", "Y", "mpo", "out"})
        fs::create_directories(In(Folder));
    for (const char* Name : {"L/a.jpg", "L/b.jpg", "X/x.jpg", "Y/r1.jpg", "Y/r2.jpg"})
        WriteBytes(In(Name), Left);
    TBitmap Scene;
    test::MakeScene(Scene, 64, 48, 7);
    test::WriteBmpFile(In("X/x.bmp").string(), Scene);
    for (const char* Name : {"R/b.jpg", "R/c.jpg"})
        WriteBytes(In(Name), Right);
    WriteBytes(In("mpo/p1.mpo"), MakeMpo(Left, Right));
    WriteBytes(In("mpo/p2.mpo"), MakeMpo(Left, Right));
    fs::create_directory_symlink("R", In("R-link"));
    fs::create_directory_symlink("L", In("L-link"));
    fs::create_symlink("L/a.jpg", In("a-link.jpg"));
    // An output name that is a link to another pair's input.
    fs::create_symlink("../mpo/p2.mpo", In("out/p1.jpg"));
    std::map<std::string, std::string> Inputs;
    for (const char* Folder : {"L", "R", "X", "Y", "mpo"})
        for (const auto& Entry : fs::directory_iterator(In(Folder)))
            Inputs[Entry.path().string()] = ReadFile(Entry.path());

    struct TCase {
        std::vector<std::string> Args;
        const char* Message;
    };
    const TCase Refused[] = {
        // R/b.jpg, the first pair's right view, would become the second pair's output.
        {{"--batch", "L", "R", "R", "--overwrite"}, "出力ファイル R/b.jpg は入力ファイル R/b.jpg と同じファイル"},
        {{"--batch", "L", "R", "./R/../R-link/", "--overwrite"}, "は入力ファイル R/b.jpg と同じファイル"},
        {{"--batch", "L", "R", "R"}, "と同じファイル"},
        // x.bmp and x.jpg both give X/x.jpg, which is the second one's input.
        {{"--batch", "X", "Y", "X", "--overwrite"}, "出力ファイル X/x.jpg は入力ファイル X/x.jpg と同じファイル"},
        // Every picture paired with itself.
        {{"--batch", "L", "L", "out2"}, "左右に同じフォルダー"},
        {{"--batch", "L", "L-link/", "out2"}, "左右に同じフォルダー"},
        {{"--batch", "mpo", "out", "--overwrite"}, "出力ファイル out/p1.jpg は入力ファイル mpo/p2.mpo と同じファイル"},
        {{"--compose", "L/a.jpg", "R/b.jpg", "-o", "L/a.jpg", "--overwrite"}, "入力ファイルと同じです"},
        {{"--compose", "L/a.jpg", "R/b.jpg", "-o", "./R/../L-link/a.jpg"}, "入力ファイルと同じです"},
        {{"--compose", "L/a.jpg", "R/b.jpg", "-o", "a-link.jpg", "--overwrite"}, "入力ファイルと同じです"},
        {{"--compose", "mpo/p1.mpo", "-o", "mpo/p1.mpo", "--overwrite"}, "入力ファイルと同じです"},
    };
    for (const TCase& C : Refused) {
        SCOPED_TRACE(::testing::PrintToString(C.Args));
        const TRun R = Run(C.Args);
        EXPECT_EQ(R.Status, 2);
        EXPECT_NE(R.Errors.find(C.Message), std::string::npos) << R.Errors;
        EXPECT_EQ(R.Errors.find("--overwrite を指定"), std::string::npos) << R.Errors;
        for (const auto& [Path, Bytes] : Inputs)
            EXPECT_TRUE(ReadFile(Path) == Bytes) << Path;
        EXPECT_EQ(Listing(In("out")), std::set<std::string>{"p1.jpg"});
        EXPECT_EQ(Listing(In("R")), (std::set<std::string>{"b.jpg", "c.jpg"}));
        EXPECT_EQ(Listing(In("X")), (std::set<std::string>{"x.bmp", "x.jpg"}));
        EXPECT_FALSE(fs::exists(In("out2")));
    }

    // Where no output name can meet an input, an input folder may take the outputs.
    fs::remove(In("out/p1.jpg"));
    fs::remove(In("X/x.jpg"));
    fs::remove(In("Y/r2.jpg"));
    const TRun Beside = Run({"--batch", "X", "Y", "X/", "--overwrite"});
    EXPECT_EQ(Beside.Status, 0) << Beside.Errors;
    EXPECT_EQ(Listing(In("X")), (std::set<std::string>{"x.bmp", "x.jpg"}));
    EXPECT_TRUE(ReadFile(In("X/x.bmp")) == Inputs[In("X/x.bmp").string()]);
    const TRun Inside = Run({"--batch", "L", "R", "L/made", "--overwrite"});
    EXPECT_EQ(Inside.Status, 0) << Inside.Errors;
    EXPECT_EQ(Listing(In("L/made")), (std::set<std::string>{"a.jpg", "b.jpg"}));
    const TRun Stereo = Run({"--batch", "mpo", "mpo"});
    EXPECT_EQ(Stereo.Status, 0) << Stereo.Errors;
    EXPECT_EQ(Listing(In("mpo")), (std::set<std::string>{"p1.jpg", "p1.mpo", "p2.jpg", "p2.mpo"}));
    for (const char* Name : {"L/a.jpg", "L/b.jpg", "R/b.jpg", "R/c.jpg", "mpo/p1.mpo", "mpo/p2.mpo"})
        EXPECT_TRUE(ReadFile(In(Name)) == Inputs[In(Name).string()]) << Name;
}

TEST_F(BatchCommand, CtrlCStopsAfterThePairsUnderWay)
{
    constexpr int Pairs = 40;
    SamePairs(Pairs, PhotoJpeg(2000, 1500));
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
    fs::create_directories(In("folder.jpg"));
    ASSERT_EQ(mkfifo(In("fifo.jpg").c_str(), 0644), 0);
    struct TCase {
        std::vector<std::string> Args;
        const char* Message;
    };
    const std::vector<std::string> Compose = {"--compose", "left.jpg", "left.jpg", "-o"};
    const auto With = [&](std::initializer_list<std::string> More) {
        std::vector<std::string> Args = Compose;
        Args.insert(Args.end(), More);
        return Args;
    };
    const TCase Cases[] = {
        {With({"x.jpg", "--height", "1501"}), "--height の値「1501」は使えません。10 から 1500 までの整数"},
        {With({"x.jpg", "--quality", "0"}), "--quality の値「0」は使えません。1 から 100 までの整数"},
        {With({"x.jpg", "--icon", "both"}), "--icon の値「both」は使えません"},
        {{"--compose", "left.jpg", "left.jpg"}, "-o で指定してください"},
        {{"--batch", "L", "R", "out", "--sharpen"}, "--batch に --sharpen というオプションはありません"},
        // Bytes that are no UTF-8, and a terminal's control sequence, are shown escaped.
        {With({"x.jpg", "--height", "3\xFF\xE3\x81"}), "--height の値「3\\xFF\\xE3\\x81」は使えません"},
        {{"--batch", "L", "R", "out", "--sh\x1B[2Jarpen"}, "--batch に --sh\\x1B[2Jarpen というオプション"},
        // What the output is, said at once, with or without --overwrite.
        {With({"folder.jpg"}), "出力先 folder.jpg はフォルダーです。"},
        {With({"folder.jpg", "--overwrite"}), "出力先 folder.jpg はフォルダーです。"},
        {With({"fifo.jpg"}), "出力先 fifo.jpg は名前付きパイプで、通常のファイルではありません。"},
        {With({"/dev/null", "--overwrite"}), "出力先 /dev/null はデバイスで、通常のファイルではありません。"},
        // Only what the program can write.
        {With({"x.png"}), "出力ファイル x.png の種類では書き出せません。名前の最後を .jpg か .jpeg (JPEG)、または .mpo (MPO)"},
        {With({"x", "--overwrite"}), "出力ファイル x の種類では書き出せません。"},
        {With({"x.jpg.tmp"}), "出力ファイル x.jpg.tmp の種類では書き出せません。"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Message);
        const TRun R = Run(C.Args);
        EXPECT_EQ(R.Status, 2);
        EXPECT_NE(R.Errors.find(C.Message), std::string::npos) << R.Errors;
        EXPECT_TRUE(IsValidUtf8(R.Errors)) << R.Errors;
        EXPECT_EQ(R.Errors.find("--overwrite を指定"), std::string::npos) << R.Errors;
        EXPECT_EQ(Listing(Sandbox.Folder()), (std::set<std::string>{"duplora", "config", "stderr.txt", "stdout.txt",
                                                                    "left.jpg", "folder.jpg", "fifo.jpg"}));
        EXPECT_TRUE(fs::is_empty(In("folder.jpg")));
    }
}

// As cron or a launcher may start it: a closed descriptor must not become an
// output file, or the progress lines would be written into pictures.
TEST_F(BatchCommand, ClosedStandardDescriptorsNeverReceiveOutputs)
{
    // Enough pairs that a progress line meets a file being written.
    constexpr int Pairs = 60;
    SamePairs(Pairs, PhotoJpeg(320, 240));
    for (const int Closed : {2, 2, 2, 1, 0}) {
        SCOPED_TRACE(Closed);
        fs::remove_all(In("out"));
        const TRun R = Run({"--batch", "L", "R", "out"}, TStart{.Closed = {Closed}});
        EXPECT_EQ(R.Status, 0) << R.Errors;
        ASSERT_EQ(Listing(In("out")).size(), std::size_t(Pairs));
        for (const std::string& Name : Listing(In("out")))
            EXPECT_TRUE(DjpegDecodes(In("out") / Name)) << Name << " begins " << ReadFile(In("out") / Name).substr(0, 40);
    }
}

// A write that fails says why, in Japanese, naming the file once, whether or
// not it may replace a file and whichever type it writes; nothing is left
// behind. A batch whose output folder takes no file stops before its first pair.
TEST_F(BatchCommand, WriteFailuresSayWhy)
{
    fs::create_directories(In("L"));
    fs::create_directories(In("R"));
    fs::create_directories(In("locked"));
    for (const char* Name : {"L/a.jpg", "R/a.jpg", "left.jpg", "right.jpg"})
        WriteBytes(In(Name), PhotoJpeg(64, 48));
    TUnwritableFolder Lock(In("locked"));
    std::set<std::string> Before = Listing(Sandbox.Folder());
    Before.insert("stderr.txt");
    Before.insert("stdout.txt");
    // Smaller than any picture, large enough for the messages.
    constexpr rlim_t FullDisk = 1000;
    struct TCase {
        std::string Output;
        const char* Reason;
        rlim_t Limit = RLIM_INFINITY;
    };
    std::vector<TCase> Cases;
    for (const char* Type : {".jpg", ".mpo"}) {
        Cases.push_back({std::string("missing/x") + Type, "フォルダーが見つかりません"});
        Cases.push_back({std::string(252, 'n') + Type, "ファイル名が長すぎます"});
        Cases.push_back({std::string("full") + Type, "ファイルが大きすぎます", FullDisk});
        if (Lock.Works())
            Cases.push_back({std::string("locked/x") + Type, "書き込みの権限がありません"});
    }
    for (const TCase& C : Cases) {
        for (const bool Overwrite : {false, true}) {
            SCOPED_TRACE(C.Output.substr(0, 20) + (Overwrite ? " --overwrite" : ""));
            std::vector<std::string> Args = {"--compose", "left.jpg", "right.jpg", "-o", C.Output};
            if (Overwrite)
                Args.push_back("--overwrite");
            const TRun R = Run(Args, TStart{.FileSizeLimit = C.Limit});
            EXPECT_EQ(R.Status, 1);
            EXPECT_EQ(R.Errors, "duplora: ファイル " + C.Output + " を作成できません（" + C.Reason + "）\n");
            EXPECT_EQ(Listing(Sandbox.Folder()), Before);
            EXPECT_TRUE(fs::is_empty(In("locked")));
        }
    }

    struct TBatchCase {
        const char* Folder;
        const char* Reason;
        rlim_t Limit = RLIM_INFINITY;
    };
    std::vector<TBatchCase> Batches = {{"out", "ファイルが大きすぎます", FullDisk}};
    if (Lock.Works())
        Batches.push_back({"locked", "書き込みの権限がありません"});
    for (const TBatchCase& B : Batches) {
        SCOPED_TRACE(B.Folder);
        const TRun R = Run({"--batch", "L", "R", B.Folder}, TStart{.FileSizeLimit = B.Limit});
        EXPECT_EQ(R.Status, 2);
        EXPECT_EQ(R.Errors, Format("duplora: 出力フォルダー %s にファイルを書き込めません（%s）\n", B.Folder, B.Reason));
        // A folder the batch made for nothing is gone again.
        EXPECT_EQ(fs::exists(In(B.Folder)), B.Folder == std::string("locked"));
    }
    // A folder that takes small files but not a picture: the pair fails, and
    // says so naming its file once.
    const TRun Pair = Run({"--batch", "L", "R", "out"}, TStart{.FileSizeLimit = 3 * FullDisk + 4096});
    EXPECT_EQ(Pair.Status, 1);
    EXPECT_NE(Pair.Errors.find("失敗 (1/1): ファイル out/a.jpg を作成できません（ファイルが大きすぎます）\n"),
              std::string::npos)
        << Pair.Errors;
    EXPECT_TRUE(fs::is_empty(In("out")));
}

// A second Ctrl+C (or SIGTERM) ends the batch at once, as usual, but takes
// away the files it was writing: no hidden temporary file, no part of a
// picture stays. The signals are sent while an output is being written,
// which inotify tells the moment its file appears.
TEST_F(BatchCommand, ASecondSignalLeavesNoPartWrittenFile)
{
    constexpr int Pairs = 8;
    SamePairs(Pairs, PhotoJpeg(1200, 900));
    struct TRound {
        int First;
        int Second;
        // Sent together, so that they cannot merge into one: a first one
        // that is certain to be taken first and a second one.
        bool Together;
    };
    const TRound Rounds[] = {{SIGTERM, SIGINT, true},  {SIGINT, SIGTERM, true}, {SIGTERM, SIGINT, true},
                             {SIGINT, SIGTERM, true},  {SIGINT, SIGINT, false}, {SIGTERM, SIGTERM, false}};
    int EndedBySignal = 0;
    for (const TRound& Round : Rounds) {
        SCOPED_TRACE(std::to_string(Round.First) + "," + std::to_string(Round.Second));
        fs::remove_all(In("out"));
        fs::create_directories(In("out"));
        const int Watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(Watch, 0);
        inotify_add_watch(Watch, In("out").c_str(), IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE);
        const pid_t Child = Start({"--batch", "L", "R", "out", "--height", "1000", "--no-crop", "--quality", "100"});
        std::set<std::string> Writing; // temporary files there now
        bool OutputSeen = false;
        int Sent = 0;
        const auto Send = [&](int Signal) {
            kill(Child, Signal);
            ++Sent;
        };
        TRun R = Finish(Child, [&] {
            pollfd Ready{Watch, POLLIN, 0};
            while (poll(&Ready, 1, 1) > 0) {
                alignas(inotify_event) char Buffer[4096];
                const ssize_t N = read(Watch, Buffer, sizeof Buffer);
                for (ssize_t At = 0; At < N;) {
                    const auto* E = reinterpret_cast<const inotify_event*>(Buffer + At);
                    At += ssize_t(sizeof(inotify_event) + E->len);
                    const std::string Name = E->len ? E->name : "";
                    if (Name.empty())
                        continue;
                    if (Name[0] != '.') {
                        OutputSeen = OutputSeen || (E->mask & IN_MOVED_TO);
                        continue;
                    }
                    if (E->mask & IN_CREATE)
                        Writing.insert(Name);
                    else
                        Writing.erase(Name);
                }
                // A file is being written after the first output was made.
                if (!OutputSeen || Writing.empty() || Sent == 2)
                    continue;
                if (Round.Together) {
                    Send(Round.First);
                    Send(Round.Second);
                } else if (Sent == 0) {
                    Send(Round.First);
                } else if (ReadFile(Sandbox.Folder() / "stderr.txt").find("中断します。") != std::string::npos) {
                    // The first one was taken: this one is a second one.
                    Send(Round.Second);
                }
            }
        });
        close(Watch);
        if (R.Status > 1000) {
            ++EndedBySignal;
            EXPECT_TRUE(R.Status == 1000 + SIGINT || R.Status == 1000 + SIGTERM) << R.Status;
        } else {
            // Both pairs under way were written before a second signal came.
            EXPECT_EQ(R.Status, 130) << R.Errors;
        }
        for (const std::string& Name : Listing(In("out"))) {
            EXPECT_NE(Name[0], '.') << Name;
            if (Name[0] != '.')
                EXPECT_TRUE(DjpegDecodes(In("out") / Name)) << Name;
        }
    }
    // The signals sent together always end the program from within a write.
    EXPECT_GE(EndedBySignal, 4);
}
