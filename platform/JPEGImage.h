#pragma once
// A JPEG picture: the bytes of a JPEG file, and the bitmap they were encoded
// from when the object was assigned one. libjpeg-turbo does the coding.
//
// Decoding always uses the same settings: full size, floating-point inverse
// DCT, block smoothing and fancy upsampling; a grayscale file becomes an
// 8-bit picture dithered (Floyd-Steinberg) to 236 evenly spaced grays with
// that palette, a colour file a 24-bit picture. Four-component (CMYK, YCCK)
// files are converted to RGB. Encoding uses the library's defaults with the
// floating-point forward DCT and the given quality (quantisation values
// limited to 255), progressive when asked, the colour at full resolution when
// asked.
//
// A fatal library error raises EJPEG (JpegError) with the library's
// message number, followed for the common ones (not a JPEG, an empty or cut
// file, broken data, an unsupported kind) by the reason in parentheses;
// warnings are ignored.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

namespace pairlume {

// A progressive file with more scans than this is refused: each scan costs a
// pass over the whole picture, so a small file could otherwise keep the
// decoder busy for minutes.
constexpr int MaxJpegScans = 500;

// A file of several scans (progressive, or one scan per component) is
// decoded into a buffer of all its coefficients, 128 bytes for each 8 x 8
// block of each component, before any row comes out; a header of a few bytes
// decides its size. Such a file whose buffers need more than this is
// refused before they are made. A composite 1500 rows high, even the widest
// (65500 x 1500), encoded progressive for the JPEG page, needs at most 296 MB
// to be decoded again; a 24-megapixel photo 72 MB, or 144 MB with
// full-resolution colour, and so does the side-by-side picture of two such
// photos at their full 4000 rows. Higher composites decode again up to about
// 110 megapixels (55 with full-resolution colour): views more than about 3.5
// times as wide as high at 4000 rows are past that. A file of one scan needs
// no such buffer.
constexpr long MaxJpegDecoderMemory = 320L << 20;

// The blocks that the scans of such a file cover, added up scan by scan; a
// file past this is refused as it is read. A 24-megapixel progressive photo
// covers about 5 million, the widest composite 12 million; a tiny file that
// claims a large picture and repeats its scans could otherwise cover
// billions.
constexpr long long MaxJpegScanBlocks = 1LL << 25;

class TJPEGImage {
public:
    TJPEGImage();
    ~TJPEGImage();
    TJPEGImage(const TJPEGImage&) = delete;
    TJPEGImage& operator=(const TJPEGImage&) = delete;

    // Takes an independent copy of Source and discards any JPEG bytes held.
    void Assign(const TBitmap& Source);

    bool ProgressiveEncoding() const { return FProgressive; }
    void SetProgressiveEncoding(bool Value);
    // Passed to the library as it is; the library treats 0 as 1.
    std::uint8_t CompressionQuality() const { return FQuality; }
    void SetCompressionQuality(std::uint8_t Value);
    // Encodes the colour components at full resolution (every component
    // sampled 1 x 1, "4:4:4") instead of the library's default of half the
    // luma's resolution in both directions.
    bool FullColourResolution() const { return FFullColour; }
    void SetFullColourResolution(bool Value);

    // Encodes the held bitmap now with the current settings; the new bytes
    // replace the held ones.
    void Compress();
    // Encodes Source's rows as they are, with the current settings: the same
    // bytes as Assign(Source) followed by Compress(), without the copy. The
    // object keeps only the bytes, not the picture.
    void CompressFrom(const TBitmap& Source);

    // Puts marker segments (each "FF xx", length, data) into the held bytes
    // after the start of image and a leading APP0 (JFIF) segment, where the
    // Exif and ICC blocks belong; every other byte stays as it was. No bytes
    // held or no segments: nothing changes.
    void InsertSegments(const std::vector<std::uint8_t>& Segments);

