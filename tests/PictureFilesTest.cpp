// Loading a picture file by its extension: which names are taken, the
// messages, and that a failing load leaves the picture alone.
#include <gtest/gtest.h>

#include <jerror.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "JpegTestFiles.h"
#include "TestFiles.h"
#include "OpenedPictures.h"
#include "platform/Exception.h"
#include "WithoutThreads.h"

using namespace pairlume;
using namespace pairlume::tests;

namespace {

using TBytes = std::vector<std::uint8_t>;

class PictureFiles : public ::testing::Test {
protected:

    std::string Write(const std::string& Name, const TBytes& Bytes)
    {
        const auto Path = Dir / Name;
        std::filesystem::create_directories(Path.parent_path());
        std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
        return Path.string();
    }

    // The error box's text for the error loading Path raises.
    static std::string Error(const std::string& Path, TBitmap& B)
    {
        try {
            LoadImageFile(Path, B);
        } catch (const Exception& E) {
            return BoxText(E);
        }
        return "(loaded)";
    }

    TTestFolder Folder{"pairlume-imgload-"};
    const std::filesystem::path Dir = Folder.Path();
};

// A 2 x 1 24-bit bitmap file: blue, then white.
TBytes SmallBmp()
{
    TBytes B(62, 0);
    const std::uint8_t Header[] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                   2,   0,   0,  0, 1, 0, 0, 0, 1, 0, 24, 0};
    std::copy(std::begin(Header), std::end(Header), B.begin());
    const std::uint8_t Pixels[] = {255, 0, 0, 255, 255, 255, 0, 0};
    std::copy(std::begin(Pixels), std::end(Pixels), B.begin() + 54);
    return B;
}

TBytes SmallJpeg() { return pairlume::testing::WriteJpeg({.Width = 5, .Height = 3}, pairlume::testing::TestSamples(5, 3, 3)); }

} // namespace

