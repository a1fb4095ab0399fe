#pragma once
// Pictures for the stereo-file tests: drawn with a mark of its own colour in
// every corner (so every turn and mirror shows in the pixels), encoded by the
// program's own encoder, tagged and read back by exiftool.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "platform/Bitmap.h"

namespace pairlume::tests {

using TBytes = std::vector<std::uint8_t>;

// Width x Height of Ground, with 3 x 3 corner marks: red top left, green top
// right, blue bottom left, yellow bottom right.
void DrawMarked(TBitmap& Picture, int Width, int Height, TColor Ground);

// Encoded by the program's encoder (baseline, or progressive when asked).
TBytes EncodeJpeg(const TBitmap& Picture, int Quality = 95, bool Progressive = false);

// Runs a shell command (its words already quoted where needed); its
// standard output and error. Fails the test when it exits with an error.
std::string ToolOutput(const std::string& Command);

// Runs exiftool with the arguments (already quoted where needed); its output.
// Fails the test when exiftool exits with an error.
std::string ExifTool(const std::string& Arguments);

// The bytes with a segment (marker, length, payload) put right after the
// start-of-image marker.
TBytes WithSegment(const TBytes& Jpeg, std::uint8_t Marker, const TBytes& Payload);

// One individual image of a test MPO: its JPEG and the attribute word of its
// MP Entry (flags in the top five bits, the MP type in the low 24).
struct TMpoPart {
    TBytes Jpeg;
    std::uint32_t Attribute;
};

// MP types of the individual images.
constexpr std::uint32_t MpUndefined = 0x000000;
constexpr std::uint32_t MpLargeThumbnail = 0x010001;
constexpr std::uint32_t MpDisparity = 0x020002;
constexpr std::uint32_t MpMultiAngle = 0x020003;
constexpr std::uint32_t MpBaselinePrimary = 0x030000;
constexpr std::uint32_t MpRepresentative = 0x20000000;

// An MPO of the parts in order, written here rather than by the program: the
// first part gains, right after its start-of-image marker, an APP2 "MPF"
// block whose MP Index IFD lies FirstIfd bytes into the block (8 where the
// IFD follows the header at once; more leaves that many bytes of padding
// before it) and lists every part with its attribute word, in big- or
// little-endian numbers. The other parts follow unchanged.
TBytes MakeTestMpo(const std::vector<TMpoPart>& Parts, std::uint32_t FirstIfd = 8, bool LittleEndian = false);

// A test with a folder of its own, removed afterwards, to write files in.
class TStereoFolderTest : public ::testing::Test {
protected:
    // Writes Bytes to Name in the folder; the file's path.
    std::string Write(const std::string& Name, const TBytes& Bytes);

    TTestFolder Folder{"pairlume-stereo-"};
    const std::filesystem::path Dir = Folder.Path();
};

} // namespace pairlume::tests
