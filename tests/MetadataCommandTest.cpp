// The photo's metadata in what --compose and --batch write, run as the built
// program: exiftool and ImageMagick read the outputs, djpeg decodes them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "AlignTestPairs.h"
#include "HeicTestFiles.h"
#include "JpegTestFiles.h"
#include "PhotoMetadataFiles.h"
#include "ProgramRun.h"
#include "StereoTestFiles.h"
#include "TestFiles.h"

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

class MetadataCommand : public TProgramTest {
protected:
    // Composes Args' pair into Output (replacing it), expecting success
    // without a word.
    void Compose(std::vector<std::string> Args, const std::string& Output)
    {
        Args.insert(Args.begin(), "--compose");
        for (const char* Word : {"-o", Output.c_str(), "--overwrite"})
            Args.emplace_back(Word);
        const TRun R = Run(Args);
        EXPECT_EQ(R.Status, 0) << R.Errors;
        EXPECT_EQ(R.Errors, "");
    }

    std::map<std::string, std::string> Tags(const std::string& Name) { return ExifToolTags(In(Name)); }
};

bool HasGroup(const std::map<std::string, std::string>& Tags, const std::string& Group)
{
    for (const auto& [Name, Value] : Tags)
        if (Name.starts_with(Group + ":"))
            return true;
    return false;
}

// The tags the left photo's camera wrote, as exiftool reads them back.
void ExpectLeftCameraTags(const std::map<std::string, std::string>& T)
{
    EXPECT_EQ(T.count("IFD0:Make") ? T.at("IFD0:Make") : "", "Canon");
    EXPECT_EQ(T.count("IFD0:Model") ? T.at("IFD0:Model") : "", "EOS R5");
    EXPECT_EQ(T.count("ExifIFD:LensModel") ? T.at("ExifIFD:LensModel") : "", "RF24-105mm F4 L IS USM");
    EXPECT_EQ(T.count("ExifIFD:DateTimeOriginal") ? T.at("ExifIFD:DateTimeOriginal") : "", "2024:05:17 14:32:08");
    EXPECT_EQ(T.count("ExifIFD:CreateDate") ? T.at("ExifIFD:CreateDate") : "", "2024:05:17 14:32:08");
    EXPECT_EQ(T.count("ExifIFD:ExposureTime") ? T.at("ExifIFD:ExposureTime") : "", "0.004");
    EXPECT_EQ(T.count("ExifIFD:FNumber") ? T.at("ExifIFD:FNumber") : "", "5.6");
    EXPECT_EQ(T.count("ExifIFD:ISO") ? T.at("ExifIFD:ISO") : "", "400");
    EXPECT_EQ(T.count("ExifIFD:FocalLength") ? T.at("ExifIFD:FocalLength") : "", "50");
    EXPECT_EQ(T.count("IFD0:Artist") ? T.at("IFD0:Artist") : "", "Taro Yamada");
}

} // namespace

