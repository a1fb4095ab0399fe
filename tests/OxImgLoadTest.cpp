// Loading a picture file by its extension: which names are taken, the
// messages, and that a failing load leaves the picture alone.
#include <gtest/gtest.h>

#include <jerror.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "JpegTestFiles.h"
#include "lib/OxImgLoad/OxImgLoad.h"
#include "platform/Exception.h"

using namespace pairlume;

namespace {

using TBytes = std::vector<std::uint8_t>;

// Gives each test a folder of its own to write picture files in, and turns a load's outcome into
// text that can be compared.
class OxImgLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep tests running at the same time out of each other's
        // folders.
        Dir = std::filesystem::temp_directory_path() /
              ("pairlume-imgload-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    std::string Write(const std::string& Name, const TBytes& Bytes)
    {
        const auto Path = Dir / Name;
        // Names may hold a folder, as "folder.bmp/e.jpg" does.
        std::filesystem::create_directories(Path.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a loader opens it.
        std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
        return Path.string();
    }

    // Returns the message of a failed load. The caller passes the picture, so it can still be
    // looked at afterwards; a load that succeeds gives a text no expected message equals.
    static std::string Error(const std::string& Path, TBitmap& B)
    {
        try {
            LoadImageFile(Path, B);
        } catch (const Exception& E) {
            return E.what();
        }
        return "(loaded)";
    }

    std::filesystem::path Dir;
};

// A 2 x 1 24-bit bitmap file: blue, then white.
TBytes SmallBmp()
{
    // 62 bytes are 54 of headers and one row of 8: two pixels of 3 bytes make 6, padded to a
    // multiple of 4. Header fields not set below stay zero.
    TBytes B(62, 0);
    const std::uint8_t Header[] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                   2,   0,   0,  0, 1, 0, 0, 0, 1, 0, 24, 0};
    std::copy(std::begin(Header), std::end(Header), B.begin());
    // Bytes run blue, green, red, and the last two are the row's padding.
    const std::uint8_t Pixels[] = {255, 0, 0, 255, 255, 255, 0, 0};
    std::copy(std::begin(Pixels), std::end(Pixels), B.begin() + 54);
    return B;
}

// Its width of 5, against the bitmap's 2, shows which reader made a picture.
TBytes SmallJpeg() { return pairlume::testing::WriteJpeg({.Width = 5, .Height = 3}, pairlume::testing::TestSamples(5, 3, 3)); }

} // namespace

TEST_F(OxImgLoad, ChoosesTheReaderByExtension)
{
    struct TCase {
        const char* Name;
        bool Jpeg;
    };
    // Letter case does not matter, and just the part after the last dot of the file's own name
    // counts: "folder.bmp/e.jpg" is read as a JPEG.
    for (const TCase& C : {TCase{"IMG_0001.JPG", true}, TCase{"a.Jpeg", true}, TCase{"b.BMP", false},
                           TCase{"c.jpg", true}, TCase{"d.bmp", false}, TCase{"写真.JPEG", true},
                           TCase{"dots.in.name.Bmp", false}, TCase{"folder.bmp/e.jpg", true}}) {
        const std::string Path = Write(C.Name, C.Jpeg ? SmallJpeg() : SmallBmp());
        TBitmap B;
        ASSERT_NO_THROW(LoadImageFile(Path, B)) << C.Name;
        EXPECT_EQ(B.Width(), C.Jpeg ? 5 : 2) << C.Name;
        EXPECT_EQ(B.PixelFormat(), pf24bit) << C.Name;
    }
}

