#pragma once
// One side's picture: what a file (or the clipboard) gave for it, with what
// the file says about the photo. A JPEG view that was decoded straight to the
// height of the composition keeps only its bytes (never read from the file
// again: the file may have changed since) and is decoded whole when a step
// first needs the whole picture; every other source is a decoded picture.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/SavedMetadata.h"
#include "platform/Bitmap.h"
#include "platform/ReadFileBytes.h"

namespace pairlume {

class TPictureSource {
public:
    // A decoded picture (which Picture gives up; turned to 24 bits here) and
    // what its file says.
    TPictureSource(TBitmap& Picture, std::string Name, TSourceMetadata Metadata = {});
    // A JPEG view kept as its bytes (Offset and Size in File) until its
    // whole picture is needed; Width x Height is that picture's upright size.
    // Without File the view keeps nothing to decode it whole again: only
    // the picture made at the height serves (a session that makes one
    // output of the settings it opened with needs no more).
    TPictureSource(std::shared_ptr<const TFileBuffer> File, std::size_t Offset, std::size_t Size, int Width,
                   int Height, std::string Name, TSourceMetadata Metadata);
    TPictureSource(const TPictureSource&) = delete;
    TPictureSource& operator=(const TPictureSource&) = delete;

    // Tells one source from every other made in this run (so a stage made
    // from it is known to be made from it).
    std::uint64_t Serial() const { return FSerial; }
    // Whose picture it is: the file's path, or what the user is told for a
    // picture from no file. Failures about the picture name it.
    const std::string& Name() const { return FName; }
    const TSourceMetadata& Metadata() const { return FMetadata; }
    // The whole upright picture's size, known without decoding it.
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth <= 0 || FHeight <= 0; }

    // The whole upright 24-bit picture, decoded first where only the bytes
    // are kept (a failure raises the decoder's error, naming the file, and
    // leaves the source as it was). Safe to call for two sources at once.
    // A view that kept nothing has none: asking for it is a fault of the
    // caller, raised as an unexpected failure.
    const TBitmap& Picture();
    // Whether the source is still only the bytes it decodes from (or kept
    // nothing but its picture at the height).
    bool Kept() const;

    // The picture scaled to Height as the composition scales the whole
    // picture, made while the file was decoded; null at any other height.
    std::shared_ptr<const TBitmap> MadeAtHeight(int Height) const;
    void SetMadeAtHeight(std::shared_ptr<const TBitmap> Picture, int Height);

private:
    const std::uint64_t FSerial;
    std::string FName;
    TSourceMetadata FMetadata;
    int FWidth = 0;
    int FHeight = 0;
    std::mutex FLock;
    TBitmap FPicture;
    std::shared_ptr<const TFileBuffer> FFile;
    std::size_t FOffset = 0;
    std::size_t FSize = 0;
    std::shared_ptr<const TBitmap> FMade;
    int FMadeHeight = 0;
    bool FMadeOnly = false;
};

} // namespace pairlume