// The left photo's date, camera, lens and exposure reach the output in its
// byte order; its place only when asked; its orientation, thumbnail,
// identity, subject area and sizes never: the sizes are the new picture's.
TEST_F(MetadataCommand, ComposeCarriesTheLeftPhotosExifWithoutWhatWouldLie)
{
    for (const bool BigEndian : {false, true}) {
        SCOPED_TRACE(BigEndian ? "big-endian" : "little-endian");
        TCameraPhoto Left;
        Left.BigEndian = BigEndian;
        Left.Orientation = 6;
        WriteCameraPhoto(In("left.jpg"), Left);
        TCameraPhoto Right;
        Right.Make = "NIKON CORPORATION";
        Right.Model = "NIKON Z 6";
        Right.Taken = "2023:01:02 03:04:05";
        WriteCameraPhoto(In("right.jpg"), Right);
        // The oracle sees what the fixture holds.
        const auto Source = Tags("left.jpg");
        ASSERT_TRUE(Source.count("IFD0:Orientation") && Source.count("GPS:GPSLatitude") &&
                    Source.count("IFD1:ThumbnailImage") && Source.count("ExifIFD:ImageUniqueID") &&
                    Source.count("ExifIFD:FocalPlaneXResolution"));

        for (const bool KeepGps : {false, true}) {
            SCOPED_TRACE(KeepGps ? "--keep-gps" : "default");
            std::vector<std::string> Args = {"left.jpg", "right.jpg"};
            if (KeepGps)
                Args.emplace_back("--keep-gps");
            Compose(Args, "out.jpg");
            const auto T = Tags("out.jpg");
            ExpectLeftCameraTags(T);
            EXPECT_EQ(T.count("File:ExifByteOrder") ? T.at("File:ExifByteOrder") : "", BigEndian ? "MM" : "II");
            EXPECT_EQ(HasGroup(T, "GPS"), KeepGps);
            if (KeepGps) {
                EXPECT_EQ(T.count("GPS:GPSLatitude") ? T.at("GPS:GPSLatitude") : "", Source.at("GPS:GPSLatitude"));
                EXPECT_EQ(T.count("GPS:GPSLongitude") ? T.at("GPS:GPSLongitude") : "", Source.at("GPS:GPSLongitude"));
            }
            for (const char* Gone : {"IFD0:Orientation", "ExifIFD:ImageUniqueID", "ExifIFD:SubjectArea",
                                     "ExifIFD:FocalPlaneXResolution", "ExifIFD:FocalPlaneResolutionUnit"})
                EXPECT_EQ(T.count(Gone), 0u) << Gone;
            EXPECT_FALSE(HasGroup(T, "IFD1")) << "a thumbnail of the source";
            ASSERT_TRUE(T.count("File:ImageWidth") && T.count("ExifIFD:ExifImageWidth"));
            EXPECT_EQ(T.at("ExifIFD:ExifImageWidth"), T.at("File:ImageWidth"));
            EXPECT_EQ(T.at("ExifIFD:ExifImageHeight"), T.at("File:ImageHeight"));
        }
    }
}

// The left source's ICC profile reaches the output byte for byte, in one
// segment or in several; the right one's never, and a left side without a
// profile gives none.
TEST_F(MetadataCommand, TheLeftSourcesColourProfileIsCarriedIntact)
{
    WriteTestProfile(In("small.icc"), 3000, 1);
    WriteTestProfile(In("large.icc"), 150000, 2); // three segments
    WriteTestProfile(In("other.icc"), 5000, 3);
    struct {
        const char* LeftProfile;
        const char* RightProfile;
    } const Cases[] = {{"small.icc", "other.icc"}, {"large.icc", ""}, {"", "other.icc"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.LeftProfile) + " / " + C.RightProfile);
        TCameraPhoto Left, Right;
        Left.ProfileFile = *C.LeftProfile ? In(C.LeftProfile).string() : "";
        Right.ProfileFile = *C.RightProfile ? In(C.RightProfile).string() : "";
        WriteCameraPhoto(In("left.jpg"), Left);
        WriteCameraPhoto(In("right.jpg"), Right);
        Compose({"left.jpg", "right.jpg"}, "out.jpg");
        const std::string Expected = *C.LeftProfile ? ReadFile(In(C.LeftProfile)) : "";
        EXPECT_TRUE(ExtractedProfile(In("out.jpg")) == Expected) << "not the left source's profile";
    }
}

