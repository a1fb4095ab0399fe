#include "platform/VersionInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "TestFiles.h"

using namespace pairlume;

namespace {

std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

std::string Query(const std::vector<std::uint8_t>& Block, const std::string& Path)
{
    std::string Value;
    return VerQueryValue(Block, Path, Value) ? Value : "<none>";
}

} // namespace

TEST(VersionInfo, BlockRoundTripsPathsAndBinaryValues)
{
    const auto Block = MakeVersionInfoBlock({{"\\VarFileInfo\\Translation", std::string("\x11\x04\xa4\x03", 4)},
                                             {"\\StringFileInfo\\041103A4\\ProductName", "Pairlume"},
                                             {"\\StringFileInfo\\041103A4\\Comments", ""}});
    EXPECT_EQ(Query(Block, "\\VarFileInfo\\Translation"), std::string("\x11\x04\xa4\x03", 4));
    EXPECT_EQ(Query(Block, "\\StringFileInfo\\041103A4\\ProductName"), "Pairlume");
    EXPECT_EQ(Query(Block, "\\StringFileInfo\\041103A4\\Comments"), "");
    EXPECT_EQ(Query(Block, "\\StringFileInfo\\041103A4\\SpecialBuild"), "<none>");
    // A cut block answers nothing beyond what it still holds, and never reads
    // past its end: the last entry (path length, path, value length, no value)
    // is found in none of them, the one before it in those that still hold it.
    const std::string Comments = "\\StringFileInfo\\041103A4\\Comments";
    const size_t CommentsStart = Block.size() - (4 + Comments.size() + 4);
    for (size_t Size = 0; Size < Block.size(); ++Size) {
        SCOPED_TRACE(Size);
        const std::vector<std::uint8_t> Cut(Block.begin(), Block.begin() + long(Size));
        std::string Value;
        EXPECT_FALSE(VerQueryValue(Cut, Comments, Value));
        EXPECT_EQ(Query(Cut, "\\StringFileInfo\\041103A4\\ProductName"),
                  Size >= CommentsStart ? "Pairlume" : "<none>");
    }
}

TEST(VersionInfo, FilesWithoutTheSectionHaveNone)
{
    // This test program is not linked with the version block.
    EXPECT_EQ(GetFileVersionInfoSize(SelfPath()), 0u);
    EXPECT_TRUE(GetFileVersionInfo(SelfPath()).empty());
    EXPECT_EQ(GetFileVersionInfoSize("/nonexistent/duplora"), 0u);

    const tests::TTestFolder Temp("versioninfo-");
    const auto& Folder = Temp.Path();
    // A text file, and an ELF header cut short, both without information.
    std::ofstream(Folder / "text") << "not a program";
    {
        std::ifstream In(SelfPath(), std::ios::binary);
        std::vector<char> Head(100);
        In.read(Head.data(), long(Head.size()));
        std::ofstream(Folder / "cut", std::ios::binary).write(Head.data(), long(Head.size()));
    }
    EXPECT_EQ(GetFileVersionInfoSize((Folder / "text").string()), 0u);
    EXPECT_EQ(GetFileVersionInfoSize((Folder / "cut").string()), 0u);
}

TEST(VersionInfo, ProgramCarriesItsStrings)
{
#ifdef PAIRLUME_PROGRAM
    const auto Block = GetFileVersionInfo(PAIRLUME_PROGRAM);
    ASSERT_FALSE(Block.empty());
    EXPECT_EQ(GetFileVersionInfoSize(PAIRLUME_PROGRAM), Block.size());
    EXPECT_EQ(Query(Block, "\\VarFileInfo\\Translation"), std::string("\x11\x04\xa4\x03", 4));
    EXPECT_EQ(Query(Block, "\\StringFileInfo\\041103A4\\ProductName"), "Pairlume");
    EXPECT_EQ(Query(Block, "\\StringFileInfo\\041103A4\\CompanyName"), "Velmora");
    EXPECT_NE(Query(Block, "\\StringFileInfo\\041103A4\\ProductVersion"), "<none>");
#else
    GTEST_SKIP() << "built without the program";
#endif
}
