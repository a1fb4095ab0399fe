#include "platform/MemIniFile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TestFiles.h"
#include "UnwritableFolder.h"
#include "platform/Exception.h"
#include "tests/fuzz/IniRoundTrip.h"

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

TMemIniFile Parse(std::string_view Bytes)
{
    TMemIniFile Ini("");
    Ini.SetText(Bytes);
    return Ini;
}

} // namespace

TEST(MemIniFile, SectionsAndKeysMatchWithoutRegardToCase)
{
    const TMemIniFile Ini = Parse("[preferences]\r\nzoom=50\r\n[ＡＢＣ]\r\nＫｅｙ=x\r\n");
    EXPECT_EQ(Ini.ReadInteger("Preferences", "Zoom", 0), 50);
    EXPECT_EQ(Ini.ReadInteger("PREFERENCES", "ZOOM", 0), 50);
    EXPECT_EQ(Ini.ReadString("ａｂｃ", "ｋｅｙ", "d"), "x");
    EXPECT_EQ(Ini.ReadInteger("Other", "Zoom", 7), 7);
}

TEST(MemIniFile, IntegerRules)
{
    struct TCase {
        const char* Value;
        std::int32_t Expected;  // 12345 stands for the default
    };
    const TCase Cases[] = {
        {"50", 50}, {"+7", 7}, {"-12", -12}, {"007", 7}, {"$1F", 31}, {"$ff", 255}, {"0x12C", 300},
        {"0X12c", 300}, {"-$10", -16}, {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        {"$7FFFFFFF", INT_MAX}, {"2147483648", 12345}, {"-2147483649", 12345}, {"$80000000", 12345},
        {"0xFFFFFFFF", 12345}, {"99999999999999999999", 12345}, {"", 12345}, {"$", 12345}, {"0x", 12345},
        {"-", 12345}, {"true", 12345}, {"12a", 12345}, {"1 2", 12345}, {"1.5", 12345}, {"x12", 12345},
        {"0x-1", 12345}, {"５", 12345},
    };
    for (const TCase& C : Cases) {
        const TMemIniFile Ini = Parse(std::string("[S]\r\nN=") + C.Value + "\r\n");
        EXPECT_EQ(Ini.ReadInteger("S", "N", 12345), C.Expected) << "value \"" << C.Value << "\"";
    }
    EXPECT_EQ(Parse("[S]\r\n").ReadInteger("S", "Missing", -3), -3);
}

TEST(MemIniFile, ValuesAreTrimmedAndBooleansAreIntegers)
{
    const TMemIniFile Ini = Parse("[Preferences]\r\n  Zoom = 50 \t\r\nCrop=true\r\nSquare=2\r\nOff=0\r\n"
                                  "Neg=-1\r\nImageHeight=0x12C\r\n");
    EXPECT_EQ(Ini.ReadInteger("Preferences", "Zoom", 0), 50);
    EXPECT_EQ(Ini.ReadString("Preferences", "Zoom", ""), "50");
    EXPECT_TRUE(Ini.ReadBool("Preferences", "Crop", true));
    EXPECT_FALSE(Ini.ReadBool("Preferences", "Crop", false));
    EXPECT_TRUE(Ini.ReadBool("Preferences", "Square", false));
    EXPECT_FALSE(Ini.ReadBool("Preferences", "Off", true));
    EXPECT_TRUE(Ini.ReadBool("Preferences", "Neg", false));
    EXPECT_EQ(Ini.ReadInteger("Preferences", "ImageHeight", 0), 300);
}

TEST(MemIniFile, WritingDropsCommentsAndKeepsLinesInPlace)
{
    TMemIniFile Ini = Parse("stray text before any section\r\n"
                            "; comment\r\n"
                            "[Preferences]\r\n"
                            "\r\n"
                            "Zoom = 50\r\n"
                            "; another comment\r\n"
                            "a line without equals\r\n"
                            "Caption=  keep inner  blanks  \n"
                            "ImageHeight=300\r"
                            "[RecentFiles]\r\n"
                            "Count=1\r\n");
    Ini.WriteInteger("Preferences", "ImageHeight", -5);  // replaced in place
    Ini.WriteBool("Preferences", "Crop", true);           // appended to its section
    Ini.WriteString("New", "Text", " padded ");           // new section at the end
    EXPECT_EQ(Ini.GetText(), "[Preferences]\r\n"
                             "Zoom=50\r\n"
                             "a line without equals\r\n"
                             "Caption=keep inner  blanks\r\n"
                             "ImageHeight=-5\r\n"
                             "Crop=1\r\n"
                             "\r\n"
                             "[RecentFiles]\r\n"
                             "Count=1\r\n"
                             "\r\n"
                             "[New]\r\n"
                             "Text= padded \r\n"
                             "\r\n");
    // Blanks around a written value are lost on the next read.
    EXPECT_EQ(Parse(Ini.GetText()).ReadString("New", "Text", ""), "padded");
}

TEST(MemIniFile, LastDuplicateIsReadAndReplaced)
{
    TMemIniFile Ini = Parse("[A]\r\nk=1\r\nK=2\r\n[a]\r\nk=3\r\nx=9\r\nK=4\r\n");
    EXPECT_EQ(Ini.ReadInteger("A", "k", 0), 4);
    // Keys of an earlier duplicate section are not seen.
    EXPECT_EQ(Ini.ReadInteger("A", "x", 0), 9);
    EXPECT_EQ(Ini.ReadInteger("A", "missing-in-last", 0), 0);
    Ini.WriteInteger("A", "k", 5);
    EXPECT_EQ(Ini.GetText(), "[A]\r\nk=1\r\nK=2\r\n\r\n[a]\r\nk=3\r\nx=9\r\nk=5\r\n\r\n");
}

TEST(MemIniFile, WritingFewerKeysLeavesTheOthers)
{
    TMemIniFile Ini = Parse("[RecentFiles]\r\nCount=3\r\nFile1=a\r\nFile2=b\r\nFile3=c\r\n");
    Ini.WriteInteger("RecentFiles", "Count", 1);
    Ini.WriteString("RecentFiles", "File1", "z");
    EXPECT_EQ(Ini.GetText(), "[RecentFiles]\r\nCount=1\r\nFile1=z\r\nFile2=b\r\nFile3=c\r\n\r\n");
}

TEST(MemIniFile, LineBreaksInAValueCannotSplitTheFile)
{
    TMemIniFile Ini("");
    Ini.WriteString("A", "File1", "x\r\n[Preferences]\nZoom=1\0y");
    Ini.WriteString("A", "File2", std::string("a\0b", 3));
    EXPECT_EQ(Ini.GetText(), "[A]\r\nFile1=x  [Preferences] Zoom=1\r\nFile2=a b\r\n\r\n");
}

TEST(MemIniFile, LineEndsAndZeroByte)
{
    const TMemIniFile Ini = Parse(std::string("[A]\ra=1\nb=2\r\n\r\nc=3\n\rd=4\r\ne=5\0f=6\r\n", 34));
    EXPECT_EQ(Ini.GetStrings(), (std::vector<std::string>{"[A]", "a=1", "b=2", "c=3", "d=4", "e=5", ""}));
}

TEST(MemIniFile, ShiftJisIsReadAndWritten)
{
    // "[Preferences]" then "[ポ" (5B 83 7C): no closing bracket. "ゾ" ends in
    // 0x5D and "ー" in 0x5B: a parser working on bytes would take "[ゾ" for a
    // section and split these lines.
    const std::string Bytes = "[Preferences]\r\n"
                              "[\x83\x5D\r\n"
                              "Text=\x93\xFA\x96\x7B\x8C\xEA\x81\x5B\x95\x5C\r\n"
                              "Zoom=5\r\n";
    TMemIniFile Ini = Parse(Bytes);
    EXPECT_EQ(Ini.ReadString("Preferences", "Text", ""), "日本語ー表");
    EXPECT_EQ(Ini.ReadInteger("Preferences", "Zoom", 0), 5);
    EXPECT_EQ(Ini.ReadSections(), std::vector<std::string>{"Preferences"});
    Ini.WriteString("Preferences", "Font", "ＭＳ Ｐ明朝");
    EXPECT_FALSE(Ini.NeedsUtf8());
    EXPECT_EQ(Ini.GetText(), Bytes + "Font=\x82\x6C\x82\x72 \x82\x6F\x96\xBE\x92\xA9\r\n\r\n");
}

TEST(MemIniFile, TextOutsideCodePage932IsWrittenAsUtf8WithMark)
{
    // Characters that code page 932 lacks, and look-alikes that iconv would
    // turn into other characters ("¥" into "\", "〜" into "～").
    for (const std::string Value : {"/home/u/写真😀.jpg", "C:¥dir", "〜", "Ünïcødé"}) {
        TMemIniFile Ini = Parse("[RecentFiles]\r\nFile1=\x93\xFA\x96\x7B\r\n");  // 日本 in Shift-JIS
        Ini.WriteString("RecentFiles", "File2", Value);
        ASSERT_TRUE(Ini.NeedsUtf8()) << Value;
        const std::string Text = Ini.GetText();
        EXPECT_EQ(Text, "\xEF\xBB\xBF[RecentFiles]\r\nFile1=日本\r\nFile2=" + Value + "\r\n\r\n");
        const TMemIniFile Again = Parse(Text);
        EXPECT_EQ(Again.ReadString("RecentFiles", "File2", ""), Value);
        EXPECT_EQ(Again.ReadString("RecentFiles", "File1", ""), "日本");
    }
}

TEST(MemIniFile, TextThatDecodesAsShiftJisIsShiftJis)
{
    struct TCase {
        const char* Bytes;
        const char* Text;
    };
    const TCase Cases[] = {
        // Half-width katakana whose bytes happen to be UTF-8 ("ý").
        {"\xC3\xBD", "ﾃｽ"},
        // UTF-8 "日本" is valid Shift-JIS too: read as such.
        {"\xE6\x97\xA5\xE6\x9C\xAC", "譌･譛ｬ"},
        // Not Shift-JIS, but UTF-8: a fallback.
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "日本語"},
        {"\xC3\xA9t\xC3\xA9\x80", "ﾃｩtﾃｩ"},  // neither: Shift-JIS, bad byte left out
    };
    for (const TCase& C : Cases) {
        TMemIniFile Ini = Parse(std::string("[Preferences]\r\nText=") + C.Bytes + "\r\n");
        EXPECT_EQ(Ini.ReadString("Preferences", "Text", ""), C.Text) << C.Bytes;
        // Whatever Shift-JIS can hold is written as Shift-JIS, and reads back.
        Ini.WriteString("Preferences", "Text", C.Text);
        EXPECT_FALSE(Ini.NeedsUtf8()) << C.Bytes;
        EXPECT_EQ(Parse(Ini.GetText()).ReadString("Preferences", "Text", ""), C.Text) << C.Bytes;
    }
    TMemIniFile Ini("");
    Ini.WriteString("Preferences", "Text", "ﾃｽ");
    EXPECT_EQ(Ini.GetText(), "[Preferences]\r\nText=\xC3\xBD\r\n\r\n");
}

