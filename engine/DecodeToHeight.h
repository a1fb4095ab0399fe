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
#include "platform/ReadFileBytes.h"

namespace pairlume {

std::unique_ptr<TBitmap> DecodeJpegToHeight(const std::uint8_t* Bytes, std::size_t Size, int Height,
                                            const std::atomic<bool>* Cancel = nullptr);

// A view decoded straight to the height, kept as the JPEG bytes it came
// from (never read from the file again: the file may have changed since),
// so that its whole picture is made only once something needs it.
class TKeptJpeg {
public:
    TKeptJpeg(std::shared_ptr<const TFileBuffer> File, std::size_t Offset, std::size_t Size, int Width, int Height,
              std::string FileName);
    // The whole picture's size, known without decoding it.
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // The file the bytes were read from, for a message about them.
    const std::string& FileName() const { return FFileName; }
    // The whole picture, as LoadImageFile gives it for the view, in 24 bits;
    // Picture is replaced only on success. Raises the decoder's message
    // (which names no file).
    void Decode(TBitmap& Picture) const;

private:
    std::shared_ptr<const TFileBuffer> FFile;
    std::size_t FOffset;
    std::size_t FSize;
    int FWidth;
    int FHeight;
    std::string FFileName;
};

// The picture of LoadImageFile(FileName, ..., Side) scaled to Height, for a
// ".jpg", ".jpeg" or ".mpo" file.
// Metadata (when given) receives the view's, as LoadImageFile gives it;
// Kept (when given) the view's bytes, where the picture was made.
std::unique_ptr<TBitmap> LoadImageFileToHeight(const std::string& FileName, TStereoSide Side, int Height,
                                               const std::atomic<bool>* Cancel = nullptr,
                                               TSourceMetadata* Metadata = nullptr,
                                               std::unique_ptr<TKeptJpeg>* Kept = nullptr);

// Both views of an ".mpo" pair (LoadStereoFile) scaled to Height, decoded at
// the same time; true when both were made. The kept views (when asked for)
// share the one copy of the file's bytes.
bool LoadStereoFileToHeight(const std::string& FileName, int Height, std::unique_ptr<TBitmap>& Left,
                            std::unique_ptr<TBitmap>& Right, TSourceMetadata* LeftMetadata = nullptr,
                            TSourceMetadata* RightMetadata = nullptr, std::unique_ptr<TKeptJpeg>* LeftKept = nullptr,
                            std::unique_ptr<TKeptJpeg>* RightKept = nullptr);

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
