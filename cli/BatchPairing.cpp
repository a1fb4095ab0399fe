/*
 * Lists the pictures of folders and makes the batch's pairs from them, with an output path for
 * each. Two folders are matched by position in sorted order, not by name, so FolderPictures must
 * give a complete and ordered list, and PairFolders refuses unequal counts. Trouble with a folder
 * throws, while a clash between two outputs only marks the later pair's Problem and leaves the
 * rest usable. OutputOverInput looks at the disk as it stands, so it belongs before the first
 * output is written.
 */
#include "cli/BatchPairing.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "cli/NaturalOrder.h"
#include "engine/PictureFormats.h"
#include "platform/Exception.h"
#include "platform/FileNames.h"

namespace pairlume {

namespace fs = std::filesystem;

namespace {

std::string StemOf(const std::string& Path)
{
    const std::string Name = FileNameOf(Path);
    const std::size_t Dot = Name.rfind('.');
    // Only the last extension goes: "a.b.jpg" gives "a.b". A name that starts with its only dot is
    // kept whole, as its stem would be empty.
    return Dot == std::string::npos || Dot == 0 ? Name : Name.substr(0, Dot);
}

std::string Join(const std::string& Folder, const std::string& Name)
{
    // An empty folder leaves the name relative; adding a slash would point it at the root.
    return Folder.empty() || Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

// Two pictures whose stems are the same ("a.jpg", "a.bmp") would write one
// file; the second of them is not composed.
void MarkSharedOutputs(std::vector<TBatchPair>& Pairs)
{
    std::map<std::string, const TBatchPair*> First;
    for (TBatchPair& P : Pairs) {
        // emplace keeps the earlier entry, so a third picture with the same output is also
        // reported against the first. The stored pointers hold because the vector does not grow
        // here.
        const auto [At, New] = First.emplace(P.Output, &P);
        if (!New)
            P.Problem = Msg(TMsg::OutputShared, P.Output, At->second->Left);
    }
}

// The files without a partner. Cards of a twin rig that name their files
// alike show which file is missing; otherwise the files beyond the shorter
// folder's count are the ones left over.
std::vector<std::string> Unmatched(const std::vector<std::string>& Left, const std::vector<std::string>& Right)
{
    std::vector<std::string> ByName;
    const auto Missing = [&](const std::vector<std::string>& From, const std::vector<std::string>& Other) {
        // Stems are compared, so "a.jpg" has its partner in "a.bmp".
        std::set<std::string> Stems;
        for (const std::string& File : Other)
            Stems.insert(StemOf(File));
        for (const std::string& File : From)
            if (!Stems.count(StemOf(File)))
                ByName.push_back(File);
    };
    Missing(Left, Right);
    Missing(Right, Left);
    const std::size_t Difference = Left.size() > Right.size() ? Left.size() - Right.size() : Right.size() - Left.size();
    // With 1, 2, 3 on the left and 1, 3 on the right, the names leave one file over, just the
    // difference in counts, so 2 is reported. Had the folders used unlike names, all five would be
    // left over against a difference of 1, and the names would tell nothing.
    if (ByName.size() == Difference)
        return ByName;
    const std::vector<std::string>& Longer = Left.size() > Right.size() ? Left : Right;
    // Starts at the shorter folder's count: with 3 files against 2, only the third is returned.
    return {Longer.begin() + std::ptrdiff_t(std::min(Left.size(), Right.size())), Longer.end()};
}

} // namespace

std::vector<std::string> FolderPictures(const std::string& Folder, bool (*Wanted)(std::string_view))
{
    std::error_code Error;
    if (!fs::is_directory(Folder, Error))
        throw Exception(Msg(TMsg::FolderMissing, Folder));
    std::vector<std::string> Names;
    fs::directory_iterator It(Folder, Error);
    for (; !Error && It != fs::directory_iterator(); It.increment(Error)) {
        const std::string Name = It->path().filename().string();
        // Hidden files are not pictures the user put there (a camera card
        // used on a Mac holds "._IMG_0001.JPG" beside every photo).
        if (Name.empty() || Name[0] == '.' || !Wanted(Name))
            continue;
        // Kept apart from Error so that one entry whose status cannot be read is passed over
        // without failing the folder.
        std::error_code StatusError;
        if (It->is_regular_file(StatusError))
            Names.push_back(Name);
    }
    // A failed step also ends the loop, so this is what tells a broken listing from a finished
    // one; a partial list would match the wrong pictures.
    if (Error)
        throw Exception(Msg(TMsg::FolderUnreadable, Folder));
    // A directory is read in no promised order, and the matching by position depends on this sort.
    std::sort(Names.begin(), Names.end(), [](const std::string& A, const std::string& B) { return NaturalLess(A, B); });
    std::vector<std::string> Paths;
    Paths.reserve(Names.size());
    for (const std::string& Name : Names)
        Paths.push_back(Join(Folder, Name));
    return Paths;
}

std::vector<TBatchPair> PairFolders(const std::string& LeftFolder, const std::string& RightFolder,
                                    const std::string& OutFolder)
{
    const std::vector<std::string> Left = FolderPictures(LeftFolder, IsPairPictureName);
    const std::vector<std::string> Right = FolderPictures(RightFolder, IsPairPictureName);
    std::error_code Error;
    // Compares the folders themselves, so two spellings of one path are caught.
    if (fs::equivalent(LeftFolder, RightFolder, Error))
        throw Exception(Msg(TMsg::SameFolderBothSides, RightFolder));
    // One missing picture would shift every later pair by one, so nothing is paired at all.
    if (Left.size() != Right.size()) {
        std::string Files;
        for (const std::string& File : Unmatched(Left, Right))
            Files += "\n  " + File;
        throw Exception(Msg(TMsg::FolderCountsDiffer, Left.size(), Right.size(), Files));
    }
    std::vector<TBatchPair> Pairs;
    Pairs.reserve(Left.size());
    // The left picture names the result: "L/a.jpg" with "R/b.jpg" gives "a.jpg" in the output
    // folder.
    for (std::size_t I = 0; I < Left.size(); ++I)
        Pairs.push_back({Left[I], Right[I], Join(OutFolder, StemOf(Left[I]) + ".jpg"), {}});
    MarkSharedOutputs(Pairs);
    return Pairs;
}

std::vector<TBatchPair> StereoFolderPairs(const std::string& Folder, const std::string& OutFolder)
{
    std::vector<TBatchPair> Pairs;
    // The empty right path marks a pair whose views both come from one file; PairCost reads it
    // that way.
    for (const std::string& File : FolderPictures(Folder, IsStereoFileName))
        Pairs.push_back({File, {}, Join(OutFolder, StemOf(File) + ".jpg"), {}});
    MarkSharedOutputs(Pairs);
    return Pairs;
}

std::vector<TBatchPair> SplitFolderPairs(const std::string& Folder, const std::string& OutFolder,
                                         TSplitLayout Layout)
{
    std::vector<TBatchPair> Pairs;
    for (const std::string& File :
         FolderPictures(Folder, IsPictureFileName))
        Pairs.push_back({File, {}, Join(OutFolder, StemOf(File) + ".jpg"), {}, Layout});
    MarkSharedOutputs(Pairs);
    return Pairs;
}

TMessage OutputOverInput(const std::vector<TBatchPair>& Pairs)
{
    // Files are told apart by device and inode, which sees through links,
    // "..", doubled slashes and names that differ only in letter case on a
    // memory card; an output not there yet can be no input.
    const auto Identity = [](const std::string& Path) -> std::optional<std::pair<dev_t, ino_t>> {
        struct stat St;
        // A failed stat gives no identity, which leaves that path out of the comparison.
        if (::stat(Path.c_str(), &St) != 0)
            return std::nullopt;
        return std::make_pair(St.st_dev, St.st_ino);
    };
    std::map<std::pair<dev_t, ino_t>, const std::string*> Inputs;
    for (const TBatchPair& P : Pairs)
        for (const std::string* Input : {&P.Left, &P.Right})
            if (!Input->empty())
                if (const auto Id = Identity(*Input))
                    Inputs.emplace(*Id, Input);
    // Runs after every input is gathered, since one pair's output may be the source of a much
    // later pair.
    for (const TBatchPair& P : Pairs) {
        const auto Id = Identity(P.Output);
        if (!Id)
            continue;
        if (const auto Hit = Inputs.find(*Id); Hit != Inputs.end())
            return Msg(TMsg::OutputOverInput, P.Output, *Hit->second);
    }
    return {};
}

} // namespace pairlume