TEST(MemIniFile, DamagedTextKeepsWhatCanBeRead)
{
    // A lead byte before a line end, bytes that are never Shift-JIS: only
    // those bytes are left out.
    const TMemIniFile Sjis = Parse("[A]\r\nk=a\x81\r\nj=\xFF\xFD" "b\xA0\r\nl=\x93\xFA\x80\r\n");
    EXPECT_EQ(Sjis.ReadString("A", "k", "?"), "a");
    EXPECT_EQ(Sjis.ReadString("A", "j", "?"), "b");
    EXPECT_EQ(Sjis.ReadString("A", "l", "?"), "日");
    // A file saved by a UTF-8 editor without the mark, which is no Shift-JIS
    // (the last byte of 語 is a lead byte before the line end).
    EXPECT_EQ(Parse("[A]\r\nk=日本語\r\n").ReadString("A", "k", ""), "日本語");
    // Invalid bytes after the mark.
    EXPECT_EQ(Parse("\xEF\xBB\xBF[A]\r\nk=x\xC3\r\nj=\xE6\x97\xA5\r\n").ReadString("A", "k", ""), "x");
    // A 10 MB line.
    const std::string Big(10u << 20, 'x');
    const TMemIniFile Huge = Parse("[A]\r\nbig=" + Big + "\r\nk=1\r\n");
    EXPECT_EQ(Huge.ReadString("A", "big", "").size(), Big.size());
    EXPECT_EQ(Huge.ReadInteger("A", "k", 0), 1);
}

