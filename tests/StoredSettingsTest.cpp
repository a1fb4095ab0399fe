// The settings the command line takes from the user's store: for any store
// content they are those the real main window loads, and reading them never
// makes or changes a store.
#include "cli/StoredSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "SettingsSandbox.h"
#include "TestFiles.h"
#include "engine/CompositeJpeg.h"
#include "engine/SettingsTable.h"
#include "ui/Application.h"
#include "ui/MainWindow.h"

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

std::string Repeat(const std::string& Text, int Times)
{
    std::string R;
    for (int I = 0; I < Times; ++I)
        R += Text;
    return R;
}

} // namespace

TEST(StoredSettings, TheWindowLoadsTheSameSettingsFromAnyStore)
{
    struct TCase {
        const char* Name;
        std::string Ini;      // the INI file's bytes; empty: none
        std::string Registry; // values.reg of the Preferences key; empty: none
    };
    const TCase Cases[] = {
        {"no store", "", ""},
        {"out of every range", "[Preferences]\r\nImageHeight=5\r\nImageSpace=500\r\nIcon=7\r\nTextSize=0\r\n"
                               "JpegQuality=80\r\nCrop=0\r\nText=  spaced  \r\nTextFont=IPAGothic\r\n", ""},
        {"below every range", "[Preferences]\r\nImageHeight=1501\r\nImageSpace=-3\r\nIcon=-1\r\nTextSize=2001\r\n"
                              "JpegQuality=-2\r\n", ""},
        {"at the limits", "[Preferences]\r\nImageHeight=1500\r\nImageSpace=100\r\nIcon=0\r\nTextSize=2000\r\n"
                          "JpegQuality=10\r\nCrop=1\r\n", ""},
        {"a caption longer than the field", "[Preferences]\r\nText=" + Repeat("あ", 40000) + "\r\n", ""},
        {"the per-user store", "",
         "\"ImageHeight\"=dword:000000c8\r\n\"ImageSpace\"=dword:00000021\r\n\"Icon\"=dword:00000001\r\n"
         "\"Text\"=\"  kept  \"\r\n\"TextFont\"=\"MS Gothic\"\r\n\"TextSize\"=dword:0000001c\r\n"
         "\"JpegQuality\"=dword:00000005\r\n\"Crop\"=dword:00000000\r\n"},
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
        std::string Warning = "(not set)";
        const TStoredSettings Stored = LoadStoredSettings(&Warning);
        EXPECT_EQ(Warning, "");
        // Nothing was made.
        EXPECT_EQ(fs::exists(Sandbox.IniFile()), !C.Ini.empty());
        EXPECT_EQ(fs::exists(Key), !C.Registry.empty());

        MainWindow Form;
        const TComposeSettings Window = Form.ComposeSettings();
        EXPECT_EQ(Stored.Compose.ImageHeight, Window.ImageHeight);
        EXPECT_EQ(Stored.Compose.Crop, Window.Crop);
        EXPECT_EQ(Stored.Compose.CropOffset, Window.CropOffset);
        EXPECT_EQ(Stored.Compose.Space, Window.Space);
        EXPECT_EQ(Stored.Compose.Icon, Window.Icon);
        EXPECT_TRUE(Stored.Compose.Text == Window.Text) << Stored.Compose.Text.size() << " / " << Window.Text.size();
        EXPECT_EQ(Stored.Compose.TextFont, Window.TextFont);
        EXPECT_EQ(Stored.Compose.TextSize, Window.TextSize);
        EXPECT_EQ(Stored.JpegQuality, JpegQualityOfPosition(Form.trcQuality->value()));
    }
}

TEST(StoredSettings, AValueThatCannotBeReadKeepsItsDefaultAndTheRestAreRead)
{
    TSettingsSandbox Sandbox;
    const fs::path Key = Sandbox.Folder() / "config" / "Velmora" / "duplora" / "Preferences";
    fs::create_directories(Key);
    WriteFile(Key / "values.reg", "\"ImageHeight\"=\"tall\"\r\n\"ImageSpace\"=dword:00000021\r\n"
                                  "\"TextFont\"=dword:00000001\r\n\"TextSize\"=dword:0000001c\r\n");
    const std::string Before = ReadFile(Key / "values.reg");
    std::string Warning;
    const TStoredSettings S = LoadStoredSettings(&Warning);
    EXPECT_EQ(S.Compose.ImageHeight, Setting::ImageHeight.Default);
    EXPECT_EQ(S.Compose.Space, 33);
    EXPECT_EQ(S.Compose.TextFont, Setting::TextFont.Default);
    EXPECT_EQ(S.Compose.TextSize, 28);
    EXPECT_EQ(Warning, "'ImageHeight' のデータ型が不正です");
    EXPECT_EQ(ReadFile(Key / "values.reg"), Before);
}

int main(int argc, char** argv)
{
    TApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
