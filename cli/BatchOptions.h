#pragma once
// The command line of the two commands that make stereo pictures without the
// window:
//
//     duplora --compose LEFT RIGHT -o OUT.jpg [options]
//     duplora --compose FILE.mpo -o OUT.jpg [options]      (or .jps, .heic)
//     duplora --compose FILE --split lr|rl|tb -o OUT.jpg [options]
//     duplora --batch LEFTDIR RIGHTDIR OUTDIR [options]
//     duplora --batch DIR OUTDIR [options]                 (its .mpo/.jps/.heic files)
//     duplora --batch DIR OUTDIR --split lr|rl|tb [options] (each picture of DIR cut)
//
// Options may stand anywhere after the command, as "--name VALUE" or
// "--name=VALUE"; "--" ends them. A value given twice: the last one counts.
#include <optional>
#include <string>
#include <vector>

#include "engine/PairSession.h"
#include "engine/PictureFormats.h"
#include "engine/ViewLayout.h"
#include "platform/Exception.h"

namespace pairlume {

// A command line that cannot be run; the message names the option and what
// it takes.
class EBatchUsage : public Exception {
public:
    using Exception::Exception;
};

enum class TBatchCommandKind { Compose, Batch };

struct TBatchOptions {
    TBatchCommandKind Kind = TBatchCommandKind::Compose;
    // --compose: LEFT RIGHT, or the one stereo file. --batch: LEFTDIR RIGHTDIR,
    // or the one folder of stereo files.
    std::vector<std::string> Inputs;
    // --compose: the file after -o. --batch: OUTDIR.
    std::string Output;
    bool Overwrite = false;
    // What the command line sets; anything left out comes from the store.
    std::optional<int> Height;
    std::optional<int> Gap;
    std::optional<bool> Crop;
    std::optional<int> CropOffset;
    std::optional<int> Icon; // 0 none, 1 cross-eyed, 2 parallel
    std::optional<std::string> Text;
    std::optional<std::string> Font;
    std::optional<int> TextSize;
    std::optional<int> Quality; // the libjpeg quality
    // --align / --no-align: the views' vertical offset, turn and size corrected.
    std::optional<bool> Align;
    // --metadata / --no-metadata: the left source's Exif block and colour
    // profile written; --keep-gps / --no-keep-gps: with its GPS tags.
    std::optional<bool> Metadata;
    std::optional<bool> KeepGps;
    // --layout WORD: how the two views make the one picture.
    std::optional<TViewLayout> Layout;
    // --swap: the views exchanged, as the window's swap exchanges them.
    bool Swap = false;
    // --split: each input is one picture holding both views in this layout.
    TSplitLayout Split = TSplitLayout::None;
    // --window auto / off: the pair's near point put at the frame, or not.
    std::optional<bool> AutoWindow;
    // --shift PX: added to every parallax, in pixels of the views as composed.
    std::optional<int> Shift;

    // Both views come from one file each.
    bool Stereo() const { return Inputs.size() == 1; }
};

// Args are the words after the program's name. Nothing when the first is
// neither "--compose" nor "--batch"; EBatchUsage for a command line that
// cannot be run, before anything is read or written.
std::optional<TBatchOptions> ParseBatchOptions(const std::vector<std::string>& Args);

// The stored settings with what the command line gives put over them.
TPairSettings ApplyBatchOptions(const TBatchOptions& Options, TPairSettings Settings);

} // namespace pairlume
