// The commands that make stereo pictures without the window, run as a user
// runs them: the built program as a process of its own, with no display in
// its environment, on real files in a temporary folder. Its output is set
// against what the real main window's Save As writes for the same pair.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AlignTestPairs.h"
#include "JpegTestFiles.h"
#include "SettingsSandbox.h"
#include "TestFiles.h"
#include "engine/MpoFile.h"
#include "engine/SettingsStore.h"
#include "platform/JPEGImage.h"
#include "ui/Application.h"
#include "ui/MainWindow.h"

extern char** environ;

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

struct TRun {
    int Status = -1;
    std::string Errors; // what the program wrote to stderr
};

// A photo-like JPEG file, made with libjpeg directly.
std::vector<std::uint8_t> PhotoJpeg(int W, int H, bool Progressive = false)
{
    pairlume::testing::TJpegParams P;
    P.Width = W;
    P.Height = H;
    P.Progressive = Progressive;
    return pairlume::testing::WriteJpeg(P, pairlume::testing::TestSamples(W, H, 3));
}

void WriteBytes(const fs::path& Path, const std::vector<std::uint8_t>& Bytes)
{
    WriteFile(Path, std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()));
}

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

class BatchCommand : public ::testing::Test {
protected:
    // The settings of the window and of the program live in the sandbox: the
    // program is a copy in its folder, so its INI file is the window's.
    TSettingsSandbox Sandbox;
    fs::path Program;

    void SetUp() override
    {
        Program = Sandbox.Folder() / "duplora";
        fs::copy_file(PAIRLUME_PROGRAM, Program);
        TApplication::SetErrorBoxHook([this](const std::string& Text) { WindowErrors.push_back(Text); });
    }
    void TearDown() override { TApplication::SetErrorBoxHook(nullptr); }

    fs::path In(const std::string& Name) const { return Sandbox.Folder() / Name; }

    // Runs the program with Args in the sandbox's folder, without a display.
    // With StopWhenThere, SIGINT is sent once that file exists.
    TRun Run(const std::vector<std::string>& Args, const fs::path& StopWhenThere = {})
    {
        std::vector<std::string> Env = {"XDG_CONFIG_HOME=" + (Sandbox.Folder() / "config").string(),
                                        "HOME=" + Sandbox.Folder().string()};
        for (char** E = environ; *E; ++E) {
            bool Keep = true;
            for (const char* Dropped : {"XDG_CONFIG_HOME=", "HOME=", "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="})
                Keep = Keep && std::strncmp(*E, Dropped, std::strlen(Dropped)) != 0;
            if (Keep)
                Env.emplace_back(*E);
        }
        std::vector<char*> EnvP;
        for (std::string& E : Env)
            EnvP.push_back(E.data());
        EnvP.push_back(nullptr);
        std::vector<std::string> Words = {Program.string()};
        Words.insert(Words.end(), Args.begin(), Args.end());
        std::vector<char*> Argv;
        for (std::string& W : Words)
            Argv.push_back(W.data());
        Argv.push_back(nullptr);

        const fs::path ErrorFile = Sandbox.Folder() / "stderr.txt";
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, ErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&Actions, Sandbox.Folder().c_str());
        pid_t Child = 0;
        TRun Result;
        const int Spawned = posix_spawn(&Child, Program.c_str(), &Actions, nullptr, Argv.data(), EnvP.data());
        posix_spawn_file_actions_destroy(&Actions);
        if (Spawned != 0) {
            ADD_FAILURE() << "cannot start the program";
            return Result;
        }
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool Stopped = StopWhenThere.empty();
        int Raw = 0;
        while (waitpid(Child, &Raw, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > Deadline) {
                kill(Child, SIGKILL);
                waitpid(Child, &Raw, 0);
                ADD_FAILURE() << "the program did not end";
                break;
            }
            if (!Stopped && fs::exists(StopWhenThere)) {
                kill(Child, SIGINT);
                Stopped = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        Result.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : 1000 + WTERMSIG(Raw);
        Result.Errors = ReadFile(ErrorFile);
        return Result;
    }

    // The window's Save As, through its file dialog.
    void SaveThroughWindow(MainWindow& Form, const fs::path& Target)
    {
        QTimer Driver;
        bool Chosen = false;
        QObject::connect(&Driver, &QTimer::timeout, [&] {
            auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!Dialog || Chosen)
                return;
            Chosen = true;
            Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(Target));
            static_cast<QDialog*>(Dialog)->accept();
        });
        Driver.start(10);
        Form.UpdateActions();
        ASSERT_TRUE(Form.actSaveAs->isEnabled());
        Form.actSaveAs->trigger();
        EXPECT_TRUE(Chosen);
        ASSERT_TRUE(fs::exists(Target));
    }

    std::vector<std::string> WindowErrors;
};

} // namespace

