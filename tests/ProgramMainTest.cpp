// The program's own start-up, run as main runs it: no application object or
// hooks of the test's, so what a user meets at start is what is checked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "TestFiles.h"
#include "platform/Bitmap.h"
#include "platform/JPEGImage.h"
#include "ui/MainWindow.h"
#include "ui/MessageDialogs.h"
#include "ui/ProgramMain.h"

extern char** environ;

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

struct TWatch {
    QString QuestionTitle;
    QString QuestionText;
    // The question's buttons in layout order.
    QStringList QuestionButtons;
    int Questions = 0;
    // The texts of the other message dialogs, each answered with its last
    // button (the left/right question's "右").
    std::vector<QString> Messages;
    // The window closes once this holds (at once when empty); what it held
    // then is kept.
    std::function<bool(MainWindow&)> CloseWhen;
    std::string LeftName;
    std::string RightName;
    // Ticks with the window waiting for CloseWhen; the window closes after
    // very many of them, so a failure ends instead of hanging.
    int Waited = 0;
};

TWatch& Watch()
{
    static TWatch W;
    return W;
}

// Runs inside every application object as it is constructed, which is the
// only way into a start-up that the test does not write itself.
void StartWatching()
{
    auto* Timer = new QTimer(qApp);
    QObject::connect(Timer, &QTimer::timeout, [] {
        for (QWidget* W : QApplication::topLevelWidgets()) {
            if (auto* Question = qobject_cast<TMessageDialog*>(W); Question && Question->isVisible()) {
                if (QPushButton* No = Question->Button(dbNo)) {
                    ++Watch().Questions;
                    Watch().QuestionTitle = Question->windowTitle();
                    Watch().QuestionText = Question->MessageLabel()->text();
                    Watch().QuestionButtons.clear();
                    for (QWidget* C : Question->Components())
                        if (auto* Button = qobject_cast<QPushButton*>(C))
                            Watch().QuestionButtons << Button->text();
                    No->click();
                } else {
                    Watch().Messages.push_back(Question->MessageLabel()->text());
                    qobject_cast<QPushButton*>(Question->Components().back())->click();
                }
                return;
            }
        }
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* Form = qobject_cast<MainWindow*>(W); Form && Form->isVisible() && !QApplication::activeModalWidget())
                if (!Watch().CloseWhen || Watch().CloseWhen(*Form) || ++Watch().Waited > 1500) {
                    Watch().LeftName = Form->LeftName();
                    Watch().RightName = Form->RightName();
                    Form->close();
                }
    });
    Timer->start(20);
}

// A test folder with the per-user store's folder in it.
fs::path WithConfig(const TTestFolder& Folder)
{
    fs::create_directories(Folder / "config");
    return Folder.Path();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartWatching)

