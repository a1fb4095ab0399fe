/*
 * Turns the words of a command line into TBatchOptions, and lays those options over stored
 * settings. ParseBatchOptions first sorts the words into options and names, then checks how they
 * combine, since an option may follow the names it affects. Options left out stay empty in their
 * optional fields, which is how ApplyBatchOptions knows to keep the stored value. A command line
 * that cannot be run ends in EBatchUsage, so no half-filled result is returned.
 */
#include "cli/BatchOptions.h"

#include <charconv>

#include "cli/BatchPairing.h"
#include "engine/SettingsTable.h"

namespace pairlume {

namespace {

// Both ends are allowed values.
struct TRange {
    int Min;
    int Max;
};

int ParseNumber(const std::string& Option, const std::string& Value, TRange Range)
{
    int N = 0;
    const char* First = Value.data();
    const char* Last = First + Value.size();
    // std::from_chars takes a minus sign but no plus, so "+5" needs its sign skipped here.
    if (First != Last && *First == '+')
        ++First;
    const auto [End, Error] = std::from_chars(First, Last, N);
    // End != Last refuses trailing text such as "12px", and a number too large for an int comes
    // back as an error rather than a wrapped value.
    if (Value.empty() || Error != std::errc() || End != Last || N < Range.Min || N > Range.Max)
        throw EBatchUsage(Msg(TMsg::OptionValueOutOfRange, Option, Value, Range.Min, Range.Max));
    return N;
}

int ParseIcon(const std::string& Value)
{
    if (Value == "none")
        return 0;
    if (Value == "cross")
        return 1;
    if (Value == "parallel")
        return 2;
    throw EBatchUsage(Msg(TMsg::IconValueInvalid, Value));
}

TViewLayout ParseLayout(const std::string& Value)
{
    if (const std::optional<TViewLayout> Layout = ViewLayoutOfId(Value))
        return *Layout;
    // The refusal lists the accepted words, built from AllViewLayouts: the first word stands alone
    // and the later ones are joined on one by one.
    TMessage Words;
    for (TViewLayout Layout : AllViewLayouts)
        Words = Words.Empty() ? MessageArgs::Of(ViewLayoutId(Layout))
                              : Msg(TMsg::ListJoin, Words, ViewLayoutId(Layout));
    throw EBatchUsage(Msg(TMsg::LayoutValueInvalid, Value, Words));
}

// The options of the last stage, the layout of the views, and of the order
// of the views. True when Name was one of them.
template <class TValue, class TFlag>
bool ParseLayoutOptions(const std::string& Name, TValue&& Value, TFlag&& Flag, TBatchOptions& O)
{
    // Value and Flag are called only once the name has matched, because Value may use up the next
    // word of the command line.
    if (Name == "--layout")
        O.Layout = ParseLayout(Value());
    else if (Name == "--swap")
        O.Swap = Flag(true);
    else
        return false;
    return true;
}

bool ParseWindow(const std::string& Value)
{
    if (Value == "auto")
        return true;
    if (Value == "off")
        return false;
    throw EBatchUsage(Msg(TMsg::WindowValueInvalid, Value));
}

TSplitLayout ParseSplit(const std::string& Value)
{
    const TSplitLayout Layout = SplitLayoutOfName(Value);
    // None is what an unknown word gives, so it can only mean a refusal here; leaving --split out
    // is the way to have no cut.
    if (Layout == TSplitLayout::None)
        throw EBatchUsage(Msg(TMsg::SplitValueInvalid, Value));
    return Layout;
}

} // namespace

std::optional<TBatchOptions> ParseBatchOptions(const std::vector<std::string>& Args)
{
    if (Args.empty() || (Args[0] != "--compose" && Args[0] != "--batch"))
        return std::nullopt;
    TBatchOptions O;
    O.Kind = Args[0] == "--compose" ? TBatchCommandKind::Compose : TBatchCommandKind::Batch;
    const char* const Command = Args[0].c_str();
    std::optional<std::string> OutFile;
    std::vector<std::string> Words;
    bool OptionsEnded = false;
    for (std::size_t I = 1; I < Args.size(); ++I) {
        const std::string& Arg = Args[I];
        // An empty word or a lone "-" counts as a name, and after "--" so does a word like
        // "-left.jpg".
        if (OptionsEnded || Arg.size() < 2 || Arg[0] != '-') {
            Words.push_back(Arg);
            continue;
        }
        if (Arg == "--") {
            OptionsEnded = true;
            continue;
        }
        std::string Name = Arg;
        std::optional<std::string> Inline;
        // Only the first "=" divides, so "--text=a=b" gives the text "a=b". A short option is not
        // divided: "-o=x" stays whole and is refused as unknown.
        if (const std::size_t Eq = Arg.find('='); Arg.rfind("--", 0) == 0 && Eq != std::string::npos) {
            Name = Arg.substr(0, Eq);
            Inline = Arg.substr(Eq + 1);
        }
        // Hands back the setting it was given, after refusing a form such as "--crop=yes".
        const auto Flag = [&](bool Set) {
            if (Inline)
                throw EBatchUsage(Msg(TMsg::OptionTakesNoValue, Name));
            return Set;
        };
        const auto Value = [&]() -> std::string {
            if (Inline)
                return *Inline;
            if (I + 1 >= Args.size())
                throw EBatchUsage(Msg(TMsg::OptionNeedsValue, Name));
            return Args[++I];
        };
        if (ParseLayoutOptions(Name, Value, Flag, O))
            continue;
        if (Name == "-o")
            OutFile = Value();
        else if (Name == "--overwrite")
            O.Overwrite = Flag(true);
        else if (Name == "--height")
            O.Height = ParseNumber(Name, Value(), {Setting::ImageHeight.Min, Setting::ImageHeight.Max});
        else if (Name == "--gap")
            O.Gap = ParseNumber(Name, Value(), {Setting::ImageSpace.Min, Setting::ImageSpace.Max});
        else if (Name == "--crop")
            O.Crop = Flag(true);
        else if (Name == "--no-crop")
            O.Crop = Flag(false);
        else if (Name == "--crop-offset")
            O.CropOffset = ParseNumber(Name, Value(), {0, MaxCropOffset});
        else if (Name == "--icon")
            O.Icon = ParseIcon(Value());
        else if (Name == "--text")
            O.Text = Value();
        else if (Name == "--font")
            O.Font = Value();
        else if (Name == "--text-size")
            O.TextSize = ParseNumber(Name, Value(), {Setting::TextSize.Min, Setting::TextSize.Max});
        else if (Name == "--quality")
            O.Quality = ParseNumber(Name, Value(), {1, 100});
        else if (Name == "--align")
            O.Align = Flag(true);
        else if (Name == "--no-align")
            O.Align = Flag(false);
        else if (Name == "--metadata")
            O.Metadata = Flag(true);
        else if (Name == "--no-metadata")
            O.Metadata = Flag(false);
        else if (Name == "--keep-gps")
            O.KeepGps = Flag(true);
        else if (Name == "--no-keep-gps")
            O.KeepGps = Flag(false);
        else if (Name == "--split")
            O.Split = ParseSplit(Value());
        // The stereo window.
        else if (Name == "--window")
            O.AutoWindow = ParseWindow(Value());
        else if (Name == "--shift")
            O.Shift = ParseNumber(Name, Value(), {-MaxWindowShiftOption, MaxWindowShiftOption});
        else
            throw EBatchUsage(Msg(TMsg::NoSuchOption, Command, Name));
    }
    const bool Split = O.Split != TSplitLayout::None;
    if (O.Kind == TBatchCommandKind::Compose) {
        // Tested before the general count, so that two files with --split get the message about
        // splitting.
        if (Split && Words.size() != 1)
            throw EBatchUsage(TMsg::ComposeSplitNeedsOneFile);
        if (Words.empty() || Words.size() > 2)
            throw EBatchUsage(TMsg::ComposeNeedsFiles);
        // A single file that is not cut has to supply both views itself, so its name must be that
        // of a stereo file.
        if (Words.size() == 1 && !Split && !IsStereoFileName(Words[0]))
            throw EBatchUsage(Msg(TMsg::ComposeOneFileNotStereo, Words[0]));
        if (!OutFile || OutFile->empty())
            throw EBatchUsage(TMsg::ComposeNeedsOutput);
        O.Inputs = std::move(Words);
        O.Output = *OutFile;
    } else {
        if (OutFile)
            throw EBatchUsage(TMsg::BatchTakesNoOutputFile);
        if (Words.size() < 2 || Words.size() > 3)
            throw EBatchUsage(TMsg::BatchNeedsFolders);
        // The count is 2 or 3 by now, so this refuses a second input folder: a cut picture already
        // holds both views.
        if (Split && Words.size() != 2)
            throw EBatchUsage(TMsg::BatchSplitNeedsOneFolder);
        // The last word is the output folder. "L R OUT" leaves L and R as inputs and "DIR OUT"
        // leaves DIR alone, the count that Stereo() goes by.
        O.Output = Words.back();
        Words.pop_back();
        O.Inputs = std::move(Words);
    }
    // Empty words passed the loop as names, for example from a quoted shell variable that was not
    // set.
    for (const std::string& Word : O.Inputs)
        if (Word.empty())
            throw EBatchUsage(Msg(TMsg::EmptyName, Command));
    if (O.Output.empty())
        throw EBatchUsage(Msg(TMsg::EmptyName, Command));
    return O;
}

// Works on its own copy of the settings. Swap, Split, Overwrite and the paths have no place in it,
// so a caller must take them from the options.
TPairSettings ApplyBatchOptions(const TBatchOptions& O, TPairSettings S)
{
    // An option given replaces the stored value.
    const auto Given = [](const auto& Option, auto& Value) {
        // Asks whether the option was given, not what it holds, so "--no-crop" and "--shift 0"
        // replace the stored values too.
        if (Option)
            Value = *Option;
    };
    Given(O.Height, S.ImageHeight);
    Given(O.Gap, S.Space);
    Given(O.Crop, S.Crop);
    Given(O.CropOffset, S.CropOffset);
    Given(O.Icon, S.Icon);
    Given(O.Text, S.Text);
    Given(O.Font, S.TextFont);
    Given(O.TextSize, S.TextSize);
    Given(O.Align, S.AutoAlign);
    Given(O.Metadata, S.Metadata.Write);
    Given(O.KeepGps, S.Metadata.KeepGps);
    Given(O.Layout, S.Layout);
    Given(O.AutoWindow, S.AutoWindow);
    Given(O.Shift, S.WindowShift);
    // Set apart from the others for the narrowing to 8 bits, which the parser's range of 1 to 100
    // fits.
    if (O.Quality)
        S.JpegQuality = std::uint8_t(*O.Quality);
    return S;
}

} // namespace pairlume
