/*
 * Runs the settings store against real files in a temporary folder and checks what lands on disk,
 * byte for byte in places. The store comes in two kinds: an INI file beside the executable, or a
 * tree of key folders holding values.reg files under the config folder. Constructing a
 * TSettingsStore looks for an existing store and asks the first-start question when it finds none.
 * After that a section is opened, values are read or written, and UpdateFile saves them. The
 * executable path and the question hook are static, so the fixture sets both before a test and
 * resets them after it.
 */
#include "engine/SettingsStore.h"
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TestFiles.h"
#include "platform/Exception.h"

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

// The program "lives" in a temporary bin folder and its key store in a
// temporary config folder; the first-start question is answered by the test.
class SettingsStoreTest : public ::testing::Test {
protected:
    // Both the environment and the executable path must point into the temporary folder before a
    // test constructs a store, because the constructor may create files at once. The home folder
    // is named but not created, while bin and config exist.
    void SetUp() override
    {
        fs::create_directories(FRoot / "bin");
        fs::create_directories(FRoot / "config");
        ::setenv("HOME", (FRoot / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (FRoot / "config").c_str(), 1);
        TSettingsStore::SetExecutablePath((FRoot / "bin/duplora").string());
        // 6 is the answer that selects the INI file; tests that want the registry call Answer
        // again with another value.
        Answer(6);
    }
    void TearDown() override
    {
        // The hook captures this fixture by pointer, and the static would outlive it, so it has to
        // be cleared before the fixture is destroyed.
        TSettingsStore::AskIniStyle = nullptr;
        TSettingsStore::SetExecutablePath("");
    }

    // Every question is counted and answered with Result.
    void Answer(int Result)
    {
        // Counting starts over with each call, so a test that changes the answer midway compares
        // FAsked with the questions asked since then.
        FAsked = 0;
        TSettingsStore::AskIniStyle = [this, Result](const std::string& Message) {
            ++FAsked;
            FMessage = Message;
            return Result;
        };
    }

    fs::path IniFile() const { return FRoot / "bin/duplora.ini"; }
    // Follows XDG_CONFIG_HOME from SetUp and the application name "duplora". A test that sets
    // another executable path must build its own path, as this one does not follow it.
    fs::path AppKey() const { return FRoot / "config/Velmora/duplora"; }

    // An empty key folder is enough for the store to count as present; no values.reg is needed.
    void MakeRegistryStore()
    {
        fs::create_directories(AppKey());
    }

    // Must stay declared before FRoot, which is initialised from it; members are initialised in
    // order of declaration.
    TTestFolder Folder{"settingsstore-"};
    const fs::path FRoot = Folder.Path();
    int FAsked = 0;
    std::string FMessage;
};

} // namespace

TEST_F(SettingsStoreTest, NamesComeFromTheExecutable)
{
    struct TCase {
        const char* Exe;
        const char* AppName;
        const char* IniFile;
    };
    // The last extension is dropped and nothing more: "other.bin.x" gives "other.bin". A dot in a
    // folder name such as "p.d" plays no part, and the leading dot of ".hidden" does not start an
    // extension, so that name stays whole.
    const TCase Cases[] = {
        {"/opt/p/duplora", "duplora", "/opt/p/duplora.ini"},
        {"/opt/p/duplora.exe", "duplora", "/opt/p/duplora.ini"},
        {"/opt/p.d/other.bin.x", "other.bin", "/opt/p.d/other.bin.ini"},
        {"/opt/p.d/plain", "plain", "/opt/p.d/plain.ini"},
        {"/opt/.hidden", ".hidden", "/opt/.hidden.ini"},
    };
    for (const TCase& C : Cases) {
        TSettingsStore::SetExecutablePath(C.Exe);
        EXPECT_EQ(TSettingsStore::GetAppName(), C.AppName);
        EXPECT_EQ(TSettingsStore::GetIniFileName(), C.IniFile);
        EXPECT_EQ(TSettingsStore::GetAppKeyPath(), std::string("\\Software\\Velmora\\") + C.AppName);
    }
    // Without an override, the running program.
    TSettingsStore::SetExecutablePath("");
    // The expected name is that of the test binary itself, so building this test under another
    // name makes these checks fail.
    EXPECT_EQ(TSettingsStore::GetAppName(), "SettingsStoreTest");
    EXPECT_EQ(fs::path(TSettingsStore::GetIniFileName()).filename(), "SettingsStoreTest.ini");
    EXPECT_TRUE(fs::path(TSettingsStore::GetIniFileName()).is_absolute());
}

