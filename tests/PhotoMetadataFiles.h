#pragma once
// Photos with a camera's metadata for the tests of what saved pictures
// carry: JPEG files written with libjpeg directly and tagged by exiftool,
// which also reads the outputs back, and djpeg, which gives their pixels.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pairlume::tests {

// What the camera wrote; an empty field is not written.
struct TCameraPhoto {
    int Width = 320;
    int Height = 240;
    bool Progressive = false; // false: baseline; the pixels differ too
    std::string Make = "Canon";
    std::string Model = "EOS R5";
    std::string Lens = "RF24-105mm F4 L IS USM";
    std::string Taken = "2024:05:17 14:32:08";
    std::string Exposure = "1/250";
    bool BigEndian = false;
    bool Gps = true;          // latitude, longitude, altitude, GPS date
    int Orientation = 0;      // 0: none
    bool Thumbnail = true;    // an IFD1 thumbnail
    std::string ProfileFile;  // an ICC profile to embed
};

// Standard output of a shell command (its standard error dropped); Status,
// when given, receives what pclose gives.
std::string CommandOutput(const std::string& Command, int* Status = nullptr);

// Writes the photo to File.
void WriteCameraPhoto(const std::filesystem::path& File, const TCameraPhoto& Photo);

// A made-up display profile of Size bytes (a header exiftool and ImageMagick
// take, then a pattern that Seed changes), written to File.
void WriteTestProfile(const std::filesystem::path& File, std::size_t Size, int Seed);

// exiftool's reading of every tag, "Group1:Tag" to its value (numbers as
// numbers), warnings left out.
std::map<std::string, std::string> ExifToolTags(const std::filesystem::path& File, const std::string& Options = "");

// The embedded ICC profile as exiftool and as ImageMagick extract it
// (empty when there is none); the test fails when they disagree.
std::string ExtractedProfile(const std::filesystem::path& File);

// djpeg's pixels of a JPEG file (PPM); empty when it cannot decode it.
std::string DjpegPixels(const std::filesystem::path& File);

// JPEG bytes without their APP1 "Exif" and APP2 "ICC_PROFILE" segments.
std::vector<std::uint8_t> WithoutMetadataSegments(const std::vector<std::uint8_t>& Jpeg);

} // namespace pairlume::tests
