// What a batch shows on the way: the terminal's one redrawn line and the
// plain lines elsewhere.
#include "cli/BatchProgress.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace pairlume;

namespace {

// Everything written to the pipe so far.
std::string Drain(int Fd)
{
    std::string Text;
    char Buffer[4096];
    ssize_t N;
    while ((N = ::read(Fd, Buffer, sizeof(Buffer))) > 0)
        Text.append(Buffer, std::size_t(N));
    return Text;
}

} // namespace

TEST(BatchProgress, TheBarLineFitsTheTerminal)
{
    struct TCase {
        std::size_t Done, Total;
        const char* Current;
        double Elapsed;
        int Columns;
        const char* Line;
    };
    const TCase Cases[] = {
        {0, 20, "IMG_0001.JPG", 0.2, 80, "[--------------------] 0/20 経過 0:00 残り -:-- IMG_0001.JPG"},
        {5, 20, "b.jpg", 10, 80, "[#####---------------] 5/20 経過 0:10 残り 0:30 b.jpg"},
        {3, 3, "", 3725, 80, "[####################] 3/3 経過 1:02:05 残り 0:00"},
        // Cut to one column less than the terminal, wide characters as two.
        {1, 2, "写真.jpg", 1, 32, "[##########----------] 1/2 経過"},
        {1, 2, "写真.jpg", 1, 53, "[##########----------] 1/2 経過 0:01 残り 0:01 写真."},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(ProgressBarLine(C.Done, C.Total, C.Current, C.Elapsed, C.Columns), C.Line);
}

TEST(BatchProgress, TerminalAndPlainOutput)
{
    int Pipe[2];
    ASSERT_EQ(::pipe2(Pipe, O_NONBLOCK), 0);
    {
        TBatchProgress Plain(Pipe[1], false, 3);
        Plain.Started("a.jpg");
        Plain.Composed("out/a.jpg");
        Plain.Skipped("out/b.jpg");
        Plain.Failed(Exception(TMsg::UnknownExtension, "L/c.jpg"));
        Plain.Finish(false);
        const std::string Text = Drain(Pipe[0]);
        EXPECT_EQ(Text.substr(0, Text.rfind('(')),
                  "作成 (1/3): out/a.jpg\n"
                  "スキップ (2/3): out/b.jpg は既にあります\n"
                  "失敗 (3/3): L/c.jpg: この拡張子のファイルは読み込めません。\n"
                  "作成 1 件、スキップ 1 件、失敗 1 件 ");
    }
    {
        TBatchProgress Terminal(Pipe[1], true, 2);
        Terminal.Started("a.jpg");
        Terminal.Failed(Exception(Msg(TMsg::JpegError, 51)), "L/a.jpg");
        Terminal.Finish(true);
        const std::string Text = Drain(Pipe[0]);
        // The bar, replaced by the failure's line and drawn again below it,
        // then cleared for the summary.
        EXPECT_EQ(Text.rfind("\r[--------------------] 0/2 経過 0:00 残り -:-- a.jpg\x1b[K", 0), 0u) << Text;
        EXPECT_NE(Text.find("\r\x1b[K失敗 (1/2): L/a.jpg: JPEG エラー #51\n\r[##########----------] 1/2 "),
                  std::string::npos)
            << Text;
        EXPECT_NE(Text.find("\r\x1b[K中断しました。作成 0 件、スキップ 0 件、失敗 1 件、未処理 1 件 (経過 0:00)\n"),
                  std::string::npos)
            << Text;
    }
    ::close(Pipe[0]);
    ::close(Pipe[1]);
}

// A failed pair's line names the file once: the file an error came with
// before its sentence (full stop kept), the file being read before an error
// that came without one, and none besides the file a message names itself.
TEST(BatchProgress, AFailureNamesItsFileOnce)
{
    const struct {
        Exception Error;
        const char* Reading;
        const char* Line;
    } Cases[] = {
        {Exception(TMsg::MpoNoStereoPair, "L/a.mpo"), "L/a.mpo",
         "失敗 (1/1): L/a.mpo: この MPO ファイルには左右の画像の組 (ステレオ写真) がないため、左右の画像として開けません。\n"},
        {Exception(TMsg::TooNarrowToScale), "R/b.jpg", "失敗 (1/1): R/b.jpg: 画像の幅が狭すぎるため縮小できません\n"},
        {Exception(TMsg::NoPictureInFile, "L/c.bmp"), "L/c.bmp", "失敗 (1/1): ファイル L/c.bmp には画像がありません\n"},
        {Exception(Msg(TMsg::CannotCreateFile, TMsg::DiskFull), "out/d.jpg"), "",
         "失敗 (1/1): ファイル out/d.jpg を作成できません（ディスクの空き容量が足りません）\n"},
        {EMissingPart(Msg(TMsg::ModuleCannotLoad, "duplora-heif.so")), "",
         "失敗 (1/1): プログラムの部品 duplora-heif.so を読み込めません。Pairlume を入れ直してください\n"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Line);
        int Pipe[2];
        ASSERT_EQ(::pipe2(Pipe, O_NONBLOCK), 0);
        {
            TBatchProgress Plain(Pipe[1], false, 1);
            Plain.Failed(C.Error, C.Reading);
        }
        EXPECT_EQ(Drain(Pipe[0]), C.Line);
        ::close(Pipe[0]);
        ::close(Pipe[1]);
    }
}
