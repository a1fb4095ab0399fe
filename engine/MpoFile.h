#pragma once
// Multi-Picture files (CIPA DC-007, ".mpo"): several JPEG images one after
// the other, the first carrying an APP2 "MPF" block whose MP Index IFD lists
// each image's place in the file. A 3D camera stores its left view as image
// 1 and its right view as image 2.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/SavedMetadata.h"
#include "platform/Bitmap.h"

namespace pairlume {

// Where one individual image lies in the file's bytes.
struct TMpoImage {
    std::size_t Offset = 0;
    std::size_t Size = 0;
};

// MP types of the images of a stereo pair: "Multi-Frame Image, Disparity" and
// "Multi-Frame Image, Multi-Angle". An MP Entry's attribute word holds the
// type in its low 24 bits, the data format (0: JPEG) in the 3 bits above and
// flags (representative image, dependent images) in the top 5.
constexpr std::uint32_t MpTypeDisparity = 0x020002;
constexpr std::uint32_t MpTypeMultiAngle = 0x020003;

// The two views of an MPO file: the first two individual images of type
// disparity or multi-angle in JPEG data, in the order the MP Index IFD lists
// them. One entry instead (the whole bytes, whose first image is what a
// JPEG reader sees) when the file has no MP Index IFD or lists fewer than
// two such images: a photo with a thumbnail, a preview or a gain map is no
// pair. Listed, when given, receives the number of images the index lists
// (1 without an index). The MP Index IFD of the first image is the only
// block read, wherever its header places it inside the block; the entries
// of the first image and of the views are checked before anything relies
// on them. An index that lies (an image past the end of the file, of size
// 0, overlapping or inside the first image, not starting as a JPEG, a count
// that does not match its entries) raises an Exception saying so (MpoBrokenIndex),
// and so does a view that starts in the file but runs past its end (a file
// cut short, MpoCutShort).
std::vector<TMpoImage> ReadMpoImages(const std::uint8_t* Bytes, std::size_t Size, std::uint32_t* Listed = nullptr);

// A two-image MPO of two JPEG files: the first gains an APP2 block with the
// MP Index IFD (both images, MP type disparity, the first the representative
// image) and its MP Attribute IFD, the second an APP2 block with its MP
// Attribute IFD; the individual image numbers are 1 and 2. Each block is put
// after the leading APP0 and APP1 segments. Raises an Exception when either
// input is not a JPEG or the file would pass the 4 GB the format can
// address.
std::vector<std::uint8_t> MakeMpo(const std::vector<std::uint8_t>& First, const std::vector<std::uint8_t>& Second);

// The MPO of a pair of pictures: each encoded as the JPEG page encodes its
// composite (progressive, at Quality, the same library settings), joined by
// MakeMpo. Each view carries its own source's metadata as Settings allow
// (MetadataSegments for the view's size), put in before the MP block is
// made, so that its offsets count them. A pair with an empty side is
// refused.
std::vector<std::uint8_t> StereoMpo(const TBitmap& Left, const TBitmap& Right, std::uint8_t Quality,
                                    const TSourceMetadata& LeftMetadata = {},
                                    const TSourceMetadata& RightMetadata = {}, const TMetadataSettings& Settings = {});

// That MPO written under a temporary name and renamed into place, so the
// file never holds a part of the bytes; a failure to write raises
// CannotCreateFile with the reason and leaves an existing file as
// it was. Nothing is written when the MPO cannot be made.
void SaveStereoMpo(const std::string& FileName, const TBitmap& Left, const TBitmap& Right, std::uint8_t Quality,
                   const TSourceMetadata& LeftMetadata = {}, const TSourceMetadata& RightMetadata = {},
                   const TMetadataSettings& Settings = {});

} // namespace pairlume
