#pragma once
// Loading a picture file by its extension, one file or the two of a pair.
#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "platform/Bitmap.h"

namespace pairlume {

// Fills Bitmap from the file: ".bmp" with the bitmap-file reader, ".jpg" and
// ".jpeg" (any letter case) by decoding the JPEG data. Any other extension is
// refused before the file is opened. Bitmap keeps its picture when anything
// fails.
void LoadImageFile(const std::string& FileName, TBitmap& Bitmap);

// The two files of a pair, read and decoded at the same time: the right file
// on a thread of its own from construction on, the left one on the calling
// thread inside TakeLeft. The caller still sees one file after the other:
//
//     TImagePairLoader Loader(LeftPath, RightPath, true);
//     Loader.TakeLeft(LeftBitmap);    // the left file's error, nothing of the right applied
//     ... effects of the left side ...
//     Loader.TakeRight(RightBitmap);  // the right file's error, after the left was applied
//
// Each Take gives exactly the picture LoadImageFile gives (followed, when
// To24Bit is set, by SetPixelFormat(pf24bit)), and the same error; the target
// keeps its picture on failure. A name left empty means that side is not
// loaded (its Take must not be called). When the caller leaves early (the
// left file failed), the destructor stops the right file's decoding within
// a few rows and drops whatever it made.
class TImagePairLoader {
public:
    TImagePairLoader(std::string LeftFile, std::string RightFile, bool To24Bit);
    ~TImagePairLoader();
    TImagePairLoader(const TImagePairLoader&) = delete;
    TImagePairLoader& operator=(const TImagePairLoader&) = delete;

    void TakeLeft(TBitmap& Bitmap);
    void TakeRight(TBitmap& Bitmap);

private:
    struct TSide {
        std::string FileName;
        std::unique_ptr<TBitmap> Picture;
        std::exception_ptr Failure;
        bool Taken = false;
    };
    void Load(TSide& Side, const std::atomic<bool>* Cancel) const;
    void Take(TSide& Side, TBitmap& Bitmap);

    bool FTo24Bit;
    TSide FLeft;
    TSide FRight;
    std::atomic<bool> FCancelRight{false};
    std::thread FRightThread;
};

} // namespace pairlume