TEST(MemIniFile, ReadsAndReplacesTheFileOnDisk)
{
    TTestFolder Dir{"memini-"};
    const std::string Path = Dir / "duplora.ini";
    WriteFile(Path, "; old\r\n[Preferences]\r\nZoom = 50\r\n");
    ::chmod(Path.c_str(), 0640);
    TMemIniFile Ini(Path);
    EXPECT_EQ(Ini.ReadInteger("Preferences", "Zoom", 0), 50);
    Ini.WriteInteger("Preferences", "Zoom", 200);
    // Nothing reaches the disk before UpdateFile.
    EXPECT_EQ(ReadFile(Path), "; old\r\n[Preferences]\r\nZoom = 50\r\n");
    Ini.UpdateFile();
    EXPECT_EQ(ReadFile(Path), "[Preferences]\r\nZoom=200\r\n\r\n");
    struct stat St;
    ASSERT_EQ(::stat(Path.c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 1);

    TMemIniFile Missing(Dir / "none.ini");
    EXPECT_TRUE(Missing.ReadSections().empty());
    Missing.UpdateFile();
    EXPECT_EQ(ReadFile(Dir / "none.ini"), "");
}

TEST(MemIniFile, FailedWriteLeavesTheOldFileWhole)
{
    TTestFolder Dir{"memini-"};
    const std::string Path = Dir / "duplora.ini";
    const std::string Old = "[Preferences]\r\nZoom=50\r\n\r\n";
    WriteFile(Path, Old);
    TMemIniFile Ini(Path);
    Ini.WriteString("Preferences", "Text", std::string(100000, 'y'));

    // A disk that fills up in the middle of the write: the file size limit
    // makes write() fail the same way, even for root.
    struct rlimit Saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Saved), 0);
    const auto OldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit Small = Saved;
    Small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
    try {
        Ini.UpdateFile();
        ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), Msg(TMsg::CannotCreateFile, TMsg::FileTooLargeToWrite));
        EXPECT_EQ(E.File(), Path);
    }
    ::setrlimit(RLIMIT_FSIZE, &Saved);
    ::signal(SIGXFSZ, OldHandler);
    EXPECT_EQ(ReadFile(Path), Old);
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 1);

    // A folder that does not exist.
    TMemIniFile Nowhere(Dir / "missing/duplora.ini");
    Nowhere.WriteInteger("A", "B", 1);
    try {
        Nowhere.UpdateFile();
        ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), Msg(TMsg::CannotCreateFile, TMsg::FolderNotFound));
        EXPECT_EQ(E.File(), (Dir / "missing/duplora.ini").string());
    }
}