TEST_F(SettingsStoreTest, FirstStartQuestionNamesBothPlacesByTheirPaths)
{
    // Below the home folder a path is shown from "~"; elsewhere in full. A
    // folder that merely begins with the home folder's name is not below it.
    struct TCase {
        fs::path Home;
        const char* IniFile;
        const char* Folder;
    };
    const std::string Root = FRoot.string();
    // Empty strings stand for "expect the full path". With the home folder at FRoot both places
    // are shortened; with FRoot/bi the INI path under FRoot/bin shares its leading characters but
    // not a folder, so a plain prefix comparison would wrongly shorten it.
    const TCase Cases[] = {
        {FRoot, "~/bin/duplora.ini", "~/config/Velmora/duplora"},
        {FRoot / "home", "", ""},
        {FRoot / "bi", "", ""},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Home.string());
        ::setenv("HOME", C.Home.c_str(), 1);
        const std::string Ini = *C.IniFile ? C.IniFile : Root + "/bin/duplora.ini";
        const std::string Folder = *C.Folder ? C.Folder : Root + "/config/Velmora/duplora";
        EXPECT_EQ(MessageText(TSettingsStore::IniStyleQuestion()),
                  "アプリケーションの設定をINIファイルに保存します。よろしいですか？\r\r"
                  "INIファイル: " + Ini + "\r"
                  "ユーザー設定フォルダー: " + Folder + "\r\r"
                  "INIファイルに保存した場合、アンインストールなどが容易になりますが、\r"
                  "マルチユーザー環境では設定が共有されてしまいます。\r\r"
                  "INIファイルを使用する場合は「はい」を、\r"
                  "ユーザー設定フォルダーを使用する場合は「いいえ」を選択して下さい。");
    }
}

TEST_F(SettingsStoreTest, FirstStartAnsweredYesCreatesAnEmptyIniFile)
{
    {
        TSettingsStore Ini;
        EXPECT_EQ(FAsked, 1);
        EXPECT_EQ(FMessage, MessageText(TSettingsStore::IniStyleQuestion()));
        EXPECT_EQ(Ini.IniStyle(), isIniFile);
        EXPECT_EQ(Ini.Registry(), nullptr);
        ASSERT_TRUE(fs::exists(IniFile()));
        // The file is created by the constructor and stays empty; its mere existence records the
        // choice.
        EXPECT_EQ(fs::file_size(IniFile()), 0u);
        Ini.OpenSection("Preferences", false);
        EXPECT_EQ(Ini.ReadInteger("Zoom", 100), 100);
        EXPECT_EQ(Ini.ReadString("Text", "def"), "def");
        EXPECT_TRUE(Ini.ReadBool("Crop", true));
    }
    EXPECT_FALSE(fs::exists(FRoot / "config/Velmora"));
    // Decided: the next start does not ask.
    TSettingsStore Again;
    // Still 1 from the first construction, since the empty INI file already counts as a store.
    EXPECT_EQ(FAsked, 1);
    EXPECT_EQ(Again.IniStyle(), isIniFile);
}

TEST_F(SettingsStoreTest, FirstStartAnsweredOtherwiseCreatesTheKey)
{
    // 7 and 2 both differ from 6, and any such answer here leads to the registry kind.
    for (int Result : {7, 2}) {
        // Without this the key left by the first round would be found in the second, and no
        // question would be asked.
        fs::remove_all(FRoot / "config/Velmora");
        Answer(Result);
        {
            TSettingsStore Ini;
            EXPECT_EQ(FAsked, 1);
            EXPECT_EQ(Ini.IniStyle(), isRegistry);
            ASSERT_NE(Ini.Registry(), nullptr);
            // Creating the application key does not leave it open; a key becomes current through
            // OpenSection or UpdateFile.
            EXPECT_FALSE(Ini.Registry()->HasCurrentKey());
        }
        EXPECT_TRUE(fs::is_directory(AppKey()));
        EXPECT_TRUE(fs::is_empty(AppKey()));
        EXPECT_FALSE(fs::exists(IniFile()));
        TSettingsStore Again;
        EXPECT_EQ(FAsked, 1);
        EXPECT_EQ(Again.IniStyle(), isRegistry);
    }
}

TEST_F(SettingsStoreTest, WithoutAQuestionHookTheIniFileIsChosen)
{
    // Replaces the hook from SetUp, so the constructor has nobody to ask and must decide by
    // itself.
    TSettingsStore::AskIniStyle = nullptr;
    TSettingsStore Ini;
    EXPECT_EQ(Ini.IniStyle(), isIniFile);
    EXPECT_TRUE(fs::exists(IniFile()));
}

