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

// Runs exiftool with the arguments (already quoted where needed); its output.
// Fails the test when exiftool exits with an error.
std::string ExifTool(const std::string& Arguments);

// The bytes with a segment (marker, length, payload) put right after the
// start-of-image marker.
TBytes WithSegment(const TBytes& Jpeg, std::uint8_t Marker, const TBytes& Payload);

// A test with a folder of its own, removed afterwards, to write files in.
class TStereoFolderTest : public ::testing::Test {
protected:
    // Writes Bytes to Name in the folder; the file's path.
    std::string Write(const std::string& Name, const TBytes& Bytes);

    TTestFolder Folder{"pairlume-stereo-"};
    const std::filesystem::path Dir = Folder.Path();
};

} // namespace pairlume::tests
