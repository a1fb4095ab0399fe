#pragma once
// The JPEG file the program makes of a composite, for the window's JPEG page
// and Save As as for the command line: one encoder set-up, so both give the
// same bytes.
#include <cstdint>
#include <string>

#include "engine/SavedMetadata.h"
#include "engine/ViewLayout.h"
#include "platform/Bitmap.h"
#include "platform/JPEGImage.h"

namespace pairlume {

// The libjpeg quality that a position of the quality bar (0 to 10) stands for.
constexpr std::uint8_t JpegQualityOfPosition(int Position) { return std::uint8_t(100 - 10 * Position); }

// Encodes the composite's rows into Jpeg as a progressive JPEG of that
// quality, carrying the left source's metadata as Settings allow
// (MetadataSegments for the composite's size); Jpeg then holds the bytes
// that are saved. An anaglyph keeps its colour at full resolution; every
// other layout has the library's default sampling.
void EncodeComposite(TJPEGImage& Jpeg, const TBitmap& Composite, std::uint8_t Quality, TViewLayout Layout,
                     const TSourceMetadata& LeftMetadata, const TMetadataSettings& Settings);

// The size of the JPEG file as the JPEG page shows it: "%dbytes" below 1024
// bytes, else whole kilobytes with the leftover bytes as thousandths
// ("1.512K" for 1536 bytes).
std::string FormatFileSize(std::int32_t Size);

} // namespace pairlume
