#pragma once
// Loading a picture file by its extension, one file or the two of a pair.
#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "engine/SavedMetadata.h"
#include "platform/Bitmap.h"

namespace pairlume {

class TKeptJpeg; // engine/DecodeToHeight.h

// Fills Bitmap from the file: ".bmp" with the bitmap-file reader, ".jpg" and
// ".jpeg" (any letter case) by decoding the JPEG data, turned upright by its
// Exif orientation; ".png", ".tif", ".tiff" and ".webp" by their libraries
// (PictureCodecs.h); ".mpo", ".jps", ".heic" and ".heif" give their left
// view (below). Any other extension is refused before the file is opened,
// and a file that gives no pixels (an empty ".bmp") with a message naming
// it; so is a PNG, TIFF, WebP or HEIF file that cannot be read. Bitmap keeps
// its picture when anything fails.
void LoadImageFile(const std::string& FileName, TBitmap& Bitmap);

// Stereo files hold both views of a pair: an ".mpo" (Multi-Picture file) its
// left and right views as its first two individual images of type disparity
// or multi-angle (ReadMpoImages), each a JPEG turned upright by its own Exif
// orientation; a ".jps" one JPEG of a cross-eyed side-by-side pair, whose
// left half is the right view and whose right half the left view (the middle
// column of an odd width belongs to neither). An MPO without two such
// images (a single image, or a photo with its thumbnail or gain map) is a
// plain JPEG: both its views are its first image. An ".mpo" that does not
// start as a JPEG is refused as neither an MPO nor a JPEG. A ".heic" or
// ".heif" file (HeicFile.h) whose 'ster' group names two images holds a pair,
// the group's first image the left view; one without a group is a plain
// picture, its primary image on either side.
enum TStereoSide { ssLeft, ssRight };

// ".mpo", ".jps", ".heic" or ".heif", any letter case.
bool IsStereoFileName(const std::string& FileName);

// The picture extensions the program reads, any letter case: those of
// LoadImageFile, stereo files included.
bool IsPictureFileName(const std::string& FileName);

// As LoadImageFile, but a stereo file gives the view of Side; other files
// give their picture whatever the side.
void LoadImageFile(const std::string& FileName, TBitmap& Bitmap, TStereoSide Side);

// 2 for a stereo file that holds a pair (every ".jps"; an ".mpo" whose index
// lists two views; a HEIF file with a stereo group), 1 for any other file.
// Reads an ".mpo" or HEIF file only; a file that cannot be read, an MPO
// index or HEIF boxes that lie raise the message that loading it would.
int CountStereoViews(const std::string& FileName);

// Both views of a stereo file, read once and decoded at the same time, as
// LoadImageFile gives them (the caller converts them to 24 bits). Either
// both bitmaps take their new pictures or, when anything fails, neither
// changes. A file that is no stereo file, holds a single picture or no pair
// of views is refused with a Japanese message. The metadata targets (when
// given) receive each view's own (an MPO's images each have theirs, the two
// halves of a JPS share the file's), on success only.
void LoadStereoFile(const std::string& FileName, TBitmap& Left, TBitmap& Right,
                    TSourceMetadata* LeftMetadata = nullptr, TSourceMetadata* RightMetadata = nullptr);

// How one picture holds both views: side by side with the left view on the
// left (for parallel viewing), side by side with the left view on the right
// (cross-eyed, as in a ".jps"), or one above the other with the left view on
// top. None: the picture is no pair.
enum class TSplitLayout { None, LeftRight, RightLeft, TopBottom };

// The layout's name on the command line ("lr", "rl", "tb"), and back;
// None for a name that is none of them.
const char* SplitLayoutName(TSplitLayout Layout);
TSplitLayout SplitLayoutOfName(const std::string& Name);

// Both views of the one picture the file shows (its first image for an MPO,
// its whole picture for a ".jps", its primary image for a HEIF file), cut
// as Layout says. With an odd width (height) the middle column (row) belongs
// to neither view. Either both bitmaps take their new pictures or neither
// changes; a picture too small to cut is refused. Both metadata targets
// (when given) receive the file's, on success only.
void LoadSplitPicture(const std::string& FileName, TSplitLayout Layout, TBitmap& Left, TBitmap& Right,
                      TSourceMetadata* LeftMetadata = nullptr, TSourceMetadata* RightMetadata = nullptr);

// The two files of a pair, read and decoded at the same time: the right file
// on a thread of its own from construction on, the left one on the calling
// thread inside TakeLeft. The caller still sees one file after the other:
//
//     TImagePairLoader Loader(LeftPath, RightPath, true);
//     Loader.TakeLeft(LeftBitmap);    // the left file's error, nothing of the right applied
//     ... effects of the left side ...
//     Loader.TakeRight(RightBitmap);  // the right file's error, after the left was applied
//
// A stereo file named for both sides is read once and its two views decoded
// at the same time, as LoadStereoFile does; its failure is the left side's.
// A stereo file named for one side gives the view of that side. With a
// Split layout, LeftFile (named for both sides) is one picture holding
// both views, cut as LoadSplitPicture cuts it.
//
// Each Take gives exactly the picture LoadImageFile gives (followed, when
// To24Bit is set, by SetPixelFormat(pf24bit)), and the same error; the target
// keeps its picture on failure. A name left empty means that side is not
// loaded (its Take must not be called). A Take's Metadata, when given,
// receives what the side's file says about the photo (ReadJpegMetadata of
// the JPEG the picture came from; what the HEIF, PNG, TIFF or WebP reader
// gives, its profile always kept; nothing for a bitmap file). When the
// caller leaves early (the left file failed), the destructor stops the
// right file's decoding within a few rows and drops whatever it made.
//
// With ScaleHeight above 0 the caller scales the pictures to that height
// (TPairComposer::ScaleToHeight) next, and TakeScaled gives a side's scaled
// picture where it was made while decoding (engine/DecodeToHeight.h), null
// otherwise. Without KeepSources the caller needs nothing else: such a side
// is never decoded whole and its Take leaves the bitmap as it is (the
// metadata is given all the same). With it, Take gives the whole picture as
// always. Errors are the same either way. With KeepBytes as well, a side
// whose scaled picture is made straight from the file keeps the bytes of
// its JPEG in place of its whole picture: its Take leaves the bitmap as it
// is, and TakeKept gives them (null for a side loaded whole).
class TImagePairLoader {
public:
    TImagePairLoader(std::string LeftFile, std::string RightFile, bool To24Bit,
                     TSplitLayout Split = TSplitLayout::None, int ScaleHeight = 0, bool KeepSources = false,
                     bool KeepBytes = false);
    ~TImagePairLoader();
    TImagePairLoader(const TImagePairLoader&) = delete;
    TImagePairLoader& operator=(const TImagePairLoader&) = delete;

