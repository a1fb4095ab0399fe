/*
 * Builds tagged JPEG photos and reads files back by running command-line tools. WriteCameraPhoto
 * stores the pixels first and then has exiftool add the tags in place; the readers hand back what
 * the tools print. Those runs all pass through CommandOutput, while WithoutMetadataSegments walks
 * the bytes itself. Scratch files sit beside the given file, with ".thumb.jpg" or ".icc" appended,
 * so those names must be free.
 */
#include "PhotoMetadataFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "JpegTestFiles.h"
#include "TestFiles.h"

namespace pairlume::tests {

std::string CommandOutput(const std::string& Command, int* Status)
{
    // The shell applies the appended redirection to the last command of a pipeline or list only.
    FILE* Pipe = ::popen((Command + " 2>/dev/null").c_str(), "r");
    if (!Pipe) {
        ADD_FAILURE() << "cannot run " << Command;
        return {};
    }
    std::string Out;
    std::array<char, 65536> Buffer;
    std::size_t N;
    // Appending by count keeps NUL bytes, which extracted profiles and PPM pixels contain.
    while ((N = std::fread(Buffer.data(), 1, Buffer.size(), Pipe)) > 0)
        Out.append(Buffer.data(), N);
    // pclose waits for the command and gives a wait status, not the bare exit code, so compare it
    // with 0 only.
    const int Code = ::pclose(Pipe);
    if (Status)
        *Status = Code;
    return Out;
}

namespace {

std::string Quoted(const std::string& Text)
{
    // Inside single quotes the shell expands nothing; a quote in the text closes, escapes and
    // reopens: it's becomes 'it'\''s'.
    std::string Q = "'";
    for (char C : Text)
        Q += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Q + "'";
}

} // namespace

void WriteCameraPhoto(const std::filesystem::path& File, const TCameraPhoto& P)
{
    WriteBytes(File, pairlume::testing::PhotoJpeg(P.Width, P.Height, P.Progressive));
    std::string Args = "-q -q -overwrite_original -JFIF:all= -ExifByteOrder=" + std::string(P.BigEndian ? "MM" : "II");
    const auto Tag = [&](const char* Name, const std::string& Value) {
        // exiftool takes "-Tag=" without a value as an order to delete the tag.
        if (!Value.empty())
            Args += std::string(" -") + Name + "=" + Quoted(Value);
    };
    Tag("Make", P.Make);
    Tag("Model", P.Model);
    Tag("LensModel", P.Lens);
    Tag("DateTimeOriginal", P.Taken);
    Tag("CreateDate", P.Taken);
    Tag("ExposureTime", P.Exposure);
    Args += " -FNumber=5.6 -ISO=400 -FocalLength=50 -Artist='Taro Yamada' -ImageUniqueID=0123456789abcdef0123456789abcdef"
            " '-SubjectArea=160 120 40 30' -FocalPlaneXResolution=2000 -FocalPlaneYResolution=2000"
            " -FocalPlaneResolutionUnit=inches -ExifImageWidth=" + std::to_string(P.Width) +
            " -ExifImageHeight=" + std::to_string(P.Height);
    if (P.Gps)
        Args += " -GPSLatitude=35.6586 -GPSLatitudeRef=N -GPSLongitude=139.7454 -GPSLongitudeRef=E"
                " -GPSAltitude=333 -GPSAltitudeRef=0 -GPSDateStamp=2024:05:17";
    // The # makes exiftool take the raw number instead of its wording for the rotation.
    if (P.Orientation)
        Args += " -Orientation#=" + std::to_string(P.Orientation);
    const std::filesystem::path Thumb = File.string() + ".thumb.jpg";
    if (P.Thumbnail) {
        WriteBytes(Thumb, pairlume::testing::PhotoJpeg(80, 60));
        // "<=" has exiftool read the value from a file; unquoted, the shell would take "<" as a
        // redirection. The file must stay until the command has run.
        Args += " '-ThumbnailImage<=" + Thumb.string() + "'";
    }
    if (!P.ProfileFile.empty())
        Args += " '-ICC_Profile<=" + P.ProfileFile + "'";
    int Status = 0;
    CommandOutput("exiftool " + Args + " " + Quoted(File.string()), &Status);
    EXPECT_EQ(Status, 0) << "exiftool could not tag " << File;
    std::filesystem::remove(Thumb);
}

void WriteTestProfile(const std::filesystem::path& File, std::size_t Size, int Seed)
{
    // Size must be at least 132: the 128-byte header and the tag count are written without a
    // check.
    std::string P(Size, '\0');
    const auto U32 = [&](std::size_t At, std::uint32_t V) {
        for (int I = 0; I < 4; ++I)
            P[At + std::size_t(I)] = char(V >> (24 - 8 * I));
    };
    U32(0, std::uint32_t(Size));
    std::memcpy(&P[4], "none", 4);
    P[8] = 4;
    P[9] = 0x20;
    std::memcpy(&P[12], "mntrRGB XYZ ", 12);
    std::memcpy(&P[36], "acsp", 4);
    // Tag count 0 at 128, then the pattern.
    for (std::size_t I = 132; I < Size; ++I)
        P[I] = char((I * 7 + std::size_t(Seed) * 31 + (I >> 9)) & 0xFF);
    WriteFile(File, P);
}

std::map<std::string, std::string> ExifToolTags(const std::filesystem::path& File, const std::string& Options)
{
    std::map<std::string, std::string> Tags;
    std::istringstream Lines(CommandOutput("exiftool -q -q -a -G1 -s -n " + Options + " " + Quoted(File.string())));
    std::string Line;
    while (std::getline(Lines, Line)) {
        // "[Group]   Tag   : value"
        const std::size_t Close = Line.find(']');
        // The first " : " splits the line, so a value containing another stays whole.
        const std::size_t Colon = Line.find(" : ");
        if (Line.empty() || Line[0] != '[' || Close == std::string::npos || Colon == std::string::npos)
            continue;
        std::string Name = Line.substr(Close + 1, Colon - Close - 1);
        Name.erase(0, Name.find_first_not_of(' '));
        Name.erase(Name.find_last_not_of(' ') + 1);
        // "[IFD0] Make : Canon" becomes "IFD0:Make" with "Canon"; a repeated key keeps the last
        // value.
        Tags[Line.substr(1, Close - 1) + ":" + Name] = Line.substr(Colon + 3);
    }
    return Tags;
}

std::string ExtractedProfile(const std::filesystem::path& File)
{
    const std::string ByExifTool = CommandOutput("exiftool -q -q -b -ICC_Profile " + Quoted(File.string()));
    const std::filesystem::path Out = File.string() + ".icc";
    // A leftover file would pass for this run's result, since existence is what tells whether a
    // profile was extracted.
    std::filesystem::remove(Out);
    CommandOutput("convert " + Quoted(File.string()) + " " + Quoted(Out.string()));
    const std::string ByMagick = std::filesystem::exists(Out) ? ReadFile(Out) : std::string();
    std::filesystem::remove(Out);
    // EXPECT_TRUE keeps the binary profiles out of the failure message.
    EXPECT_TRUE(ByExifTool == ByMagick) << File << ": exiftool " << ByExifTool.size() << " bytes, ImageMagick "
                                        << ByMagick.size();
    return ByExifTool;
}

std::string DjpegPixels(const std::filesystem::path& File)
{
    return CommandOutput("djpeg -pnm " + Quoted(File.string()));
}

std::vector<std::uint8_t> WithoutMetadataSegments(const std::vector<std::uint8_t>& Jpeg)
{
    // The two-byte start marker has no length field; Jpeg must hold at least these two bytes.
    std::vector<std::uint8_t> Out(Jpeg.begin(), Jpeg.begin() + 2);
    std::size_t At = 2;
    // Stops at the start of scan (0xDA), because the compressed data after it is not made of
    // segments with lengths.
    while (At + 4 <= Jpeg.size() && Jpeg[At] == 0xFF && Jpeg[At + 1] != 0xDA) {
        // The length counts its own two bytes but not the marker, so a segment with length 16
        // takes 18 bytes.
        const std::size_t Length = (std::size_t(Jpeg[At + 2]) << 8) | Jpeg[At + 3];
        const std::uint8_t Marker = Jpeg[At + 1];
        const char* Data = reinterpret_cast<const char*>(Jpeg.data() + At + 4);
        // 8 is the length field plus the six identifier bytes, so the comparison stays inside the
        // segment; 14 does the same for the twelve of ICC_PROFILE.
        const bool Exif = Marker == 0xE1 && Length >= 8 && std::memcmp(Data, "Exif\0\0", 6) == 0;
        const bool Icc = Marker == 0xE2 && Length >= 14 && std::memcmp(Data, "ICC_PROFILE\0", 12) == 0;
        if (!Exif && !Icc)
            Out.insert(Out.end(), Jpeg.begin() + std::ptrdiff_t(At), Jpeg.begin() + std::ptrdiff_t(At + 2 + Length));
        At += 2 + Length;
    }
    Out.insert(Out.end(), Jpeg.begin() + std::ptrdiff_t(At), Jpeg.end());
    return Out;
}

} // namespace pairlume::tests
