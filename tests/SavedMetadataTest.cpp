// The metadata a saved picture carries, at the engine: an ICC profile split
// over several segments is whole or nothing, and no Exif block, however
// damaged, makes the writing throw or print.
#include "engine/SavedMetadata.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "JpegTestFiles.h"
#include "StereoTestFiles.h"
#include "TestFiles.h"
#include "platform/JPEGImage.h"

using namespace pairlume;
using namespace pairlume::tests;

namespace {

struct TChunk {
    int Number;
    int Count;
    std::string Data;
};

// A small JPEG with the chunks as APP2 segments, in the order given.
TBytes WithChunks(const std::vector<TChunk>& Chunks)
{
    TBytes Jpeg = pairlume::testing::PhotoJpeg(16, 16);
    for (auto It = Chunks.rbegin(); It != Chunks.rend(); ++It) {
        std::string Payload = std::string("ICC_PROFILE\0", 12) + char(It->Number) + char(It->Count) + It->Data;
        Jpeg = WithSegment(Jpeg, 0xE2, TBytes(Payload.begin(), Payload.end()));
    }
    return Jpeg;
}

} // namespace

TEST(SavedMetadata, AProfileSplitOverSegmentsIsReadWholeOrNotAtAll)
{
    const std::string A(300, 'a'), B(200, 'b'), C(100, 'c');
    struct {
        const char* Name;
        std::vector<TChunk> Chunks;
        std::string Profile;
    } const Cases[] = {
        {"one chunk", {{1, 1, A}}, A},
        {"in order", {{1, 3, A}, {2, 3, B}, {3, 3, C}}, A + B + C},
        {"in reverse order", {{3, 3, C}, {2, 3, B}, {1, 3, A}}, A + B + C},
        {"one missing", {{1, 3, A}, {3, 3, C}}, ""},
        {"one twice", {{1, 2, A}, {1, 2, A}, {2, 2, B}}, ""},
        {"counts disagree", {{1, 2, A}, {2, 3, B}}, ""},
        {"number 0", {{0, 1, A}}, ""},
        {"count 0", {{1, 0, A}}, ""},
        {"number above the count", {{2, 1, A}}, ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TBytes Jpeg = WithChunks(C.Chunks);
        EXPECT_TRUE(ReadJpegMetadata(Jpeg.data(), Jpeg.size()).Icc == C.Profile);
    }
}

// Thousands of damaged copies of a camera's block (bytes changed anywhere,
// cut at any length): the library repairs or refuses each, the program never
// throws and never writes to standard error, and what it writes can be read
// again.
TEST(SavedMetadata, DamagedExifBlocksNeverThrowOrPrint)
{
    TTestFolder Folder;
    const std::filesystem::path Photo = Folder.Path() / "camera.jpg";
    WriteBytes(Photo, pairlume::testing::PhotoJpeg(64, 48));
    ExifTool("-q -overwrite_original -Make=Canon -Model='EOS R5' -DateTimeOriginal='2024:05:17 14:32:08' "
             "-LensModel=RF -ExposureTime=1/250 -GPSLatitude=35 -GPSLatitudeRef=N -Orientation#=6 "
             "-Artist=Taro " + Photo.string());
    const TBytes Jpeg = ReadBytes(Photo);
    const std::string Block = ReadJpegMetadata(Jpeg.data(), Jpeg.size()).Exif;
    ASSERT_GT(Block.size(), 100u);
    ASSERT_FALSE(ExifForNewPicture(Block, 10, 10, false).empty());

    std::vector<std::string> Damaged;
    for (std::size_t Length = 0; Length < Block.size(); Length += 3)
        Damaged.push_back(Block.substr(0, Length));
    std::mt19937 Random(23);
    for (int I = 0; I < 3000; ++I) {
        std::string B = Block;
        const int Changes = 1 + int(Random() % 8);
        for (int C = 0; C < Changes; ++C)
            B[Random() % B.size()] = char(Random() % 4 == 0 ? 0xFF : Random());
        Damaged.push_back(std::move(B));
    }

    const std::filesystem::path ErrorFile = Folder.Path() / "stderr.txt";
    const int Saved = ::dup(STDERR_FILENO);
    const int Capture = ::open(ErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(Capture, 0);
    ::dup2(Capture, STDERR_FILENO);
    ::close(Capture);
    int Written = 0, Unreadable = 0, NotReadAgain = 0, Thrown = 0;
    for (const std::string& B : Damaged) {
        try {
            const std::string Made = ExifForNewPicture(B, 320, 240, false);
            if (Made.empty()) {
                ++Unreadable;
                continue;
            }
            ++Written;
            // What was written decodes again.
            if (ExifForNewPicture(Made, 320, 240, false).empty())
                ++NotReadAgain;
        } catch (...) {
            ++Thrown;
        }
    }
    ::dup2(Saved, STDERR_FILENO);
    ::close(Saved);
    EXPECT_EQ(Thrown, 0);
    EXPECT_EQ(NotReadAgain, 0);
    EXPECT_EQ(ReadFile(ErrorFile), "");
    // Both kinds were met: the test reached the library's repairs and refusals.
    EXPECT_GT(Written, 1000);
    EXPECT_GT(Unreadable, 10);
}

// With metadata off, a source whose colours need its profile still gives
// it; the others give nothing, as before. On, both give the Exif block and
// the profile. exiftool reads the JPEGs the segments are put into.
TEST(SavedMetadata, AProfileThatTheColoursNeedOutlivesTheSetting)
{
    TTestFolder Folder;
    const std::filesystem::path Photo = Folder.Path() / "camera.jpg";
    WriteBytes(Photo, pairlume::testing::PhotoJpeg(64, 48));
    ExifTool("-q -overwrite_original -Make=Canon " + Photo.string());
    const TBytes Source = ReadBytes(Photo);
    TSourceMetadata Metadata{ReadJpegMetadata(Source.data(), Source.size()), false};
    ASSERT_FALSE(Metadata.Picture.Exif.empty());
    Metadata.Picture.Icc = std::string(128, 'p') + std::string(70000, 'q');
    const TBytes Plain = pairlume::testing::PhotoJpeg(40, 30);
    struct {
        bool Write;
        bool ProfileAlwaysKept;
        bool Exif;
        bool Profile;
    } const Cases[] = {{true, false, true, true}, {true, true, true, true}, {false, false, false, false},
                       {false, true, false, true}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(::testing::Message() << "write " << C.Write << ", profile always kept " << C.ProfileAlwaysKept);
        Metadata.ProfileAlwaysKept = C.ProfileAlwaysKept;
        const TBytes Segments = MetadataSegments(Metadata, 40, 30, {C.Write, false});
        TJPEGImage Jpeg;
        Jpeg.LoadFromMemory(Plain.data(), Plain.size());
        Jpeg.InsertSegments(Segments);
        const std::filesystem::path Out = Folder.Path() / "out.jpg";
        WriteBytes(Out, Jpeg.Data());
        EXPECT_EQ(ExifTool("-q -q -s3 -Make " + Out.string()), C.Exif ? "Canon\n" : "");
        const std::string Profile = ExifTool("-q -q -b -ICC_Profile " + Out.string());
        EXPECT_TRUE(Profile == (C.Profile ? Metadata.Picture.Icc : std::string())) << Profile.size();
        EXPECT_EQ(Segments.empty(), !C.Exif && !C.Profile);
    }
}
