/*
 * Checks how version strings get from a version block into a TVersionStrings record.
 * ReadVersionStrings works on blocks built here, and GetVersionStrings takes the path of a file.
 * Two outcomes must stay distinct: a block without a usable translation raises an exception,
 * whereas a file without any version information is passed over quietly. In both the record keeps
 * its old contents, but a successful read overwrites even the fields that have no entry.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/VersionStrings.h"
#include "platform/Exception.h"
#include "platform/VersionInfo.h"

using namespace pairlume;

namespace {

const std::string Translation0411 = std::string("\x11\x04\xa4\x03", 4);

std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

} // namespace

// The translation is stored as little-endian 16-bit words: bytes 09 04 e4 04 read as 0409 and
// 04E4, which gives the table name 040904E4.
TEST(VersionStrings, VersionResourceReadsTheTableOfTheFirstTranslation)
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
    TVersionStrings Rec;
    // Filled beforehand, so that an empty field afterwards proves it was cleared and not just left
    // alone.
    Rec.LegalCopyright = "old";
    Rec.Comments = "old";
    ReadVersionStrings(Block, Rec);
    EXPECT_EQ(Rec.ProductName, "Pairlume");
    EXPECT_EQ(Rec.ProductVersion, "2.5"); // up to the terminating null
    EXPECT_EQ(Rec.Comments, "");
    // The second translation's table does hold a LegalCopyright, so this also shows that there is
    // no fallback to it.
    EXPECT_EQ(Rec.LegalCopyright, ""); // a name the table lacks is emptied
}

TEST(VersionStrings, VersionResourceWithoutTranslationFails)
{
    for (const std::string& Translation : {std::string("<none>"), std::string(), std::string("\x11\x04", 2)}) {
        std::vector<std::pair<std::string, std::string>> Entries = {
            {"\\StringFileInfo\\041103A4\\ProductName", "Pairlume"}};
        if (Translation != "<none>")
            Entries.push_back({"\\VarFileInfo\\Translation", Translation});
        TVersionStrings Rec;
        Rec.ProductName = "kept";
        try {
            ReadVersionStrings(MakeVersionInfoBlock(Entries), Rec);
            ADD_FAILURE() << "no exception for a translation of " << Translation.size() << " bytes";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Code(), TMsg::VersionInfoUnavailable);
        }
        // Checked after the catch, so it covers the state the exception leaves behind: the record
        // must not be half cleared.
        EXPECT_EQ(Rec.ProductName, "kept");
    }
}

TEST(VersionStrings, VersionResourceOfAFileWithoutOneLeavesTheRecordUntouched)
{
    TVersionStrings Rec;
    Rec.ProductName = "kept";
    Rec.Comments = "kept too";
    // Neither call may throw; an exception here would fail the test.
    GetVersionStrings(SelfPath(), Rec); // tests carry no version strings
    GetVersionStrings("/nonexistent/duplora", Rec);
    EXPECT_EQ(Rec.ProductName, "kept");
    EXPECT_EQ(Rec.Comments, "kept too");
}

#ifdef PAIRLUME_PROGRAM
TEST(VersionStrings, VersionResourceOfTheProgram)
{
    TVersionStrings Rec;
    // The program's block is expected to give an empty SpecialBuild, so this old value has to
    // disappear.
    Rec.SpecialBuild = "emptied";
    GetVersionStrings(PAIRLUME_PROGRAM, Rec);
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