TEST_F(OxImgLoad, RefusesOtherExtensionsWithThePathUnchanged)
{
    // Each file holds a valid picture; the name alone refuses it, before the
    // file is opened (the last one does not even exist).
    for (const char* Name : {"c.jpe", "d.png", "e.gif", "f", "g.", "pics.jpg/photo", "h.bmp.txt", "i.ＢＭＰ",
                             "j.jpg "}) {
        // Near misses are refused too: a dot in the folder's name, full-width letters, and a space
        // after the extension.
        const std::string Path = Write(Name, SmallBmp());
        TBitmap B;
        EXPECT_EQ(Error(Path, B), "この拡張子のファイルは読み込めません。\r\n" + Path) << Name;
    }
    TBitmap B;
    EXPECT_EQ(Error("/no/such/folder/x.tiff", B), "この拡張子のファイルは読み込めません。\r\n/no/such/folder/x.tiff");
}

TEST_F(OxImgLoad, ReportsFilesThatCannotBeRead)
{
    // Built from libjpeg's own constant, so the expected number follows the library's header.
    const std::string JpegError = Format("JPEG エラー #%d", JERR_INPUT_EMPTY);
    TBitmap B;
    // A missing file and a folder cannot be opened.
    const std::string Missing = (Dir / "missing.jpg").string();
    EXPECT_EQ(Error(Missing, B), "ファイル " + Missing + " は開けません");
    // The folder's name passes the extension check, so the refusal comes from opening it.
    std::filesystem::create_directories(Dir / "folder.bmp");
    EXPECT_EQ(Error((Dir / "folder.bmp").string(), B), "ファイル " + (Dir / "folder.bmp").string() + " は開けません");

    EXPECT_EQ(Error(Write("empty.jpg", {}), B), JpegError);
    // The name alone picks the reader: PNG data called .jpg reaches the JPEG decoder, which misses
    // its start marker, and a JPEG called .bmp fails as a bitmap.
    const TBytes Png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    EXPECT_EQ(Error(Write("png.jpg", Png), B), Format("JPEG エラー #%d", JERR_NO_SOI));
    EXPECT_EQ(Error(Write("jpeg.bmp", SmallJpeg()), B), "ビットマップイメージが不正です");

    // A file past any usable picture is refused before it is read (a sparse
    // file: no disk space is used).
    for (const char* Name : {"huge.bmp", "huge.jpg"}) {
        const std::string Huge = Write(Name, {'B', 'M'});
        // 3 GiB, more than a signed 32-bit size can hold. The cast comes before the shift, which
        // would overflow an int.
        std::filesystem::resize_file(Huge, std::uintmax_t(3) << 30);
        EXPECT_EQ(Error(Huge, B), "ファイル " + Huge + " は大きすぎます");
    }
}

TEST_F(OxImgLoad, EmptyBitmapFileGivesAnEmptyPicture)
{
    TBitmap B;
    // A picture is loaded first, so that the emptiness below must come from the second load. An
    // empty .jpg, by contrast, is an error.
    LoadImageFile(Write("a.bmp", SmallBmp()), B);
    ASSERT_FALSE(B.Empty());
    LoadImageFile(Write("empty.bmp", {}), B);
    EXPECT_TRUE(B.Empty());
}

TEST_F(OxImgLoad, FailingLoadLeavesThePicture)
{
    TBitmap B;
    LoadImageFile(Write("a.bmp", SmallBmp()), B);
    const TColor Before = B.Pixel(0, 0);
    // The loads fail at different stages: no data, a cut bitmap header, a JPEG ending just after
    // its start, a missing file and a refused extension.
    const std::vector<std::string> Failing = {Write("empty.jpg", {}), Write("bad.bmp", {'B', 'M', 1, 2}),
                                              Write("bad.jpg", {0xFF, 0xD8, 0xFF}), (Dir / "none.bmp").string(),
                                              Write("x.png", SmallBmp())};
    for (const std::string& Path : Failing) {
        // The same picture goes through all the failures, so width, format and pixel are checked
        // after each one to name the path that changed it.
        EXPECT_THROW(LoadImageFile(Path, B), Exception) << Path;
        EXPECT_EQ(B.Width(), 2) << Path;
        EXPECT_EQ(B.PixelFormat(), pf24bit) << Path;
        EXPECT_EQ(B.Pixel(0, 0), Before) << Path;
    }
}
