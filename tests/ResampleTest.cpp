/*
 * Tests the resizing of bitmaps by nearest neighbour, bilinear and integral resampling, and by
 * stretch drawing. Small pictures with results worked out by hand pin down the rounding rules,
 * while random ones are compared with the slow functions in pairlume::reference. Other tests hold
 * two ways of doing the same work against each other: threaded and sequential, or vector lanes and
 * extended steps. Results must agree exactly, with no tolerance, so a change in rounding order
 * counts as a failure. Progress reports, refused formats, odd sizes and the number of busy threads
 * are checked as well.
 */
#include "engine/Resample.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include "BusyThreads.h"
#include "ReferenceResize.h"
#include "TestFiles.h"
#include "WithoutThreads.h"
#include "platform/Exception.h"
#include "platform/ThreadBudget.h"

using namespace pairlume;

namespace {

// Fills complete rows by their byte count and not by pixels, so it works for formats with less
// than one byte per pixel too. The caller's generator is advanced, so each call gives a different
// picture, while the fixed seeds in the tests repeat the same series on each run.
std::unique_ptr<TBitmap> Random(TPixelFormat F, int W, int H, std::mt19937& Rng)
{
    auto B = std::make_unique<TBitmap>();
    B->SetPixelFormat(F);
    B->SetSize(W, H);
    for (int Y = 0; Y < H; ++Y) {
        std::uint8_t* Row = B->ScanLine(Y);
        for (std::int64_t I = 0; I < B->RowBytes(); ++I)
            Row[I] = std::uint8_t(Rng());
    }
    return B;
}

// One channel of a 24-bit picture from a table of values, top row first.
std::unique_ptr<TBitmap> Channel(std::vector<std::vector<int>> Rows)
{
    // The width comes from the first row, so Rows must not be empty and no later row may be
    // shorter than the first.
    auto B = std::make_unique<TBitmap>();
    B->SetPixelFormat(pf24bit);
    B->SetSize(int(Rows[0].size()), int(Rows.size()));
    for (int Y = 0; Y < B->Height(); ++Y)
        for (int X = 0; X < B->Width(); ++X) {
            // All three channels get the same value, so a test can look at byte 3 * X alone to
            // know what pixel X holds.
            std::uint8_t* P = B->ScanLine(Y) + 3 * X;
            P[0] = P[1] = P[2] = std::uint8_t(Rows[size_t(Y)][size_t(X)]);
        }
    return B;
}

// Palettes are left out of the comparison; tests that care about them compare them separately.
void ExpectSamePixels(const TBitmap& A, const TBitmap& B, const std::string& What)
{
    EXPECT_EQ(tests::PictureDifference(A, B, tests::TPalette::Ignored), "") << What;
}

} // namespace

TEST(ResizeBitmap, SameSizeIsACopyForEveryMethodAndFormat)
{
    std::mt19937 Rng(1);
    for (TPixelFormat F : {pf16bit, pf24bit, pf8bit}) {
        auto Source = Random(F, 5, 3, Rng);
        // Method 7 is unknown and pf16bit is refused when the size changes, yet both give a copy
        // here. The test for an equal size therefore has to come before the checks of method and
        // format.
        for (int Method : {0, 1, 2, 3, 7}) {
            auto R = ResizeBitmap(*Source, 5, 3, TResizeMethod(Method), false);
            ASSERT_TRUE(R) << Method;
            ExpectSamePixels(*R, *Source, "method " + std::to_string(Method));
            EXPECT_EQ(R->Palette(), Source->Palette());
        }
    }
}

TEST(ResizeBitmap, UnknownMethodGivesNothing)
{
    std::mt19937 Rng(2);
    auto Source = Random(pf24bit, 5, 3, Rng);
    // An unknown method gives a null pointer, in contrast to an unsupported format, which throws.
    // The width has to differ from the source's, or the call would just return a copy.
    EXPECT_EQ(ResizeBitmap(*Source, 6, 3, TResizeMethod(7), false), nullptr);
}