TEST_F(SettingsStoreTest, IniFileThatCannotBeCreated)
{
    // A folder where the INI file should be, in a folder the user can write.
    fs::create_directory(IniFile());
    EXPECT_EQ(ErrorOf([] { TSettingsStore Ini; }), "ファイル " + IniFile().string() + " を作成できません（" + MessageText(FileErrorText(EISDIR)) + "）");
    // No store resulted: the next start asks again.
    fs::remove(IniFile());
    TSettingsStore Ini;
    // One question came from the failed construction and one from this one. The first shows that a
    // folder at the INI path is not taken for an existing INI file.
    EXPECT_EQ(FAsked, 2);
}

TEST_F(SettingsStoreTest, IniPasses)
{
    WriteFile(IniFile(), "; edited by hand\r\n[preferences]\r\nZoom = 500\r\nCaption=x\r\n");
    {
        TSettingsStore Ini;
        EXPECT_EQ(FAsked, 0);
        Ini.OpenSection("Preferences", false);
        // Section and key are found whatever their letter case, and the blanks around "=" in the
        // file are not part of the name or the value.
        EXPECT_EQ(Ini.ReadInteger("zoom", 100), 500);
        // The section is not consulted in the INI kind before a write.
        TSettingsStore NoSection;
        // The file holds Zoom = 500, but without an open section the read falls back to its
        // default of 7, while a write throws.
        EXPECT_EQ(NoSection.ReadInteger("Zoom", 7), 7);
        EXPECT_EQ(ErrorOf([&] { NoSection.WriteInteger("Zoom", 1); }), "カレントセクションが設定されていません。");
    }
    {
        TSettingsStore Ini;
        Ini.OpenSection("Preferences", true);
        Ini.WriteInteger("Zoom", 200);
        Ini.WriteBool("Crop", false);
        Ini.WriteString("Text", "立体写真");
        Ini.OpenSection("RecentFiles", true);
        Ini.WriteInteger("Count", 0);
        // Released without UpdateFile: nothing reaches the file.
    }
    EXPECT_EQ(ReadFile(IniFile()), "; edited by hand\r\n[preferences]\r\nZoom = 500\r\nCaption=x\r\n");
    {
        TSettingsStore Ini;
        Ini.OpenSection("Preferences", true);
        Ini.WriteInteger("Zoom", 200);
        Ini.WriteBool("Crop", false);
        Ini.WriteString("Text", "立体写真");
        Ini.OpenSection("RecentFiles", true);
        Ini.WriteInteger("Count", 0);
        Ini.UpdateFile();
        // UpdateFile leaves the section: its name is now empty, yet the store still reports a
        // section as open.
        EXPECT_TRUE(Ini.SectionOpen());
        EXPECT_EQ(Ini.Section(), "");
    }
    // Saving rewrites the file: the comment line is gone and "Zoom = 500" becomes "Zoom=200" in
    // its old place. The section keeps the spelling found in the file, new keys follow the old
    // ones, and a blank line ends each section. Text is stored as Shift_JIS, two bytes for each of
    // these four characters, and comes back as UTF-8 below.
    EXPECT_EQ(ReadFile(IniFile()), "[preferences]\r\nZoom=200\r\nCaption=x\r\nCrop=0\r\n"
                                   "Text=\x97\xA7\x91\xCC\x8E\xCA\x90\x5E\r\n\r\n"
                                   "[RecentFiles]\r\nCount=0\r\n\r\n");
    TSettingsStore Ini;
    Ini.OpenSection("Preferences", false);
    EXPECT_EQ(Ini.ReadString("Text", ""), "立体写真");
    EXPECT_FALSE(Ini.ReadBool("Crop", true));
}

