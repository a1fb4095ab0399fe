#pragma once
// The picture formats the program reads, in one table: for each its file
// name extensions, how its first bytes look, what its header states (for a
// batch's memory budget) and how its file is opened into a side's picture.
// The name's extension (any letter case) decides the format, as everywhere
// on the desktop; a file whose bytes are not of its kind is refused by its
// reader with that reader's message.
//
// A new format is a row of PictureFormats() and its opening functions in
// engine/PictureFormats.cpp; the open dialog, the batch's pairing and
// memory budget and the readers all follow the table.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/PictureSource.h"
#include "platform/Messages.h"

namespace pairlume {

enum class TPictureFormat : std::uint8_t { Jpeg, Bmp, Png, Tiff, Webp, Heif, Mpo, Jps };

// Whether a file of the format holds both views of a pair: never, always
// (MPO, JPS), or when its boxes group two of its images (HEIF).
enum class TStereoKind : std::uint8_t { Never, Always, WhenGrouped };

// The picture of a file that a side is opened from: the left or right view
// of a stereo file (its one picture for any other file), or the one picture
// the file shows (a stereo file's first image, a JPS's whole picture, a
// HEIF file's primary image), which a split layout cuts into both views.
enum class TFileView : std::uint8_t { Left, Right, Whole };

// How a file is opened: with ScaleHeight above 0 (no whole source needed at
// these settings) a JPEG view is decoded straight to that height where it
// can be and kept as its bytes (unless KeepBytes is off); the picture made
// at the height is handed on (TPictureSource::MadeAtHeight). A set Cancel
// stops a decoding (EAbort).
struct TOpenHints {
    int ScaleHeight = 0;
    const std::atomic<bool>* Cancel = nullptr;
    // Whether a view decoded straight to the height keeps its bytes, to be
    // decoded whole when a later change of the settings needs it.
    bool KeepBytes = true;
};

using TSource = std::shared_ptr<TPictureSource>;

// What a batch may hold for a file before anything of it is decoded, from
// its header: the memory its reading holds at most (the file's bytes, the
// decoded 24-bit views, a turned or cut copy, what the library holds beside
// them), the largest decoded view, and the views as the composition gets
// them (upright, halves of a JPS). Nothing but the bytes for a file whose
// header cannot be read: its decoding fails before it takes more.
struct TStatedView {
    std::uint64_t Width = 0;
    std::uint64_t Height = 0;
};
struct TStatedFile {
    std::uint64_t Bytes = 0;
    std::uint64_t LargestView = 0;
    std::vector<TStatedView> Views;
};

// A 24-bit picture of that size, its rows padded to 4 bytes.
constexpr std::uint64_t PictureBytes(std::uint64_t Width, std::uint64_t Height)
{
    return (Width * 3 + 3) / 4 * 4 * Height;
}

struct TPictureFormatInfo {
    TPictureFormat Format;
    // Lower case, with the dot; the first is the usual one.
    std::string_view Extensions[2];
    // The open dialog's name for files of the kind.
    TMsg KindName;
    TStereoKind Stereo;
    // Whether bytes start as a file of the format.
    bool (*Starts)(const std::uint8_t* Bytes, std::size_t Size);
    // The file's stated pictures (both views of a stereo file when Pair).
    TStatedFile (*Stated)(const std::string& Path, bool Pair);
    // One picture of the file (see TFileView).
    TSource (*OpenView)(const std::string& Path, TFileView View, const TOpenHints& Hints);
    // Both views of a stereo file, decoded at the same time; null for a
    // format that never holds a pair.
    void (*OpenPair)(const std::string& Path, const TOpenHints& Hints, TSource& Left, TSource& Right);
};

std::span<const TPictureFormatInfo> PictureFormats();
// The format a file name's extension names; null for none.
const TPictureFormatInfo* PictureFormatOf(std::string_view FileName);

// Whether the name is of a picture the program reads; of a stereo file
// (a format that may hold a pair); of a picture that makes one side of a
// pair in a batch (not a file that always holds both views).
bool IsPictureFileName(std::string_view FileName);
bool IsStereoFileName(std::string_view FileName);
bool IsPairPictureName(std::string_view FileName);

// 2 for a stereo file that holds a pair (every ".jps"; an ".mpo" whose index
// lists two views; a HEIF file with a stereo group), 1 for any other file.
// A file that cannot be read raises what opening it would.
int CountStereoViews(const std::string& FileName);

// The file's stated pictures, by its format (nothing but its size for a
// name of no format).
TStatedFile StatedFile(const std::string& Path, bool Pair);

// The open dialog's file types: all readable pictures first, then each
// kind, the stereo files last (those that always hold a pair, then those
// that may).
struct TOpenFilter {
    TMsg Name;
    std::vector<std::string> Patterns; // "*.jpg", ...
};
std::vector<TOpenFilter> OpenDialogFilters();

// How one picture holds both views: side by side with the left view on the
// left (for parallel viewing), side by side with the left view on the right
// (cross-eyed, as in a ".jps"), or one above the other with the left view on
// top. None: the picture is no pair.
enum class TSplitLayout { None, LeftRight, RightLeft, TopBottom };

// The layout's name on the command line ("lr", "rl", "tb"), and back;
// None for a name that is none of them.
const char* SplitLayoutName(TSplitLayout Layout);
TSplitLayout SplitLayoutOfName(const std::string& Name);

// Opening files into sources. Each failure raises an Exception naming the
// file at fault.
//
// One side's picture from its file: a stereo file gives the view of Side.
TSource OpenSource(const std::string& File, TFileView View, const TOpenHints& Hints = {});
// Both views of a stereo file (refused with a message when it holds no pair).
void OpenStereoPair(const std::string& File, const TOpenHints& Hints, TSource& Left, TSource& Right);
// Both views of the one picture the file shows, cut as Layout says; of an
// odd width (height) the middle column (row) belongs to neither view.
void OpenSplitPicture(const std::string& File, TSplitLayout Layout, TSource& Left, TSource& Right);

} // namespace pairlume
