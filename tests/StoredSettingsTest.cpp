// The settings the command line takes from the user's store: one value that
// cannot be read costs only itself, and reading never changes the store.
// That they are the ones the real main window loads for any store content is
// checked beside the window (CommandLineMatchesWindowTest).
#include "engine/StoredSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "SettingsSandbox.h"
#include "TestFiles.h"
#include "engine/SettingsTable.h"

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

TEST(StoredSettings, AValueThatCannotBeReadKeepsItsDefaultAndTheRestAreRead)
{
    TSettingsSandbox Sandbox;
    const fs::path Key = Sandbox.Folder() / "config" / "Velmora" / "duplora" / "Preferences";
    fs::create_directories(Key);
    WriteFile(Key / "values.reg", "\"ImageHeight\"=\"tall\"\r\n\"ImageSpace\"=dword:00000021\r\n"
                                  "\"TextFont\"=dword:00000001\r\n\"TextSize\"=dword:0000001c\r\n");
    const std::string Before = ReadFile(Key / "values.reg");
    std::optional<Exception> Warning;
    const TStoredSettings S = LoadStoredSettings(&Warning);
    EXPECT_EQ(S.ImageHeight, Setting::ImageHeight.Default);
    EXPECT_EQ(S.ImageSpace, 33);
    EXPECT_EQ(S.TextFont, Setting::TextFont.Default);
    EXPECT_EQ(S.TextSize, 28);
    ASSERT_TRUE(Warning);
    EXPECT_EQ(Warning->Code(), TMsg::RegistryWrongType);
    EXPECT_EQ(MessageText(Warning->Message()), "'ImageHeight' のデータ型が不正です");
    EXPECT_EQ(ReadFile(Key / "values.reg"), Before);
}
