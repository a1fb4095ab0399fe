// The program's start-up, run as a user starts it: the built program as a
// process of its own, on Qt's offscreen platform. Its dialogs are read and
// answered, and its window closed, from inside by ProgramMainWatch (a small
// Qt library it is started with); what it stored is read from its files.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "TestFiles.h"
#include "platform/Bitmap.h"
#include "platform/JPEGImage.h"

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

// What the watcher saw: each key's values in order.
using TSeen = std::map<std::string, std::vector<std::string>>;

class ProgramMain : public TProgramTest {
protected:
    fs::path LogFile() const { return Sandbox.Folder() / "watch.log"; }

    // The program with its window, watched; CloseWhen as ProgramMainWatch.cpp says.
    TStart Watched(const std::string& CloseWhen = {}) const
    {
        return TStart{.Environment = {"QT_QPA_PLATFORM=offscreen", std::string("LD_PRELOAD=") + PAIRLUME_WATCH,
                                      "PAIRLUME_WATCH_LOG=" + LogFile().string(),
                                      "PAIRLUME_WATCH_CLOSE_WHEN=" + CloseWhen}};
    }

    TSeen Seen() const
    {
        TSeen Result;
        std::ifstream In(LogFile());
        for (std::string Line; std::getline(In, Line);) {
            const std::size_t Tab = Line.find('\t');
            std::string Value = Line.substr(Tab + 1);
            for (std::size_t At; (At = Value.find("\\n")) != std::string::npos;)
                Value.replace(At, 2, "\n");
            Result[Line.substr(0, Tab)].push_back(Value);
        }
        return Result;
    }

    // The per-user store's values.reg of one key.
    std::string Stored(const std::string& Key) const
    {
        return ReadFile(Sandbox.Folder() / "config/Velmora/duplora" / Key / "values.reg");
    }
};

} // namespace

TEST_F(ProgramMain, TheFirstStartQuestionNamesBothPlacesAndCarriesTheProgramsTitle)
{
    // No INI file beside the program (a copy in the sandbox), so the question is asked.
    const fs::path Ini = Sandbox.IniFile();
    ASSERT_FALSE(fs::exists(Ini));
    const TRun R = Run({}, Watched());
    EXPECT_EQ(R.Status, 0) << R.Errors;
    const TSeen S = Seen();
    ASSERT_EQ(S.count("question-text"), 1u) << R.Errors;
    EXPECT_EQ(S.at("question-text").size(), 1u);
    EXPECT_EQ(S.at("question-title"), std::vector<std::string>{"Pairlume"});
    // Both places by the paths the program really uses (the INI file beside
    // the program and the per-user folder, named after the program's file;
    // both lie below the home folder), and no word of a registry.
    const std::string Text = S.at("question-text")[0];
    EXPECT_NE(Text.find("INIファイル: ~/duplora.ini\n"), std::string::npos) << Text;
    EXPECT_NE(Text.find("ユーザー設定フォルダー: ~/config/Velmora/duplora\n"), std::string::npos) << Text;
    EXPECT_NE(Text.find("INIファイルを使用する場合は「はい」を、\nユーザー設定フォルダーを使用する場合は「いいえ」"),
              std::string::npos)
        << Text;
    EXPECT_EQ(Text.find("レジストリ"), std::string::npos);
    EXPECT_EQ(S.at("question-buttons"), std::vector<std::string>{"はい(&Y)|いいえ(&N)"});
    EXPECT_EQ(S.count("message"), 0u);
    // "いいえ" chose the per-user folder.
    EXPECT_FALSE(fs::exists(Ini));
    EXPECT_TRUE(fs::is_directory(Sandbox.Folder() / "config/Velmora/duplora/Preferences"));
}

