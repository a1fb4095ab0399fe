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
#include "ProgramRun.h"
#include "cli/BatchOptions.h"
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

// The estimate against what making a pair really takes: the program makes
// each pair (--compose, the batch's own steps for one pair) and its peak
// memory is measured by the kernel. From it goes the peak of the same
// command on small files of the same kinds, which is the program and its
// libraries; what is left must lie within the estimate, and not far below it.
class BatchMemoryPeak : public TProgramTest {
protected:
    std::string Make(const std::string& Name, const TBytes& Bytes)
    {
        WriteBytes(In(Name), Bytes);
        return In(Name).string();
    }
    std::string Convert(const std::string& Name, const std::string& Arguments)
    {
        ToolOutput("cd '" + Sandbox.Folder().string() + "' && convert " + Arguments + " " + Name);
        return In(Name).string();
    }
};

TEST_F(BatchMemoryPeak, TheEstimateHoldsWhatMakingThePairReallyTakes)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer's own memory beside every allocation is no measure of the program's";
#endif
    using pairlume::testing::PhotoJpeg;
    // Photo-sized pictures of every kind, and small ones of the same kinds.
    TBitmap L, R, SmallL, SmallR;
    DrawQuadrants(L, 1536, 1024, {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), clWhite});
    DrawQuadrants(R, 1536, 1024, {clWhite, RGB(0, 0, 200), RGB(200, 0, 0), RGB(0, 200, 0)});
    DrawQuadrants(SmallL, 64, 48, {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), clWhite});
    DrawQuadrants(SmallR, 64, 48, {clWhite, RGB(0, 0, 200), RGB(200, 0, 0), RGB(0, 200, 0)});
    const auto Spatial = [&](const std::string& Name, const TBitmap& A, const TBitmap& B) {
        const THeicFile Heic = EncodeHeic({{&A}, {&B}}, 0);
        return Make(Name, WithStereoGroup(Heic, Heic.Ids[0], Heic.Ids[1]));
    };
    const std::string Large = "-seed 7 -size 3000x2000 plasma:fractal";
    const std::string Little = "-seed 7 -size 64x48 plasma:fractal";
    struct TCase {
        const char* What;
        std::vector<std::string> Big, Small; // the inputs
        std::vector<std::string> Options;
        // Decoded whole: the estimate counts what the pair really holds.
        // Straight to the height it holds only rows of the pictures, which
        // the estimate counts whole all the same (it errs on the safe side).
        bool Whole = true;
    };
    const std::vector<std::string> Full = {"--height", "2000", "--no-crop"};
    const TCase Cases[] = {
        {"JPEG, whole at full height",
         {Make("l.jpg", PhotoJpeg(3000, 2000)), Make("r.jpg", PhotoJpeg(3000, 2000))},
         {Make("sl.jpg", PhotoJpeg(64, 48)), Make("sr.jpg", PhotoJpeg(64, 48))},
         Full},
        {"progressive JPEG, whole at full height",
         {Make("pl.jpg", PhotoJpeg(3000, 2000, true)), Make("pr.jpg", PhotoJpeg(3000, 2000, true))},
         {Make("spl.jpg", PhotoJpeg(64, 48, true)), Make("spr.jpg", PhotoJpeg(64, 48, true))},
         Full},
        {"JPEG straight to 300 rows, cropped", {In("l.jpg").string(), In("r.jpg").string()},
         {In("sl.jpg").string(), In("sr.jpg").string()}, {"--height", "300"}, false},
        {"JPEG as an anaglyph", {In("l.jpg").string(), In("r.jpg").string()},
         {In("sl.jpg").string(), In("sr.jpg").string()}, {"--height", "2000", "--layout", "anaglyph"}},
        {"JPEG aligned", {In("l.jpg").string(), In("r.jpg").string()}, {In("sl.jpg").string(), In("sr.jpg").string()},
         {"--height", "2000", "--align"}},
        {"PNG", {Convert("l.png", Large), Convert("r.png", Large)}, {Convert("sl.png", Little), Convert("sr.png", Little)}, Full},
        {"interlaced PNG", {Convert("li.png", Large + " -interlace PNG"), In("r.png").string()},
         {Convert("sli.png", Little + " -interlace PNG"), In("sr.png").string()}, Full},
        {"TIFF", {Convert("l.tif", Large + " -compress lzw"), Convert("r.tif", Large)},
         {Convert("sl.tif", Little + " -compress lzw"), Convert("sr.tif", Little)}, Full},
        {"WebP", {Convert("l.webp", Large), Convert("r.webp", Large)}, {Convert("sl.webp", Little), Convert("sr.webp", Little)},
         Full},
        {"BMP", {Convert("l.bmp", Large), Convert("r.bmp", Large)}, {Convert("sl.bmp", Little), Convert("sr.bmp", Little)}, Full},
        {"MPO", {Make("pair.mpo", MakeMpo(PhotoJpeg(3000, 2000), PhotoJpeg(3000, 2000)))},
         {Make("small.mpo", MakeMpo(PhotoJpeg(64, 48), PhotoJpeg(64, 48)))}, Full},
        {"JPS", {Make("pair.jps", PhotoJpeg(6000, 2000))}, {Make("small.jps", PhotoJpeg(128, 48))}, Full},
        {"a JPEG cut over-under", {In("l.jpg").string()}, {In("sl.jpg").string()},
         {"--height", "1000", "--no-crop", "--split", "tb"}},
        {"spatial HEIC", {Spatial("pair.heic", L, R)}, {Spatial("small.heic", SmallL, SmallR)},
         {"--height", "1024", "--no-crop"}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        const auto Measure = [&](const std::vector<std::string>& Inputs) {
            std::vector<std::string> Args = {"--compose"};
            Args.insert(Args.end(), Inputs.begin(), Inputs.end());
            Args.insert(Args.end(), {"-o", "out.jpg", "--overwrite"});
            Args.insert(Args.end(), C.Options.begin(), C.Options.end());
            TStart How;
            How.MeasurePeak = true;
            const TRun Run = this->Run(Args, How);
            EXPECT_EQ(Run.Status, 0) << Run.Errors;
            // The estimate the batch makes of the same pair with the same settings.
            const TBatchOptions Options = *ParseBatchOptions(Args);
            const TPairSettings Settings = ApplyBatchOptions(Options, TPairSettings());
            const TBatchPair Pair{Inputs[0], Inputs.size() > 1 ? Inputs[1] : std::string(), "", {}, Options.Split};
            const std::uint64_t Estimate = PairMemory(Pair, Settings.AutoAlign) + StageMemory(Pair, Settings);
            return std::pair<std::uint64_t, std::uint64_t>(std::uint64_t(Run.PeakKiB) * 1024, Estimate);
        };
        const auto [BigPeak, BigEstimate] = Measure(C.Big);
        const auto [SmallPeak, SmallEstimate] = Measure(C.Small);
        const double Taken = double(BigPeak) - double(SmallPeak);
        const double Estimated = double(BigEstimate) - double(SmallEstimate);
        // A few megabytes of the allocator's rounding and the libraries'
        // buffers that grow with a picture are no picture of its own.
        constexpr double Slack = 6 << 20;
        EXPECT_LE(Taken, Estimated + Slack) << "taken " << Taken / 1048576 << " MiB, estimated " << Estimated / 1048576
                                            << " MiB";
        if (C.Whole)
            EXPECT_GT(Taken, 0.1 * Estimated) << "taken " << Taken / 1048576 << " MiB, estimated "
                                          << Estimated / 1048576 << " MiB";
    }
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
