// Which files of real folders a batch takes, how it pairs them and where
// each result goes.
#include "cli/BatchPairing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "TestFiles.h"
#include "platform/Exception.h"

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

// Each test builds its folders of small files under one temporary folder and compares the full
// paths that come back, so the expected strings start from what Make returned.
class BatchPairing : public ::testing::Test {
protected:

    // Files hold the single byte "x", which is no picture: the expectations rest on names and
    // kinds of directory entry, not on contents. The returned path has no trailing slash, so a
    // test can append "/name" to it.
    std::string Make(const std::string& Relative, const std::vector<std::string>& Names)
    {
        const fs::path Dir = Folder / Relative;
        fs::create_directories(Dir);
        for (const std::string& Name : Names)
            WriteFile(Dir / Name, "x");
        return Dir.string();
    }

    // Must stay above Folder: members are initialised in the order of declaration, and Folder
    // takes its value from Temp.Path().
    TTestFolder Temp{"pairlume-pairing-"};
    const fs::path Folder = Temp.Path();
};

} // namespace

TEST_F(BatchPairing, TheOpenDialogsPicturesInNaturalOrder)
{
    const std::string L = Make("L", {"IMG10.JPG", "IMG2.jpeg", "IMG1.Bmp", "IMG3.jpg", "notes.txt", "IMG4.gif",
                                     ".IMG0.jpg", "._IMG5.JPG", "IMG6.jpg.bak", "stereo.mpo", "noext"});
    // A directory with a picture's name must not be listed.
    fs::create_directories(Folder / "L" / "folder.jpg");
    // A link to an existing file counts as a picture under its own name, while the dangling link
    // IMG8.jpg is left out.
    fs::create_symlink(Folder / "L" / "IMG3.jpg", Folder / "L" / "IMG7.jpg");
    fs::create_symlink(Folder / "L" / "gone.jpg", Folder / "L" / "IMG8.jpg");
    EXPECT_EQ(FolderPictures(L, IsPairPictureName),
              (std::vector<std::string>{L + "/IMG1.Bmp", L + "/IMG2.jpeg", L + "/IMG3.jpg", L + "/IMG7.jpg",
                                        L + "/IMG10.JPG"}));
    // A trailing slash on the folder must not give a double slash in the results.
    EXPECT_EQ(FolderPictures(L + "/", IsStereoFileName), std::vector<std::string>{L + "/stereo.mpo"});
    EXPECT_EQ(ErrorOf([&] { FolderPictures(L + "/none", IsPairPictureName); }),
              "フォルダー " + L + "/none が見つかりません。");
}

TEST_F(BatchPairing, PairsByPlaceAndNamesEachOutputAfterTheLeftFile)
{
    // Numbers compare by value, so a9 comes before a10 and gets the second right file, DSC_0002.
    // Plain text order would put a10 second.
    const std::string L = Make("L", {"a10.jpg", "a9.JPG", "a1.bmp"});
    const std::string R = Make("R", {"DSC_0003.jpg", "DSC_0001.jpg", "DSC_0002.jpg"});
    const std::vector<TBatchPair> Pairs = PairFolders(L, R, "out");
    ASSERT_EQ(Pairs.size(), 3u);
    const char* const Expected[3][3] = {{"/a1.bmp", "/DSC_0001.jpg", "out/a1.jpg"},
                                        {"/a9.JPG", "/DSC_0002.jpg", "out/a9.jpg"},
                                        {"/a10.jpg", "/DSC_0003.jpg", "out/a10.jpg"}};
    for (int I = 0; I < 3; ++I) {
        EXPECT_EQ(Pairs[I].Left, L + Expected[I][0]);
        EXPECT_EQ(Pairs[I].Right, R + Expected[I][1]);
        EXPECT_EQ(Pairs[I].Output, Expected[I][2]);
        EXPECT_TRUE(Pairs[I].Problem.Empty());
    }

    // Two left files of one stem would write one file: the second is not made.
    const std::string L2 = Make("L2", {"x.jpg", "x.bmp"});
    const std::string R2 = Make("R2", {"1.jpg", "2.jpg"});
    const std::vector<TBatchPair> Shared = PairFolders(L2, R2, "out/");
    ASSERT_EQ(Shared.size(), 2u);
    EXPECT_EQ(Shared[0].Output, "out/x.jpg");
    EXPECT_TRUE(Shared[0].Problem.Empty());
    EXPECT_EQ(Shared[1].Problem, Msg(TMsg::OutputShared, "out/x.jpg", L2 + "/x.bmp"));

    // c.jpg is left out here, and the extension matches in either case. A stereo file holds both
    // sides, so Right stays empty.
    const std::string S = Make("S", {"b.jps", "a.MPO", "c.jpg"});
    const std::vector<TBatchPair> Stereo = StereoFolderPairs(S, "o");
    ASSERT_EQ(Stereo.size(), 2u);
    EXPECT_EQ(Stereo[0].Left, S + "/a.MPO");
    EXPECT_EQ(Stereo[0].Right, "");
    EXPECT_EQ(Stereo[0].Output, "o/a.jpg");
    EXPECT_EQ(Stereo[1].Output, "o/b.jpg");
}

TEST_F(BatchPairing, DifferentCountsNameTheFilesWithoutAPartner)
{
    // Cards that name their files alike: the missing one shows.
    const std::string L = Make("L", {"DSC_0001.JPG", "DSC_0002.JPG", "DSC_0003.JPG", "DSC_0004.JPG"});
    // Pairing by place would set 0002 against 0003; comparing the names finds 0002 as the one
    // without a partner.
    const std::string R = Make("R", {"DSC_0001.JPG", "DSC_0003.JPG", "DSC_0004.JPG"});
    EXPECT_EQ(ErrorOf([&] { PairFolders(L, R, "out"); }),
              "左右のフォルダーの画像の数が違います (左 4 枚、右 3 枚)。対になる画像のないファイル:\n  " + L +
                  "/DSC_0002.JPG");
    // Otherwise the files past the shorter folder's count.
    const std::string R2 = Make("R2", {"r1.jpg", "r2.jpg", "r3.jpg", "r4.jpg", "r5.jpg", "r10.jpg"});
    // No names match here, so the first four of R2 count as paired. In natural order r5 and r10
    // are left over.
    EXPECT_EQ(ErrorOf([&] { PairFolders(L, R2, "out"); }),
              "左右のフォルダーの画像の数が違います (左 4 枚、右 6 枚)。対になる画像のないファイル:\n  " + R2 +
                  "/r5.jpg\n  " + R2 + "/r10.jpg");
}