// Off, by option or by the stored setting, the output is the file of
// before: the same bytes as from sources without any metadata. On, the
// only difference is the added segments: the same pixels, and removing
// them gives those bytes back.
TEST_F(MetadataCommand, WithoutMetadataTheOutputIsTheFileOfBefore)
{
    WriteTestProfile(In("profile.icc"), 70000, 4);
    TCameraPhoto Left;
    Left.ProfileFile = In("profile.icc").string();
    WriteCameraPhoto(In("left.jpg"), Left);
    TCameraPhoto Right;
    Right.ProfileFile = Left.ProfileFile;
    Right.Progressive = true;
    WriteCameraPhoto(In("right.jpg"), Right);
    for (const char* Name : {"left", "right"}) {
        fs::copy_file(In(std::string(Name) + ".jpg"), In(std::string("bare-") + Name + ".jpg"));
        int Status = -1;
        CommandOutput("exiftool -q -q -overwrite_original -all= " + In(std::string("bare-") + Name + ".jpg").string(), &Status);
        ASSERT_EQ(Status, 0);
    }
    ASSERT_TRUE(ExifToolTags(In("bare-left.jpg")).count("IFD0:Make") == 0);

    Compose({"bare-left.jpg", "bare-right.jpg"}, "before.jpg");
    Compose({"left.jpg", "right.jpg", "--no-metadata"}, "off.jpg");
    Compose({"left.jpg", "right.jpg"}, "on.jpg");
    const std::vector<std::uint8_t> Before = ReadBytes(In("before.jpg"));
    const std::vector<std::uint8_t> On = ReadBytes(In("on.jpg"));
    EXPECT_TRUE(ReadBytes(In("off.jpg")) == Before) << "--no-metadata changed the file";
    EXPECT_GT(On.size(), Before.size() + 70000);
    EXPECT_TRUE(WithoutMetadataSegments(On) == Before) << "more than the metadata segments differ";
    EXPECT_EQ(DjpegPixels(In("on.jpg")), DjpegPixels(In("before.jpg")));
    EXPECT_FALSE(DjpegPixels(In("on.jpg")).empty());

    // The stored settings, and the options over them.
    struct {
        const char* Stored;
        std::vector<std::string> Options;
        bool Metadata;
        bool Gps;
    } const Cases[] = {
        {"Metadata=0\r\n", {}, false, false},
        {"Metadata=0\r\n", {"--metadata"}, true, false},
        {"KeepGps=1\r\n", {}, true, true},
        {"KeepGps=1\r\n", {"--no-keep-gps"}, true, false},
        {"Metadata=0\r\nKeepGps=1\r\n", {}, false, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Stored) + ::testing::PrintToString(C.Options));
        WriteFile(Sandbox.IniFile(), std::string("[Preferences]\r\n") + C.Stored);
        std::vector<std::string> Args = {"left.jpg", "right.jpg"};
        Args.insert(Args.end(), C.Options.begin(), C.Options.end());
        Compose(Args, "stored.jpg");
        const std::vector<std::uint8_t> Stored = ReadBytes(In("stored.jpg"));
        EXPECT_EQ(Stored == Before, !C.Metadata);
        const auto T = ExifToolTags(In("stored.jpg"));
        EXPECT_EQ(T.count("IFD0:Make") == 1, C.Metadata);
        EXPECT_EQ(HasGroup(T, "GPS"), C.Gps);
    }
}

