// The command line: what the arguments mean, and --help, --version and a
// mistyped option answered by the real program with no display at all.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "TestFiles.h"
#include "cli/CommandLine.h"
#include "engine/CompositeJpeg.h"
#include "engine/SettingsTable.h"
#include "platform/Exception.h"
#include "platform/Utf8.h"

// Tests the command line at two levels. Tables of cases go straight into ParseCommandLine and
// AbsoluteFileName, while help, version and error texts are taken from the real executable, which
// RunWithoutDisplay starts as a child process and whose two output streams it catches in files.
// Those process tests exist only in a build that defines PAIRLUME_PROGRAM, the path of the
// executable. Expected ranges and defaults come from the engine's settings, so a changed setting
// needs no edit here, but a reworded message does.
extern char** environ;

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

using TArgs = std::vector<std::string>;

// One call of ParseCommandLine with its expected result; an empty UsageError means the arguments
// were accepted.
struct TParseCase {
    const char* What;
    TArgs Args;
    TArgs Files;
    bool Help;
    bool Version;
    std::string UsageError;
};

TEST(CommandLine, ParsesFilesHelpVersionAndUnknownOptions)
{
    // An error does not discard the files already found, and only the first one is reported: with
    // --frobnicate and -x, the message names --frobnicate. A Qt option that takes a value must
    // swallow it, or "offscreen" and "fusion" would be opened as files; -reverse takes none, so
    // the r.jpg after it remains a file.
    const TParseCase Cases[] = {
        {"none", {}, {}, false, false, ""},
        {"one file", {"a.jpg"}, {"a.jpg"}, false, false, ""},
        {"two files", {"l.jpg", "r.bmp"}, {"l.jpg", "r.bmp"}, false, false, ""},
        {"three files", {"a.jpg", "b.jpg", "c.jpg"}, {"a.jpg", "b.jpg", "c.jpg"}, false, false, ""},
        {"a stereo file", {"写真/pair.MPO"}, {"写真/pair.MPO"}, false, false, ""},
        {"--help", {"--help"}, {}, true, false, ""},
        {"-h among files", {"a.jpg", "-h"}, {"a.jpg"}, true, false, ""},
        {"--version", {"--version"}, {}, false, true, ""},
        {"unknown option", {"a.jpg", "--frobnicate", "-x"}, {"a.jpg"}, false, false,
         "不明なオプションです: --frobnicate"},
        {"a batch command after a file is no option of the window", {"a.jpg", "--compose"}, {"a.jpg"}, false,
         false, "不明なオプションです: --compose"},
        {"Qt's options with their values", {"-platform", "offscreen", "l.jpg", "--style", "fusion", "-reverse", "r.jpg"},
         {"l.jpg", "r.jpg"}, false, false, ""},
        {"Qt's options with =", {"-style=fusion", "-qwindowgeometry=300x200", "a.jpg"}, {"a.jpg"}, false, false, ""},
        {"a session manager's restart", {"-session", "10abc_1"}, {}, false, false, ""},
        {"Qt's option without its value", {"a.jpg", "-platform"}, {"a.jpg"}, false, false,
         "オプション -platform には値が必要です。"},
        {"-- ends the options", {"--", "--help", "-x.jpg"}, {"--help", "-x.jpg"}, false, false, ""},
        {"- is a file name", {"-"}, {"-"}, false, false, ""},
    };
    for (const TParseCase& Case : Cases) {
        // The failed checks below print only values, so the trace tells which row they belong to.
        SCOPED_TRACE(Case.What);
        const TCommandLine Line = ParseCommandLine(Case.Args);
        EXPECT_EQ(Line.Files, Case.Files);
        EXPECT_EQ(Line.Help, Case.Help);
        EXPECT_EQ(Line.Version, Case.Version);
        EXPECT_EQ(Line.UsageError, Case.UsageError);
    }
}