TEST(MemIniFile, ManyEntriesKeepEveryReadingRule)
{
    // Duplicate keys and sections by the hundred thousand: the last of each
    // is read and replaced, in any letter case.
    std::string Text = "[Preferences]\r\n";
    for (int I = 0; I < 200000; ++I)
        Text += (I % 2 ? "zoom=" : "ZOOM = ") + std::to_string(I) + "\n";
    for (int I = 0; I < 100000; ++I)
        Text += "Key" + std::to_string(I) + "=" + std::to_string(I) + "\r\n";
    for (int I = 0; I < 50000; ++I)
        Text += "[recentfiles]\nFile1=" + std::to_string(I) + "\n";
    TMemIniFile Ini = Parse(Text);
    EXPECT_EQ(Ini.ReadInteger("Preferences", "Zoom", 0), 199999);
    EXPECT_EQ(Ini.ReadInteger("PREFERENCES", "key99999", 0), 99999);
    EXPECT_EQ(Ini.ReadInteger("Preferences", "Key100000", -1), -1);
    EXPECT_EQ(Ini.ReadString("RecentFiles", "File1", ""), "49999");
    EXPECT_EQ(Ini.ReadSections().size(), 50001u);
    EXPECT_EQ(Ini.ReadSection("Preferences").size(), 300000u);

    Ini.WriteInteger("Preferences", "Zoom", 7);
    Ini.WriteInteger("Preferences", "key5", 8);
    Ini.WriteString("RecentFiles", "File2", "new");
    Ini.WriteString("New", "A", "1");
    EXPECT_EQ(Ini.ReadInteger("Preferences", "ZOOM", 0), 7);
    const TMemIniFile Again = Parse(Ini.GetText());
    EXPECT_EQ(Again.ReadInteger("Preferences", "Zoom", 0), 7);
    EXPECT_EQ(Again.ReadInteger("Preferences", "Key5", 0), 8);
    EXPECT_EQ(Again.ReadString("RecentFiles", "File2", ""), "new");
    EXPECT_EQ(Again.ReadInteger("New", "A", 0), 1);
    EXPECT_EQ(Again.GetStrings(), Ini.GetStrings());
    const std::vector<std::string> Lines = Again.GetStrings();
    EXPECT_EQ(Lines[199999], "ZOOM=199998");  // the earlier duplicates stay as they were
    EXPECT_EQ(Lines[200000], "Zoom=7");  // the written name's case
    EXPECT_EQ(Lines[200006], "key5=8");
}

