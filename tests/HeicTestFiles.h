#pragma once
// HEIC files for tests: the pictures encoded by libheif's own encoder (x265),
// then, as phones store spatial photos, given a 'grpl' box with a 'ster'
// entity group by editing the boxes here; and the edits that hostile files
// are cut with. Nothing here is used by the program's reader.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "StereoTestFiles.h"
#include "platform/Bitmap.h"

namespace pairlume::tests {

// A picture of four quadrants in the given colours (top left, top right,
// bottom left, bottom right), which tells every turn and mirror and each
// view apart after lossy coding.
void DrawQuadrants(TBitmap& Picture, int Width, int Height, const TColor (&Colours)[4]);

struct THeicView {
    const TBitmap* Picture = nullptr;
    // Exif-style orientation written as irot/imir (1: none); the stored
    // pixels stay as given.
    int Orientation = 1;
    std::string Icc;  // stored as a 'prof' colour box when not empty
    std::string Exif; // a TIFF block stored as the view's Exif item when not empty
    // Stored as an nclx colour box (H.273 codes) when not 0.
    int NclxPrimaries = 0;
    int NclxTransfer = 0;
    // An opacity for every pixel (an alpha auxiliary image) when set.
    std::optional<std::uint8_t> Opacity;
};

struct THeicFile {
    TBytes File;
    // Each view's item id, in the order given.
    std::vector<std::uint32_t> Ids;
};

// Encodes the views in order, the one at Primary the file's primary image.
// GridWrapper is libheif's default: each image a 1x1 grid over a hidden
// hvc1 tile padded to the coding block size; without it, plain hvc1 items.
THeicFile EncodeHeic(const std::vector<THeicView>& Views, int Primary, bool GridWrapper = true, int Quality = 90);

// A 'grpl' box holding one entity-to-group box of Type listing Ids.
TBytes GroupBox(const char* Type, std::uint32_t GroupId, const std::vector<std::uint32_t>& Ids, int Version = 0);

// The file with Box put last into its file-level meta box: meta's size
// grows, and every item's data that lay after the insertion moves with it.
TBytes InsertIntoMeta(const TBytes& File, const TBytes& Box);

// The file with a 'ster' group listing Left, then Right.
TBytes WithStereoGroup(const THeicFile& Heic, std::uint32_t Left, std::uint32_t Right);

// Remove bytes at At replaced by Insert: the 32-bit sizes of the boxes at
// Parents change by the difference, and every item extent past the change
// moves with its data, one that holds At grows with it.
TBytes SpliceMeta(const TBytes& File, std::size_t At, std::size_t Remove, const TBytes& Insert,
                  const std::vector<std::size_t>& Parents, bool IntoItemAtStart = false);

// The offset of the box reached by the path of types from the top (for
// example {"meta", "iprp", "ipco", "ispe"}), the Nth of the last step.
std::optional<std::size_t> FindBox(const TBytes& File, const std::vector<std::string>& Path, int Nth = 0);

// An SPS NAL unit (header included) stating another picture size.
TBytes RewriteSps(const TBytes& Nal, std::uint32_t Width, std::uint32_t Height);

// The file whose Nth hvcC box's SPS states another picture size (the coded
// slices stay as they are).
TBytes SetCodedSize(const TBytes& File, int Nth, std::uint32_t Width, std::uint32_t Height);

void Put32(TBytes& B, std::size_t At, std::uint32_t V);
std::uint32_t Get32(const TBytes& B, std::size_t At);

} // namespace pairlume::tests