TEST_F(PictureFiles, ChoosesTheReaderByExtension)
{
    struct TCase {
        const char* Name;
        bool Jpeg;
    };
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

TEST_F(PictureFiles, RefusesOtherExtensionsWithThePathUnchanged)
{
    // Each file holds a valid picture; the name alone refuses it, before the
    // file is opened (the last one does not even exist).
    for (const char* Name : {"c.jpe", "d.gif", "e.tga", "f", "g.", "pics.jpg/photo", "h.bmp.txt", "i.ＢＭＰ",
                             "j.jpg "}) {
        const std::string Path = Write(Name, SmallBmp());
        TBitmap B;
        EXPECT_EQ(Error(Path, B), "この拡張子のファイルは読み込めません。\r\n" + Path) << Name;
    }
    TBitmap B;
    EXPECT_EQ(Error("/no/such/folder/x.jxl", B), "この拡張子のファイルは読み込めません。\r\n/no/such/folder/x.jxl");
}

TEST_F(PictureFiles, ReportsFilesThatCannotBeRead)
{
    const std::string JpegError = Format("JPEG エラー #%d (ファイルが空です)", JERR_INPUT_EMPTY);
    TBitmap B;
    // A missing file and a folder cannot be opened.
    const std::string Missing = (Dir / "missing.jpg").string();
    EXPECT_EQ(Error(Missing, B), "ファイル " + Missing + " は開けません");
    std::filesystem::create_directories(Dir / "folder.bmp");
    EXPECT_EQ(Error((Dir / "folder.bmp").string(), B), "ファイル " + (Dir / "folder.bmp").string() + " は開けません");

    // A message that does not name its file has it on a line of its own.
    const auto Named = [](const std::string& Message, const std::string& File) { return Message + "。\r\n" + File; };
    EXPECT_EQ(Error(Write("empty.jpg", {}), B), Named(JpegError, (Dir / "empty.jpg").string()));
    const TBytes Png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    // Other pictures and text under a JPEG name keep the library's number
    // and say what it means.
    const std::string NotJpeg = Format("JPEG エラー #%d (JPEG ファイルではありません)", JERR_NO_SOI);
    EXPECT_EQ(Error(Write("png.jpg", Png), B), Named(NotJpeg, (Dir / "png.jpg").string()));
    EXPECT_EQ(Error(Write("bitmap.jpg", SmallBmp()), B), Named(NotJpeg, (Dir / "bitmap.jpg").string()));
    EXPECT_EQ(Error(Write("notes.jpeg", {'n', 'o', 't', 'e', 's', '\n'}), B), Named(NotJpeg, (Dir / "notes.jpeg").string()));
    EXPECT_EQ(Error(Write("jpeg.bmp", SmallJpeg()), B), Named("ビットマップイメージが不正です", (Dir / "jpeg.bmp").string()));

    // A file past any usable picture is refused before it is read (a sparse
    // file: no disk space is used).
    for (const char* Name : {"huge.bmp", "huge.jpg"}) {
        const std::string Huge = Write(Name, {'B', 'M'});
        std::filesystem::resize_file(Huge, std::uintmax_t(3) << 30);
        EXPECT_EQ(Error(Huge, B), "ファイル " + Huge + " は大きすぎます");
    }
}

TEST_F(PictureFiles, RefusesPipesAndDevicesAtOnce)
{
    // A named pipe nobody writes to would hold the open (and the program)
    // for ever, and /dev/zero would be read up to the size limit. Both are
    // refused at once with the open message. A helper stands by to release
    // a reader that waits all the same, so that a fault fails the test
    // instead of hanging it.
    const std::string Pipe = (Dir / "pipe.jpg").string();
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
    const std::string Zero = (Dir / "zero.bmp").string();
    std::filesystem::create_symlink("/dev/zero", Zero);
    const std::string Fine = Write("fine.bmp", SmallBmp());
    const std::string Link = (Dir / "link.bmp").string();
    std::filesystem::create_symlink(Fine, Link);

    std::mutex Lock;
    std::condition_variable Changed;
    bool Done = false;
    std::thread Releaser([&] {
        std::unique_lock<std::mutex> Hold(Lock);
        if (!Changed.wait_for(Hold, std::chrono::seconds(5), [&] { return Done; })) {
            const int Fd = ::open(Pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (Fd >= 0)
                ::close(Fd);
        }
    });
    TBitmap B;
    const std::string PipeError = Error(Pipe, B);
    const std::string ZeroError = Error(Zero, B);
    {
        std::lock_guard<std::mutex> Hold(Lock);
        Done = true;
    }
    Changed.notify_all();
    Releaser.join();
    EXPECT_EQ(PipeError, "ファイル " + Pipe + " は開けません");
    EXPECT_EQ(ZeroError, "ファイル " + Zero + " は開けません");
    // A link to a regular file is that file.
    LoadImageFile(Link, B);
    EXPECT_EQ(B.Width(), 2);
}

// A bitmap file may hold no pixels at all: nothing a pair can be made of.
// An empty file is refused by name, a header with a width or height of 0 as
// the broken bitmap it is (already before); the picture stays.
TEST_F(PictureFiles, ABitmapFileWithoutPixelsIsRefused)
{
    TBitmap B;
    LoadImageFile(Write("a.bmp", SmallBmp()), B);
    ASSERT_FALSE(B.Empty());
    // The small bitmap's header with a width, a height or both of 0.
    const auto Sized = [](std::uint8_t W, std::uint8_t H) {
        TBytes Bytes = SmallBmp();
        Bytes[18] = W;
        Bytes[22] = H;
        return Bytes;
    };
    const std::string Empty = Write("empty.BMP", {});
    const std::pair<std::string, std::string> Cases[] = {
        {Empty, "ファイル " + Empty + " には画像がありません"},
        {Write("0x0.bmp", Sized(0, 0)), "ビットマップイメージが不正です。\r\n" + (Dir / "0x0.bmp").string()},
        {Write("0x1.bmp", Sized(0, 1)), "ビットマップイメージが不正です。\r\n" + (Dir / "0x1.bmp").string()},
        {Write("2x0.bmp", Sized(2, 0)), "ビットマップイメージが不正です。\r\n" + (Dir / "2x0.bmp").string()},
    };
    for (const auto& [Path, Message] : Cases) {
        EXPECT_EQ(Error(Path, B), Message);
        EXPECT_EQ(B.Width(), 2);
        EXPECT_EQ(B.Pixel(0, 0), RGB(0, 0, 255));
    }
}

TEST_F(PictureFiles, FailingLoadLeavesThePicture)
{
    TBitmap B;
    LoadImageFile(Write("a.bmp", SmallBmp()), B);
    const TColor Before = B.Pixel(0, 0);
    const std::vector<std::string> Failing = {Write("empty.jpg", {}), Write("bad.bmp", {'B', 'M', 1, 2}),
                                              Write("bad.jpg", {0xFF, 0xD8, 0xFF}), (Dir / "none.bmp").string(),
                                              Write("x.gif", SmallBmp())};
    for (const std::string& Path : Failing) {
        EXPECT_THROW(LoadImageFile(Path, B), Exception) << Path;
        EXPECT_EQ(B.Width(), 2) << Path;
        EXPECT_EQ(B.PixelFormat(), pf24bit) << Path;
        EXPECT_EQ(B.Pixel(0, 0), Before) << Path;
    }
}

namespace {

// A 3 x 2 32-bit bitmap file, top-down rows.
TBytes Bmp32()
{
    TBytes B(54 + 24, 0);
    const std::uint8_t Header[] = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                   3,   0,   0,  0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 32, 0};
    std::copy(std::begin(Header), std::end(Header), B.begin());
    for (int I = 0; I < 24; ++I)
        B[size_t(54 + I)] = std::uint8_t(I * 37 + 5);
    return B;
}

// A picture every side of a test can start from, and a look at whether it changed.
void Fill(TBitmap& B, TColor C)
{
    B.SetPixelFormat(pf24bit);
    B.SetSize(4, 4);
    B.Canvas().Brush.Color = C;
    B.Canvas().FillRect({0, 0, 4, 4});
}
bool Untouched(const TBitmap& B, TColor C) { return B.Width() == 4 && B.Height() == 4 && B.Pixel(3, 3) == C; }

} // namespace

// The session opens both files of a pair at once: each side gets exactly
// what opening its file alone gives, in either order, one side alone too.
TEST_F(PictureFiles, OpeningAPairGivesWhatOpeningOneFileAfterTheOtherGives)
{
    namespace T = pairlume::testing;
    const std::string Colour = Write("colour.jpg", T::WriteJpeg({.Width = 37, .Height = 21}, T::TestSamples(37, 21, 3)));
    const std::string Gray =
        Write("gray.JPEG", T::WriteJpeg({.Width = 19, .Height = 23, .Components = 1, .InSpace = JCS_GRAYSCALE},
                                        T::TestSamples(19, 23, 1)));
    const std::string Deep = Write("deep.bmp", Bmp32());
    const std::string Plain = Write("plain.bmp", SmallBmp());
    struct TCase {
        std::string Left, Right;
    };
    for (const TCase& C : {TCase{Colour, Gray}, TCase{Deep, Colour}, TCase{Gray, Plain}, TCase{Colour, Colour}}) {
        TBitmap LeftAlone, RightAlone;
        LoadImageFile(C.Left, LeftAlone);
        LoadImageFile(C.Right, RightAlone);
        TPairSession Session;
        Session.OpenFiles(C.Left, C.Right);
        EXPECT_TRUE(SamePicture(SidePicture(Session, TPairSide::Left), LeftAlone)) << C.Left;
        EXPECT_TRUE(SamePicture(SidePicture(Session, TPairSide::Right), RightAlone)) << C.Right;
        EXPECT_EQ(SidePicture(Session, TPairSide::Left).PixelFormat(), pf24bit);
    }
    // One side alone, either side; the other stays as it was.
    TBitmap Alone;
    LoadImageFile(Gray, Alone);
    TPairSession Session;
    Session.OpenFiles(Gray, "");
    EXPECT_TRUE(SamePicture(SidePicture(Session, TPairSide::Left), Alone));
    EXPECT_FALSE(Session.HasPicture(TPairSide::Right));
    Session.OpenFiles("", Plain);
    EXPECT_TRUE(SamePicture(SidePicture(Session, TPairSide::Left), Alone));
    Session.OpenFiles("", Gray);
    EXPECT_TRUE(SamePicture(SidePicture(Session, TPairSide::Right), Alone));
}

TEST_F(PictureFiles, OpeningAPairWorksWhenTheSystemRefusesAThread)
{
    namespace T = pairlume::testing;
    const std::string Left = Write("left.jpg", T::WriteJpeg({.Width = 37, .Height = 21}, T::TestSamples(37, 21, 3)));
    const std::string Right = Write("right.bmp", Bmp32());
    TBitmap LeftAlone, RightAlone;
    LoadImageFile(Left, LeftAlone);
    LoadImageFile(Right, RightAlone);
    const std::string Outcome = tests::WithoutThreads([&] {
        TPairSession Session;
        Session.OpenFiles(Left, Right);
        return SamePicture(SidePicture(Session, TPairSide::Left), LeftAlone) &&
               SamePicture(SidePicture(Session, TPairSide::Right), RightAlone);
    });
    if (Outcome == "skip")
        GTEST_SKIP() << "threads cannot be refused here";
    EXPECT_EQ(Outcome, "ok");
}

TEST_F(PictureFiles, OpeningAPairKeepsTheOrderOfErrorsAndEffects)
{
    const std::string Fine = Write("fine.bmp", SmallBmp());
    const std::string Other = Write("other.bmp", Bmp32());
    const std::string Broken = Write("broken.jpg", {0xFF, 0xD8, 0xFF});
    const std::string Missing = (Dir / "missing.jpg").string();
    const std::string OtherMissing = (Dir / "other.bmp.missing.bmp").string();
    auto Failure = [](auto Step) -> std::pair<TMsg, std::string> {
        try {
            Step();
        } catch (const Exception& E) {
            return {E.Code(), E.File()};
        }
        return {TMsg::None, {}};
    };
    const auto Was = [](TPairSession& S, TPairSide Side, int Width) {
        return S.HasPicture(Side) && SidePicture(S, Side).Width() == Width;
    };
    // A session showing a pair before each case: the 3-pixel-wide one.
    const auto Start = [&](TPairSession& S) { S.OpenFiles(Other, Other); };

    // Left broken, right fine: the left error comes first (naming the left
    // file) and nothing changes; the right picture decoded meanwhile is dropped.
    {
        TPairSession S;
        Start(S);
        EXPECT_EQ(Failure([&] { S.OpenFiles(Broken, Fine); }).second, Broken);
        EXPECT_TRUE(Was(S, TPairSide::Left, 3));
        EXPECT_TRUE(Was(S, TPairSide::Right, 3));
    }
    // Left fine, right broken: the left picture is taken, then the right error.
    {
        TPairSession S;
        Start(S);
        EXPECT_EQ(Failure([&] { S.OpenFiles(Fine, Broken); }).second, Broken);
        EXPECT_TRUE(Was(S, TPairSide::Left, 2));
        EXPECT_EQ(SidePicture(S, TPairSide::Left).Pixel(0, 0), RGB(0, 0, 255));
        EXPECT_TRUE(Was(S, TPairSide::Right, 3));
    }
    // Both missing: the left file's message, not the right one's.
    {
        TPairSession S;
        Start(S);
        EXPECT_EQ(Failure([&] { S.OpenFiles(Missing, OtherMissing); }), std::pair(TMsg::CannotOpenFile, Missing));
        EXPECT_TRUE(Was(S, TPairSide::Left, 3));
    }
    // A refused extension on the right waits its turn behind a good left file.
    {
        TPairSession S;
        Start(S);
        const std::string Gif = Write("x.gif", SmallBmp());
        EXPECT_EQ(Failure([&] { S.OpenFiles(Fine, Gif); }), std::pair(TMsg::UnknownExtension, Gif));
        EXPECT_TRUE(Was(S, TPairSide::Left, 2));
        EXPECT_TRUE(Was(S, TPairSide::Right, 3));
    }
}
