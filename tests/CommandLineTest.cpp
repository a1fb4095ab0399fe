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

extern char** environ;

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

using TArgs = std::vector<std::string>;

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
struct TRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Runs the program with no display, no Wayland and no Qt platform chosen:
// anything that needed a window would fail here.
TRun RunWithoutDisplay(const TArgs& Args)
{
    const TTestFolder Temp("pairlume-cli-");
    const fs::path& Folder = Temp.Path();
    const fs::path Out = Folder / "out";
    const fs::path Err = Folder / "err";
    std::vector<std::string> Env;
    for (char** E = environ; *E; ++E)
        if (std::strncmp(*E, "DISPLAY=", 8) && std::strncmp(*E, "WAYLAND_DISPLAY=", 16) &&
            std::strncmp(*E, "QT_QPA_PLATFORM=", 16))
            Env.emplace_back(*E);
    std::vector<char*> EnvP;
    for (std::string& E : Env)
        EnvP.push_back(E.data());
    EnvP.push_back(nullptr);
    std::string Program = PAIRLUME_PROGRAM;
    TArgs All = Args;
    std::vector<char*> Argv = {Program.data()};
    for (std::string& A : All)
        Argv.push_back(A.data());
    Argv.push_back(nullptr);

    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&Actions, 2, Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    TRun Run;
    pid_t Child = 0;
    if (posix_spawn(&Child, Program.c_str(), &Actions, nullptr, Argv.data(), EnvP.data()) == 0) {
        int Result = 0;
        waitpid(Child, &Result, 0);
        Run.Status = WIFEXITED(Result) ? WEXITSTATUS(Result) : 128 + WTERMSIG(Result);
    }
    posix_spawn_file_actions_destroy(&Actions);
    Run.Out = ReadFile(Out);
    Run.Err = ReadFile(Err);
    return Run;
}

TEST(CommandLine, HelpVersionAndUsageNeedNoDisplay)
{
    const TRun Help = RunWithoutDisplay({"--help"});
    EXPECT_EQ(Help.Status, 0) << Help.Err;
    EXPECT_EQ(Help.Out.rfind("使い方: duplora [ファイル...]\n", 0), 0u) << Help.Out;
    for (const char* Listed : {"--compose 左の画像 右の画像 -o 出力.jpg", "--compose ファイル.mpo -o 出力.jpg",
                               "--batch 左のフォルダ 右のフォルダ 出力フォルダ", "--batch フォルダ 出力フォルダ",
                               "--measure-alignment 左の画像 右の画像", "--measure-alignment ファイル.mpo", "--height N", "--gap N", "--crop, --no-crop",
                               "--crop-offset P", "--icon none|cross|parallel", "--text TEXT", "--font FAMILY",
                               "--text-size N", "--quality Q", "--overwrite", "--align",
                               "--layout sbs|anaglyph|anaglyph-gray|over-under|half-sbs", "--swap", "--version"})
        EXPECT_NE(Help.Out.find(Listed), std::string::npos) << Listed;
    EXPECT_EQ(Help.Err, "");

    const TRun Version = RunWithoutDisplay({"--version"});
    EXPECT_EQ(Version.Status, 0) << Version.Err;
    EXPECT_EQ(Version.Out, "Pairlume バージョン " PAIRLUME_VERSION "\nPairlume ステレオ写真作成ツール\n"
                           "Copyright (C) 2026 Velmora\n");
    EXPECT_EQ(Version.Err, "");

    const TRun Unknown = RunWithoutDisplay({"left.jpg", "--frobnicate"});
    EXPECT_EQ(Unknown.Status, 2);
    EXPECT_EQ(Unknown.Out, "");
    EXPECT_EQ(Unknown.Err, "不明なオプションです: --frobnicate\n使い方: duplora [ファイル...]\n"
                           "詳しくは duplora --help を見てください。\n");
}

#endif

TEST(CommandLine, AProgramWithoutVersionStringsSaysSo)
{
    // The test itself carries no version strings.
    EXPECT_EQ(VersionText("/proc/self/exe"), "Pairlume（バージョン情報がありません）\n");
}

} // namespace
