#pragma once
// The largest picture any reader accepts. A file states its size in a few
// bytes, so a limit is needed before those bytes decide how much memory the
// program asks for.
#include <cstdint>

namespace pairlume {

constexpr std::int64_t MaxPicturePixels = std::int64_t(1) << 28;

// Raises an Exception with a message that names the size when Width x Height
// exceeds MaxPixels (a smaller cap keeps fuzzing quick).
void CheckPictureSize(std::int64_t Width, std::int64_t Height, std::int64_t MaxPixels = MaxPicturePixels);

// The widest and tallest picture a JPEG file can hold.
constexpr std::int64_t MaxJpegDimension = 65500;

// For a picture the program makes (a scaled side, the composite): raises
// PictureTooLargeToMake with the size when it exceeds MaxPicturePixels or, in
// either direction, MaxJpegDimension, so that it is refused before any memory
// is asked for and whatever is made can still be saved.
void CheckMadePictureSize(std::int64_t Width, std::int64_t Height);

} // namespace pairlume
