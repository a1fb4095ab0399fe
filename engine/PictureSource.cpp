/*
 * Holds a picture either as decoded pixels or as a span of JPEG bytes that the first call of
 * Picture turns into pixels. FFile marks the state: while it is set, FPicture waits to be filled
 * and the size is the one the constructor was given. Only Picture takes FLock.
 */
#include "engine/PictureSource.h"

#include "engine/ExifOrientation.h"
#include "platform/Exception.h"
#include "platform/JPEGImage.h"

namespace pairlume {

namespace {

std::uint64_t NextSerial()
{
    static std::atomic<std::uint64_t> Serial{0};
    // The first serial is 1; the atomic step keeps sources made on different threads from sharing
    // one.
    return ++Serial;
}

} // namespace

TPictureSource::TPictureSource(TBitmap& Picture, std::string Name, TSourceMetadata Metadata)
    : FSerial(NextSerial()), FName(std::move(Name)), FMetadata(std::move(Metadata))
{
    FPicture.SwapPicture(Picture);
    FPicture.SetPixelFormat(pf24bit);
    FWidth = FPicture.Width();
    FHeight = FPicture.Height();
}

TPictureSource::TPictureSource(std::shared_ptr<const TFileBuffer> File, std::size_t Offset, std::size_t Size,
                               int Width, int Height, std::string Name, TSourceMetadata Metadata)
    : FSerial(NextSerial()), FName(std::move(Name)), FMetadata(std::move(Metadata)), FWidth(Width), FHeight(Height),
      FFile(std::move(File)), FOffset(Offset), FSize(Size)
{
    FPicture.SetPixelFormat(pf24bit);
    // Tests FFile because File, already moved from, is null here.
    FMadeOnly = !FFile;
}

bool TPictureSource::Kept() const
{
    return FFile || FMadeOnly;
}

const TBitmap& TPictureSource::Picture()
{
    const std::lock_guard<std::mutex> Guard(FLock);
    // Must precede the FFile test, which would return the unfilled FPicture.
    if (FMadeOnly)
        throw Exception(TMsg::UnexpectedError, FName);
    if (!FFile)
        return FPicture;
    try {
        // The steps of opening the view whole.
        const std::uint8_t* Bytes = FFile->Data() + FOffset;
        // Decoding into a local leaves FPicture and FFile untouched on a throw, so a later call
        // can retry.
        TBitmap Whole;
        DecodeJpeg(Bytes, FSize, Whole);
        ApplyExifOrientation(Whole, ReadExifOrientation(Bytes, FSize));
        Whole.SetPixelFormat(pf24bit);
        FPicture.SwapPicture(Whole);
    } catch (Exception& E) {
        E.SetFileIfNone(FName, TFileNaming::Reading);
        throw;
    }
    // The bytes served only this.
    FFile.reset();
    return FPicture;
}

std::shared_ptr<const TBitmap> TPictureSource::MadeAtHeight(int Height) const
{
    // Made at 600, a request for 601 gives null.
    return FMade && FMadeHeight == Height ? FMade : nullptr;
}

void TPictureSource::SetMadeAtHeight(std::shared_ptr<const TBitmap> Picture, int Height)
{
    FMade = std::move(Picture);
    FMadeHeight = Height;
}

} // namespace pairlume