// The settings that decide the picture, set as a user sets them.
struct TWindowSettings {
    const char* Height;
    bool Crop;
    int CropOffset;
    int Gap;
    int Icon;
    const char* Text;
    int QualityPosition;
};

void ApplyToWindow(MainWindow& Form, const TWindowSettings& S)
{
    Form.edtHeight->setText(QString::fromUtf8(S.Height));
    Form.btnApply->click();
    Form.chkCrop->setChecked(S.Crop);
    Form.trcCropOffset->setValue(S.CropOffset);
    Form.trcSpace->setValue(S.Gap);
    Form.cmbIcon->setCurrentIndex(S.Icon);
    Form.edtText->setText(QString::fromUtf8(S.Text));
    Form.trcQuality->setValue(S.QualityPosition);
}

TEST_F(BatchCommand, ComposeWithoutADisplayWritesTheBytesOfTheWindowsSaveAs)
{
    WriteBytes(In("left.jpg"), PhotoJpeg(640, 480));
    WriteBytes(In("right.jpg"), PhotoJpeg(600, 460, true));

    // No store yet: both start from the defaults, and the command line
    // neither makes a store nor asks the first-start question.
    const TRun Fresh = Run({"--compose", "left.jpg", "right.jpg", "-o", "fresh-cli.jpg"});
    EXPECT_EQ(Fresh.Status, 0) << Fresh.Errors;
    EXPECT_EQ(Fresh.Errors, "");
    EXPECT_FALSE(fs::exists(Sandbox.IniFile()));
    EXPECT_FALSE(fs::exists(Sandbox.Folder() / "config" / "Velmora"));

    const fs::path RegFile = Sandbox.Folder() / "config/Velmora/duplora/Preferences/values.reg";
    const auto Store = [&] { return ReadFile(Sandbox.IniFile()) + "|" + ReadFile(RegFile); };
    struct TCase {
        const char* Name;
        int StoreAnswer; // the first-start answer: 6 the INI file, 7 the per-user store
        TWindowSettings Saved;
        // Set in the window after the settings were stored, and given to the
        // command line as options.
        std::function<void(MainWindow&)> Changed;
        std::vector<std::string> Options;
        // Written to the store before the window opens.
        const char* Before = "";
    };
    const TCase Cases[] = {
        {"defaults", 6, {"300", true, 50, 10, 2, "ふろくのビュアーで覗きましょう", 2}, nullptr, {}},
        {"stored in the INI file", 6, {"240", true, 50, 37, 1, "左右 Test 123", 4}, nullptr, {}},
        {"stored in the per-user store", 7, {"155", false, 50, 0, 0, "", 9}, nullptr, {}},
        {"options over the store", 7, {"240", true, 50, 37, 1, "保存された文字", 4},
         [](MainWindow& F) { ApplyToWindow(F, {"180", false, 50, 0, 0, "", 0}); },
         {"--height", "180", "--no-crop", "--gap=0", "--icon", "none", "--text", "", "--quality", "100"}},
        {"crop offset, font and size", 6, {"420", true, 50, 5, 2, "縦書き ABC", 2},
         [](MainWindow& F) { F.trcCropOffset->setValue(13); },
         {"--crop-offset", "13", "--font", "MS Gothic", "--text-size", "31", "--quality", "80"},
         "[Preferences]\r\nTextFont=MS Gothic\r\nTextSize=31\r\n"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::size_t Index = std::size_t(&C - Cases);
        fs::remove(Sandbox.IniFile());
        fs::remove_all(Sandbox.Folder() / "config");
        fs::create_directories(Sandbox.Folder() / "config");
        WriteFile(Sandbox.IniFile(), C.Before);
        if (!*C.Before)
            fs::remove(Sandbox.IniFile());
        TSettingsStore::AskIniStyle = [&C](const std::string&) { return C.StoreAnswer; };
        const fs::path WindowFile = In("window-" + std::to_string(Index) + ".jpg");
        const std::string CliFile = "cli-" + std::to_string(Index) + ".jpg";
        std::string StoredIni;
        std::string StoredReg;
        {
            MainWindow Form;
            ApplyToWindow(Form, C.Saved);
            Form.SaveSettings();
            StoredIni = ReadFile(Sandbox.IniFile());
            StoredReg = ReadFile(RegFile);
            if (C.Changed)
                C.Changed(Form);
            Form.OpenPair(In("left.jpg").string(), In("right.jpg").string());
            SaveThroughWindow(Form, WindowFile);
            ASSERT_TRUE(WindowErrors.empty()) << WindowErrors.front();
        }
        // The window stores its settings again as it closes; what the
        // command line reads is what was stored before the changes.
        if (C.StoreAnswer == 6) {
            WriteFile(Sandbox.IniFile(), StoredIni);
        } else {
            WriteFile(RegFile, StoredReg);
        }
        if (C.Before[0]) {
            // The options, not the store, give the font and its size now.
            TSettingsStore Ini;
            Ini.OpenSection("Preferences", true);
            Ini.WriteString("TextFont", "IPAMincho");
            Ini.WriteInteger("TextSize", 18);
            Ini.UpdateFile();
        }
        const std::string StoreBefore = Store();
        std::vector<std::string> Args = {"--compose", "left.jpg", "right.jpg", "-o", CliFile};
        Args.insert(Args.end(), C.Options.begin(), C.Options.end());
        const TRun R = Run(Args);
        EXPECT_EQ(R.Status, 0) << R.Errors;
        EXPECT_EQ(R.Errors, "");
        const std::string Window = ReadFile(WindowFile);
        ASSERT_FALSE(Window.empty());
        EXPECT_TRUE(ReadFile(In(CliFile)) == Window) << "the files differ";
        if (Index == 0)
            EXPECT_TRUE(ReadFile(In("fresh-cli.jpg")) == Window) << "the files differ";
        // Read, never written.
        EXPECT_EQ(Store(), StoreBefore);
    }
}

// Aligned, the command line still writes the window's bytes: from --align,
// or from the setting the window stored; --no-align composes unaligned.
TEST_F(BatchCommand, AlignedPairsAreTheWindowsAlignedPictures)
{
    TBitmap Left, Right;
    test::MakeStereoPair(test::TAlignCase{600, 400, 8, 1, 1.01, 15, 51}, Left, Right);
    // Through the BMP reader, so both programs read exactly these pixels.
    test::WriteBmpFile(In("left.bmp").string(), Left);
    test::WriteBmpFile(In("right.bmp").string(), Right);
    TSettingsStore::AskIniStyle = [](const std::string&) { return 6; };
    for (const bool On : {false, true}) {
        MainWindow Form;
        Form.chkAutoAlign->setChecked(On);
        Form.OpenPair(In("left.bmp").string(), In("right.bmp").string());
        ASSERT_EQ(Form.Composer().StagesAligned(), On);
        SaveThroughWindow(Form, In(On ? "window-aligned.jpg" : "window-plain.jpg"));
        ASSERT_TRUE(WindowErrors.empty()) << WindowErrors.front();
    }
    const std::string Aligned = ReadFile(In("window-aligned.jpg"));
    const std::string Plain = ReadFile(In("window-plain.jpg"));
    ASSERT_NE(Aligned, Plain);
    struct {
        std::vector<std::string> Options;
        const std::string& Expected;
    } const Cases[] = {{{}, Aligned}, {{"--align"}, Aligned}, {{"--no-align"}, Plain}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(::testing::PrintToString(C.Options));
        std::vector<std::string> Args = {"--compose", "left.bmp", "right.bmp", "-o", "cli.jpg", "--overwrite"};
        Args.insert(Args.end(), C.Options.begin(), C.Options.end());
        const TRun R = Run(Args);
        EXPECT_EQ(R.Status, 0) << R.Errors;
        EXPECT_TRUE(ReadFile(In("cli.jpg")) == C.Expected) << "the files differ";
    }
    // A store without the setting composes unaligned unless told.
    fs::remove(Sandbox.IniFile());
    EXPECT_EQ(Run({"--compose", "left.bmp", "right.bmp", "-o", "cli.jpg", "--overwrite"}).Status, 0);
    EXPECT_TRUE(ReadFile(In("cli.jpg")) == Plain) << "the files differ";
    EXPECT_EQ(Run({"--compose", "left.bmp", "right.bmp", "-o", "cli.jpg", "--overwrite", "--align"}).Status, 0);
    EXPECT_TRUE(ReadFile(In("cli.jpg")) == Aligned) << "the files differ";
}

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
    EXPECT_EQ(Decoded(In("out/a1.jpg"))->Height(), 300);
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
        EXPECT_EQ(Decoded(In("out") / Name)->Height(), 300);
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
        {{"--compose", "left.jpg", "left.jpg", "-o", "x.jpg", "--height", "1501"}, "--height の値「1501」は使えません。10 から 1500 までの整数"},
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

int main(int argc, char** argv)
{
    TApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
