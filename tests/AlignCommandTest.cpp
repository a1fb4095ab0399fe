// Alignment on the command line (--align, --measure-alignment), run as a
// user runs it: the built program as a process of its own, without a
// display, on files made in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "JpegTestFiles.h"
#include "ProgramRun.h"
#include "TestFiles.h"
#include "engine/MpoFile.h"

using namespace pairlume;
using namespace pairlume::tests;
using pairlume::testing::PhotoJpeg;
namespace fs = std::filesystem;

namespace {

using AlignCommand = TProgramTest;

} // namespace

// A view cut to a thin strip is no partner for a photo: it cannot be
// aligned, and finding that out must not take the machine's memory (a copy
// of the strip at the photo's height would be millions of pixels wide). A
// pair that is composed unaligned is refused as too wide, as without --align.
TEST_F(AlignCommand, AThinViewIsRefusedAtOnce)
{
    const std::vector<std::uint8_t> Photo = PhotoJpeg(640, 480);
    WriteBytes(In("photo.jpg"), Photo);
    WriteBytes(In("strip.jpg"), PhotoJpeg(65500, 8));
    WriteBytes(In("band.jpg"), PhotoJpeg(20000, 16));
    WriteBytes(In("thin.mpo"), MakeMpo(Photo, PhotoJpeg(65500, 8)));
    // A guard, not a measurement: the program itself needs a few tens of MiB.
    MemoryLimitKiB = 400 * 1024;
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        const char* Message;
    } const Cases[] = {
        {{"--measure-alignment", "photo.jpg", "strip.jpg"}, 3, "位置合わせできません"},
        {{"--measure-alignment", "photo.jpg", "band.jpg"}, 3, "位置合わせできません"},
        {{"--measure-alignment", "strip.jpg", "photo.jpg"}, 3, "位置合わせできません"},
        {{"--compose", "photo.jpg", "band.jpg", "--align", "-o", "band-out.jpg"}, 1, "画像が大きすぎます"},
        {{"--compose", "thin.mpo", "--align", "-o", "mpo-out.jpg"}, 1, "画像が大きすぎます"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Args[1] + " " + C.Args[2]);
        const TRun R = Run(C.Args);
        EXPECT_EQ(R.Status, C.Status) << R.Errors;
        EXPECT_NE(R.Errors.find(C.Message), std::string::npos) << R.Errors;
    }
    EXPECT_FALSE(fs::exists(In("band-out.jpg")));
    EXPECT_FALSE(fs::exists(In("mpo-out.jpg")));
}