    void TakeLeft(TBitmap& Bitmap, TSourceMetadata* Metadata = nullptr);
    void TakeRight(TBitmap& Bitmap, TSourceMetadata* Metadata = nullptr);
    // After that side's Take.
    std::unique_ptr<TBitmap> TakeScaled(TStereoSide Side);
    std::unique_ptr<TKeptJpeg> TakeKept(TStereoSide Side);

private:
    struct TSide {
        std::string FileName;
        TStereoSide Side;
        std::unique_ptr<TBitmap> Picture;
        TSourceMetadata Metadata;
        std::unique_ptr<TBitmap> Scaled;
        std::unique_ptr<TKeptJpeg> Kept;
        std::exception_ptr Failure;
        bool Taken = false;
    };
    void Load(TSide& Side, const std::atomic<bool>* Cancel) const;
    void Take(TSide& Side, TBitmap& Bitmap, TSourceMetadata* Metadata);

    void LoadStereo();

    bool FTo24Bit;
    TSplitLayout FSplit;
    int FScaleHeight;
    bool FKeepSources;
    bool FKeepBytes;
    bool FStereo = false;
    bool FStereoLoaded = false;
    TSide FLeft;
    TSide FRight;
    std::atomic<bool> FCancelRight{false};
    std::thread FRightThread;
};

} // namespace pairlume
