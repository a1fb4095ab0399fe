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
#include <optional>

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

// What a file's header states before anything is decoded, for a batch's
// memory budget: the picture's size and what its reader holds beside the
// 24-bit picture. Nothing when the bytes (the start of the file will do for
// PNG and WebP, and for TIFF when its first directory lies within them) do
// not say.
struct TStatedPicture {
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    // Bytes the reader holds at once besides the 24-bit picture, at most.
    std::uint64_t Extra = 0;
};
std::optional<TStatedPicture> StatedPngPicture(const std::uint8_t* Bytes, std::size_t Size);
std::optional<TStatedPicture> StatedTiffPicture(const std::uint8_t* Bytes, std::size_t Size);
std::optional<TStatedPicture> StatedWebpPicture(const std::uint8_t* Bytes, std::size_t Size);

} // namespace pairlume