TEST(MemIniFile, AFileAtTheSizeCapLoadsWithinAFewHundredMegabytes)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitiser reserves more address space than the limit";
#else
    // Each shape is a line repeated up to the cap after a section header.
    // Short lines by the million once took a gigabyte of small strings;
    // half-width katakana triples in UTF-8, and then a key table sized by the
    // line count, not by the keys there are, went past the limit.
    struct TShape {
        const char* Name;
        std::string (*Line)(size_t);
        const char* Key;
        const char* Value;
    };
    const TShape Shapes[] = {
        {"one key", [](size_t) { return std::string("Zoom=50\r\n"); }, "Zoom", "50"},
        {"distinct keys", [](size_t I) { return "k" + std::to_string(I) + "=" + std::to_string(I % 7) + "\r\n"; },
         "k1000", "6"},
        {"two katakana keys", [](size_t I) { return std::string(I % 2 ? "B" : "A") + "=\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\r\n"; },
         "B", "ｱｲｳｴｵｶｷｸ"},
    };
    for (const TShape& Shape : Shapes) {
        TTestFolder Dir{"memini-"};
        const std::string Path = Dir / "duplora.ini";
        {
            std::string Text = "[Prefs]\r\n";
            Text.reserve(TMemIniFile::MaxFileSize);
            for (size_t I = 0;; ++I) {
                const std::string Line = Shape.Line(I);
                if (Text.size() + Line.size() > TMemIniFile::MaxFileSize)
                    break;
                Text += Line;
            }
            WriteFile(Path, Text);
        }
        const int Result = InChildProcess([&] {
            // The limit counts address space, the program's own libraries too.
            long Pages = 0;
            std::ifstream("/proc/self/statm") >> Pages;
            const rlim_t Limit = rlim_t(Pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (300u << 20);
            const rlimit Small{Limit, Limit};
            if (::setrlimit(RLIMIT_AS, &Small) != 0)
                return 255;
            try {
                TMemIniFile Ini(Path);
                return Ini.ReadString("Prefs", Shape.Key, "") == Shape.Value ? 0 : 1;
            } catch (...) {
                return 2;
            }
        });
        EXPECT_EQ(Result, 0) << Shape.Name;
    }
#endif
}