// A batch gives each output its own left photo's metadata; an MPO output
// each view its own side's; a stereo file's output, that of its left view
// (an MPO's first image, not its second).
TEST_F(MetadataCommand, BatchOutputsCarryTheirOwnLeftPhotosMetadata)
{
    fs::create_directories(In("L"));
    fs::create_directories(In("R"));
    fs::create_directories(In("MPO"));
    const char* const Dates[] = {"2021:01:01 10:00:00", "2022:02:02 11:00:00"};
    for (int I = 0; I < 2; ++I) {
        TCameraPhoto Left, Right;
        Left.Taken = Dates[I];
        Right.Taken = "2000:01:01 00:00:00";
        Right.Make = "RightCam";
        WriteCameraPhoto(In("L/p" + std::to_string(I) + ".jpg"), Left);
        WriteCameraPhoto(In("R/p" + std::to_string(I) + ".jpg"), Right);
    }
    // An MPO whose views come from two cameras.
    TCameraPhoto View1, View2;
    View1.Make = "FirstView";
    View1.Taken = Dates[0];
    View2.Make = "SecondView";
    View2.Taken = Dates[1];
    WriteCameraPhoto(In("v1.jpg"), View1);
    WriteCameraPhoto(In("v2.jpg"), View2);
    WriteBytes(In("MPO/pair.mpo"), MakeTestMpo({{ReadBytes(In("v1.jpg")), MpRepresentative | MpDisparity},
                                                {ReadBytes(In("v2.jpg")), MpDisparity}}));

    TRun R = Run({"--batch", "L", "R", "out"});
    EXPECT_EQ(R.Status, 0) << R.Errors;
    for (int I = 0; I < 2; ++I) {
        SCOPED_TRACE(I);
        const auto T = ExifToolTags(In("out/p" + std::to_string(I) + ".jpg"));
        EXPECT_EQ(T.count("ExifIFD:DateTimeOriginal") ? T.at("ExifIFD:DateTimeOriginal") : "", Dates[I]);
        EXPECT_EQ(T.count("IFD0:Make") ? T.at("IFD0:Make") : "", "Canon");
        EXPECT_FALSE(HasGroup(T, "GPS"));
        EXPECT_FALSE(HasGroup(T, "IFD1"));
    }
    // An MPO made on the command line: each view its own side's, where
    // exiftool finds the views by the index.
    R = Run({"--compose", "L/p0.jpg", "R/p1.jpg", "-o", "pair-out.mpo"});
    EXPECT_EQ(R.Status, 0) << R.Errors;
    WriteFile(In("view2.jpg"), CommandOutput("exiftool -b -MPImage2 " + In("pair-out.mpo").string()));
    for (const auto& [File, Make, Taken] : {std::tuple{"pair-out.mpo", "Canon", Dates[0]},
                                            std::tuple{"view2.jpg", "RightCam", "2000:01:01 00:00:00"}}) {
        SCOPED_TRACE(File);
        const auto V = ExifToolTags(In(File));
        EXPECT_EQ(V.count("IFD0:Make") ? V.at("IFD0:Make") : "", Make);
        EXPECT_EQ(V.count("ExifIFD:DateTimeOriginal") ? V.at("ExifIFD:DateTimeOriginal") : "", Taken);
        EXPECT_EQ(V.count("ExifIFD:ExifImageWidth") ? V.at("ExifIFD:ExifImageWidth") : "", "300");
        EXPECT_FALSE(HasGroup(V, "GPS"));
    }

    R = Run({"--batch", "MPO", "out-mpo"});
    EXPECT_EQ(R.Status, 0) << R.Errors;
    const auto T = ExifToolTags(In("out-mpo/pair.jpg"));
    EXPECT_EQ(T.count("IFD0:Make") ? T.at("IFD0:Make") : "", "FirstView");
    EXPECT_EQ(T.count("ExifIFD:DateTimeOriginal") ? T.at("ExifIFD:DateTimeOriginal") : "", Dates[0]);
    EXPECT_FALSE(HasGroup(T, "GPS"));
}

namespace {

// Little-endian numbers inside a test block.
std::uint32_t U32(const std::string& B, std::size_t At)
{
    return std::uint32_t(std::uint8_t(B[At])) | std::uint32_t(std::uint8_t(B[At + 1])) << 8 |
           std::uint32_t(std::uint8_t(B[At + 2])) << 16 | std::uint32_t(std::uint8_t(B[At + 3])) << 24;
}
void Put32(std::string& B, std::size_t At, std::uint32_t V)
{
    for (int I = 0; I < 4; ++I)
        B[At + std::size_t(I)] = char(V >> (8 * I));
}
void Put16(std::string& B, std::size_t At, std::uint16_t V)
{
    B[At] = char(V);
    B[At + 1] = char(V >> 8);
}
std::uint16_t U16(const std::string& B, std::size_t At)
{
    return std::uint16_t(std::uint8_t(B[At]) | std::uint8_t(B[At + 1]) << 8);
}

// Changes each 12-byte entry of the IFD at Ifd.
template <class F>
void EachEntry(std::string& B, std::size_t Ifd, F&& Change)
{
    const std::size_t Count = U16(B, Ifd);
    for (std::size_t I = 0; I < Count; ++I)
        Change(Ifd + 2 + 12 * I);
}

} // namespace