TEST(ResizeBitmap, UnsupportedFormatsAreRefusedBeforeAnyProgress)
{
    struct Case {
        TPixelFormat Format;
        TResizeMethod Method;
    } Cases[] = {{pf16bit, rmNearestNeighbor}, {pf16bit, rmBilinear}, {pf16bit, rmIntegral},
                 {pf15bit, rmIntegral},        {pfDevice, rmIntegral}, {pf8bit, rmBilinear},
                 {pf8bit, rmIntegral},         {pf1bit, rmBilinear}};
    std::mt19937 Rng(3);
    for (const Case& C : Cases) {
        auto Source = Random(C.Format, 4, 4, Rng);
        int Reports = 0;
        // The handler is in place and reports are asked for, so a count of 0 shows that the format
        // is checked before the first report goes out.
        Source->OnProgress = [&](const TBitmap&, TProgressStage, std::uint8_t, bool, const TRect&,
                                 const TMessage&) { ++Reports; };
        try {
            ResizeBitmap(*Source, 2, 2, C.Method, true);
            // Reached only when the call did not throw. It records the failure without leaving the
            // loop, so the remaining formats are still tried.
            ADD_FAILURE() << "no error for format " << C.Format << " method " << C.Method;
        } catch (const Exception& E) {
            EXPECT_EQ(E.Code(), TMsg::UnsupportedPixelFormat);
        }
        EXPECT_EQ(Reports, 0);
    }
}

TEST(ResizeNearestNeighbor, ColumnMappingIsRoundedNotCentred)
{
    struct Case {
        int From, To;
        // The source column for each target column is X * From / To, rounded with ties to even and
        // held within the row. From 5 to 2 the second column is 2.5 and gives 2; from 7 to 2 it is
        // 3.5 and gives 4.
        std::vector<int> Columns;
    } Cases[] = {{2, 4, {0, 0, 1, 1}}, {5, 2, {0, 2}}, {7, 2, {0, 4}}, {3, 3, {0, 1, 2}}};
    for (const Case& C : Cases) {
        std::vector<int> Row;
        // Each column holds ten times its own index, so the value found in the result tells which
        // column it was taken from.
        for (int X = 0; X < C.From; ++X)
            Row.push_back(X * 10);
        auto R = ResizeBitmap(*Channel({Row}), C.To, 1, rmNearestNeighbor, false);
        for (int X = 0; X < C.To; ++X)
            EXPECT_EQ(R->ScanLine(0)[3 * X], C.Columns[size_t(X)] * 10) << C.From << "->" << C.To << " x=" << X;
    }
}

TEST(ResizeNearestNeighbor, OneBitDoublesWithDefaultPalette)
{
    TBitmap Source;
    Source.SetPixelFormat(pf1bit);
    Source.SetSize(8, 1);
    // These colours are neither black nor white, so the last check can tell the default palette
    // from a copied one.
    Source.SetPalette({TRGBQuad{1, 2, 3, 0}, TRGBQuad{4, 5, 6, 0}});
    Source.ScanLine(0)[0] = 0b10110010;
    auto R = ResizeNearestNeighbor(Source, 16, 1, false);
    EXPECT_EQ(R->PixelFormat(), pf1bit);
    // The leftmost pixel is the highest bit of the byte. Target pixel 3 falls on 1.5 and takes
    // source pixel 2, while pixel 5 falls on 2.5 and takes 2 again, which is why the doubling
    // looks uneven.
    EXPECT_EQ(R->ScanLine(0)[0], 0b11011110); // source pixels 0 0 1 2 2 2 3 4
    EXPECT_EQ(R->ScanLine(0)[1], 0b00011100); // source pixels 4 4 5 6 6 6 7 7
    EXPECT_EQ(R->Palette(), (std::vector<TRGBQuad>{TRGBQuad{0, 0, 0, 0}, TRGBQuad{255, 255, 255, 0}}));
}

TEST(ResizeNearestNeighbor, EightBitKeepsPaletteAndMatchesReference)
{
    std::mt19937 Rng(4);
    auto Source = Random(pf8bit, 13, 9, Rng);
    std::vector<TRGBQuad> Palette(256);
    for (int I = 0; I < 256; ++I)
        Palette[size_t(I)] = TRGBQuad{std::uint8_t(I), std::uint8_t(255 - I), 7, 0};
    Source->SetPalette(Palette);
    // The width grows from 13 to 29 while the height shrinks from 9 to 4, so one call covers both
    // directions.
    auto R = ResizeNearestNeighbor(*Source, 29, 4, false);
    EXPECT_EQ(R->Palette(), Palette);
    ExpectSamePixels(*R, *reference::Nearest(*Source, 29, 4), "8-bit");
}