TEST_F(SettingsStoreTest, RegistryPasses)
{
    MakeRegistryStore();
    {
        TSettingsStore Ini;
        EXPECT_EQ(Ini.IniStyle(), isRegistry);
        // A section whose key is missing: defaults, and writes are refused.
        Ini.OpenSection("Preferences", false);
        EXPECT_FALSE(Ini.SectionOpen());
        EXPECT_EQ(Ini.ReadInteger("Zoom", 100), 100);
        EXPECT_EQ(Ini.ReadString("Text", "def"), "def");
        EXPECT_EQ(ErrorOf([&] { Ini.WriteInteger("Zoom", 1); }), "カレントセクションが設定されていません。");
        EXPECT_FALSE(fs::exists(AppKey() / "Preferences"));
    }
    {
        TSettingsStore Ini;
        EXPECT_EQ(ErrorOf([&] { Ini.WriteString("Text", "x"); }), "カレントセクションが設定されていません。");
        Ini.OpenSection("Preferences", true);
        EXPECT_EQ(Ini.Registry()->CurrentPath(), "Software\\Velmora\\duplora\\Preferences");
        Ini.WriteInteger("Zoom", 200);
        Ini.WriteString("Text", "");
        Ini.WriteString("Caption", "  blanks kept  ");
        Ini.WriteBool("Crop", true);
        // The section's writes reach the store together when it is left.
        EXPECT_FALSE(fs::exists(AppKey() / "Preferences/values.reg"));
        // Leaving the section is what writes values.reg, in the order the values were set; 200
        // appears as hexadecimal c8.
        Ini.UpdateFile();
        EXPECT_EQ(ReadFile(AppKey() / "Preferences/values.reg"),
                  "\"Zoom\"=dword:000000c8\n\"Text\"=\"\"\n\"Caption\"=\"  blanks kept  \"\n\"Crop\"=dword:00000001\n");
        // The application key is now current: a later write goes to it.
        EXPECT_TRUE(Ini.SectionOpen());
        EXPECT_EQ(Ini.Section(), "");
        EXPECT_EQ(Ini.Registry()->CurrentPath(), "Software\\Velmora\\duplora");
        Ini.WriteInteger("Version", 1);
    }
    // It reaches the store when the store object ends.
    EXPECT_EQ(ReadFile(AppKey() / "values.reg"), "\"Version\"=dword:00000001\n");
    EXPECT_FALSE(fs::exists(IniFile()));
    TSettingsStore Ini;
    Ini.OpenSection("Preferences", false);
    EXPECT_EQ(Ini.ReadInteger("Zoom", 100), 200);
    // A stored empty string is a value of its own and is returned as such, not replaced by the
    // default.
    EXPECT_EQ(Ini.ReadString("Text", "def"), "");
    EXPECT_EQ(Ini.ReadString("Caption", ""), "  blanks kept  ");
    EXPECT_TRUE(Ini.ReadBool("Crop", false));
    // A missing value gives the default, but one of the wrong type throws, so the default cannot
    // hide a mismatch.
    EXPECT_EQ(ErrorOf([&] { Ini.ReadInteger("Text", 0); }), "'Text' のデータ型が不正です");
}

TEST_F(SettingsStoreTest, BothStoresPresentMeansTheRegistry)
{
    const std::string IniText = "[Preferences]\r\nZoom=300\r\n";
    WriteFile(IniFile(), IniText);
    MakeRegistryStore();
    TIniStyle Style = isIniFile;
    EXPECT_TRUE(TSettingsStore::GetIniStyle(Style));
    EXPECT_EQ(Style, isRegistry);
    {
        TSettingsStore Ini;
        EXPECT_EQ(Ini.IniStyle(), isRegistry);
        Ini.OpenSection("Preferences", true);
        // The INI file's 300 is not consulted once the registry is chosen; the default shows that
        // the two stores are not merged.
        EXPECT_EQ(Ini.ReadInteger("Zoom", 100), 100);
        Ini.WriteInteger("Zoom", 50);
        Ini.UpdateFile();
    }
    EXPECT_EQ(ReadFile(IniFile()), IniText);
}

TEST_F(SettingsStoreTest, DetectIniStyleHandsOverTheRegistryObject)
{
    // 9 is no kind the tests use, so an unchanged Style can be told from one that was set.
    TIniStyle Style = static_cast<TIniStyle>(9);
    std::unique_ptr<TRegistry> Registry;
    // Neither store: false, Style untouched, the caller keeps the object.
    EXPECT_FALSE(TSettingsStore::DetectIniStyle(Style, Registry, false));
    EXPECT_EQ(Style, static_cast<TIniStyle>(9));
    EXPECT_NE(Registry, nullptr);
    // The last argument decides what happens when no store is found: with false the registry
    // object stays with the caller, with true it is released and the pointer comes back null.
    EXPECT_FALSE(TSettingsStore::DetectIniStyle(Style, Registry, true));
    EXPECT_EQ(Registry, nullptr);
    EXPECT_FALSE(TSettingsStore::GetIniStyle(Style));

    WriteFile(IniFile(), "");
    EXPECT_TRUE(TSettingsStore::DetectIniStyle(Style, Registry, false));
    EXPECT_EQ(Style, isIniFile);
    // When the INI file is the store, the registry object is released even though the last
    // argument is false.
    EXPECT_EQ(Registry, nullptr);

    MakeRegistryStore();
    EXPECT_TRUE(TSettingsStore::DetectIniStyle(Style, Registry, false));
    EXPECT_EQ(Style, isRegistry);
    // The object handed over has no key open yet, so the caller has to open one before using it.
    ASSERT_NE(Registry, nullptr);
    EXPECT_FALSE(Registry->HasCurrentKey());
}

