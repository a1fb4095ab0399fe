#pragma once
// HEIF files (".heic", ".heif", ISO/IEC 23008-12) decoded by libheif: an
// ordinary picture (the file's primary image), or a stereo pair when the
// file-level meta box holds a 'ster' entity group in its 'grpl' box, whose
// first entity is the left view and whose second the right view. Phones and
// headsets store their spatial photos that way.
//
// libheif 1.15 lists a file's images but not its entity groups, so the group
// is read here from the boxes, every size checked against its parent before
// it is trusted. The HEVC decoder allocates whatever picture size a sequence
// parameter set states, and libheif compares it only with one limit for width
// and height, so every SPS of the file is read here too and held against the
// pixel cap and its image's stated size before anything is decoded.
//
// Every failure raises an Exception with a Japanese message that names no
// file (the caller adds the name); libheif's own English texts are never
// shown, and libde265's diagnostics on stderr are kept from the terminal
// (TQuietStderr) while a decoder runs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/PictureCodecs.h"
#include "engine/PictureMetadata.h"
#include "platform/Bitmap.h"
#include "platform/PictureSize.h"

namespace pairlume {

struct THeicStereoGroup {
    std::uint32_t GroupId = 0;
    std::uint32_t Left = 0;  // item id of the left view (the group's first entity)
    std::uint32_t Right = 0; // item id of the right view (the second)
};

// The first 'ster' group of the file-level meta box (further entities after
// the first two are not views of this pair), or nothing for an ordinary
// picture. Raises for a file that does not start as a HEIF file, boxes that
// lie on the way to the group, and a group without two different views.
// Boxes after meta (the coded data) are not walked.
std::optional<THeicStereoGroup> FindHeicStereoGroup(const std::uint8_t* Bytes, std::size_t Size);

// Raises when a sequence parameter set of an HEVC item (in its hvcC box or
// inside its coded data) states a picture beyond MaxPixels, or larger than
// the item's stated size plus one coding block each way.
void CheckHeicCodedSizes(const std::uint8_t* Bytes, std::size_t Size, std::int64_t MaxPixels);

// Which picture of a file: its primary image (what a viewer shows), or the
// left or right view of its stereo pair, which are its primary image too in
// a file without a group.
// What a file that is no HEIC gets, and one that uses what the reader cannot
// take; the box reader and the decoder share them.
[[noreturn]] void ThrowNotHeic();
[[noreturn]] void ThrowUnsupportedHeic();

enum class THeicPicture { Primary, LeftView, RightView };

// One picture of the file as 24-bit blue-green-red rows, with the
// transformations the file stores (rotation, mirror, crop) applied and
// transparency put over black. Bitmap is replaced only on success; Metadata,
// when given, receives the picture's Exif block and ICC profile (a profile
// built from the stated primaries when the file gives only those).
void DecodeHeicPicture(const std::uint8_t* Bytes, std::size_t Size, THeicPicture Which, TBitmap& Bitmap,
                       TPictureMetadata* Metadata = nullptr, std::int64_t MaxPixels = MaxPicturePixels);

// Both views of a stereo pair, decoded at the same time, each by a libheif
// context of its own; both stated sizes are checked before either view is
// decoded. Either both bitmaps take their pictures or neither changes; the
// left view's failure comes first. A file without a stereo group is refused.
void DecodeHeicPair(const std::uint8_t* Bytes, std::size_t Size, TBitmap& Left, TBitmap& Right,
                    TPictureMetadata* LeftMetadata = nullptr, TPictureMetadata* RightMetadata = nullptr,
                    std::int64_t MaxPixels = MaxPicturePixels);

// The pictures the whole file's boxes state, for a batch's memory budget:
// the two views of its stereo group when Pair (else, or without a group,
// its primary image), with what the decoder holds beside each 24-bit
// picture. Empty when the boxes cannot be read (the reading fails as soon).
std::vector<TStatedPicture> StatedHeicPictures(const std::uint8_t* Bytes, std::size_t Size, bool Pair);

} // namespace pairlume
