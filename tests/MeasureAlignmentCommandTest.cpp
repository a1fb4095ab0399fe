/*
 * Checks the alignment command in two ways: by calling its entry function inside the test process
 * and, where PAIRLUME_PROGRAM is defined, by running the built program through a shell. Before
 * each test the fixture fills a temporary folder with a synthetic pair of known misalignment, an
 * unrelated picture and a damaged file. Calls inside the process go through one helper that
 * captures both output streams and returns an optional status, which is empty when the arguments
 * are not for this command.
 */
#include "cli/MeasureAlignmentCommand.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "AlignTestPairs.h"
#include "TestFiles.h"

using namespace pairlume;
namespace fs = std::filesystem;

namespace {

struct TRun {
    std::optional<int> Status;
    std::string Out;
    std::string Err;
};

// Takes Args by value because the program name is put in front as argv[0]; callers pass only what
// follows it.
TRun RunCommand(std::vector<std::string> Args)
{
    Args.insert(Args.begin(), "duplora");
    std::vector<char*> Argv;
    // By reference, since argv must point into the strings of Args itself. Args must not change
    // after this loop.
    for (std::string& A : Args)
        Argv.push_back(A.data());
    Argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    TRun R;
    R.Status = RunMeasureAlignmentCommand(int(Args.size()), Argv.data());
    R.Out = testing::internal::GetCapturedStdout();
    R.Err = testing::internal::GetCapturedStderr();
    return R;
}

class MeasureAlignmentCommand : public testing::Test {
protected:
    void SetUp() override
    {
        TBitmap Left, Right, Other;
        test::MakeStereoPair(test::TAlignCase{900, 600, -6.5, 0.8, 1.012, 20, 41}, Left, Right);
        test::MakeScene(Other, 900, 600, 42);
        test::WriteBmpFile(Path("left.bmp"), Left);
        test::WriteBmpFile(Path("right.bmp"), Right);
        test::WriteBmpFile(Path("other.bmp"), Other);
        std::ofstream(Path("broken.bmp")) << "BM not a bitmap";
    }
    std::string Path(const char* Name) const { return (Folder / Name).string(); }
    // Must stay above Folder, whose initialiser calls Temp.Path(): members are built in order of
    // declaration.
    tests::TTestFolder Temp{"pairlume-measure-"};
    const fs::path Folder = Temp.Path();
};

// Fixes the number of decimals and the single line end: -6.50 fits the first number, -6.5 does
// not.
const std::regex JsonLine(R"(\{"vertical_px": (-?[0-9]+\.[0-9]{2}), "rotation_deg": (-?[0-9]+\.[0-9]{4}), )"
                          R"("scale": ([0-9]+\.[0-9]{5}), "residual_px": ([0-9]+\.[0-9]{2}), "matches": ([0-9]+)\}\n)");

} // namespace

TEST_F(MeasureAlignmentCommand, PrintsTheCorrectionAsOneJsonLine)
{
    const TRun R = RunCommand({"--measure-alignment", Path("left.bmp"), Path("right.bmp")});
    ASSERT_EQ(R.Status, 0) << R.Err;
    std::smatch M;
    // M keeps iterators into R.Out, so R has to outlive it.
    ASSERT_TRUE(std::regex_match(R.Out, M, JsonLine)) << R.Out;
    EXPECT_NEAR(std::stod(M[1]), -6.5, 0.5);
    EXPECT_NEAR(std::stod(M[2]), 0.8, 0.03);
    EXPECT_NEAR(std::stod(M[3]), 1.012, 0.001);
    EXPECT_LT(std::stod(M[4]), 0.5);
    EXPECT_GE(std::stoi(M[5]), 100);
    EXPECT_EQ(R.Err, "");
}

TEST_F(MeasureAlignmentCommand, StatusTellsWhatWentWrong)
{
    // Status 2 goes with a wrong number of pictures, 1 with a file that cannot be read, and 3 with
    // two pictures that do not match. Err need only occur somewhere in the error output.
    struct {
        std::vector<std::string> Args;
        int Status;
        const char* Err;
    } const Cases[] = {
        {{"--measure-alignment", Path("left.bmp")}, 2, "使い方: duplora --measure-alignment 左の画像 右の画像\n"},
        {{"--measure-alignment", Path("left.bmp"), Path("right.bmp"), Path("other.bmp")}, 2, "使い方:"},
        {{"--measure-alignment", Path("left.bmp"), Path("missing.bmp")}, 1, "missing.bmp は開けません"},
        {{"--measure-alignment", Path("broken.bmp"), Path("right.bmp")}, 1, "broken.bmp: "},
        {{"--measure-alignment", Path("left.bmp"), Path("other.bmp")}, 3, "位置合わせできません\n"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Args.back());
        const TRun R = RunCommand(C.Args);
        EXPECT_EQ(R.Status, C.Status);
        EXPECT_EQ(R.Out, "");
        EXPECT_NE(R.Err.find(C.Err), std::string::npos) << R.Err;
        // Every word for the user is the program's own.
        EXPECT_EQ(R.Err.find("rror"), std::string::npos) << R.Err;
    }
}

TEST(MeasureAlignmentCommandLine, OtherCommandLinesAreLeftToTheProgram)
{
    // The first element spells out its type, from which the type of the whole list is deduced.
    for (std::vector<std::string> Args : {std::vector<std::string>{}, {"left.jpg", "right.jpg"}, {"--version"}}) {
        const TRun R = RunCommand(Args);
        EXPECT_FALSE(R.Status.has_value());
        EXPECT_EQ(R.Out + R.Err, "");
    }
}

#ifdef PAIRLUME_PROGRAM
// The program measures with no display at all: no window system is touched.
TEST_F(MeasureAlignmentCommand, TheProgramMeasuresWithoutADisplay)
{
    // The xcb platform needs an X display, so a program that opened a GUI connection here would
    // fail.
    const std::string Command = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '" +
                                std::string(PAIRLUME_PROGRAM) + "' --measure-alignment '" + Path("left.bmp") + "' '" +
                                Path("right.bmp") + "' 2>/dev/null";
    std::FILE* Pipe = popen(Command.c_str(), "r");
    ASSERT_NE(Pipe, nullptr);
    std::string Out;
    char Buffer[512];
    while (std::fgets(Buffer, sizeof Buffer, Pipe))
        Out += Buffer;
    // pclose gives a wait status, which is 0 only for a normal exit with code 0.
    const int Status = pclose(Pipe);
    EXPECT_EQ(Status, 0);
    EXPECT_TRUE(std::regex_match(Out, JsonLine)) << Out;
    EXPECT_EQ(Out, RunCommand({"--measure-alignment", Path("left.bmp"), Path("right.bmp")}).Out);

    // A measurement that cannot be written out is a failure, as in other tools.
    const std::string Full = "'" + std::string(PAIRLUME_PROGRAM) + "' --measure-alignment '" + Path("left.bmp") +
                             "' '" + Path("right.bmp") + "' >/dev/full 2>'" + Path("err.txt") + "'";
    // Writes to /dev/full fail with "no space left". WIFEXITED comes first because the exit code
    // means nothing after a death by signal.
    const int FullStatus = std::system(Full.c_str());
    EXPECT_TRUE(WIFEXITED(FullStatus) && WEXITSTATUS(FullStatus) == 1) << FullStatus;
    EXPECT_EQ(tests::ReadFile(Path("err.txt")), "duplora: 標準出力に書き込めません（ディスクの空き容量が足りません）\n");
}
#endif