// Damaged Exif blocks in the left photo: the pair is still composed, the
// program prints nothing (the library's English reports stay silent), and
// the picture is the one made without metadata.
TEST_F(MetadataCommand, DamagedExifBlocksNeitherStopNorPrint)
{
    TCameraPhoto Photo;
    WriteCameraPhoto(In("camera.jpg"), Photo);
    const std::string Block = CommandOutput("exiftool -b -EXIF " + In("camera.jpg").string());
    ASSERT_GT(Block.size(), 200u);
    ASSERT_EQ(Block.substr(0, 4), std::string("II*\0", 4));
    const std::size_t Ifd0 = U32(Block, 4);
    const std::size_t Next = Ifd0 + 2 + 12 * U16(Block, Ifd0);
    const auto PointerOf = [&](const std::string& B, std::uint16_t Tag) -> std::size_t {
        for (std::size_t I = 0; I < U16(B, Ifd0); ++I)
            if (U16(B, Ifd0 + 2 + 12 * I) == Tag)
                return Ifd0 + 2 + 12 * I + 8;
        return 0;
    };
    ASSERT_NE(PointerOf(Block, 0x8769), 0u);

    using TDamage = std::function<void(std::string&)>;
    const std::vector<std::pair<const char*, TDamage>> Cases = {
        {"cut in its first directory", [&](std::string& B) { B.resize(Ifd0 + 20); }},
        {"cut in half", [&](std::string& B) { B.resize(B.size() / 2); }},
        {"first directory past the end", [&](std::string& B) { Put32(B, 4, 0xFFFFFFF0u); }},
        {"next directory is itself", [&](std::string& B) { Put32(B, Next, std::uint32_t(Ifd0)); }},
        {"Exif directory is the first one", [&](std::string& B) { Put32(B, PointerOf(B, 0x8769), std::uint32_t(Ifd0)); }},
        {"Exif directory past the end", [&](std::string& B) { Put32(B, PointerOf(B, 0x8769), 0x7FFFFFF0u); }},
        {"entry counts of a billion",
         [&](std::string& B) { EachEntry(B, Ifd0, [&](std::size_t E) { Put32(B, E + 4, 1000000000u); }); }},
        {"value offsets outside",
         [&](std::string& B) { EachEntry(B, Ifd0, [&](std::size_t E) { Put32(B, E + 8, 0xFFFFFF00u); }); }},
        {"unknown types", [&](std::string& B) { EachEntry(B, Ifd0, [&](std::size_t E) { Put16(B, E + 2, 0xFFFF); }); }},
        {"65535 entries", [&](std::string& B) { Put16(B, Ifd0, 0xFFFF); }},
        {"thumbnail outside", [&](std::string& B) {
             const std::size_t Ifd1 = U32(B, Next);
             if (Ifd1 + 2 < B.size())
                 EachEntry(B, Ifd1, [&](std::size_t E) { Put32(B, E + 8, 0xFFFFF000u); });
         }},
        {"only a header", [&](std::string& B) { B.resize(8); }},
        {"not a TIFF structure", [&](std::string& B) { B.replace(0, 4, "XX*\0"); }},
    };
    Compose({"camera.jpg", "camera.jpg", "--no-metadata"}, "plain.jpg");
    const std::string Plain = DjpegPixels(In("plain.jpg"));
    ASSERT_FALSE(Plain.empty());
    const std::vector<std::uint8_t> Pixels = pairlume::testing::PhotoJpeg(Photo.Width, Photo.Height);
    for (const auto& [Name, Damage] : Cases) {
        SCOPED_TRACE(Name);
        std::string B = Block;
        Damage(B);
        const std::string Data = std::string("Exif\0\0", 6) + B;
        const TBytes Payload(Data.begin(), Data.end());
        WriteBytes(In("damaged.jpg"), WithSegment(Pixels, 0xE1, Payload));
        Compose({"damaged.jpg", "camera.jpg"}, "out.jpg");
        EXPECT_EQ(DjpegPixels(In("out.jpg")), Plain);
    }
}

