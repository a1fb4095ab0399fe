// The command line against the window: for the same pair and settings, the
// built program run without a display writes exactly the bytes that the real
// main window's Save As writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AlignTestPairs.h"
#include "OpenedPictures.h"
#include "JpegTestFiles.h"
#include "PhotoMetadataFiles.h"
#include "ProgramRun.h"
#include "TestFiles.h"
#include "engine/StoredSettings.h"
#include "engine/CompositeJpeg.h"
#include "engine/MpoFile.h"
#include "engine/SettingsStore.h"
#include "engine/SettingsTable.h"
#include "ui/Application.h"
#include "ui/MainWindow.h"

using namespace pairlume;
using namespace pairlume::tests;
using pairlume::testing::PhotoJpeg;
namespace fs = std::filesystem;

namespace {

std::string Repeat(const std::string& Text, int Times)
{
    std::string R;
    for (int I = 0; I < Times; ++I)
        R += Text;
    return R;
}

class CommandLineMatchesWindow : public TProgramTest {
protected:
    void SetUp() override
    {
        TApplication::SetErrorBoxHook([this](const std::string& Text) { WindowErrors.push_back(Text); });
    }
    void TearDown() override { TApplication::SetErrorBoxHook(nullptr); }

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

// The settings that decide the picture, set as a user sets them.
struct TWindowSettings {
    const char* Height;
    bool Crop;
    int CropOffset;
    int Gap;
    int Icon;
    const char* Text;
    int QualityPosition;
    int Layout = 0; // the item of the layout list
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
    Form.cmbLayout->setCurrentIndex(S.Layout);
}

// A picture as a JPEG file written by libjpeg itself.
std::vector<std::uint8_t> JpegOf(const TBitmap& Picture)
{
    pairlume::testing::TJpegParams P;
    P.Width = Picture.Width();
    P.Height = Picture.Height();
    P.InSpace = JCS_EXT_BGR;
    P.Quality = 95;
    return pairlume::testing::WriteJpeg(P, PixelBytes(Picture));
}

// A pair with a vertical offset and a depth range, as JPEG files and as one
// MPO holding both.
void WriteJpegPair(const fs::path& Left, const fs::path& Right, const fs::path& Mpo)
{
    TBitmap L, R;
    test::MakeStereoPair(test::TAlignCase{600, 400, 5, 0.4, 1, 0, 52, true, -9, 12}, L, R);
    const std::vector<std::uint8_t> LeftJpeg = JpegOf(L);
    const std::vector<std::uint8_t> RightJpeg = JpegOf(R);
    WriteBytes(Left, LeftJpeg);
    WriteBytes(Right, RightJpeg);
    WriteBytes(Mpo, MakeMpo(LeftJpeg, RightJpeg));
}

} // namespace

TEST_F(CommandLineMatchesWindow, ComposeWithoutADisplayWritesTheBytesOfTheWindowsSaveAs)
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
        {"an anaglyph stored", 6, {"240", false, 50, 0, 0, "", 2, 1}, nullptr, {}},
        {"a layout given as an option", 7, {"260", true, 50, 37, 1, "保存された文字", 4, 3},
         [](MainWindow& F) { F.cmbLayout->setCurrentIndex(2); }, {"--layout", "anaglyph-gray"}},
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
            Ini.OpenSection(PreferencesSection, true);
            Ini.WriteString(Setting::TextFont.Key, "IPAMincho");
            Ini.WriteInteger(Setting::TextSize.Key, Setting::TextSize.Default);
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

// An output named .mpo is the window's MPO save type: the two squares of the
// composition, byte for byte what the window writes.
TEST_F(CommandLineMatchesWindow, AnMpoOutputIsTheWindowsMpoSave)
{
    WriteBytes(In("left.jpg"), PhotoJpeg(640, 480));
    WriteBytes(In("right.jpg"), PhotoJpeg(600, 460, true));
    struct TCase {
        const char* Name;
        TWindowSettings Window;
        std::vector<std::string> Options;
    };
    const TCase Cases[] = {
        {"squares", {"240", true, 50, 37, 1, "", 3}, {"--height", "240", "--crop", "--quality", "70"}},
        {"whole pictures, offset crop", {"180", false, 20, 0, 0, "", 0},
         {"--height", "180", "--no-crop", "--crop-offset", "20", "--quality", "100"}},
        {"cropped at an offset", {"200", true, 13, 10, 2, "", 2},
         {"--height", "200", "--crop", "--crop-offset", "13", "--quality", "80"}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const fs::path WindowFile = In("window.mpo");
        fs::remove(WindowFile);
        {
            MainWindow Form;
            ApplyToWindow(Form, C.Window);
            Form.OpenPair(In("left.jpg").string(), In("right.jpg").string());
            SaveThroughWindow(Form, WindowFile);
            ASSERT_TRUE(WindowErrors.empty()) << WindowErrors.front();
        }
        std::vector<std::string> Args = {"--compose", "left.jpg", "right.jpg", "-o", "cli.MPO", "--overwrite"};
        Args.insert(Args.end(), C.Options.begin(), C.Options.end());
        const TRun R = Run(Args);
        EXPECT_EQ(R.Status, 0) << R.Errors;
        const std::string Window = ReadFile(WindowFile);
        ASSERT_FALSE(Window.empty());
        EXPECT_TRUE(ReadFile(In("cli.MPO")) == Window) << "the files differ";
    }
}

// Aligned, the command line still writes the window's bytes: from --align,
// or from the setting the window stored; --no-align composes unaligned.
TEST_F(CommandLineMatchesWindow, AlignedPairsAreTheWindowsAlignedPictures)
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
        ASSERT_EQ(Form.Session().StagesAligned(), On);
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

// Sources with a camera's Exif block and a colour profile: the window's
// check boxes and the command line's options give the same bytes, the
// metadata segments included, in a JPEG and in an MPO.
TEST_F(CommandLineMatchesWindow, TheSameMetadataIsWrittenByBoth)
{
    WriteTestProfile(In("left.icc"), 80000, 5);
    TCameraPhoto Left, Right;
    Left.Width = 640;
    Left.Height = 480;
    Left.Orientation = 8;
    Left.ProfileFile = In("left.icc").string();
    Right.Make = "NIKON CORPORATION";
    WriteCameraPhoto(In("left.jpg"), Left);
    WriteCameraPhoto(In("right.jpg"), Right);
    TSettingsStore::AskIniStyle = [](const std::string&) { return 6; };
    struct {
        bool Metadata;
        bool KeepGps;
        std::vector<std::string> Options;
    } const Cases[] = {{true, false, {}}, {true, true, {"--keep-gps"}}, {false, false, {"--no-metadata"}}};
    for (const auto& C : Cases)
        for (const char* Type : {".jpg", ".mpo"}) {
            SCOPED_TRACE(::testing::PrintToString(C.Options) + Type);
            fs::remove(Sandbox.IniFile());
            const fs::path WindowFile = In(std::string("window") + Type);
            {
                MainWindow Form;
                Form.chkMetadata->setChecked(C.Metadata);
                Form.chkKeepGps->setChecked(C.KeepGps);
                Form.OpenPair(In("left.jpg").string(), In("right.jpg").string());
                SaveThroughWindow(Form, WindowFile);
                ASSERT_TRUE(WindowErrors.empty()) << WindowErrors.front();
            }
            // The command line takes its word from the options, not the store.
            fs::remove(Sandbox.IniFile());
            const std::string CliFile = std::string("cli") + Type;
            std::vector<std::string> Args = {"--compose", "left.jpg", "right.jpg", "-o", CliFile, "--overwrite"};
            Args.insert(Args.end(), C.Options.begin(), C.Options.end());
            const TRun R = Run(Args);
            EXPECT_EQ(R.Status, 0) << R.Errors;
            EXPECT_EQ(R.Errors, "");
            const std::string Window = ReadFile(WindowFile);
            EXPECT_EQ(Window.find(std::string("Exif\0\0", 6)) != std::string::npos, C.Metadata);
            EXPECT_TRUE(ReadFile(In(CliFile)) == Window) << "the files differ";
            fs::remove(WindowFile);
        }
}

// Aligned, exchanged and laid out as an anaglyph, in the window and on the
// command line: the layout comes last, after alignment and the exchange.
TEST_F(CommandLineMatchesWindow, ASwappedAlignedAnaglyphIsTheWindowsOne)
{
    TBitmap Left, Right;
    test::MakeStereoPair(test::TAlignCase{600, 400, 8, 1, 1.01, 15, 52}, Left, Right);
    test::WriteBmpFile(In("left.bmp").string(), Left);
    test::WriteBmpFile(In("right.bmp").string(), Right);
    TSettingsStore::AskIniStyle = [](const std::string&) { return 6; };
    {
        MainWindow Form;
        Form.chkAutoAlign->setChecked(true);
        Form.cmbLayout->setCurrentIndex(1);
        Form.OpenPair(In("left.bmp").string(), In("right.bmp").string());
        Form.actSwap->trigger();
        ASSERT_TRUE(Form.Session().StagesAligned());
        SaveThroughWindow(Form, In("window.jpg"));
        ASSERT_TRUE(WindowErrors.empty()) << WindowErrors.front();
    }
    fs::remove(Sandbox.IniFile());
    const TRun R = Run({"--compose", "left.bmp", "right.bmp", "-o", "cli.jpg", "--align", "--swap", "--layout",
                        "anaglyph"});
    EXPECT_EQ(R.Status, 0) << R.Errors;
    const std::string Window = ReadFile(In("window.jpg"));
    EXPECT_TRUE(ReadFile(In("cli.jpg")) == Window) << "the files differ";
    EXPECT_EQ(pairlume::testing::ReadMarkers(ReadBytes(In("window.jpg"))).Sampling,
              (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {1, 1}}));
    // Not the unexchanged pair's anaglyph.
    EXPECT_EQ(Run({"--compose", "left.bmp", "right.bmp", "-o", "plain.jpg", "--align", "--layout", "anaglyph"}).Status,
              0);
    EXPECT_FALSE(ReadFile(In("plain.jpg")) == Window);
}

// With the stereo window, too: the window's automatic placement and its
// keyboard shift give the bytes of --window auto --shift, aligned or not.
TEST_F(CommandLineMatchesWindow, AShiftedPairIsTheWindowsShiftedPicture)
{
    TBitmap Left, Right;
    test::MakeStereoPair(test::TAlignCase{600, 400, 0, 0.4, 1, 0, 52, true, -9, 12}, Left, Right);
    test::WriteBmpFile(In("left.bmp").string(), Left);
    test::WriteBmpFile(In("right.bmp").string(), Right);
    TSettingsStore::AskIniStyle = [](const std::string&) { return 6; };
    for (const bool Align : {false, true}) {
        SCOPED_TRACE(Align);
        {
            MainWindow Form;
            Form.show();
            Form.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
            Form.chkAutoAlign->setChecked(Align);
            Form.chkAutoWindow->setChecked(true);
            Form.OpenPair(In("left.bmp").string(), In("right.bmp").string());
            ASSERT_EQ(Form.Session().AutoWindowState(), TAutoWindow::Placed);
            // Two steps to the right, one pixel back.
            QTest::keyClick(&Form, Qt::Key_Right, Qt::ControlModifier);
            QTest::keyClick(&Form, Qt::Key_Right, Qt::ControlModifier);
            QTest::keyClick(&Form, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
            ASSERT_EQ(Form.WindowShift(), 19);
            SaveThroughWindow(Form, In(Align ? "window-aligned.jpg" : "window.jpg"));
            ASSERT_TRUE(WindowErrors.empty()) << WindowErrors.front();
            Form.chkAutoWindow->setChecked(false);
            Form.chkAutoAlign->setChecked(false);
        }
        const TRun R = Run({"--compose", "left.bmp", "right.bmp", "-o", "cli.jpg", "--overwrite", "--window", "auto",
                            "--shift", "19", Align ? "--align" : "--no-align"});
        EXPECT_EQ(R.Status, 0) << R.Errors;
        const std::string Window = ReadFile(In(Align ? "window-aligned.jpg" : "window.jpg"));
        EXPECT_TRUE(ReadFile(In("cli.jpg")) == Window) << "the files differ";
        EXPECT_EQ(Run({"--compose", "left.bmp", "right.bmp", "-o", "plain.jpg", "--overwrite"}).Status, 0);
        EXPECT_TRUE(ReadFile(In("plain.jpg")) != Window) << "nothing was shifted";
    }
}

// For any store content, the settings the command line reads are the ones
// the window loads, and reading them never makes a store.
TEST(StoredSettings, TheWindowLoadsTheSameSettingsFromAnyStore)
{
    struct TCase {
        const char* Name;
        std::string Ini;      // the INI file's bytes; empty: none
        std::string Registry; // values.reg of the Preferences key; empty: none
        TViewLayout Layout = TViewLayout::SideBySide;
        int Height = Setting::ImageHeight.Default;
    };
    const TCase Cases[] = {
        {"no store", "", ""},
        {"out of every range", "[Preferences]\r\nImageHeight=5\r\nImageSpace=500\r\nIcon=7\r\nTextSize=0\r\n"
                               "JpegQuality=80\r\nCrop=0\r\nText=  spaced  \r\nTextFont=IPAGothic\r\n", ""},
        {"a layout and a height above the first range", "[Preferences]\r\nLayout=anaglyph-gray\r\nImageHeight=2500\r\n", "",
         TViewLayout::AnaglyphGray, 2500},
        {"a layout the program does not know", "[Preferences]\r\nLayout=3d\r\n", ""},
        {"below every range", "[Preferences]\r\nImageHeight=4001\r\nImageSpace=-3\r\nIcon=-1\r\nTextSize=2001\r\n"
                              "JpegQuality=-2\r\n", ""},
        {"at the limits", "[Preferences]\r\nImageHeight=4000\r\nImageSpace=100\r\nIcon=0\r\nTextSize=2000\r\n"
                          "JpegQuality=10\r\nCrop=1\r\n", "", TViewLayout::SideBySide, 4000},
        {"the metadata settings", "[Preferences]\r\nMetadata=0\r\nKeepGps=1\r\n", ""},
        {"a caption longer than the field", "[Preferences]\r\nText=" + Repeat("あ", 40000) + "\r\n", ""},
        {"the per-user store", "",
         "\"ImageHeight\"=dword:000000c8\r\n\"ImageSpace\"=dword:00000021\r\n\"Icon\"=dword:00000001\r\n"
         "\"Text\"=\"  kept  \"\r\n\"TextFont\"=\"MS Gothic\"\r\n\"TextSize\"=dword:0000001c\r\n"
         "\"JpegQuality\"=dword:00000005\r\n\"Crop\"=dword:00000000\r\n\"Metadata\"=dword:00000000\r\n"
         "\"Layout\"=\"half-sbs\"\r\n",
         TViewLayout::HalfSideBySide, 200},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TSettingsSandbox Sandbox;
        const fs::path Key = Sandbox.Folder() / "config" / "Velmora" / "duplora" / "Preferences";
        if (!C.Ini.empty())
            WriteFile(Sandbox.IniFile(), C.Ini);
        if (!C.Registry.empty()) {
            fs::create_directories(Key);
            WriteFile(Key / "values.reg", C.Registry);
        }
        std::optional<Exception> Warning;
        const TPairSettings Stored = PairSettingsOf(LoadStoredSettings(&Warning));
        EXPECT_FALSE(Warning);
        // Nothing was made.
        EXPECT_EQ(fs::exists(Sandbox.IniFile()), !C.Ini.empty());
        EXPECT_EQ(fs::exists(Key), !C.Registry.empty());

        MainWindow Form;
        const TPairSettings Window = Form.PairSettings();
        EXPECT_EQ(Stored.ImageHeight, C.Height);
        EXPECT_EQ(Stored.ImageHeight, Window.ImageHeight);
        EXPECT_EQ(Stored.Layout, C.Layout);
        EXPECT_EQ(Stored.Layout, Window.Layout);
        EXPECT_EQ(Stored.Crop, Window.Crop);
        EXPECT_EQ(Stored.CropOffset, Window.CropOffset);
        EXPECT_EQ(Stored.Space, Window.Space);
        EXPECT_EQ(Stored.Icon, Window.Icon);
        EXPECT_TRUE(Stored.Text == Window.Text) << Stored.Text.size() << " / " << Window.Text.size();
        EXPECT_EQ(Stored.TextFont, Window.TextFont);
        EXPECT_EQ(Stored.TextSize, Window.TextSize);
        EXPECT_EQ(Stored.JpegQuality, JpegQualityOfPosition(Form.trcQuality->value()));
        EXPECT_EQ(Stored.Metadata.Write, Form.chkMetadata->isChecked());
        EXPECT_EQ(Stored.Metadata.KeepGps, Form.chkKeepGps->isChecked());
    }
}

// JPEG views opened unaligned and without a stereo window are decoded whole
// only when a step needs them: whatever is changed after opening, the window
// saves the bytes the command line writes for the same settings, and a
// change that needs no whole source leaves them undecoded.
TEST_F(CommandLineMatchesWindow, ChangesAfterOpeningJpegsGiveTheCommandLinesBytes)
{
    WriteJpegPair(In("left.jpg"), In("right.jpg"), In("pair.mpo"));
    TSettingsStore::AskIniStyle = [](const std::string&) { return 6; };
    const auto Height = [](const char* Rows) {
        return [Rows](MainWindow& F) {
            F.edtHeight->setText(QString::fromLatin1(Rows));
            F.btnApply->click();
        };
    };
    struct TCase {
        const char* Name;
        bool Mpo;
        std::function<void(MainWindow&)> Change;
        std::vector<std::string> Options;
        bool StillKept; // the sources still undecoded after the change and the save
    } const Cases[] = {
        {"crop, gap, icon, caption and layout", false,
         [](MainWindow& F) {
             F.chkCrop->setChecked(false);
             F.trcSpace->setValue(0);
             F.cmbIcon->setCurrentIndex(0);
             F.edtText->setText(QStringLiteral("左右"));
             F.cmbLayout->setCurrentIndex(1);
             F.chkCrop->setChecked(true);
         },
         {"--gap", "0", "--icon", "none", "--text", "左右", "--layout", "anaglyph"}, true},
        {"exchanged", false, [](MainWindow& F) { F.actSwap->trigger(); }, {"--swap"}, true},
        {"a new height", false, Height("240"), {"--height", "240"}, false},
        {"a new height, then back", false,
         [&](MainWindow& F) {
             Height("240")(F);
             Height("300")(F);
         },
         {}, false},
        {"exchanged, then a new height", false,
         [&](MainWindow& F) {
             F.actSwap->trigger();
             Height("170")(F);
         },
         {"--swap", "--height", "170"}, false},
        {"alignment switched on", false, [](MainWindow& F) { F.chkAutoAlign->setChecked(true); }, {"--align"}, false},
        {"the automatic stereo window", false, [](MainWindow& F) { F.chkAutoWindow->setChecked(true); },
         {"--window", "auto"}, false},
        {"the stereo window moved by hand", false,
         [](MainWindow& F) {
             QTest::keyClick(&F, Qt::Key_Right, Qt::ControlModifier);
             QTest::keyClick(&F, Qt::Key_Right, Qt::ControlModifier);
             ASSERT_EQ(F.WindowShift(), 20);
         },
         {"--shift", "20"}, false},
        {"an MPO pair, unchanged", true, nullptr, {}, true},
        {"an MPO pair, a new height", true, Height("240"), {"--height", "240"}, false},
        {"an MPO pair, aligned", true, [](MainWindow& F) { F.chkAutoAlign->setChecked(true); }, {"--align"}, false},
    };
    // Each change shows in the picture: the pair as it opens differs.
    std::string Unchanged[2];
    for (const bool Mpo : {false, true}) {
        fs::remove(Sandbox.IniFile());
        const TRun R = Run(Mpo ? std::vector<std::string>{"--compose", "pair.mpo", "-o", "plain.jpg", "--overwrite"}
                               : std::vector<std::string>{"--compose", "left.jpg", "right.jpg", "-o", "plain.jpg",
                                                          "--overwrite"});
        ASSERT_EQ(R.Status, 0) << R.Errors;
        Unchanged[Mpo] = ReadFile(In("plain.jpg"));
    }
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        fs::remove(Sandbox.IniFile());
        const fs::path WindowFile = In("window.jpg");
        fs::remove(WindowFile);
        {
            MainWindow Form;
            Form.show();
            Form.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
            if (C.Mpo)
                Form.OpenPair(In("pair.mpo").string(), In("pair.mpo").string());
            else
                Form.OpenPair(In("left.jpg").string(), In("right.jpg").string());
            ASSERT_TRUE(WindowErrors.empty()) << WindowErrors.front();
            for (const TPairSide Side : {TPairSide::Left, TPairSide::Right})
                EXPECT_TRUE(Form.Session().SourceKept(Side));
            if (C.Change)
                C.Change(Form);
            SaveThroughWindow(Form, WindowFile);
            ASSERT_TRUE(WindowErrors.empty()) << WindowErrors.front();
            for (const TPairSide Side : {TPairSide::Left, TPairSide::Right})
                EXPECT_EQ(Form.Session().SourceKept(Side), C.StillKept);
        }
        fs::remove(Sandbox.IniFile());
        std::vector<std::string> Args = {"--compose"};
        if (C.Mpo)
            Args.push_back("pair.mpo");
        else
            Args.insert(Args.end(), {"left.jpg", "right.jpg"});
        Args.insert(Args.end(), {"-o", "cli.jpg", "--overwrite"});
        Args.insert(Args.end(), C.Options.begin(), C.Options.end());
        const TRun R = Run(Args);
        EXPECT_EQ(R.Status, 0) << R.Errors;
        const std::string Window = ReadFile(WindowFile);
        ASSERT_FALSE(Window.empty());
        EXPECT_TRUE(ReadFile(In("cli.jpg")) == Window) << "the files differ";
        EXPECT_EQ(Window == Unchanged[C.Mpo], C.Options.empty());
    }
}

// The whole picture comes from the bytes that were opened, never from the
// file again: a file replaced after opening does not change the pair.
TEST_F(CommandLineMatchesWindow, AFileReplacedAfterOpeningDoesNotChangeThePair)
{
    WriteJpegPair(In("left.jpg"), In("right.jpg"), In("pair.mpo"));
    TSettingsStore::AskIniStyle = [](const std::string&) { return 6; };
    const std::vector<std::uint8_t> Other = PhotoJpeg(500, 420);
    WriteBytes(In("other.jpg"), Other);
    struct {
        const char* Name;
        std::vector<std::string> Opened; // copies of these are opened, then replaced by other.jpg
    } const Cases[] = {{"two JPEG files", {"left.jpg", "right.jpg"}}, {"an MPO pair", {"pair.mpo"}}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        fs::remove(Sandbox.IniFile());
        fs::remove(In("window.jpg"));
        std::vector<std::string> Copies;
        for (const std::string& Name : C.Opened) {
            Copies.push_back(In("opened-" + Name).string());
            fs::copy_file(In(Name), Copies.back(), fs::copy_options::overwrite_existing);
        }
        {
            MainWindow Form;
            Form.OpenPair(Copies.front(), Copies.back());
            ASSERT_TRUE(WindowErrors.empty()) << WindowErrors.front();
            for (const std::string& Copy : Copies)
                WriteBytes(Copy, Other);
            Form.edtHeight->setText(QStringLiteral("240"));
            Form.btnApply->click();
            SaveThroughWindow(Form, In("window.jpg"));
            ASSERT_TRUE(WindowErrors.empty()) << WindowErrors.front();
        }
        fs::remove(Sandbox.IniFile());
        std::vector<std::string> Args = {"--compose"};
        Args.insert(Args.end(), C.Opened.begin(), C.Opened.end());
        Args.insert(Args.end(), {"-o", "cli.jpg", "--overwrite", "--height", "240"});
        const TRun R = Run(Args);
        EXPECT_EQ(R.Status, 0) << R.Errors;
        EXPECT_TRUE(ReadFile(In("cli.jpg")) == ReadFile(In("window.jpg"))) << "the files differ";
    }
}
