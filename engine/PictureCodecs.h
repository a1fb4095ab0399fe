#pragma once
// PNG, TIFF and WebP pictures, as stereo editors and raw converters hand
// them over, decoded by their Debian libraries (libpng, libtiff, libwebp)
// into 24-bit blue-green-red rows:
//
// - 8 and 16 bits per channel, 16 reduced to 8 by rounding (v * 255 / 65535;
//   16-bit grey TIFF by its high byte, as libtiff reduces it);
//   grey, palette and bi-level pictures as their colours;
// - transparency put over black (each colour times its opacity);
// - turned upright by the orientation the file records (a TIFF's Orientation
//   tag, the Exif block of a PNG or WebP file), as a JPEG is.
//
// The stated size is held against the pixel cap before any pixel memory is
// asked for; libraries' own texts (English) are never shown or printed.
// Every failure raises an Exception with a Japanese message that names no
// file (the caller adds the name). Bitmap is replaced only on success;
// Metadata, when given, receives the file's ICC profile and Exif block
// (PNG: iCCP and eXIf; TIFF: its ICC tag; WebP: its ICCP and EXIF chunks).
#include <cstddef>
#include <cstdint>

#include "engine/PictureMetadata.h"
#include "platform/Bitmap.h"
#include "platform/PictureSize.h"

namespace pairlume {

void DecodePng(const std::uint8_t* Bytes, std::size_t Size, TBitmap& Bitmap, TPictureMetadata* Metadata = nullptr,
               std::int64_t MaxPixels = MaxPicturePixels);

void DecodeTiff(const std::uint8_t* Bytes, std::size_t Size, TBitmap& Bitmap, TPictureMetadata* Metadata = nullptr,
                std::int64_t MaxPixels = MaxPicturePixels);

void DecodeWebp(const std::uint8_t* Bytes, std::size_t Size, TBitmap& Bitmap, TPictureMetadata* Metadata = nullptr,
                std::int64_t MaxPixels = MaxPicturePixels);

} // namespace pairlume