TEST(MemIniFile, WhatIsWrittenCanBeReadAgain)
{
    // Line feeds alone, written back with CR LF, would grow past the cap.
    TTestFolder Dir{"memini-"};
    const std::string Path = Dir / "duplora.ini";
    std::string Text(TMemIniFile::MaxFileSize, '\n');
    for (size_t I = 0; I < Text.size(); ++I)
        Text[I] = "a=b\n"[I % 4];
    Text.replace(0, 4, "[S]\n");
    WriteFile(Path, Text);
    TMemIniFile Ini(Path);
    Ini.WriteInteger("Preferences", "Zoom", 1);
    EXPECT_EQ(ErrorOf([&] { Ini.UpdateFile(); }), "ファイル " + Path + " を作成できません（ファイルが大きすぎます）");
    EXPECT_EQ(ReadFile(Path), Text);
}

TEST(MemIniFile, UnreadableFileIsAnError)
{
    TTestFolder Dir{"memini-"};
    fs::create_directory(Dir / "dir.ini");
    EXPECT_THROW(TMemIniFile(Dir / "dir.ini"), Exception);
    // A pipe once blocked start-up, waiting for a writer that never came.
    ASSERT_EQ(::mkfifo((Dir / "pipe.ini").c_str(), 0600), 0);
    const int Result = InChildProcess([&] {
        ::alarm(10);
        try {
            TMemIniFile Ini(Dir / "pipe.ini");
            return 1;
        } catch (const Exception& E) {
            return E.Code() == TMsg::IniCannotOpen && E.File() == (Dir / "pipe.ini").string() ? 0 : 2;
        }
    });
    EXPECT_EQ(Result, 0);
}

TEST(MemIniFile, ASectionEndsWhereTheNextOneIsNamed)
{
    // Names of sections may hold "=", and a section may follow a section.
    const TMemIniFile Ini = Parse("[A]\r\nk=1\r\nplain\r\n[x=y]\r\nz=2\r\n[B]\r\n[C=]\r\n");
    EXPECT_EQ(Ini.ReadSection("A"), std::vector<std::string>{"k"});
    EXPECT_EQ(Ini.ReadString("A", "x", "-"), "-");
    EXPECT_EQ(Ini.ReadString("x=y", "z", "-"), "2");
    EXPECT_TRUE(Ini.ReadSection("B").empty());
    EXPECT_EQ(Ini.ReadString("B", "C", "-"), "-");
    EXPECT_EQ(Ini.ReadSections(), (std::vector<std::string>{"A", "x=y", "B", "C="}));
}

TEST(MemIniFile, FuzzCorpusRoundTrips)
{
    // Seeds of the fuzzer and every input that once broke the reader.
    const fs::path Data = PAIRLUME_TEST_DATA;
    int Files = 0;
    for (const fs::path& Folder : {Data / "fuzz/ini", Data / "fuzz/regressions"}) {
        if (!fs::exists(Folder))
            continue;
        for (const auto& Entry : fs::directory_iterator(Folder)) {
            if (Folder.filename() == "regressions" && Entry.path().filename().string().rfind("ini-", 0) != 0)
                continue;
            ++Files;
            EXPECT_EQ(CheckIniRoundTrip(ReadFile(Entry.path().string())), "") << Entry.path();
        }
    }
    EXPECT_GT(Files, 0);
}
