// Every seed of the fuzzers and every input that once broke a reader goes
// through the readers again (and through the MPO index and Exif orientation
// readers, the typed MPO entries included; the PNG, TIFF, WebP and HEIF
// readers, a HEIF pair's views decoded at once): each ends in a picture or
// an Exception.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/ExifOrientation.h"
#include "engine/HeicFile.h"
#include "engine/MpoFile.h"
#include "engine/PictureCodecs.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/JPEGImage.h"

using namespace pairlume;

namespace {

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& P)
{
    std::ifstream In(P, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// Runs both readers over every file in the folder; returns the number of files.
int RunFolder(const std::string& Folder, bool ExpectAllPictures)
{
    int Files = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(std::string(PAIRLUME_TEST_DATA) + "/fuzz/" + Folder)) {
        const std::string Name = Entry.path().filename().string();
        // ".keep" files hold the folders in the repository; they are no inputs.
        if (!Entry.is_regular_file() || Name.starts_with('.'))
            continue;
        ++Files;
        bool ExpectPictures = ExpectAllPictures;
        const auto Bytes = ReadAll(Entry.path());
        bool Loaded = false;
        try {
            TBitmap B;
            B.LoadFromMemory(Bytes.data(), Bytes.size());
            B.SetPixelFormat(pf24bit);
            Loaded = true;
        } catch (const Exception&) {
        }
        try {
            TJPEGImage Jpeg;
            Jpeg.LoadFromMemory(Bytes.data(), Bytes.size());
            TBitmap B;
            Jpeg.DecodeTo(B);
            ApplyExifOrientation(B, ReadExifOrientation(Bytes.data(), Bytes.size()));
            B.SetPixelFormat(pf24bit);
            Loaded = true;
        } catch (const Exception&) {
        }
        // The index of an MPO and each of its views, upright.
        try {
            const auto Images = ReadMpoImages(Bytes.data(), Bytes.size());
            if (Images.size() > 1)
                for (const TMpoImage& View : Images) {
                    const std::uint8_t* Start = Bytes.data() + View.Offset;
                    TBitmap B;
                    DecodeJpeg(Start, View.Size, B);
                    ApplyExifOrientation(B, ReadExifOrientation(Start, View.Size));
                }
        } catch (const Exception&) {
        }
        for (const auto Decode : {DecodePng, DecodeTiff, DecodeWebp})
            try {
                TBitmap B;
                Decode(Bytes.data(), Bytes.size(), B, nullptr, MaxPicturePixels);
                Loaded = true;
            } catch (const Exception&) {
            }
        try {
            TBitmap B;
            DecodeHeicPicture(Bytes.data(), Bytes.size(), THeicPicture::Primary, B);
            Loaded = true;
            if (FindHeicStereoGroup(Bytes.data(), Bytes.size())) {
                TBitmap L, R;
                DecodeHeicPair(Bytes.data(), Bytes.size(), L, R);
            }
        } catch (const Exception&) {
        }
        // Among the HEIF seeds, the files that lie are named for what they
        // do; those of pictures tell what they hold.
        if (Folder == "heic")
            ExpectPictures = Name.starts_with("pair-") || Name.starts_with("one-") || Name.starts_with("two-");
        if (ExpectPictures)
            EXPECT_TRUE(Loaded) << Folder << "/" << Name;
    }
    return Files;
}

} // namespace

// How many files each folder holds at the least: a folder emptied or cut
// short by mistake fails here instead of passing on nothing.
constexpr int BmpSeeds = 15;
constexpr int JpegSeeds = 16;
constexpr int CodecSeeds = 18;
constexpr int HeicSeeds = 14;
constexpr int Regressions = 3;

TEST(FuzzCorpus, SeedsArePictures)
{
    EXPECT_GE(RunFolder("bmp", true), BmpSeeds);
    EXPECT_GE(RunFolder("jpeg", true), JpegSeeds);
    EXPECT_GE(RunFolder("codecs", true), CodecSeeds);
    EXPECT_GE(RunFolder("heic", true), HeicSeeds);
}

TEST(FuzzCorpus, RegressionsEndInAPictureOrAnException)
{
    EXPECT_GE(RunFolder("regressions", false), Regressions);
}
