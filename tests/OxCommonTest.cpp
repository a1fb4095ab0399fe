/*
 * Checks the text given for file sizes and the reading of a program's version record. The version
 * tests go in by two ways: ReadVersionResource gets blocks built in memory, GetVersionResource
 * gets paths of real files. Each fills some fields of the record beforehand, because the outcomes
 * differ in what happens to old values: a table that is found replaces or empties them, while a
 * failure or a file without version data leaves them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/OxCommon.h"
#include "platform/Exception.h"
#include "platform/VersionInfo.h"

using namespace pairlume;

TEST(OxCommon, FormatFileSize)
{
    struct TCase {
        std::int32_t Size;
        const char* Text;
    };
    // Whole units of 1024 and the remainder counted in thousandths are added: 1536 is 1 + 0.512,
    // and 2024 is 1 + 1000/1000, so "2K". Trailing zeros go, as in 1124, "1.1K".
    const TCase Cases[] = {{0, "0bytes"},         {1023, "1023bytes"},    {1024, "1K"},         {1025, "1.001K"},
                           {1124, "1.1K"},        {1536, "1.512K"},       {2023, "1.999K"},     {2024, "2K"},
                           {2047, "2.023K"},      {2048, "2K"},           {1048576, "1024K"},   {10485760, "10240K"},
                           {-1023, "-1023bytes"}, {-1536, "-1.512K"},     {45678, "44.622K"},   {-1, "-1bytes"},
                           {INT32_MAX, "2097152.023K"}, {INT32_MIN, "-2097152K"}};
    for (const TCase& C : Cases)
        EXPECT_EQ(FormatFileSize(C.Size), C.Text) << C.Size;
}

namespace {

const std::string Translation0411 = std::string("\x11\x04\xa4\x03", 4);

std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

} // namespace

// The translation is two little-endian words: 09 04 E4 04 gives 0x0409 and 0x04E4, hence the table
// name 040904E4. The explicit lengths keep bytes after an embedded null in the test data.
TEST(OxCommon, VersionResourceReadsTheTableOfTheFirstTranslation)
{
    // The first translation (0x0409, code page 1252) names the table; the
    // second one's table is not read.
    const auto Block = MakeVersionInfoBlock({
        {"\\VarFileInfo\\Translation", std::string("\x09\x04\xe4\x04\x11\x04\xa4\x03", 8)},
        {"\\StringFileInfo\\040904E4\\ProductName", "Pairlume"},
        {"\\StringFileInfo\\040904E4\\ProductVersion", std::string("2.5\0junk", 8)},
        {"\\StringFileInfo\\040904E4\\Comments", ""},
        {"\\StringFileInfo\\041103A4\\LegalCopyright", "other table"},
    });
    TOxCVersionResourceRec Rec;
    Rec.LegalCopyright = "old";
    Rec.Comments = "old";
    ReadVersionResource(Block, Rec);
    EXPECT_EQ(Rec.ProductName, "Pairlume");
    EXPECT_EQ(Rec.ProductVersion, "2.5"); // up to the terminating null
    EXPECT_EQ(Rec.Comments, "");
    EXPECT_EQ(Rec.LegalCopyright, ""); // a name the table lacks is emptied
}

TEST(OxCommon, VersionResourceWithoutTranslationFails)
{
    for (const std::string& Translation : {std::string("<none>"), std::string(), std::string("\x11\x04", 2)}) {
        std::vector<std::pair<std::string, std::string>> Entries = {
            {"\\StringFileInfo\\041103A4\\ProductName", "Pairlume"}};
        if (Translation != "<none>")
            Entries.push_back({"\\VarFileInfo\\Translation", Translation});
        TOxCVersionResourceRec Rec;
        Rec.ProductName = "kept";
        try {
            ReadVersionResource(MakeVersionInfoBlock(Entries), Rec);
            ADD_FAILURE() << "no exception for a translation of " << Translation.size() << " bytes";
        } catch (const Exception& E) {
            EXPECT_STREQ(E.what(), "情報の取得に失敗しました");
        }
        EXPECT_EQ(Rec.ProductName, "kept");
    }
}

TEST(OxCommon, VersionResourceOfAFileWithoutOneLeavesTheRecordUntouched)
{
    TOxCVersionResourceRec Rec;
    Rec.ProductName = "kept";
    Rec.Comments = "kept too";
    // Neither call may throw, unlike a block that lacks its translation.
    GetVersionResource(SelfPath(), Rec); // tests carry no version strings
    GetVersionResource("/nonexistent/duplora", Rec);
    EXPECT_EQ(Rec.ProductName, "kept");
    EXPECT_EQ(Rec.Comments, "kept too");
}

#ifdef PAIRLUME_PROGRAM
TEST(OxCommon, VersionResourceOfTheProgram)
{
    TOxCVersionResourceRec Rec;
    // The program carries no such string, so the old value must go.
    Rec.SpecialBuild = "emptied";
    GetVersionResource(PAIRLUME_PROGRAM, Rec);
    EXPECT_EQ(Rec.ProductName, "Pairlume");
    EXPECT_EQ(Rec.CompanyName, "Velmora");
    EXPECT_EQ(Rec.ProductVersion, PAIRLUME_VERSION);
    EXPECT_EQ(Rec.FileVersion, PAIRLUME_VERSION);
    EXPECT_EQ(Rec.InternalName, "duplora");
    EXPECT_EQ(Rec.OriginalFilename, "duplora");
    EXPECT_FALSE(Rec.LegalCopyright.empty());
    EXPECT_FALSE(Rec.FileDescription.empty());
    EXPECT_EQ(Rec.Comments, "");
    EXPECT_EQ(Rec.SpecialBuild, "");
}
#endif