TEST(ResizeIntegral, TwoByTwoBlocksFollowTheSingleRoundingRules)
{
    // Each 2 x 2 block of a 4 x 2 picture becomes one pixel; the second column
    // and row of a block weigh 0.99999905, not 1.
    struct Case {
        std::vector<std::vector<int>> Block;
        int Expected;
    } Cases[] = {
        {{{6, 0}, {0, 0}}, 2},     // 1.5 rounds to even
        {{{0, 0}, {0, 6}}, 1},     // 5.99999 / 4 rounds down
        {{{2, 0}, {0, 0}}, 0},     // 0.5 rounds to even
        {{{10, 20}, {30, 40}}, 25},
    };
    for (const Case& C : Cases) {
        // The block under test fills the left half and the right half is zero. The second target
        // pixel must then stay 0, which shows that no weight leaks over from the neighbouring
        // block.
        auto Source = Channel({{C.Block[0][0], C.Block[0][1], 0, 0}, {C.Block[1][0], C.Block[1][1], 0, 0}});
        auto R = ResizeBitmap(*Source, 2, 1, rmIntegral, false);
        EXPECT_EQ(R->ScanLine(0)[0], C.Expected);
        EXPECT_EQ(R->ScanLine(0)[3], 0);
    }
}

TEST(ResizeIntegral, ThirtyTwoBitAveragesTheFourthByte)
{
    TBitmap Source;
    Source.SetPixelFormat(pf32bit);
    Source.SetSize(2, 1);
    const std::uint8_t Bytes[] = {10, 20, 30, 40, 30, 40, 50, 60};
    std::copy(std::begin(Bytes), std::end(Bytes), Source.ScanLine(0));
    auto R = ResizeIntegral(Source, 1, 1, false);
    EXPECT_EQ(R->PixelFormat(), pf32bit);
    const std::uint8_t* P = R->ScanLine(0);
    // The fourth byte is averaged like the colours: 40 and 60 give 50. The slightly smaller weight
    // of the second pixel makes each sum a little too low, and rounding brings it back to the
    // whole number.
    EXPECT_EQ(std::vector<int>(P, P + 4), (std::vector<int>{20, 30, 40, 50}));
}

TEST(ResizeIntegral, ZeroSizeIsADivisionByZero)
{
    std::mt19937 Rng(5);
    auto Source = Random(pf24bit, 4, 4, Rng);
    // The integral method divides by the new size to get its scale and area, so a zero on either
    // side is an error for it alone.
    EXPECT_THROW(ResizeIntegral(*Source, 0, 3, false), EZeroDivide);
    EXPECT_THROW(ResizeIntegral(*Source, 3, 0, false), EZeroDivide);
    // Nearest neighbour and bilinear give a picture without pixels.
    auto N = ResizeNearestNeighbor(*Source, 0, 3, false);
    // Only the side that was asked to be zero is zero; the other keeps the requested length.
    EXPECT_EQ(N->Width(), 0);
    EXPECT_EQ(N->Height(), 3);
    EXPECT_TRUE(ResizeBilinear(*Source, 3, 0, false)->Empty());
}

TEST(ResizeBitmap, NegativeSizesMakeNoPixelsWithEveryMethod)
{
    // A negative size once escaped as the C++ library's "vector::reserve".
    std::mt19937 Rng(6);
    auto Source = Random(pf24bit, 4, 4, Rng);
    // The last pair of sizes has a product far outside 32 bits, so it also covers code that
    // multiplies the sides before looking at their signs. The result must be an empty picture, not
    // a null pointer.
    for (const TResizeMethod M : {rmNearestNeighbor, rmBilinear, rmIntegral})
        for (const auto& [W, H] : {std::pair{-5, 3}, std::pair{3, -5}, std::pair{-2147483647, 300}}) {
            auto R = ResizeBitmap(*Source, W, H, M, false);
            ASSERT_TRUE(R) << M;
            EXPECT_TRUE(R->Empty()) << M << " " << W << "x" << H;
        }
}