TEST(CommandLine, FileNamesBecomeAbsoluteWithoutResolvingLinks)
{
    struct TCase {
        const char* Path;
        const char* Folder;
        const char* Expected;
    };
    // Single dots and doubled slashes go, but ".." stays: if /home/u/link is a symbolic link, its
    // parent is wherever the link leads, and shortening the path to /home/u/a.jpg could name
    // another file. With no folder known, the name stays relative.
    const TCase Cases[] = {
        {"a.jpg", "/home/u", "/home/u/a.jpg"},
        {"./写真/./左.jpg", "/home/u/", "/home/u/写真/左.jpg"},
        {"/abs//x.jpg", "/elsewhere", "/abs/x.jpg"},
        {"../a.jpg", "/home/u/link", "/home/u/link/../a.jpg"},
        {"a.jpg", "", "a.jpg"},
        {"x.jpg", "/", "/x.jpg"},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(AbsoluteFileName(Case.Path, Case.Folder), Case.Expected) << Case.Path << " in " << Case.Folder;
}

#ifdef PAIRLUME_PROGRAM
// Status stays -1 if the program could not be started, which no exit code can equal. Out stays
// empty when the output went to a place of the caller's choice.
struct TRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Runs the program with no display, no Wayland and no Qt platform chosen:
// anything that needed a window would fail here.
// Its standard output goes to Output when given (a device such as /dev/full).
TRun RunWithoutDisplay(const TArgs& Args, const fs::path& Output = {})
{
    const TTestFolder Temp("pairlume-cli-");
    const fs::path& Folder = Temp.Path();
    const fs::path Out = Output.empty() ? Folder / "out" : Output;
    const fs::path Err = Folder / "err";
    std::vector<std::string> Env;
    // strncmp gives nonzero for a difference, so a variable is kept only if it differs from all
    // three prefixes. The "=" belongs to the prefix so that a longer name beginning with DISPLAY
    // is kept.
    for (char** E = environ; *E; ++E)
        if (std::strncmp(*E, "DISPLAY=", 8) && std::strncmp(*E, "WAYLAND_DISPLAY=", 16) &&
            std::strncmp(*E, "QT_QPA_PLATFORM=", 16))
            Env.emplace_back(*E);
    // The pointers are taken only once Env is full, since a growing vector moves its strings and
    // would leave earlier pointers dangling.
    std::vector<char*> EnvP;
    for (std::string& E : Env)
        EnvP.push_back(E.data());
    EnvP.push_back(nullptr);
    std::string Program = PAIRLUME_PROGRAM;
    // The argument array wants writable char pointers, hence a copy of the const Args.
    TArgs All = Args;
    std::vector<char*> Argv = {Program.data()};
    for (std::string& A : All)
        Argv.push_back(A.data());
    Argv.push_back(nullptr);

    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // Descriptors 1 and 2 are opened in the child, so the test's own output is untouched.
    posix_spawn_file_actions_addopen(&Actions, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&Actions, 2, Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    TRun Run;
    pid_t Child = 0;
    if (posix_spawn(&Child, Program.c_str(), &Actions, nullptr, Argv.data(), EnvP.data()) == 0) {
        int Result = 0;
        // Waiting for the end of the child also ensures that its output files are complete before
        // they are read.
        waitpid(Child, &Result, 0);
        // Death by a signal is reported as shells do, 128 plus its number: a segmentation fault,
        // signal 11, gives 139 and cannot pass for an expected status.
        Run.Status = WIFEXITED(Result) ? WEXITSTATUS(Result) : 128 + WTERMSIG(Result);
    }
    posix_spawn_file_actions_destroy(&Actions);
    // A device is not read back: /dev/full yields zero bytes without end.
    if (Output.empty())
        Run.Out = ReadFile(Out);
    Run.Err = ReadFile(Err);
    return Run;
}

TEST(CommandLine, HelpVersionAndUsageNeedNoDisplay)
{
    const TRun Help = RunWithoutDisplay({"--help"});
    EXPECT_EQ(Help.Status, 0) << Help.Err;
    // Searching backwards from position 0 can match only there, so this tests how the text begins.
    EXPECT_EQ(Help.Out.rfind("使い方: duplora [ファイル...]\n", 0), 0u) << Help.Out;
    for (const char* Listed : {"--compose 左の画像 右の画像 -o 出力.jpg", "--compose ファイル.mpo -o 出力.jpg",
                               "--batch 左のフォルダ 右のフォルダ 出力フォルダ", "--batch フォルダ 出力フォルダ",
                               "--measure-alignment 左の画像 右の画像", "--measure-alignment ファイル.mpo", "--height N", "--gap N", "--crop, --no-crop",
                               "--crop-offset P", "--icon none|cross|parallel", "--text TEXT", "--font FAMILY",
                               "--text-size N", "--quality Q", "--overwrite", "--align", "--version"})
        EXPECT_NE(Help.Out.find(Listed), std::string::npos) << Listed;
    EXPECT_EQ(Help.Err, "");

    const TRun Version = RunWithoutDisplay({"--version"});
    EXPECT_EQ(Version.Status, 0) << Version.Err;
    EXPECT_EQ(Version.Out, "Pairlume バージョン " PAIRLUME_VERSION "\nPairlume ステレオ写真作成ツール\n"
                           "Copyright (C) 2026 Velmora\n");
    EXPECT_EQ(Version.Err, "");

    const TRun Unknown = RunWithoutDisplay({"left.jpg", "--frobnicate"});
    // Status 2 marks wrong usage, apart from the 1 of a failed write; the valid left.jpg before it
    // changes nothing.
    EXPECT_EQ(Unknown.Status, 2);
    EXPECT_EQ(Unknown.Out, "");
    EXPECT_EQ(Unknown.Err, "duplora: 不明なオプションです: --frobnicate\n使い方: duplora [ファイル...]\n"
                           "詳しくは duplora --help を見てください。\n");
}

// What a newcomer needs: each option's range and default, from the table the
// window uses, and where the options left out come from.
TEST(CommandLine, HelpGivesRangesDefaultsAndWhereOtherValuesComeFrom)
{
    const TRun Help = RunWithoutDisplay({"--help"});
    ASSERT_EQ(Help.Status, 0) << Help.Err;
    // The option's line with the lines that go on with its description.
    const std::string Indent(31, ' ');
    // The spaces around the option make it match as a whole entry, not as part of a longer one. A
    // missing option gives an empty string, in which no expected text is found.
    const auto LineOf = [&](const std::string& Option) {
        std::size_t At = Help.Out.find("  " + Option + " ");
        if (At == std::string::npos)
            return std::string();
        std::size_t End = Help.Out.find('\n', At);
        // A following line indented by 31 spaces continues the description, so End moves on to
        // that line's end.
        while (Help.Out.compare(End + 1, Indent.size(), Indent) == 0)
            End = Help.Out.find('\n', End + 1);
        return Help.Out.substr(At, End - At);
    };
    const auto Range = [](const TIntegerSetting& S) { return Format("%d〜%d、既定 %d", S.Min, S.Max, S.Default); };
    struct {
        const char* Option;
        std::string Says;
    } const Cases[] = {
        {"--height N", Range(Setting::ImageHeight)},
        {"--gap N", Range(Setting::ImageSpace)},
        {"--crop-offset P", Format("0〜%d、既定 %d", MaxCropOffset, DefaultCropOffset)},
        {"--text-size N", Range(Setting::TextSize)},
        {"--quality Q", Format("1〜100、既定 %d", JpegQualityOfPosition(Setting::JpegQuality.Default))},
        {"--icon none|cross|parallel", "既定 parallel"},
        {"--crop, --no-crop", "既定: 切り抜く"},
        {"--align, --no-align", "既定: 合わせない"},
        {"--text TEXT", std::string("既定「") + Setting::Text.Default + "」"},
        {"--font FAMILY", std::string("既定「") + Setting::TextFont.Default + "」"},
    };
    for (const auto& C : Cases)
        EXPECT_NE(LineOf(C.Option).find(C.Says), std::string::npos) << C.Option << ": " << LineOf(C.Option);
    EXPECT_NE(Help.Out.find("指定しなかったオプションは、ウィンドウが保存した設定の値になります"), std::string::npos)
        << Help.Out;
    // No line is wider than a terminal's 80 columns.
    for (std::size_t From = 0; From < Help.Out.size();) {
        const std::size_t To = Help.Out.find('\n', From);
        const std::string Line = Help.Out.substr(From, To - From);
        int Columns = 0;
        // Counts characters, not bytes, and those from U+1100 up as two columns: "既定 5" takes
        // 2+2+1+1 = 6, though it is 8 bytes long.
        for (const char32_t C : DecodeUtf8(Line))
            Columns += C >= 0x1100 ? 2 : 1;
        EXPECT_LE(Columns, 80) << Line;
        From = To == std::string::npos ? To : To + 1;
    }
}

// Whatever an argument holds, the messages are valid UTF-8 that shows what
// was given; text that cannot be written out is an error, as in other tools.
TEST(CommandLine, MessagesStayValidAndWriteFailuresAreErrors)
{
    // 0xFF never occurs in UTF-8, while 0x1B is valid but would start a terminal sequence that
    // clears the screen; both must come out as visible \x text.
    const TRun Invalid = RunWithoutDisplay({"--fr\xFFob\x1B[2J"});
    EXPECT_EQ(Invalid.Status, 2);
    EXPECT_TRUE(IsValidUtf8(Invalid.Err)) << Invalid.Err;
    EXPECT_NE(Invalid.Err.find("duplora: 不明なオプションです: --fr\\xFFob\\x1B[2J\n"), std::string::npos)
        << Invalid.Err;

    // /dev/full opens normally and then refuses every write for lack of space, so the failure
    // shows only if the program checks its writes.
    for (const char* Option : {"--help", "--version"}) {
        SCOPED_TRACE(Option);
        const TRun Full = RunWithoutDisplay({Option}, "/dev/full");
        EXPECT_EQ(Full.Status, 1);
        EXPECT_NE(Full.Err.find("duplora: 標準出力に書き込めません（ディスクの空き容量が足りません）"), std::string::npos)
            << Full.Err;
    }
}

#endif

// /proc/self/exe leads to the running test binary, so this needs no built program and stands
// outside the condition above.
TEST(CommandLine, AProgramWithoutVersionStringsSaysSo)
{
    // The test itself carries no version strings.
    EXPECT_EQ(VersionText("/proc/self/exe"), "Pairlume（バージョン情報がありません）\n");
}

} // namespace
