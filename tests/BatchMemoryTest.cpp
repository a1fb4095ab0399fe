// The memory a batch lets its pairs take: what each pair needs, read from
// the headers of its files before anything is decoded, and the rule that
// lets a second pair run beside the first only while both fit the budget.
#include "cli/BatchMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "AlignTestPairs.h"
#include "HeicTestFiles.h"
#include "JpegTestFiles.h"
#include "StereoTestFiles.h"
#include "engine/MpoFile.h"

using namespace pairlume;
using namespace pairlume::tests;
using pairlume::testing::PhotoJpeg;
namespace fs = std::filesystem;

namespace {

// A small real JPEG whose frame header states another size: only the header
// is read, so a file of a few hundred bytes stands for a picture of gigabytes.
TBytes Claiming(int Width, int Height)
{
    TBytes File = PhotoJpeg(16, 16);
    for (std::size_t I = 2; I + 9 < File.size(); ++I)
        if (File[I] == 0xFF && File[I + 1] == 0xC0) {
            File[I + 5] = std::uint8_t(Height >> 8);
            File[I + 6] = std::uint8_t(Height);
            File[I + 7] = std::uint8_t(Width >> 8);
            File[I + 8] = std::uint8_t(Width);
            return File;
        }
    ADD_FAILURE() << "no baseline frame header";
    return File;
}

using BatchMemory = TStereoFolderTest;

// Decoded 24-bit pictures with rows padded to 4 bytes, worked out by hand.
constexpr std::uint64_t Largest = 49152ull * 16383; // 16383 x 16383: rows of 49149 bytes padded to 49152
constexpr std::uint64_t Photo = 18000ull * 4000;    // 6000 x 4000

} // namespace