TEST_F(SettingsStoreTest, ChangeIniStyleBothWays)
{
    WriteFile(IniFile(), "[Preferences]\r\nZoom=300\r\n");
    // Called without a function to fill the new store, the change carries nothing over: Zoom=300
    // is lost with the INI file and the new key is empty.
    TSettingsStore::ChangeIniStyle(isRegistry);
    EXPECT_FALSE(fs::exists(IniFile()));
    EXPECT_TRUE(fs::is_directory(AppKey()));
    EXPECT_TRUE(fs::is_empty(AppKey()));

    {
        TSettingsStore Ini;
        EXPECT_EQ(FAsked, 0);
        Ini.OpenSection("Preferences", true);
        Ini.WriteInteger("Zoom", 300);
        // The second section gives the key two subfolders, so the change back has to remove a
        // whole tree and not just an empty folder.
        Ini.OpenSection("RecentFiles", true);
        Ini.WriteInteger("Count", 0);
        Ini.UpdateFile();
    }
    TSettingsStore::ChangeIniStyle(isIniFile);
    EXPECT_FALSE(fs::exists(AppKey()));
    // Removal stops at the application's own key; the Velmora folder above it stays.
    EXPECT_TRUE(fs::is_directory(FRoot / "config/Velmora"));
    ASSERT_TRUE(fs::exists(IniFile()));
    EXPECT_EQ(fs::file_size(IniFile()), 0u);
    TIniStyle Style = isRegistry;
    EXPECT_TRUE(TSettingsStore::GetIniStyle(Style));
    EXPECT_EQ(Style, isIniFile);
}

TEST_F(SettingsStoreTest, ChangeIniStyleWritesTheNewStoreBeforeDeletingTheOld)
{
    // The new store is filled while the old one still exists.
    WriteFile(IniFile(), "[Preferences]\r\nZoom=300\r\n");
    bool OldStillThere = false;
    // The function receives the new store already constructed. Checking for the old INI file from
    // inside it is what proves the order, since by the time ChangeIniStyle returns that file is
    // gone.
    EXPECT_TRUE(TSettingsStore::ChangeIniStyle(isRegistry, [&](TSettingsStore& Ini) {
        OldStillThere = fs::exists(IniFile());
        EXPECT_EQ(Ini.IniStyle(), isRegistry);
        Ini.OpenSection("Preferences", true);
        Ini.WriteInteger("Zoom", 300);
        Ini.UpdateFile();
    }));
    EXPECT_TRUE(OldStillThere);
    EXPECT_FALSE(fs::exists(IniFile()));
    // 300 is hexadecimal 12c, written as eight digits.
    EXPECT_EQ(ReadFile(AppKey() / "Preferences/values.reg"), "\"Zoom\"=dword:0000012c\n");

    // A new store that cannot be made leaves the old one whole: a folder
    // stands where the INI file would be.
    fs::create_directory(IniFile());
    EXPECT_EQ(ErrorOf([] { TSettingsStore::ChangeIniStyle(isIniFile, [](TSettingsStore&) {}); }),
              "ファイル " + IniFile().string() + " を作成できません（" + MessageText(FileErrorText(EISDIR)) + "）");
    EXPECT_EQ(ReadFile(AppKey() / "Preferences/values.reg"), "\"Zoom\"=dword:0000012c\n");
    // The folder must go, or the next attempt would fail on creating the file and never reach the
    // function that throws.
    fs::remove(IniFile());

    // Nor does one whose writing fails; what was made of it is removed again.
    EXPECT_EQ(ErrorOf([] {
                  TSettingsStore::ChangeIniStyle(isIniFile, [](TSettingsStore& Ini) {
                      Ini.OpenSection("Preferences", true);
                      Ini.WriteInteger("Zoom", 300);
                      // Thrown after the new INI file was created but before UpdateFile, so the
                      // cleanup has an empty file to remove. The exception still reaches the
                      // caller.
                      throw Exception(TMsg::DiskFull);
                  });
              }),
              "ディスクの空き容量が足りません");
    EXPECT_FALSE(fs::exists(IniFile()));
    EXPECT_EQ(ReadFile(AppKey() / "Preferences/values.reg"), "\"Zoom\"=dword:0000012c\n");
    // Starts as the opposite kind, so the check below passes only if GetIniStyle really set it.
    TIniStyle Style = isIniFile;
    EXPECT_TRUE(TSettingsStore::GetIniStyle(Style));
    EXPECT_EQ(Style, isRegistry);
}

