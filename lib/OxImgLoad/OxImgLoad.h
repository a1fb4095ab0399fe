#pragma once
// Loading a picture file by its extension.
#include <string>

#include "platform/Bitmap.h"

namespace pairlume {

// Fills Bitmap from the file: ".bmp" with the bitmap-file reader, ".jpg" and
// ".jpeg" (any letter case) by decoding the JPEG data. Any other extension is
// refused before the file is opened. Bitmap keeps its picture when anything
// fails.
void LoadImageFile(const std::string& FileName, TBitmap& Bitmap);

} // namespace pairlume