TEST(ResizeBitmap, ProgressReportsStartRowsAndEnd)
{
    struct Case {
        TResizeMethod Method;
        TMsg Text;
    } Cases[] = {{rmNearestNeighbor, TMsg::ResizeNearest},
                 {rmBilinear, TMsg::ResizeBilinear},
                 {rmIntegral, TMsg::ResizeIntegral}};
    std::mt19937 Rng(6);
    for (const Case& C : Cases) {
        auto Source = Random(pf24bit, 6, 6, Rng);
        std::vector<std::pair<int, int>> Seen;
        Source->OnProgress = [&](const TBitmap& Sender, TProgressStage Stage, std::uint8_t Percent, bool Redraw,
                                 const TRect& R, const TMessage& Msg) {
            EXPECT_EQ(&Sender, Source.get());
            EXPECT_FALSE(Redraw);
            EXPECT_EQ(R, TRect{});
            EXPECT_EQ(Msg, TMessage(C.Text));
            Seen.emplace_back(int(Stage), int(Percent));
        };
        ResizeBitmap(*Source, 4, 3, C.Method, true);
        // One report opens the work, one follows for each of the three target rows and one closes
        // it. The row reports give the share done before that row, cut to a whole number: 0, 33
        // and 66 percent. The 100 comes only with the closing stage.
        EXPECT_EQ(Seen, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 33}, {1, 66}, {2, 100}}));
        Seen.clear();
        // The handler is still attached, so this shows that the last argument alone is enough to
        // silence the reports.
        ResizeBitmap(*Source, 4, 3, C.Method, false);
        EXPECT_TRUE(Seen.empty());
    }
    auto Silent = Random(pf24bit, 6, 6, Rng);
    EXPECT_NO_THROW(ResizeBitmap(*Silent, 4, 3, rmIntegral, true)); // no handler: no report
}

TEST(ResizeBitmap, MatchesTheLiteralStepsOnRandomPictures)
{
    std::mt19937 Rng(7);
    std::uniform_int_distribution<int> Size(1, 90);
    for (int Round = 0; Round < 60; ++Round) {
        const TPixelFormat F = Round % 2 ? pf32bit : pf24bit;
        // The sizes are drawn in separate declarations, which fixes their order. Drawn as
        // arguments of one call, they could come in a different order with another compiler and
        // give other pictures.
        const int W = Size(Rng), H = Size(Rng);
        const int NW = Size(Rng), NH = Size(Rng);
        auto Source = Random(F, W, H, Rng);
        // Names sizes and format in the failure message, so that a failing round can be repeated
        // without going through the whole random series.
        const std::string What = std::to_string(W) + "x" + std::to_string(H) + "->" + std::to_string(NW) + "x" +
                                 std::to_string(NH) + (F == pf32bit ? " 32" : " 24");
        ExpectSamePixels(*ResizeIntegral(*Source, NW, NH, false), *reference::Integral(*Source, NW, NH),
                         "integral " + What);
        ExpectSamePixels(*ResizeBilinear(*Source, NW, NH, false), *reference::Bilinear(*Source, NW, NH),
                         "bilinear " + What);
        ExpectSamePixels(*ResizeNearestNeighbor(*Source, NW, NH, false), *reference::Nearest(*Source, NW, NH),
                         "nearest " + What);
    }
}

TEST(ResizeIntegral, ThreadedAndReportingPathsGiveTheSameBytes)
{
    // With a progress handler the rows run one after the other on one thread;
    // without one they are shared over the cores.
    std::mt19937 Rng(8);
    auto Source = Random(pf24bit, 1201, 807, Rng);
    auto Parallel = ResizeIntegral(*Source, 331, 300, false);
    // The handler does nothing; being there is what selects the sequential path. It must be
    // attached after the parallel run, or both results would come from the same path.
    Source->OnProgress = [](const TBitmap&, TProgressStage, std::uint8_t, bool, const TRect&, const TMessage&) {};
    auto Sequential = ResizeIntegral(*Source, 331, 300, true);
    ExpectSamePixels(*Parallel, *Sequential, "threads");
    // Two results with the same mistake would still agree with each other, so one of them is also
    // compared with the literal steps.
    ExpectSamePixels(*Parallel, *reference::Integral(*Source, 331, 300), "reference");
}