// The newer sources hand their metadata over too: a spatial photo's views
// each their own Exif block and profile (the left one's in a JPEG, each
// one's in an MPO), a PNG its eXIf and iCCP chunks. Their profile stays with
// metadata off: without it their colour values would be shown wrong.
TEST_F(MetadataCommand, SpatialPhotosAndPngFilesHandOverTheirExifAndProfile)
{
    WriteTestProfile(In("p3.icc"), 3000, 6);
    WriteTestProfile(In("other.icc"), 2000, 7);
    TCameraPhoto LeftCamera, RightCamera;
    LeftCamera.Make = "Apple";
    LeftCamera.Taken = "2025:03:04 05:06:07";
    RightCamera.Make = "RightLens";
    WriteCameraPhoto(In("left-exif.jpg"), LeftCamera);
    WriteCameraPhoto(In("right-exif.jpg"), RightCamera);
    const auto ExifOf = [&](const char* File) { return CommandOutput("exiftool -b -EXIF " + In(File).string()); };
    TBitmap L, R;
    test::MakeScene(L, 96, 64, 3);
    test::MakeScene(R, 96, 64, 4);
    THeicView LeftView{&L}, RightView{&R};
    LeftView.Exif = ExifOf("left-exif.jpg");
    LeftView.Icc = ReadFile(In("p3.icc"));
    RightView.Exif = ExifOf("right-exif.jpg");
    RightView.Icc = ReadFile(In("other.icc"));
    ASSERT_EQ(LeftView.Exif.substr(0, 2), "II");
    // The right view first and primary: only the group tells the order.
    const THeicFile Heic = EncodeHeic({RightView, LeftView}, 0);
    WriteBytes(In("spatial.heic"), WithStereoGroup(Heic, Heic.Ids[1], Heic.Ids[0]));

    Compose({"spatial.heic"}, "spatial.jpg");
    auto T = Tags("spatial.jpg");
    EXPECT_EQ(T.count("IFD0:Make") ? T.at("IFD0:Make") : "", "Apple");
    EXPECT_EQ(T.count("ExifIFD:DateTimeOriginal") ? T.at("ExifIFD:DateTimeOriginal") : "", "2025:03:04 05:06:07");
    EXPECT_FALSE(HasGroup(T, "GPS"));
    EXPECT_EQ(T.at("ExifIFD:ExifImageWidth"), T.at("File:ImageWidth"));
    EXPECT_TRUE(ExtractedProfile(In("spatial.jpg")) == LeftView.Icc) << "not the left view's profile";

    Compose({"spatial.heic"}, "spatial.mpo");
    WriteFile(In("view2.jpg"), CommandOutput("exiftool -b -MPImage2 " + In("spatial.mpo").string()));
    EXPECT_EQ(Tags("view2.jpg").count("IFD0:Make") ? Tags("view2.jpg").at("IFD0:Make") : "", "RightLens");
    EXPECT_TRUE(ExtractedProfile(In("view2.jpg")) == RightView.Icc) << "not the right view's profile";

    Compose({"spatial.heic", "--no-metadata"}, "plain.jpg");
    EXPECT_EQ(Tags("plain.jpg").count("IFD0:Make"), 0u);
    EXPECT_TRUE(ExtractedProfile(In("plain.jpg")) == LeftView.Icc) << "the profile went with the metadata";

    // A PNG as a stereo editor hands it over, tagged by exiftool.
    ASSERT_EQ(std::system(("convert -size 120x90 gradient:red-blue " + In("left.png").string()).c_str()), 0);
    int Status = -1;
    CommandOutput("exiftool -q -q -overwrite_original -Make=Canon -DateTimeOriginal='2024:05:17 14:32:08' "
                  "-GPSLatitude=35 -GPSLatitudeRef=N '-ICC_Profile<=" + In("p3.icc").string() + "' " +
                      In("left.png").string(),
                  &Status);
    ASSERT_EQ(Status, 0);
    WriteCameraPhoto(In("right.jpg"), RightCamera);
    Compose({"left.png", "right.jpg"}, "png.jpg");
    T = Tags("png.jpg");
    EXPECT_EQ(T.count("IFD0:Make") ? T.at("IFD0:Make") : "", "Canon");
    EXPECT_EQ(T.count("ExifIFD:DateTimeOriginal") ? T.at("ExifIFD:DateTimeOriginal") : "", "2024:05:17 14:32:08");
    EXPECT_FALSE(HasGroup(T, "GPS"));
    EXPECT_TRUE(ExtractedProfile(In("png.jpg")) == LeftView.Icc);
}
