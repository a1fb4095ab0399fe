/*
 * Tests a settings store that works like a registry but keeps each key as a folder and the key's
 * values as text in a values.reg file inside it. The tests drive TRegistry and then check the
 * result twice, through its own calls and by looking at the folders and files directly. Written
 * values are held in the object until the key is closed, another key is opened or the object ends,
 * so a test has to do one of these before the file shows them. The parser is also tested alone, on
 * text that is well formed, damaged or very large, and on stored sample files.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FileReplacements.h"
#include "TestFiles.h"
#include "platform/Exception.h"
#include "tests/fuzz/RegValueRoundTrip.h"

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

// A store folder of its own for every test: XDG_CONFIG_HOME points into a
// temporary folder, and HOME too, so nothing can reach the real ~/.config.
class RegistryTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process and one test changes it, so both variables are
    // overwritten before each test. Only the config folder is created; the home folder is just a
    // path that the fallback is compared with.
    void SetUp() override
    {
        FConfig = FRoot / "config";
        fs::create_directory(FConfig);
        ::setenv("HOME", (FRoot / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", FConfig.c_str(), 1);
    }

    // Must stay declared before FRoot, which is initialised from its path: members are initialised
    // in the order of their declaration.
    TTestFolder Folder{"registry-"};
    const fs::path FRoot = Folder.Path();
    fs::path FConfig;
};

} // namespace

TEST_F(RegistryTest, StoreFolderFollowsXdgConfigHome)
{
    EXPECT_EQ(TRegistry::StoreFolder(), FConfig.string());
    // A relative XDG_CONFIG_HOME is not used, as the base-directory rules say.
    ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    // A rejected value counts as no value at all: the folder becomes .config under HOME, the same
    // result as for the unset variable below.
    EXPECT_EQ(TRegistry::StoreFolder(), (FRoot / "home/.config").string());
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(TRegistry::StoreFolder(), (FRoot / "home/.config").string());
}

TEST_F(RegistryTest, KeysAreFoldersCreatedWithTheirParents)
{
    TRegistry Reg;
    EXPECT_FALSE(Reg.KeyExists("\\Software\\Velmora\\duplora"));
    // With false as its second argument OpenKey only opens what exists. A failed attempt leaves no
    // current key and creates none of the folders on the way.
    EXPECT_FALSE(Reg.OpenKey("\\Software\\Velmora\\duplora\\Preferences", false));
    EXPECT_FALSE(Reg.HasCurrentKey());
    EXPECT_FALSE(fs::exists(FConfig / "Velmora"));

    ASSERT_TRUE(Reg.OpenKey("\\Software\\Velmora\\duplora\\Preferences", true));
    // The Software part of a key path has no folder of its own. It stands for the store folder
    // itself, so the folders on disk begin with the part after it.
    EXPECT_TRUE(fs::is_directory(FConfig / "Velmora/duplora/Preferences"));
    // The current path is reported without the leading backslash, although the key was opened with
    // one.
    EXPECT_EQ(Reg.CurrentPath(), "Software\\Velmora\\duplora\\Preferences");
    EXPECT_EQ(Reg.CurrentFolder(), (FConfig / "Velmora/duplora/Preferences").string());
    EXPECT_TRUE(Reg.KeyExists("\\Software\\Velmora\\duplora"));
    // KeyExists leaves the current key alone.
    EXPECT_EQ(Reg.CurrentPath(), "Software\\Velmora\\duplora\\Preferences");

    // A path without the leading "\" starts at the current key.
    ASSERT_TRUE(Reg.OpenKey("Sub", true));
    EXPECT_EQ(Reg.CurrentPath(), "Software\\Velmora\\duplora\\Preferences\\Sub");
    Reg.CloseKey();
    EXPECT_FALSE(Reg.HasCurrentKey());
    EXPECT_EQ(Reg.CurrentPath(), "");

    // Creating a key that already exists succeeds as well, so callers need not check first. Unlike
    // OpenKey, CreateKey does not make the key current, as the last check of this test shows.
    EXPECT_TRUE(Reg.CreateKey("\\Software\\Velmora\\other\\A\\B"));
    EXPECT_TRUE(Reg.CreateKey("\\Software\\Velmora\\other\\A\\B"));
    EXPECT_TRUE(fs::is_directory(FConfig / "Velmora/other/A/B"));
    EXPECT_FALSE(Reg.HasCurrentKey());
}

TEST_F(RegistryTest, KeyNamesMatchWithoutRegardToCase)
{
    TRegistry Reg;
    Reg.CreateKey("\\Software\\Velmora\\duplora");
    EXPECT_TRUE(Reg.KeyExists("\\SOFTWARE\\velmora\\DUPLORA"));
    ASSERT_TRUE(Reg.OpenKey("\\software\\VELMORA\\Duplora\\Preferences", true));
    // The path comes back in the spelling of the folders that already exist, not in the one passed
    // to OpenKey. Only the new last part takes its spelling from the call.
    EXPECT_EQ(Reg.CurrentPath(), "Software\\Velmora\\duplora\\Preferences");
    // The file system may tell upper from lower case, so a lookup by exact name would have created
    // a second folder next to the first. One entry on each level shows that the existing folders
    // were reused.
    EXPECT_EQ(std::distance(fs::directory_iterator(FConfig), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(FConfig / "Velmora"), fs::directory_iterator()), 1);
}

TEST_F(RegistryTest, PathsThatLeaveTheStoreAreRefused)
{
    TRegistry Reg;
    Reg.CreateKey("\\Software\\Velmora\\duplora");
    // The paths cover parts made of dots, a slash inside a name, a root other than Software and
    // paths that name no key. The name values.reg is refused in any case of letters, because a
    // subkey folder of that name would take the place of the parent key's value file.
    for (const char* Path : {"\\Software\\..\\escape", "\\Software\\Velmora\\..\\..\\escape", "\\Software\\.",
                             "\\Software\\a/b", "\\Software\\Velmora\\duplora\\values.reg",
                             "\\Software\\Velmora\\duplora\\VALUES.REG", "\\System\\x", "\\", ""}) {
        // CreateKey reports a refused path by throwing, with the path in the message exactly as it
        // was passed. The other three calls answer false for the same path.
        EXPECT_EQ(ErrorOf([&] { Reg.CreateKey(Path); }), std::string("キー ") + Path + " の作成に失敗しました");
        EXPECT_FALSE(Reg.OpenKey(Path, true)) << Path;
        EXPECT_FALSE(Reg.KeyExists(Path)) << Path;
        EXPECT_FALSE(Reg.DeleteKey(Path)) << Path;
    }
    // The store folder lies directly under FRoot, so this is where a path with one step up from
    // Software would have ended.
    EXPECT_FALSE(fs::exists(FRoot / "escape"));
    EXPECT_FALSE(fs::exists(FConfig / "a"));
    EXPECT_TRUE(fs::is_directory(FConfig / "Velmora/duplora"));
    // The Software key is the whole store folder: it is never deleted.
    EXPECT_TRUE(Reg.KeyExists("\\Software"));
    // The result is false although the key exists, and the folders below it are still there
    // afterwards.
    EXPECT_FALSE(Reg.DeleteKey("\\Software"));
    EXPECT_TRUE(fs::is_directory(FConfig / "Velmora/duplora"));
}

TEST_F(RegistryTest, ValuesAreWrittenInRegSyntax)
{
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Velmora\\duplora\\Preferences", true));
    EXPECT_FALSE(Reg.ValueExists("Zoom"));
    Reg.WriteInteger("Zoom", 10);
    Reg.WriteBool("Crop", true);
    Reg.WriteInteger("Left", -1);
    // A backslash and a quote each need a backslash before them in the file, while the Japanese
    // characters are written as they are.
    Reg.WriteString("Text", "C:\\dir \"q\" 日本語");
    Reg.WriteString("Empty", "");
    // A line break cannot stand inside a quoted value, since the format has one value per line.
    // The text is therefore written as hex(1): two bytes for each UTF-16 unit, low byte first, and
    // a closing zero, so "a" becomes 61,00.
    Reg.WriteString("Lines", "a\r\nb");
    Reg.WriteInteger("zoom", 200);  // same value, other case: replaced in place
    // The writes reach the file together when the key closes.
    EXPECT_FALSE(fs::exists(FConfig / "Velmora/duplora/Preferences/values.reg"));
    // A value that is still waiting to be written can already be read back through the same
    // object.
    EXPECT_EQ(Reg.ReadInteger("Zoom"), 200);
    Reg.CloseKey();
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Velmora\\duplora\\Preferences", false));
    // The whole text is compared, so order and spelling count too. The later write under the name
    // zoom changed the number to 200, which is c8 in hex, but kept the first spelling and the
    // first place. The -1 is stored as its 32-bit pattern ffffffff and reads back as -1.
    EXPECT_EQ(ReadFile(FConfig / "Velmora/duplora/Preferences/values.reg"),
              "\"Zoom\"=dword:000000c8\n"
              "\"Crop\"=dword:00000001\n"
              "\"Left\"=dword:ffffffff\n"
              "\"Text\"=\"C:\\\\dir \\\"q\\\" 日本語\"\n"
              "\"Empty\"=\"\"\n"
              "\"Lines\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\n");
    EXPECT_TRUE(Reg.ValueExists("ZOOM"));
    EXPECT_EQ(Reg.ReadInteger("Zoom"), 200);
    EXPECT_EQ(Reg.ReadInteger("Left"), -1);
    EXPECT_TRUE(Reg.ReadBool("Crop"));
    EXPECT_EQ(Reg.ReadString("Text"), "C:\\dir \"q\" 日本語");
    EXPECT_EQ(Reg.ReadString("Empty"), "");
    EXPECT_EQ(Reg.ReadString("Lines"), "a\r\nb");
    // The folder holds the value file alone, so writing has left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(FConfig / "Velmora/duplora/Preferences"), fs::directory_iterator()), 1);
}

TEST_F(RegistryTest, ValueErrors)
{
    TRegistry Reg;
    // No key is open yet, so both writing and reading must throw instead of falling back to some
    // default place or value.
    EXPECT_EQ(ErrorOf([&] { Reg.WriteInteger("Zoom", 1); }), "'Zoom' の設定に失敗しました");
    EXPECT_EQ(ErrorOf([&] { Reg.ReadInteger("Zoom"); }), "'Zoom' の取得に失敗しました");
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Velmora\\duplora", true));
    Reg.WriteInteger("Zoom", 1);
    Reg.WriteString("Text", "1");
    // Values are not converted between kinds: even the string "1" cannot be read as a number or a
    // Boolean. A wrong kind gives a different message from a missing value.
    EXPECT_EQ(ErrorOf([&] { Reg.ReadString("Zoom"); }), "'Zoom' のデータ型が不正です");
    EXPECT_EQ(ErrorOf([&] { Reg.ReadInteger("Text"); }), "'Text' のデータ型が不正です");
    EXPECT_EQ(ErrorOf([&] { Reg.ReadBool("Text"); }), "'Text' のデータ型が不正です");
    EXPECT_EQ(ErrorOf([&] { Reg.ReadString("Missing"); }), "'Missing' の取得に失敗しました");
    // A name with a line break would split its line in the file, so it is refused at the call and
    // not later when the key is written.
    EXPECT_EQ(ErrorOf([&] { Reg.WriteString("Bad\nName", "x"); }), "'Bad\nName' の設定に失敗しました");
    // A key deleted under the open key takes writes no more.
    EXPECT_TRUE(Reg.DeleteKey("\\Software\\Velmora\\duplora"));
    // The two values written above had not reached a file yet. They are gone with the key, and the
    // refused write after this must not bring the folder back.
    EXPECT_FALSE(Reg.ValueExists("Zoom"));
    EXPECT_EQ(ErrorOf([&] { Reg.WriteInteger("Zoom", 2); }), "'Zoom' の設定に失敗しました");
    EXPECT_FALSE(fs::exists(FConfig / "Velmora/duplora"));
}

TEST_F(RegistryTest, UnreadableValuesFileIsNotReplaced)
{
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Velmora\\duplora", true));
    // A folder in place of the value file makes a file that exists but cannot be read. The file
    // inside shows whether anything tried to clear it away.
    fs::create_directory(FConfig / "Velmora/duplora/values.reg");
    WriteFile(FConfig / "Velmora/duplora/values.reg/keep", "x");
    EXPECT_FALSE(Reg.ValueExists("Zoom"));
    // Reading treats the key as having no values, but writing must fail: starting again from an
    // empty list would replace contents that could not be read.
    EXPECT_EQ(ErrorOf([&] { Reg.WriteInteger("Zoom", 2); }), "'Zoom' の設定に失敗しました");
    EXPECT_EQ(ReadFile(FConfig / "Velmora/duplora/values.reg/keep"), "x");
}

TEST_F(RegistryTest, DeleteKeyTakesItsSubKeysAndKeepsTheParent)
{
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Velmora\\duplora\\Preferences", true));
    Reg.WriteInteger("Zoom", 1);
    // Opening the next key writes out the values of the one before, so the folders to be deleted
    // hold real value files, on more than one level.
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Velmora\\duplora\\RecentFiles\\Deeper", true));
    Reg.WriteString("File1", "a");
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Velmora\\duplora", false));
    Reg.WriteInteger("Top", 1);
    Reg.CreateKey("\\Software\\Velmora\\sibling");
    Reg.CloseKey();

    EXPECT_TRUE(Reg.DeleteKey("\\Software\\Velmora\\duplora"));
    EXPECT_FALSE(Reg.KeyExists("\\Software\\Velmora\\duplora"));
    EXPECT_TRUE(Reg.KeyExists("\\Software\\Velmora"));
    EXPECT_TRUE(Reg.KeyExists("\\Software\\Velmora\\sibling"));
    // Deleting a key that is no longer there is answered with false, not with an exception.
    EXPECT_FALSE(Reg.DeleteKey("\\Software\\Velmora\\duplora"));

    // Relative to the current key.
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Velmora", false));
    EXPECT_TRUE(Reg.DeleteKey("sibling"));
    EXPECT_FALSE(fs::exists(FConfig / "Velmora/sibling"));
}

TEST_F(RegistryTest, ValueFileParsing)
{
    // A .reg export fragment with its header, a wrapped hex list, an
    // expandable string, the unnamed value and kinds the store never writes.
    const std::string Text = "Windows Registry Editor Version 5.00\r\n"
                             "\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Velmora\\duplora]\r\n"
                             "; comment\r\n"
                             "@=\"default\"\r\n"
                             "\"Path\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,\\\r\n"
                             "  2f,00,78,00,00,00\r\n"
                             "\"Bin\"=hex:01,02,ff\r\n"
                             "\"Small\"=dword:a\r\n"
                             "\"Q\" = \"a\\\\b\\\"c\"\r\n"
                             "\"Back\\slash\"=\"x\\y\"\r\n";
    // The header, the blank line, the section line and the comment produce no values, which leaves
    // the six named or unnamed entries in the order of the text.
    const std::vector<TRegValue> Values = TRegistry::ParseValueFile(Text);
    ASSERT_EQ(Values.size(), 6u);
    // The @ entry is the unnamed value, and its name is the empty string. ReadString("") finds it
    // further down.
    EXPECT_EQ(Values[0], (TRegValue{"", REG_SZ, "default", false}));
    EXPECT_EQ(Values[1].Kind, REG_EXPAND_SZ);
    // The list goes on after the backslash at the end of its first line: 12 bytes there and 6 on
    // the next make 18, which is eight characters and a closing zero of two bytes each.
    EXPECT_EQ(Values[1].Data.size(), 18u);
    EXPECT_EQ(Values[2], (TRegValue{"Bin", REG_BINARY, "\x01\x02\xff", true}));
    // Fewer than eight hex digits are accepted, and the number is kept as four bytes, lowest
    // first. The length is passed because the zero bytes would otherwise end the string early.
    EXPECT_EQ(Values[3], (TRegValue{"Small", REG_DWORD, std::string("\x0a\0\0\0", 4), false}));
    EXPECT_EQ(Values[4], (TRegValue{"Q", REG_SZ, "a\\b\"c", false}));
    // A backslash that is followed by neither a quote nor another backslash is kept as an ordinary
    // character, in names as well as in data.
    EXPECT_EQ(Values[5], (TRegValue{"Back\\slash", REG_SZ, "x\\y", false}));
    // Formatting and parsing again keeps every value.
    EXPECT_EQ(TRegistry::ParseValueFile(TRegistry::FormatValueFile(Values)), Values);

    fs::create_directories(FConfig / "Velmora/duplora");
    WriteFile(FConfig / "Velmora/duplora/values.reg", Text);
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Velmora\\duplora", false));
    // The stored bytes are turned into text and the closing zero is dropped. The variable between
    // the percent signs is not replaced, even though the kind is the expandable one.
    EXPECT_EQ(Reg.ReadString("Path"), "%HOME%/x");
    EXPECT_EQ(Reg.ReadString(""), "default");
    EXPECT_EQ(Reg.ReadInteger("Small"), 10);
    EXPECT_EQ(ErrorOf([&] { Reg.ReadString("Bin"); }), "'Bin' のデータ型が不正です");
    // A write keeps the values it does not touch, in their own form.
    Reg.WriteInteger("Small", 11);
    EXPECT_EQ(TRegistry::ParseValueFile(ReadFile(FConfig / "Velmora/duplora/values.reg")).size(), 6u);
    EXPECT_EQ(Reg.ReadString("Path"), "%HOME%/x");
}

TEST_F(RegistryTest, DamagedValueFileKeepsWhatCanBeRead)
{
    struct TCase {
        const char* Name;
        std::string Text;
        std::vector<std::string> Names;  // values that survive
    };
    // Two sound lines that must survive in each case. Damage placed after them shows that earlier
    // values are kept, and damage placed before them shows that the parser picks up again on the
    // next line.
    const std::string Good = "\"A\"=dword:00000001\n\"B\"=\"text\"\n";
    // Texts with zero bytes are built with an explicit length, since a plain literal would stop at
    // the first zero. Changing such a text means counting its bytes again.
    const TCase Cases[] = {
        {"cut in a string", Good + "\"C\"=\"unterminat", {"A", "B"}},
        {"cut in a name", Good + "\"C", {"A", "B"}},
        {"cut after a continuation", Good + "\"C\"=hex:01,\\", {"A", "B"}},
        {"cut in a dword", "\"C\"=dword:\n" + Good, {"A", "B"}},
        {"dword too long", "\"C\"=dword:123456789\n" + Good, {"A", "B"}},
        {"text after a string", "\"C\"=\"x\" junk\n" + Good, {"A", "B"}},
        {"zero bytes", std::string("\"C\"=\"x\0y\"\n\0\0\n", 13) + Good, {"C", "A", "B"}},
        {"binary garbage", std::string("\xff\xfe\x00\x01=\"\"\"\n", 9) + Good + "\x80\x81\n", {"A", "B"}},
        {"duplicates", Good + "\"a\"=dword:00000002\n", {"A", "B"}},
        {"bad hex kind", "\"C\"=hex(zz):01\n\"D\"=hex:0g\n" + Good, {"A", "B"}},
    };
    for (const TCase& C : Cases) {
        std::vector<std::string> Names;
        for (const TRegValue& V : TRegistry::ParseValueFile(C.Text))
            Names.push_back(V.Name);
        EXPECT_EQ(Names, C.Names) << C.Name;
    }
    // For a repeated name the last data wins, but it stays at the place of the first entry: A is
    // still at index 0 and now holds 2 instead of 1.
    EXPECT_EQ(TRegistry::ParseValueFile(Good + "\"a\"=dword:00000002\n")[0].Data, std::string("\2\0\0\0", 4));

    // A 10 MB line does not hide the lines around it.
    const auto Values = TRegistry::ParseValueFile("\"Big\"=\"" + std::string(10u << 20, 'x') + "\"\n" + Good);
    ASSERT_EQ(Values.size(), 3u);
    EXPECT_EQ(Values[0].Data.size(), 10u << 20);
}


TEST_F(RegistryTest, AKeyIsWrittenOnceForAllItsValues)
{
    TRegistry Reg;
    // The folders are created first, because the value file below is written into one of them and
    // the replacement counters are attached to both.
    ASSERT_TRUE(Reg.CreateKey("\\Software\\Velmora\\duplora\\Preferences"));
    ASSERT_TRUE(Reg.CreateKey("\\Software\\Velmora\\duplora\\RecentFiles"));
    const fs::path Prefs = FConfig / "Velmora/duplora/Preferences";
    const fs::path Recent = FConfig / "Velmora/duplora/RecentFiles";
    WriteFile(Prefs / "values.reg", "\"Kept\"=\"old\"\n\"Zoom\"=dword:00000001\n");
    TReplacements PrefsWrites(Prefs);
    TReplacements RecentWrites(Recent);

    ASSERT_TRUE(Reg.OpenKey("\\Software\\Velmora\\duplora\\Preferences", false));
    for (int I = 0; I < 34; ++I)
        Reg.WriteInteger("Value" + std::to_string(I), I);
    // This brings the values written to 35, and still no file has been replaced. It changes the
    // Zoom already in the file, so it adds no entry.
    Reg.WriteInteger("zoom", 50);
    EXPECT_EQ(Reg.ReadInteger("Value33"), 33);
    EXPECT_EQ(Reg.ReadInteger("Zoom"), 50);
    EXPECT_EQ(PrefsWrites.Of("values.reg"), 0);
    // Opening the next key writes the first.
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Velmora\\duplora\\RecentFiles", false));
    EXPECT_EQ(PrefsWrites.Of("values.reg"), 1);
    for (int I = 1; I <= 20; ++I)
        Reg.WriteString("File" + std::to_string(I), "/a/b" + std::to_string(I));
    Reg.CloseKey();
    // Of counts from the previous call on: it gives 1 here for all twenty values, and 0 after the
    // second CloseKey, which had nothing left to write.
    EXPECT_EQ(RecentWrites.Of("values.reg"), 1);
    Reg.CloseKey();
    EXPECT_EQ(RecentWrites.Of("values.reg"), 0);

    const auto Values = TRegistry::ParseValueFile(ReadFile(Prefs / "values.reg"));
    // The two values from the file, Kept and Zoom, come first in their old places, followed by the
    // 34 new ones. Zoom now holds 50, which is the byte 32 in hex.
    ASSERT_EQ(Values.size(), 36u);
    EXPECT_EQ(Values[0], (TRegValue{"Kept", REG_SZ, "old", false}));
    EXPECT_EQ(Values[1], (TRegValue{"Zoom", REG_DWORD, std::string("\x32\0\0\0", 4), false}));
    EXPECT_EQ(TRegistry::ParseValueFile(ReadFile(Recent / "values.reg")).size(), 20u);

    // A value changed by another program since it was read is seen, and
    // kept when this object writes its own.
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Velmora\\duplora\\Preferences", false));
    EXPECT_EQ(Reg.ReadString("Kept"), "old");
    WriteFile(Prefs / "values.reg", "\"Kept\"=\"changed outside\"\n");
    // The key stays open between the two reads, so the object must notice that the file has
    // changed and not answer from what it read before.
    EXPECT_EQ(Reg.ReadString("Kept"), "changed outside");
    Reg.WriteInteger("Mine", 1);
    { TRegistry Other; }  // an object that wrote nothing writes nothing
    // The value Mine is still waiting in Reg at this point, so neither object has replaced the
    // file.
    EXPECT_EQ(PrefsWrites.Of("values.reg"), 0);
}

TEST_F(RegistryTest, AFailedWriteOfCollectedValuesSaysSo)
{
    {
        TRegistry Reg;
        ASSERT_TRUE(Reg.OpenKey("\\Software\\Velmora\\duplora", true));
        Reg.WriteInteger("Zoom", 1);
        Reg.WriteInteger("Crop", 1);
        // Takes the folder away while two values are still waiting, so that the failure can only
        // show when the key is closed.
        fs::remove_all(FConfig / "Velmora/duplora");
        // The message names the first of the waiting values and adds the reason. The key is closed
        // in spite of the exception, and the missing folder is not created again.
        EXPECT_EQ(ErrorOf([&] { Reg.CloseKey(); }), "'Zoom' の設定に失敗しました（フォルダーが見つかりません）");
        EXPECT_FALSE(Reg.HasCurrentKey());
        EXPECT_FALSE(fs::exists(FConfig / "Velmora/duplora"));
    }
    // The object's end writes what is left, when it can.
    {
        TRegistry Reg;
        ASSERT_TRUE(Reg.OpenKey("\\Software\\Velmora\\duplora", true));
        // No CloseKey follows: the write is left to the destructor at the end of this block, and
        // the object after it reads the result.
        Reg.WriteString("Text", "kept");
    }
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Velmora\\duplora", false));
    EXPECT_EQ(Reg.ReadString("Text"), "kept");
}

TEST_F(RegistryTest, ManyValuesAreReadWithTheLastOfEachName)
{
    // Tens of thousands of values once took minutes: every value was looked
    // up among all before it.
    std::string Text;
    for (int I = 0; I < 30000; ++I)
        Text += "\"Name" + std::to_string(I) + "\"=dword:" + Format("%08x", I) + "\n";
    // Repeats the name in other letters and with another kind. The entry keeps its place at index
    // 7 and its first spelling, but becomes a string, so the number of values stays at 30000.
    Text += "\"NAME7\"=\"last\"\n";
    const auto Values = TRegistry::ParseValueFile(Text);
    ASSERT_EQ(Values.size(), 30000u);
    EXPECT_EQ(Values[7], (TRegValue{"Name7", REG_SZ, "last", false}));
    EXPECT_EQ(Values[29999].Name, "Name29999");

    fs::create_directories(FConfig / "Velmora/duplora");
    WriteFile(FConfig / "Velmora/duplora/values.reg", Text);
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Velmora\\duplora", false));
    // Checks a sample spread over the whole file, under names in lower case, so each lookup also
    // has to ignore case.
    for (int I = 0; I < 30000; I += 997)
        if (I != 7)
            EXPECT_EQ(Reg.ReadInteger("name" + std::to_string(I)), I);
    EXPECT_EQ(Reg.ReadString("Name7"), "last");
}

TEST(RegistryFuzzCorpus, RoundTrips)
{
    // Seeds of the fuzzer and every input that once broke the parser.
    const fs::path Data = PAIRLUME_TEST_DATA;
    int Files = 0;
    for (const fs::path& Folder : {Data / "fuzz/reg", Data / "fuzz/regressions"}) {
        if (!fs::exists(Folder))
            continue;
        for (const auto& Entry : fs::directory_iterator(Folder)) {
            // Of the regressions folder only files whose names begin with "reg-" are taken; rfind
            // with position 0 compares just the start of the name.
            if (Folder.filename() == "regressions" && Entry.path().filename().string().rfind("reg-", 0) != 0)
                continue;
            ++Files;
            // The check returns a description of what went wrong, so an empty string means that
            // the file passed.
            EXPECT_EQ(CheckRegValueRoundTrip(ReadFile(Entry.path())), "") << Entry.path();
        }
    }
    // Without this the test would pass with nothing checked if both folders were absent or empty.
    EXPECT_GT(Files, 0);
}