TEST(ProgramMain, TheFirstStartQuestionNamesBothPlacesAndCarriesTheProgramsTitle)
{
    const TTestFolder Temp("pairlume-start-");
    const fs::path Folder = WithConfig(Temp);
    setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
    setenv("HOME", Folder.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // No INI file beside this program, so the question is asked.
    const fs::path Ini = fs::read_symlink("/proc/self/exe").replace_extension(".ini");
    fs::remove(Ini);

    char Name[] = "duplora";
    char* Argv[] = {Name, nullptr};
    int Argc = 1;
    EXPECT_EQ(ProgramMain(Argc, Argv), 0);
    EXPECT_EQ(Watch().Questions, 1);
    EXPECT_EQ(Watch().QuestionTitle, "Pairlume");
    // Both places by the paths the program really uses (the per-user folder
    // is named after the program's file, and lies below the home folder),
    // and no word of a registry.
    const QString Text = Watch().QuestionText;
    EXPECT_TRUE(Text.contains(QString::fromStdString("INIファイル: " + Ini.string() + "\n"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains("ユーザー設定フォルダー: ~/config/Velmora/ProgramMainTest\n")) << Text.toStdString();
    EXPECT_TRUE(Text.contains("INIファイルを使用する場合は「はい」を、\nユーザー設定フォルダーを使用する場合は「いいえ」"))
        << Text.toStdString();
    EXPECT_FALSE(Text.contains("レジストリ"));
    EXPECT_EQ(Watch().QuestionButtons, QStringList({"はい(&Y)", "いいえ(&N)"}));
    // "いいえ" chose the per-user folder.
    EXPECT_FALSE(fs::exists(Ini));
    EXPECT_TRUE(fs::is_directory(Folder / "config/Velmora/ProgramMainTest/Preferences"));
    fs::remove(Ini);
}

TEST(ProgramMain, TerminationSignalsCloseTheWindowAndSaveTheSettings)
{
    // The program as installed: a copy of its own, so the INI file it would
    // look for beside itself is in the scratch folder.
    const TTestFolder Temp("pairlume-signal-");
    const fs::path Folder = WithConfig(Temp);
    const fs::path Program = Folder / "duplora";
    fs::copy_file(PAIRLUME_PROGRAM, Program);
    const fs::path Key = Folder / "config" / "Velmora" / "duplora" / "Preferences";
    fs::create_directories(Key);
    WriteFile(Key / "values.reg", "\"Zoom\"=dword:00000032\r\n");

    for (int Signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(Signal);
        fs::remove(Key / "values.reg");
        WriteFile(Key / "values.reg", "\"Zoom\"=dword:00000032\r\n");
        const std::string Config = "XDG_CONFIG_HOME=" + (Folder / "config").string();
        std::vector<std::string> Env = {Config, "QT_QPA_PLATFORM=offscreen", "HOME=" + Folder.string()};
        for (char** E = environ; *E; ++E)
            if (std::strncmp(*E, "XDG_CONFIG_HOME=", 16) && std::strncmp(*E, "QT_QPA_PLATFORM=", 16) &&
                std::strncmp(*E, "HOME=", 5))
                Env.emplace_back(*E);
        std::vector<char*> EnvP;
        for (std::string& E : Env)
            EnvP.push_back(E.data());
        EnvP.push_back(nullptr);
        std::string Path = Program.string();
        char* Argv[] = {Path.data(), nullptr};
        pid_t Child = 0;
        ASSERT_EQ(posix_spawn(&Child, Path.c_str(), nullptr, nullptr, Argv, EnvP.data()), 0);

        // The handler is in place once the process catches the signal.
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool Catches = false;
        while (!Catches && std::chrono::steady_clock::now() < Deadline) {
            std::ifstream Status("/proc/" + std::to_string(Child) + "/status");
            std::string Line;
            while (std::getline(Status, Line))
                if (Line.rfind("SigCgt:", 0) == 0)
                    Catches = (std::stoull(Line.substr(7), nullptr, 16) >> (Signal - 1)) & 1;
            if (!Catches)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(Catches);
        kill(Child, Signal);
        int Result = 0;
        while (waitpid(Child, &Result, WNOHANG) == 0 && std::chrono::steady_clock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(Child, &Result, WNOHANG) == 0) {
            kill(Child, SIGKILL);
            waitpid(Child, &Result, 0);
            ADD_FAILURE() << "the program did not end";
        }
        EXPECT_TRUE(WIFEXITED(Result) && WEXITSTATUS(Result) == 0) << Result;
        const std::string Saved = ReadFile(Key / "values.reg");
        EXPECT_NE(Saved.find("\"Zoom\"=dword:00000032"), std::string::npos) << Saved;
        EXPECT_NE(Saved.find("\"ImageHeight\"=dword:0000012c"), std::string::npos) << Saved;
    }
}

TEST(ProgramMain, FilesOnTheCommandLineOpenOnceTheWindowIsUp)
{
    const TTestFolder Temp("pairlume-files-");
    const fs::path Folder = WithConfig(Temp);
    setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path Ini = fs::read_symlink("/proc/self/exe").replace_extension(".ini");
    for (const char* Name : {"left.jpg", "right.jpg", "third.jpg"}) {
        TBitmap Picture;
        Picture.Allocate(pf24bit, 24, 16);
        TJPEGImage Jpeg;
        Jpeg.Assign(Picture);
        Jpeg.SaveToFile((Folder / Name).string());
    }
    // Relative names, as a terminal gives them, must reopen from any folder.
    const fs::path Before = fs::current_path();
    fs::current_path(Folder);
    const std::string Left = (Folder / "left.jpg").string();
    const std::string Right = (Folder / "right.jpg").string();

    struct TCase {
        const char* What;
        std::vector<std::string> Args;
        std::string LeftName;
        std::string RightName;
        std::vector<QString> Messages;
        std::string RecentEntry;
    };
    const TCase Cases[] = {
        {"two files", {"left.jpg", "./right.jpg"}, Left, Right, {}, Left + "|" + Right},
        {"one file asks which side", {"left.jpg"}, "", Left, {"left.jpg\nどちらの画像に開きますか？"}, Left},
        {"three files", {"left.jpg", "right.jpg", "third.jpg"}, Left, Right,
         {"開けるファイルは2つまでです。3つ目以降の 1 個のファイルは無視しました。"}, Left + "|" + Right},
        {"Qt's own options are no files", {"-platform", "offscreen", "right.jpg", "left.jpg"}, Right, Left, {},
         Right + "|" + Left},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        fs::remove(Ini);
        fs::remove_all(Folder / "config");
        Watch() = {};
        const std::string Expected = Case.RightName;
        Watch().CloseWhen = [Expected](MainWindow& Form) { return Form.RightName() == Expected; };
        std::vector<std::string> Args = {"duplora"};
        Args.insert(Args.end(), Case.Args.begin(), Case.Args.end());
        std::vector<char*> Argv;
        for (std::string& A : Args)
            Argv.push_back(A.data());
        Argv.push_back(nullptr);
        int Argc = int(Args.size());
        EXPECT_EQ(ProgramMain(Argc, Argv.data()), 0);
        EXPECT_EQ(Watch().Questions, 1); // where the settings go, answered with the per-user store
        EXPECT_EQ(Watch().LeftName, Case.LeftName);
        EXPECT_EQ(Watch().RightName, Case.RightName);
        std::vector<QString> Messages = Watch().Messages;
        for (QString& M : Messages)
            M.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        EXPECT_EQ(Messages, Case.Messages);
        const std::string Recent =
            ReadFile(Folder / "config" / "Velmora" / fs::path(Ini).stem() / "RecentFiles" / "values.reg");
        EXPECT_NE(Recent.find("=\"" + Case.RecentEntry + "\""), std::string::npos) << Recent;
    }
    fs::current_path(Before);
    fs::remove(Ini);
}