TEST_F(SettingsStoreTest, ChangeIniStyleNoOps)
{
    // No store at all: nothing is created.
    TSettingsStore::ChangeIniStyle(isIniFile);
    TSettingsStore::ChangeIniStyle(isRegistry);
    EXPECT_FALSE(fs::exists(IniFile()));
    EXPECT_FALSE(fs::exists(FRoot / "config/Velmora"));

    // The kind in use: its contents stay.
    WriteFile(IniFile(), "[Preferences]\r\nZoom=300\r\n");
    // Recreating a store of the same kind would empty it, so the text must be unchanged
    // afterwards.
    TSettingsStore::ChangeIniStyle(isIniFile);
    EXPECT_EQ(ReadFile(IniFile()), "[Preferences]\r\nZoom=300\r\n");
    fs::remove(IniFile());
    MakeRegistryStore();
    WriteFile(AppKey() / "values.reg", "\"Zoom\"=dword:00000001\n");
    TSettingsStore::ChangeIniStyle(isRegistry);
    EXPECT_EQ(ReadFile(AppKey() / "values.reg"), "\"Zoom\"=dword:00000001\n");
    EXPECT_FALSE(fs::exists(IniFile()));
}

TEST_F(SettingsStoreTest, AnotherExecutableNameHasItsOwnStores)
{
    WriteFile(IniFile(), "[Preferences]\r\nZoom=300\r\n");
    TSettingsStore::SetExecutablePath((FRoot / "bin/stereo").string());
    // Sets the registry answer and restarts the count. The INI file of "duplora" does not count
    // for "stereo", so the question is asked.
    Answer(7);
    {
        TSettingsStore Ini;
        EXPECT_EQ(FAsked, 1);
        EXPECT_EQ(Ini.GetKeyPath("Preferences"), "\\Software\\Velmora\\stereo\\Preferences");
        EXPECT_EQ(Ini.GetKeyPath(""), "\\Software\\Velmora\\stereo");
        Ini.OpenSection("Preferences", true);
        EXPECT_EQ(Ini.ReadInteger("Zoom", 100), 100);
        // No UpdateFile follows: in the registry kind the destructor writes the open section,
        // whereas the INI kind drops unsaved changes.
        Ini.WriteInteger("Zoom", 50);
    }
    EXPECT_TRUE(fs::exists(FRoot / "config/Velmora/stereo/Preferences/values.reg"));
    EXPECT_FALSE(fs::exists(AppKey()));
    EXPECT_EQ(ReadFile(IniFile()), "[Preferences]\r\nZoom=300\r\n");
}

TEST_F(SettingsStoreTest, DamagedStoresGiveDefaults)
{
    // The length of 25 is given because the text contains a zero byte, at which a plain C string
    // would end after 17 bytes. Zoom=1 does stand in the file, but the damage before it keeps it
    // from being found, and the read does not throw.
    WriteFile(IniFile(), std::string("\xff\xfe[Preferences]\r\n\0garbage", 25) + "\r\nZoom=1\r\n");
    {
        TSettingsStore Ini;
        Ini.OpenSection("Preferences", false);
        EXPECT_EQ(Ini.ReadInteger("Zoom", 100), 100);
    }
    fs::remove(IniFile());
    fs::create_directories(AppKey() / "Preferences");
    // The second line breaks off before its closing quote. Damage costs that value alone: the
    // intact line before it still reads as hexadecimal 32, which is 50, and Text falls back to its
    // default.
    WriteFile(AppKey() / "Preferences/values.reg", "\"Zoom\"=dword:00000032\n\"Text\"=\"cut in ha");
    TSettingsStore Ini;
    Ini.OpenSection("Preferences", false);
    EXPECT_EQ(Ini.ReadInteger("Zoom", 100), 50);
    EXPECT_EQ(Ini.ReadString("Text", "def"), "def");
}