TEST_F(ProgramMain, TerminationSignalsCloseTheWindowAndSaveTheSettings)
{
    const fs::path Key = Sandbox.Folder() / "config/Velmora/duplora/Preferences";
    fs::create_directories(Key);
    for (int Signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(Signal);
        // A stored per-user key: no first-start question.
        fs::remove(Key / "values.reg");
        WriteFile(Key / "values.reg", "\"Zoom\"=dword:00000032\r\n");
        // Nothing closes the window but the signal.
        const pid_t Child = Start({}, TStart{.Environment = {"QT_QPA_PLATFORM=offscreen"}});
        // The handler is in place once the process catches the signal.
        bool Sent = false;
        const TRun R = Finish(Child, [&] {
            if (Sent)
                return;
            std::ifstream Status("/proc/" + std::to_string(Child) + "/status");
            for (std::string Line; std::getline(Status, Line);)
                if (Line.rfind("SigCgt:", 0) == 0 && ((std::stoull(Line.substr(7), nullptr, 16) >> (Signal - 1)) & 1)) {
                    kill(Child, Signal);
                    Sent = true;
                }
        });
        EXPECT_TRUE(Sent);
        EXPECT_EQ(R.Status, 0) << R.Errors;
        const std::string Saved = ReadFile(Key / "values.reg");
        EXPECT_NE(Saved.find("\"Zoom\"=dword:00000032"), std::string::npos) << Saved;
        EXPECT_NE(Saved.find("\"ImageHeight\"=dword:0000012c"), std::string::npos) << Saved;
    }
}

TEST_F(ProgramMain, FilesOnTheCommandLineOpenOnceTheWindowIsUp)
{
    for (const char* Name : {"left.jpg", "right.jpg", "third.jpg"}) {
        TBitmap Picture;
        Picture.Allocate(pf24bit, 24, 16);
        TJPEGImage Jpeg;
        Jpeg.Assign(Picture);
        Jpeg.SaveToFile(In(Name).string());
    }
    // Relative names, as a terminal gives them (the program runs in the
    // sandbox), must reopen from any folder.
    const std::string Left = In("left.jpg").string();
    const std::string Right = In("right.jpg").string();

    struct TCase {
        const char* What;
        std::vector<std::string> Args;
        // The recent-pairs entry: its caption names each side's file, its
        // data the files' absolute paths.
        std::string Caption;
        std::string RecentEntry;
        std::vector<std::string> Messages;
    };
    const TCase Cases[] = {
        {"two files", {"left.jpg", "./right.jpg"}, "左:left.jpg 右:right.jpg", Left + "|" + Right, {}},
        {"one file asks which side", {"left.jpg"}, "右:left.jpg", Left, {"left.jpg\nどちらの画像に開きますか？"}},
        {"three files",
         {"left.jpg", "right.jpg", "third.jpg"},
         "左:left.jpg 右:right.jpg",
         Left + "|" + Right,
         {"開けるファイルは2つまでです。3つ目以降の 1 個のファイルは無視しました。"}},
        {"Qt's own options are no files",
         {"-platform", "offscreen", "right.jpg", "left.jpg"},
         "左:right.jpg 右:left.jpg",
         Right + "|" + Left,
         {}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        fs::remove(Sandbox.IniFile());
        fs::remove_all(Sandbox.Folder() / "config");
        fs::remove(LogFile());
        const TRun R = Run(Case.Args, Watched(Case.Caption));
        EXPECT_EQ(R.Status, 0) << R.Errors;
        TSeen S = Seen();
        EXPECT_EQ(S["question-text"].size(), 1u); // where the settings go, answered with the per-user store
        EXPECT_EQ(S["closed"], std::vector<std::string>{"ready"});
        EXPECT_EQ(S["message"], Case.Messages);
        const std::string Recent = Stored("RecentFiles");
        EXPECT_NE(Recent.find("=\"" + Case.RecentEntry + "\""), std::string::npos) << Recent;
        EXPECT_NE(Recent.find("=\"" + Case.Caption + "\""), std::string::npos) << Recent;
    }
}