    // The JPEG bytes held (empty when there are none).
    const std::vector<std::uint8_t>& Data() const { return FData; }
    // The bytes given up to the caller, without a copy; the object holds none after.
    std::vector<std::uint8_t> TakeData() { return std::move(FData); }
    std::size_t DataSize() const { return FData.size(); }

    // Size from the held bytes' header, else from the held bitmap.
    int Width() const;
    int Height() const;
    bool Empty() const { return FData.empty() && (!FBitmap || FBitmap->Empty()); }

    // Take new JPEG bytes and parse their header at once (a non-JPEG fails
    // here). Empty data is taken without parsing and fails when decoded. The
    // object is changed only on success.
    void LoadFromMemory(const std::uint8_t* Bytes, std::size_t Size);
    void LoadFromFile(const std::string& FileName);
    // Everything from the stream's position to its end.
    void LoadFromStream(std::istream& Stream);

    // Write the held bytes, encoding first only when none are held, as
    // WriteFileAtomic writes a file; a failure raises CannotCreateFile with
    // the reason and leaves an existing file as it was.
    void SaveToFile(const std::string& FileName);
    void SaveToStream(std::ostream& Stream);

    // Decodes the held bytes into Target, which is replaced only on success.
    // A decoding whose Cancel flag is set stops within a few rows with
    // EAbort, Target untouched.
    void DecodeTo(TBitmap& Target, const std::atomic<bool>* Cancel = nullptr) const;

private:
    void EnsureData();
    void Encode(const TBitmap& Source);

    std::vector<std::uint8_t> FData;
    std::unique_ptr<TBitmap> FBitmap;
    bool FProgressive = false;
    std::uint8_t FQuality = 90;
    bool FFullColour = false;
    int FHeaderWidth = 0;
    int FHeaderHeight = 0;
};

// Decodes JPEG bytes with the settings above into Target, which is replaced
// only on success; stops with EAbort once Cancel (if given) is set.
void DecodeJpeg(const std::uint8_t* Bytes, std::size_t Size, TBitmap& Target,
                const std::atomic<bool>* Cancel = nullptr);

// Watches the rows of a 24-bit picture as they are decoded into it.
class TJpegRowObserver {
public:
    virtual ~TJpegRowObserver() = default;
    // The picture's size, before any pixel is decoded; false: not watched.
    virtual bool Start(int Width, int Height) = 0;
    // Rows Y to Y + Count - 1 are decoded (at most 16): their pixels, which
    // stay where they are until the decoding ends.
    virtual void Decoded(int Y, int Count, const std::uint8_t* const* Rows) = 0;
};

// DecodeJpeg, with Observer (if given) watching a colour picture's rows; a
// gray one is not watched. Whatever the observer throws ends the decoding
// and is passed on.
void DecodeJpeg(const std::uint8_t* Bytes, std::size_t Size, TBitmap& Target, const std::atomic<bool>* Cancel,
                TJpegRowObserver* Observer);

// Takes the rows of a decoding as they come, instead of a whole picture.
class TJpegRowReceiver {
public:
    virtual ~TJpegRowReceiver() = default;
    // The picture's size once the header is read, before any pixel is
    // decoded; Colour when its rows are 24-bit blue-green-red (not a gray or
    // a four-component file). False declines the picture.
    virtual bool Accept(int Width, int Height, bool Colour) = 0;
    // Where up to Max rows from row Y on go (Rows[0] for row Y, ...): returns
    // how many, at least 1.
    virtual int Rows(int Y, int Max, std::uint8_t** Rows) = 0;
    // Rows Y to Y + Count - 1 are decoded.
    virtual void Written(int Y, int Count) = 0;
};

// Decodes JPEG bytes with the settings above, row by row into Receiver:
// true once every row is handed over, false when Receiver declined the
// picture. The library's errors are those of DecodeJpeg, and whatever the
// receiver throws is passed on.
bool DecodeJpegRows(const std::uint8_t* Bytes, std::size_t Size, TJpegRowReceiver& Receiver,
                    const std::atomic<bool>* Cancel = nullptr);

} // namespace pairlume