TEST_F(BatchMemory, APairCountsItsFilesAndDecodedPicturesFromTheHeaders)
{
    const auto Size = [&](const std::string& Name) { return std::uint64_t(fs::file_size(Dir / Name)); };
    const std::string Big = Write("big.jpg", Claiming(16383, 16383));
    const std::string Left = Write("left.jpg", Claiming(6000, 4000));
    const std::string Right = Write("right.JPG", Claiming(6000, 4000));
    // Turned upright through a copy.
    const std::string Turned = Write("turned.jpg", Claiming(6000, 4000));
    ExifTool("-n -Orientation=6 -overwrite_original '" + Turned + "'");
    // Its frame header lies past the first quarter megabyte.
    TBytes Far = Claiming(6000, 4000);
    for (int I = 0; I < 5; ++I)
        Far = WithSegment(Far, 0xFE, TBytes(65000, 'c'));
    const std::string Deep = Write("deep.jpg", Far);
    TBitmap Scene;
    test::MakeScene(Scene, 301, 200, 3);
    test::WriteBmpFile((Dir / "scene.bmp").string(), Scene);
    const std::string Mpo = Write("pair.mpo", MakeMpo(Claiming(64, 48), Claiming(2000, 1000)));
    // A phone's file: a primary photo first, then the two views.
    const std::string Phone = Write("phone.mpo", MakeTestMpo({{Claiming(4000, 3000), MpRepresentative | MpBaselinePrimary},
                                                              {Claiming(64, 48), MpDisparity},
                                                              {Claiming(2000, 1000), MpDisparity}}));
    const std::string Jps = Write("pair.jps", Claiming(4000, 1000));
    const std::string Broken = Write("broken.jpg", TBytes{'n', 'o', 't', ' ', 'J', 'P', 'E', 'G'});

    struct {
        const char* What;
        TBatchPair Pair;
        bool Aligned;
        std::uint64_t Expected;
    } const Cases[] = {
        {"the largest pictures", {Big, Big, "", {}}, false, 2 * Size("big.jpg") + 2 * Largest},
        {"two photos", {Left, Right, "", {}}, false, Size("left.jpg") + Size("right.JPG") + 2 * Photo},
        {"aligned: one more copy of a view", {Left, Right, "", {}}, true, Size("left.jpg") + Size("right.JPG") + 3 * Photo},
        {"turned by its orientation", {Turned, Right, "", {}}, false, Size("turned.jpg") + Size("right.JPG") + 3 * Photo},
        {"header far in", {Deep, Right, "", {}}, false, Size("deep.jpg") + Size("right.JPG") + 2 * Photo},
        {"a bitmap", {(Dir / "scene.bmp").string(), Right, "", {}}, false,
         Size("scene.bmp") + 904ull * 200 + Size("right.JPG") + Photo},
        {"an MPO: both views", {Mpo, "", "", {}}, false, Size("pair.mpo") + 192ull * 48 + 6000ull * 1000},
        {"an MPO's views after its primary image", {Phone, "", "", {}}, false,
         Size("phone.mpo") + 192ull * 48 + 6000ull * 1000},
        {"a JPS: decoded whole, then halved", {Jps, "", "", {}}, false, Size("pair.jps") + 2 * 12000ull * 1000},
        {"a broken file: its bytes", {Broken, Right, "", {}}, false, Size("broken.jpg") + Size("right.JPG") + Photo},
        {"a pair not to be made", {Big, Big, "", TMessage::Verbatim("shared output")}, false, 0},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(PairMemory(C.Pair, C.Aligned), C.Expected) << C.What;
}

// At the heights the command line allows, the stages can be as large as the
// decoded views: each side scaled (and squared), the composite in its layout
// (4 bytes a pixel) and the progressive encoder's coefficients (3 bytes a
// pixel at 4:2:0, 6 at 4:4:4). Worked out by hand from the claimed sizes.
TEST_F(BatchMemory, ThePicturesStagesCountAtTheChosenHeightAndLayout)
{
    const std::string Left = Write("left.jpg", Claiming(6000, 4000));
    const std::string Right = Write("right.jpg", Claiming(6000, 4000));
    const std::string Turned = Write("turned.jpg", Claiming(6000, 4000));
    ExifTool("-n -Orientation=6 -overwrite_original '" + Turned + "'");
    const std::string Jps = Write("pair.jps", Claiming(4000, 1000));
    const std::string Tall = Write("tall.jpg", Claiming(4000, 2000));
    const auto Settings = [](int Height, bool Crop, TViewLayout Layout) {
        TPairSettings S;
        S.ImageHeight = Height;
        S.Crop = Crop;
        S.Layout = Layout;
        return S;
    };
    struct {
        const char* What;
        TBatchPair Pair;
        TPairSettings Settings;
        std::uint64_t Expected;
    } const Cases[] = {
        // 6000 x 4000 each, composite 12010 x 4000.
        {"full height, side by side", {Left, Right, "", {}}, Settings(4000, false, TViewLayout::SideBySide),
         2 * Photo + 12010ull * 4000 * 7},
        // 450 x 300 (rows of 1352 bytes), squares of 300, composite 610 x 300.
        {"the default 300 rows, cropped", {Left, Right, "", {}}, Settings(300, true, TViewLayout::SideBySide),
         2 * 1352ull * 300 + 2 * 900ull * 300 + 610ull * 300 * 7},
        // Full-resolution colour: 10 bytes a composite pixel.
        {"anaglyph", {Left, Right, "", {}}, Settings(4000, false, TViewLayout::Anaglyph),
         2 * Photo + 6000ull * 4000 * 10},
        // Upright 4000 x 6000: 2666 x 4000 (rows of 8000 bytes), composite 8676 x 4000.
        {"turned a quarter", {Turned, Right, "", {}}, Settings(4000, false, TViewLayout::SideBySide),
         8000ull * 4000 + Photo + 8676ull * 4000 * 7},
        // Two halves of 2000 x 1000 stacked.
        {"a JPS over-under", {Jps, "", "", {}}, Settings(1000, false, TViewLayout::OverUnder),
         2 * 6000ull * 1000 + 2000ull * 2000 * 7},
        // 450 x 300 each, halves of 225 (rows of 676 bytes) made before they are placed.
        {"half width", {Left, Right, "", {}}, Settings(300, false, TViewLayout::HalfSideBySide),
         2 * 1352ull * 300 + 2 * 676ull * 300 + 450ull * 300 * 7},
        // A 4000 x 2000 picture cut over-under: two views of 4000 x 1000, composite 8010 x 1000.
        {"one picture cut into its views", {Tall, "", "", {}, TSplitLayout::TopBottom},
         Settings(1000, false, TViewLayout::SideBySide), 2 * 12000ull * 1000 + 8010ull * 1000 * 7},
        {"a pair not to be made", {Left, Right, "", TMessage::Verbatim("shared output")}, Settings(4000, false, TViewLayout::SideBySide), 0},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(StageMemory(C.Pair, C.Settings), C.Expected) << C.What;
    // Two such pairs at full height no longer run together; at 300 rows they still do.
    const TBatchPair Photos{Left, Right, "", {}};
    const std::uint64_t Full = PairMemory(Photos, false) + StageMemory(Photos, Cases[0].Settings);
    const std::uint64_t Small = PairMemory(Photos, false) + StageMemory(Photos, Cases[1].Settings);
    EXPECT_FALSE(FitsAlongside(Full, Full));
    EXPECT_TRUE(FitsAlongside(Small, Small));
}

// The newer formats count their stated sizes with what their readers hold
// beside the 24-bit picture (an interlaced PNG's whole picture, libtiff's
// colours of a strip, libwebp's buffers, the HEVC decoder's picture), and a
// picture cut into its views counts the halves beside the whole.
TEST_F(BatchMemory, NewFormatsAndCutPicturesCountWhatTheirReadersHold)
{
    const auto Size = [&](const std::string& Name) { return std::uint64_t(fs::file_size(Dir / Name)); };
    const std::string Cd = "cd '" + Dir.string() + "' && ";
    ToolOutput(Cd + "convert -size 300x200 gradient:red-blue plain.png");
    ToolOutput(Cd + "convert -size 300x200 gradient:red-blue -interlace PNG interlaced.png");
    ToolOutput(Cd + "convert -size 300x200 gradient:red-blue -compress lzw picture.tif");
    ToolOutput(Cd + "convert -size 300x200 gradient:red-blue picture.webp");
    TBitmap L, R;
    DrawQuadrants(L, 64, 48, {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), clWhite});
    DrawQuadrants(R, 64, 48, {clWhite, RGB(0, 0, 200), RGB(200, 0, 0), RGB(0, 200, 0)});
    const THeicFile Heic = EncodeHeic({{&L}, {&R}}, 0);
    const std::string Spatial = Write("pair.heic", WithStereoGroup(Heic, Heic.Ids[0], Heic.Ids[1]));
    const std::string Photo = Write("photo.jpg", Claiming(6000, 4000));
    const auto In = [&](const char* Name) { return (Dir / Name).string(); };
    constexpr std::uint64_t Picture = 900ull * 200; // 300 x 200, 24 bits
    constexpr std::uint64_t View = 192ull * 48;     // 64 x 48
    constexpr std::uint64_t Decoder = 64ull * 48 * 10;

    struct {
        const char* What;
        TBatchPair Pair;
        std::uint64_t Expected;
    } const Cases[] = {
        {"PNG", {In("plain.png"), Photo, "", {}}, Size("plain.png") + Picture + Size("photo.jpg") + 18000ull * 4000},
        {"interlaced PNG", {In("interlaced.png"), In("plain.png"), "", {}},
         Size("interlaced.png") + Picture + 300ull * 200 * 4 + Size("plain.png") + Picture},
        {"TIFF", {In("picture.tif"), In("plain.png"), "", {}},
         Size("picture.tif") + Picture + 300ull * 200 * 4 + Size("plain.png") + Picture},
        {"WebP", {In("picture.webp"), In("plain.png"), "", {}},
         Size("picture.webp") + Picture + 300ull * 200 * 8 + Size("plain.png") + Picture},
        {"spatial HEIC: both views", {Spatial, "", "", {}}, Size("pair.heic") + 2 * (View + Decoder)},
        {"spatial HEIC for one side", {Spatial, In("plain.png"), "", {}},
         Size("pair.heic") + View + Decoder + Size("plain.png") + Picture},
        {"a JPEG cut into its views", {Photo, "", "", {}, TSplitLayout::LeftRight}, Size("photo.jpg") + 2 * 18000ull * 4000},
        {"a HEIC cut: its primary image", {Spatial, "", "", {}, TSplitLayout::TopBottom},
         Size("pair.heic") + View + Decoder + View},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(PairMemory(C.Pair, false), C.Expected) << C.What;
}

TEST(BatchMemoryRule, ASecondPairRunsOnlyWhileBothFit)
{
    const std::uint64_t LargestPair = 2 * Largest;
    const std::uint64_t PhotoPair = 2 * Photo;
    EXPECT_TRUE(FitsAlongside(0, LargestPair));           // alone, whatever it needs
    EXPECT_FALSE(FitsAlongside(LargestPair, LargestPair)); // the largest pictures: one pair at a time
    EXPECT_FALSE(FitsAlongside(LargestPair, PhotoPair));
    EXPECT_FALSE(FitsAlongside(PhotoPair, LargestPair));
    EXPECT_TRUE(FitsAlongside(PhotoPair, PhotoPair)); // photos: two at once, as before
    EXPECT_TRUE(FitsAlongside(BatchMemoryBudget / 2, BatchMemoryBudget / 2));
    EXPECT_FALSE(FitsAlongside(BatchMemoryBudget / 2, BatchMemoryBudget / 2 + 1));
}

// The pairs start in the batch's order; one that does not fit waits for the
// memory of the one under way, and gives up when the batch is stopped.
TEST(BatchMemoryRule, PairsStartInOrderAndWaitForMemory)
{
    TBatchMemory Memory(1000);
    std::atomic<bool> Stop{false};
    std::atomic<int> Started{0};
    ASSERT_TRUE(Memory.Start(0, 600, Stop));
    // Pair 2 fits beside pair 0 but waits for pair 1, which does not fit.
    std::thread Second([&] {
        if (Memory.Start(2, 100, Stop))
            Started.fetch_add(10);
    });
    std::thread First([&] {
        if (Memory.Start(1, 600, Stop))
            Started.fetch_add(1);
    });
    // However long this waits, neither may start while pair 0 holds its memory.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Started.load(), 0);
    Memory.Finish(600);
    First.join();
    Second.join();
    EXPECT_EQ(Started.load(), 11);

    // 700 bytes are under way, so pair 3 (400) would wait: a stopped batch gives it up.
    Stop = true;
    EXPECT_FALSE(Memory.Start(3, 400, Stop));
}