TEST(ResizeIntegral, WorkersTheSystemRefusesAreDoneOnTheCallingThread)
{
    std::mt19937 Rng(9);
    auto Source = Random(pf24bit, 401, 207, Rng);
    // Computed before threads are refused, as the result to compare with.
    const auto Expected = ResizeIntegral(*Source, 131, 100, false);
    // The function passed in reports by its return value and uses no test macros; the outcome
    // comes back as a string, with "skip" for a system on which threads cannot be refused.
    const std::string Outcome = tests::WithoutThreads([&] {
        const auto Got = ResizeIntegral(*Source, 131, 100, false);
        for (int Y = 0; Y < 100; ++Y)
            if (std::memcmp(Got->ScanLine(Y), Expected->ScanLine(Y), size_t(Got->RowBytes())) != 0)
                return false;
        return true;
    });
    if (Outcome == "skip")
        GTEST_SKIP() << "threads cannot be refused here";
    EXPECT_EQ(Outcome, "ok");
}

TEST(ResizeIntegral, ResamplesKeepNoMoreThreadsBusyThanCores)
{
    // Alone, a large resample takes every free core; two at once, the second
    // on one of the process's extra threads as a batch's second pair is,
    // share them instead of each taking them all.
    std::mt19937 Rng(10);
    const auto Source = Random(pf24bit, 4000, 3000, Rng);
    const auto Expected = ResizeIntegral(*Source, 400, 300, true);
    const int Cores = int(CoresForThreads());
    // Runs Work while a second thread counts the runnable threads of the process about once a
    // millisecond, and returns what it saw.
    const auto Sampled = [&](const std::function<void()>& Work) {
        std::atomic<bool> Done{false};
        tests::TBusySamples Seen;
        std::thread Sampler([&] {
            // The sampler leaves itself out of the count, or it would appear as one busy thread
            // too many. The id has to be fetched inside this thread, because the call gives the id
            // of the thread that makes it.
            const std::vector<pid_t> Except = {pid_t(::syscall(SYS_gettid))};
            while (!Done.load()) {
                Seen.Add(tests::RunnableThreads(::getpid(), Except), Cores);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        Work();
        Done = true;
        // Seen is filled by the sampler without a lock, so it may only be read once that thread
        // has ended. Done must be set first, or the join would wait forever.
        Sampler.join();
        return Seen;
    };
    // Repeating the work gives the sampler time to catch the threads in action, and each result is
    // compared too, so sharing the cores must not change the picture.
    const auto Resamples = [&](int Count) {
        for (int I = 0; I < Count; ++I)
            ExpectSamePixels(*ResizeIntegral(*Source, 400, 300, false), *Expected, "resampled");
    };
    const tests::TBusySamples Alone = Sampled([&] { Resamples(12); });
    // Asks for exactly the number of cores: a lower peak would mean that a single resample leaves
    // cores idle, a higher one that it starts too many threads.
    EXPECT_EQ(Alone.Most, Cores);
    const tests::TBusySamples Together = Sampled([&] {
        std::thread Second;
        {
            // The extra thread is requested from the shared budget and may not be granted; the
            // calling thread then works alone. Second is joined inside this block, so the budget
            // still counts the thread for as long as it runs.
            TExtraThreads Extra(1);
            if (Extra.Count() == 1)
                Second = std::thread([&] { Resamples(12); });
            Resamples(12);
            if (Second.joinable())
                Second.join();
        }
    });
    EXPECT_TRUE(Together.KeptWithin()) << Together.Over << " of " << Together.Samples << " samples saw more than "
                                        << Cores << " threads busy, at most " << Together.Most;
}

TEST(ResizeStretchDraw, KeepsFormatAndNeverBlends)
{
    auto Source = Channel({{10, 200}, {90, 40}});
    auto R = ResizeStretchDraw(*Source, 5, 3);
    ASSERT_TRUE(R);
    EXPECT_EQ(R->PixelFormat(), pf24bit);
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 5; ++X) {
            // The four source values are all different and a mixture would give some other number.
            // The test does not fix which source pixel goes where, only that no new value appears.
            const int V = R->ScanLine(Y)[3 * X];
            EXPECT_TRUE(V == 10 || V == 200 || V == 90 || V == 40) << V;
        }
}

TEST(ResizeIntegral, VectorLanesGiveTheBytesOfTheExtendedSteps)
{
    // Photo-sized reductions (most pixels in the vector lanes, a few at the
    // top and left edges in the extended steps), enlargements and odd sizes
    // (columns beyond the last quad, rows and columns of weight 1 and not),
    // and pictures whose sums stress the roundings: flat ones, whose exact
    // averages sit on rounding ties, and extreme values.
    std::mt19937 Rng(9);
    struct TCase {
        int W, H, NW, NH;
        TPixelFormat Format;
    };
    const TCase Cases[] = {{1800, 1200, 135, 90, pf24bit}, {1800, 1200, 675, 450, pf24bit},
                           {1800, 1200, 451, 301, pf32bit}, {999, 333, 997, 331, pf24bit},
                           {61, 47, 250, 190, pf24bit},    {3001, 7, 17, 3, pf32bit},
                           {7, 3001, 3, 17, pf24bit},      {640, 480, 1, 1, pf24bit},
                           {1024, 1024, 384, 384, pf24bit}, {1023, 769, 129, 97, pf32bit}};
    for (const TCase& C : Cases) {
        // A fill of -1 keeps the random bytes, and the others overwrite them with one value. The
        // random picture is drawn in either case, so the generator moves on by the same amount.
        for (const int Fill : {-1, 0, 1, 128, 255}) {
            auto Source = Random(C.Format, C.W, C.H, Rng);
            if (Fill >= 0)
                for (int Y = 0; Y < C.H; ++Y)
                    std::fill(Source->ScanLine(Y), Source->ScanLine(Y) + Source->RowBytes(), std::uint8_t(Fill));
            const std::string What = std::to_string(C.W) + "x" + std::to_string(C.H) + "->" +
                                     std::to_string(C.NW) + "x" + std::to_string(C.NH) + " fill " +
                                     std::to_string(Fill);
            // The last argument chooses the path: true allows the vector lanes and false keeps to
            // the extended steps. Both run on the same source, so a difference can only come from
            // the path.
            ExpectSamePixels(*ResizeIntegralWith(*Source, C.NW, C.NH, false, true),
                             *ResizeIntegralWith(*Source, C.NW, C.NH, false, false), What);
        }
    }
    // Averages exactly on a half, far enough right for the vector lanes (the
    // spans' ends are whole numbers there): 2, 6 and 10 over an area of 4
    // round to even, 0, 2 and 2.
    TBitmap Halves;
    Halves.SetPixelFormat(pf24bit);
    Halves.SetSize(8200, 8);
    Halves.Canvas().Brush.Color = clBlack;
    Halves.Canvas().FillRect({0, 0, 8200, 8});
    // Sets one pixel in each 2 x 2 block and leaves the other three black, so the block's sum is
    // exactly that pixel's value. Row 2 is the first row of its block and has the full weight of
    // 1, which keeps the averages at 2.5, 1.5 and 0.5.
    for (int X = 2100; X < 2104; ++X)
        Halves.SetPixel(2 * X, 2, RGB(10, 6, 2));
    auto Vector = ResizeIntegralWith(Halves, 4100, 4, false, true);
    ExpectSamePixels(*Vector, *ResizeIntegralWith(Halves, 4100, 4, false, false), "halves");
    for (int X = 2100; X < 2104; ++X)
        EXPECT_EQ(Vector->Pixel(X, 1), RGB(2, 2, 0)) << X;

    // The reduction of a picture whose last row ends its memory exactly
    // (3 x 4 bytes a row, no padding) reads nothing beyond it.
    auto Tight = Random(pf24bit, 400, 300, Rng);
    // Compares with the reference and not with the extended steps, so this one case ties the
    // vector path directly to the literal calculation.
    ExpectSamePixels(*ResizeIntegralWith(*Tight, 36, 27, false, true), *reference::Integral(*Tight, 36, 27), "tight");
}
