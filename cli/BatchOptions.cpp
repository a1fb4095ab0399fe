#include "cli/BatchOptions.h"

#include <charconv>

#include "cli/BatchPairing.h"
#include "engine/SettingsTable.h"

namespace pairlume {

namespace {

struct TRange {
    int Min;
    int Max;
};

int ParseNumber(const std::string& Option, const std::string& Value, TRange Range)
{
    int N = 0;
    const char* First = Value.data();
    const char* Last = First + Value.size();
    if (First != Last && *First == '+')
        ++First;
    const auto [End, Error] = std::from_chars(First, Last, N);
    if (Value.empty() || Error != std::errc() || End != Last || N < Range.Min || N > Range.Max)
        throw EBatchUsage(Format("%s の値「%s」は使えません。%d から %d までの整数を指定してください。",
                                 Option.c_str(), Value.c_str(), Range.Min, Range.Max));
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
    throw EBatchUsage(Format("--icon の値「%s」は使えません。none、cross、parallel のどれかを指定してください。",
                             Value.c_str()));
}

TSplitLayout ParseSplit(const std::string& Value)
{
    const TSplitLayout Layout = SplitLayoutOfName(Value);
    if (Layout == TSplitLayout::None)
        throw EBatchUsage(Format("--split の値「%s」は使えません。lr (左半分が左の画像)、rl (右半分が左の画像、"
                                 "交差法)、tb (上半分が左の画像) のどれかを指定してください。",
                                 Value.c_str()));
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
        if (const std::size_t Eq = Arg.find('='); Arg.rfind("--", 0) == 0 && Eq != std::string::npos) {
            Name = Arg.substr(0, Eq);
            Inline = Arg.substr(Eq + 1);
        }
        const auto Flag = [&](bool Set) {
            if (Inline)
                throw EBatchUsage(Format("%s は値をとりません。", Name.c_str()));
            return Set;
        };
        const auto Value = [&]() -> std::string {
            if (Inline)
                return *Inline;
            if (I + 1 >= Args.size())
                throw EBatchUsage(Format("%s には値が必要です。", Name.c_str()));
            return Args[++I];
        };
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
        else if (Name == "--split")
            O.Split = ParseSplit(Value());
        else
            throw EBatchUsage(Format("%s に %s というオプションはありません。", Command, Name.c_str()));
    }
    const bool Split = O.Split != TSplitLayout::None;
    if (O.Kind == TBatchCommandKind::Compose) {
        if (Split && Words.size() != 1)
            throw EBatchUsage("--compose に --split を付けるときは、左右の画像を含む画像ファイルを 1 つだけ"
                              "指定してください。");
        if (Words.empty() || Words.size() > 2)
            throw EBatchUsage("--compose には左右の画像ファイルを 2 つ、またはステレオ画像ファイル (.mpo/.jps) を 1 つ"
                              "指定してください。");
        if (Words.size() == 1 && !Split && !IsStereoPictureName(Words[0]))
            throw EBatchUsage(Format("--compose に画像ファイルが 1 つだけ指定されました (%s)。"
                                     "1 つで左右の画像になるのはステレオ画像ファイル (.mpo/.jps/.heic) だけです。"
                                     "左右の画像が並んだ 1 枚の画像なら --split で並び方を指定してください。",
                                     Words[0].c_str()));
        if (!OutFile || OutFile->empty())
            throw EBatchUsage("--compose には出力ファイルを -o で指定してください。");
        O.Inputs = std::move(Words);
        O.Output = *OutFile;
    } else {
        if (OutFile)
            throw EBatchUsage("--batch では -o を使いません。出力フォルダーは最後のフォルダーとして指定してください。");
        if (Words.size() < 2 || Words.size() > 3)
            throw EBatchUsage("--batch には 左のフォルダー 右のフォルダー 出力フォルダー、"
                              "またはステレオ画像のフォルダー 出力フォルダーを指定してください。");
        if (Split && Words.size() != 2)
            throw EBatchUsage("--batch に --split を付けるときは、左右の画像が並んだ画像のフォルダーと"
                              "出力フォルダーを指定してください。");
        O.Output = Words.back();
        Words.pop_back();
        O.Inputs = std::move(Words);
    }
    for (const std::string& Word : O.Inputs)
        if (Word.empty())
            throw EBatchUsage(Format("%s に空の名前が指定されました。", Command));
    if (O.Output.empty())
        throw EBatchUsage(Format("%s に空の名前が指定されました。", Command));
    return O;
}

TStoredSettings ApplyBatchOptions(const TBatchOptions& O, TStoredSettings S)
{
    TComposeSettings& C = S.Compose;
    // An option given replaces the stored value.
    const auto Given = [](const auto& Option, auto& Value) {
        if (Option)
            Value = *Option;
    };
    Given(O.Height, C.ImageHeight);
    Given(O.Gap, C.Space);
    Given(O.Crop, C.Crop);
    Given(O.CropOffset, C.CropOffset);
    Given(O.Icon, C.Icon);
    Given(O.Text, C.Text);
    Given(O.Font, C.TextFont);
    Given(O.TextSize, C.TextSize);
    Given(O.Align, C.AutoAlign);
    if (O.Quality)
        S.JpegQuality = std::uint8_t(*O.Quality);
    return S;
}

} // namespace pairlume
