#pragma once
// Decoding a JPEG straight to the height of the composition. Where the
// composition needs a side's source only to scale it (no correction of the
// pair), the full-size picture is never made: each band of rows the decoder
// makes is fed to the area resampler while it is still in the cache, and the
// result is the very picture the composer's ScaleToHeight makes of the whole
// upright 24-bit source, byte for byte.
//
// Every function here gives null (or false) where it does not apply: a gray
// or four-component file, one whose Exif orientation turns it, a size the
// scaling refuses or leaves as it is, another kind of file, and any failure
// other than a stop (EAbort, which is passed on). The caller then loads the
// whole picture as always, which reports what is wrong with the file.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/PictureFiles.h"
#include "platform/Bitmap.h"

namespace pairlume {

std::unique_ptr<TBitmap> DecodeJpegToHeight(const std::uint8_t* Bytes, std::size_t Size, int Height,
                                            const std::atomic<bool>* Cancel = nullptr);

// The picture of LoadImageFile(FileName, ..., Side) scaled to Height, for a
// ".jpg", ".jpeg" or ".mpo" file.
// Metadata (when given) receives the view's, as LoadImageFile gives it.
std::unique_ptr<TBitmap> LoadImageFileToHeight(const std::string& FileName, TStereoSide Side, int Height,
                                               const std::atomic<bool>* Cancel = nullptr,
                                               TSourceMetadata* Metadata = nullptr);

// Both views of an ".mpo" pair (LoadStereoFile) scaled to Height, decoded at
// the same time; true when both were made.
bool LoadStereoFileToHeight(const std::string& FileName, int Height, std::unique_ptr<TBitmap>& Left,
                            std::unique_ptr<TBitmap>& Right, TSourceMetadata* LeftMetadata = nullptr,
                            TSourceMetadata* RightMetadata = nullptr);

// Where the sources are kept (the window, which may scale them again): the
// whole picture of LoadImageFile(FileName, ..., Side) into Picture and,
// made alongside from its rows as they are decoded, its picture scaled to
// Height into Scaled (null where that does not apply). False, with nothing
// changed, where the file is no ".jpg", ".jpeg" or ".mpo" or anything
// fails: the caller loads it as always.
bool LoadImageFileAndScaled(const std::string& FileName, TStereoSide Side, int Height,
                            const std::atomic<bool>* Cancel, TBitmap& Picture, std::unique_ptr<TBitmap>& Scaled,
                            TSourceMetadata* Metadata = nullptr);

// The same for both views of an ".mpo" pair (LoadStereoFile), decoded at
// the same time.
bool LoadStereoFileAndScaled(const std::string& FileName, int Height, TBitmap& Left, TBitmap& Right,
                             std::unique_ptr<TBitmap>& LeftScaled, std::unique_ptr<TBitmap>& RightScaled,
                             TSourceMetadata* LeftMetadata = nullptr, TSourceMetadata* RightMetadata = nullptr);

} // namespace pairlume
