#pragma once
// The photo's metadata in the pictures the program saves: the Exif block and
// the ICC profile of a source, read from the file it came from and written,
// made to describe the new picture, into the JPEG (or each view of an MPO)
// made from it. Exiv2 reads and writes the Exif block; the JPEG marker
// segments are our own, so every byte outside them is what the encoder wrote.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/PictureMetadata.h"

namespace pairlume {

// What a side of the pair keeps of the file its picture came from.
struct TSourceMetadata {
    TPictureMetadata Picture;
    // The file's colours need its profile even when no metadata is written:
    // the kinds of picture read only since the metadata is kept (whose
    // outputs therefore have no earlier bytes to stay equal to). A JPEG,
    // MPO, JPS or bitmap source leaves it unset.
    bool ProfileAlwaysKept = false;
};

// What the user chose to write.
struct TMetadataSettings {
    bool Write = true;    // the Exif block and the profile; off: the outputs of before
    bool KeepGps = false; // the position where the photo was taken
};

// The Exif block (after "Exif\0\0" of the first APP1 segment) and the ICC
// profile (the "ICC_PROFILE" APP2 chunks, which must agree on their count
// and number each chunk once, in any order) of JPEG bytes, looked for in the
// header segments of the first image. A missing or broken piece is left
// empty; never throws.
TPictureMetadata ReadJpegMetadata(const std::uint8_t* Bytes, std::size_t Size);

// The Exif block of a new picture of Width x Height made from Source: GPS
// tags removed (unless KeepGps), Orientation removed (the pixels are
// upright), no thumbnail or other picture of the source, nothing that
// describes the old frame or its pixel layout, PixelXDimension and
// PixelYDimension the new size; everything else (date and time, camera,
// lens, exposure, copyright, the maker note Exiv2 can lay out again) kept in
// the source's byte order. A damaged block gives what Exiv2 could read of
// it, an unreadable one (or one that no segment can hold) nothing. Never
// throws and never prints.
std::string ExifForNewPicture(const std::string& Source, int Width, int Height, bool KeepGps);

// The marker segments a JPEG of Width x Height made from Source carries, in
// file order: APP1 "Exif" with ExifForNewPicture's block, then the profile
// in APP2 "ICC_PROFILE" chunks. Empty when Settings.Write is off, except
// for the profile of a source whose colours need it (ProfileAlwaysKept); a
// profile too large for 255 chunks is left out.
std::vector<std::uint8_t> MetadataSegments(const TSourceMetadata& Source, int Width, int Height,
                                           const TMetadataSettings& Settings);

} // namespace pairlume
