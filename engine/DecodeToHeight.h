#pragma once
// Decoding a JPEG straight to the height of the composition. Where the
// composition needs a side's source only to scale it (no correction of the
// pair, no stereo window), the full-size picture is never made: each band of
// rows the decoder makes is fed to the area resampler while it is still in
// the cache, and the result is the very picture the composition makes of the
// whole upright 24-bit source at that height, byte for byte.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/Bitmap.h"

namespace pairlume {

// The picture of the JPEG bytes scaled to Height, and the whole picture's
// size; null where this does not apply (a gray or four-component picture,
// one whose Exif orientation turns it, a size the scaling refuses or leaves
// as it is) and for any failure but a stop (EAbort, passed on): decoding
// the whole picture then reports what is wrong with the bytes.
std::unique_ptr<TBitmap> DecodeJpegToHeight(const std::uint8_t* Bytes, std::size_t Size, int Height,
                                            const std::atomic<bool>* Cancel = nullptr, int* WholeWidth = nullptr,
                                            int* WholeHeight = nullptr);

// The whole upright picture of the JPEG bytes into Picture (replaced on
// success only; failures are the decoder's) and, where it needs no turn,
// its picture at Height made alongside from its rows as they are decoded
// into Scaled (null otherwise).
void DecodeJpegWholeAndScaled(const std::uint8_t* Bytes, std::size_t Size, int Height,
                              const std::atomic<bool>* Cancel, TBitmap& Picture, std::unique_ptr<TBitmap>& Scaled);

} // namespace pairlume
