#pragma once
// The Exif orientation of a JPEG file (tag 0x0112 in IFD0 of its APP1 "Exif"
// block) and the turn that makes its picture upright.
//
// The tag is read by a few lines of own code on the file's bytes rather than
// a general Exif library: only IFD0 of the block is looked at, never a chain
// of IFDs, a sub-IFD or a maker note, and every read is checked against the
// block's end, so no Exif block can make it loop, read outside the file or
// allocate anything.
#include <cstddef>
#include <cstdint>

#include "platform/Bitmap.h"

namespace pairlume {

// 1 to 8 as the file says; 1 when it has no Exif block, a broken one, no
// orientation tag or a value outside 1 to 8.
int ReadExifOrientation(const std::uint8_t* Bytes, std::size_t Size);

// The same of an Exif block as a TIFF structure (what a PNG eXIf or a WebP
// EXIF chunk holds, and an APP1 block after its "Exif\0\0").
int ExifBlockOrientation(const std::uint8_t* Block, std::size_t Size);

// Turns the picture as orientation Orientation asks: 2 mirrors left to
// right, 3 turns it by 180 degrees, 4 mirrors top to bottom, 5 transposes
// (the stored top row becomes the left column), 6 turns it 90 degrees
// clockwise, 7 transverses (the stored top row becomes the right column,
// read upwards), 8 turns it 90 degrees anticlockwise. Any other value leaves
// the bitmap untouched. Size, format and palette are kept (width and height
// change places for 5 to 8); formats of less than a byte per pixel are made
// 24-bit first. The bitmap is changed only on success.
void ApplyExifOrientation(TBitmap& Bitmap, int Orientation);

} // namespace pairlume
