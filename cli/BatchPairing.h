#pragma once
// Which files a batch composes and where each result goes: the pictures of
// the left and right folders paired in natural order, or the stereo files of
// one folder, each written as OUTDIR/<left file's stem>.jpg.
#include <string>
#include <string_view>
#include <vector>

#include "engine/PictureFormats.h"
#include "platform/Messages.h"

namespace pairlume {

struct TBatchPair {
    std::string Left;
    std::string Right; // empty: both views come from the stereo file Left
    std::string Output;
    // Set when the pair cannot be made; the batch reports it as failed.
    TMessage Problem;
    // Not None: both views are cut from the one picture of Left.
    TSplitLayout Split = TSplitLayout::None;
};


// The regular files of Folder whose names pass Wanted, hidden files left out,
// as paths in natural order of their names. A folder that cannot be read
// raises the program's Exception.
std::vector<std::string> FolderPictures(const std::string& Folder, bool (*Wanted)(std::string_view));

// The n-th picture of the left folder with the n-th of the right one. Folders
// holding different numbers of pictures raise an Exception naming every file
// left without a partner; nothing is paired then.
// The same folder on both sides, under any name, raises an Exception: every
// picture would be paired with itself.
std::vector<TBatchPair> PairFolders(const std::string& LeftFolder, const std::string& RightFolder,
                                    const std::string& OutFolder);
// Every stereo file of Folder.
std::vector<TBatchPair> StereoFolderPairs(const std::string& Folder, const std::string& OutFolder);
// Every picture of Folder (stereo files included, as the one picture they
// show), each cut into its two views as Layout says.
std::vector<TBatchPair> SplitFolderPairs(const std::string& Folder, const std::string& OutFolder,
                                         TSplitLayout Layout);

// No output of a batch may replace any input of the same batch, not even one
// of another pair: the message naming an output that is an input's file
// (through the same folder, a link, any spelling of the path), else empty.
// An output folder that holds inputs is fine while no output name meets one.
TMessage OutputOverInput(const std::vector<TBatchPair>& Pairs);

} // namespace pairlume
