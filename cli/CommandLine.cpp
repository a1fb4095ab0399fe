#include "cli/CommandLine.h"

#include <array>
#include <cerrno>
#include <exception>
#include <ostream>
#include <string_view>

#include "engine/CompositeJpeg.h"
#include "engine/SettingsTable.h"
#include "engine/VersionStrings.h"
#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/Utf8.h"

namespace pairlume {

namespace {

// Options the application object reads and removes itself. A session
// manager restarts the program with -session, and a user may well choose a
// style or a platform; none of them may end in a usage error.
constexpr std::array<std::string_view, 14> QtValueOptions = {
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-geometry",
    "-qwindowtitle", "-title", "-qwindowicon", "-icon", "-session", "-display", "-style", "-stylesheet"};
constexpr std::array<std::string_view, 6> QtFlagOptions = {"-reverse", "-widgetcount", "-nograb",
                                                          "-dograb",  "-sync",        "-testability"};

template <std::size_t N>
bool IsOneOf(std::string_view Name, const std::array<std::string_view, N>& Names)
{
    for (std::string_view Candidate : Names)
        if (Name == Candidate)
            return true;
    return false;
}

} // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& Args)
{
    TCommandLine Line;
    bool OnlyFiles = false;
    for (std::size_t I = 0; I < Args.size(); ++I) {
        const std::string& Arg = Args[I];
        // "-" alone is a file name like any other.
        if (OnlyFiles || Arg.size() < 2 || Arg[0] != '-') {
            Line.Files.push_back(Arg);
            continue;
        }
        if (Arg == "--") {
            OnlyFiles = true;
            continue;
        }
        if (Arg == "--help" || Arg == "-h") {
            Line.Help = true;
            continue;
        }
        if (Arg == "--version") {
            Line.Version = true;
            continue;
        }
        // Qt takes its options with one dash or two, and a value either as the
        // next argument or after "=".
        std::string_view Name = Arg;
        if (Name.starts_with("--"))
            Name.remove_prefix(1);
        const std::size_t Equals = Name.find('=');
        const std::string_view Bare = Name.substr(0, Equals);
        if (IsOneOf(Bare, QtValueOptions)) {
            if (Equals == std::string_view::npos && ++I == Args.size()) {
                if (Line.UsageError.empty())
                    Line.UsageError = "オプション " + Arg + " には値が必要です。";
            }
            continue;
        }
        if (Equals == std::string_view::npos && IsOneOf(Bare, QtFlagOptions))
            continue;
        if (Line.UsageError.empty())
            Line.UsageError = "不明なオプションです: " + Arg;
    }
    return Line;
}

TCommandLine ParseCommandLine(int Argc, char** Argv)
{
    std::vector<std::string> Args;
    for (int I = 1; I < Argc; ++I)
        Args.emplace_back(Argv[I]);
    return ParseCommandLine(Args);
}

std::string AbsoluteFileName(const std::string& Path, const std::string& Folder)
{
    // Without a current folder (it was deleted) a relative name stays as it is.
    if (Path.empty() || (Path[0] != '/' && Folder.empty()))
        return Path;
    const std::string Whole = Path[0] == '/' ? Path : Folder + "/" + Path;
    // ".." stays: behind a link it leads elsewhere than the text suggests.
    std::string Result;
    std::size_t From = 0;
    while (From <= Whole.size()) {
        std::size_t To = Whole.find('/', From);
        if (To == std::string::npos)
            To = Whole.size();
        const std::string_view Part(Whole.data() + From, To - From);
        if (!Part.empty() && Part != ".") {
            Result += '/';
            Result += Part;
        }
        From = To + 1;
    }
    return Result.empty() ? "/" : Result;
}

std::string UsageText()
{
    return "使い方: duplora [ファイル...]\n"
           "詳しくは duplora --help を見てください。\n";
}

std::string HelpText()
{
    const auto Range = [](const TIntegerSetting& S) { return Format("%d〜%d、既定 %d", S.Min, S.Max, S.Default); };
    const char* const Icons[] = {"none", "cross", "parallel"};
    return "使い方: duplora [ファイル...]\n"
           "左右の写真から並べたステレオ写真を作ります。\n"
           "\n"
           "  duplora                      ウィンドウを開きます\n"
           "  duplora 左の画像 右の画像    2つのファイルを左右の画像として開きます\n"
           "  duplora ファイル             1つのファイルを開きます（左右どちらに開くかを\n"
           "                               尋ねます。MPO・JPS・HEIC のステレオ写真は左右の\n"
           "                               組として開きます）\n"
           "  3つ目以降のファイルは無視します。\n"
           "\n"
           "ウィンドウを開かずにファイルを作るコマンド:\n"
           "  duplora --compose 左の画像 右の画像 -o 出力.jpg\n"
           "  duplora --compose ファイル.mpo -o 出力.jpg\n"
           "  duplora --compose ファイル --split lr|rl|tb -o 出力.jpg\n"
           "                               ステレオ写真を1枚作ります。出力の名前が .mpo で\n"
           "                               終わると、切り抜いた左右の画像を MPO にします\n"
           "  duplora --batch 左のフォルダ 右のフォルダ 出力フォルダ\n"
           "  duplora --batch フォルダ 出力フォルダ [--split lr|rl|tb]\n"
           "                               フォルダの中の組をまとめてステレオ写真 (.jpg) に\n"
           "                               します\n"
           "  duplora --measure-alignment 左の画像 右の画像\n"
           "  duplora --measure-alignment ファイル.mpo\n"
           "                               左右の画像のずれを測って表示します\n"
           "\n"
           "--compose と --batch のオプション（範囲と既定値）:\n"
           "  --height N                   画像の高さ（ピクセル）: " + Range(Setting::ImageHeight) + "\n"
           "  --gap N                      左右の画像の間隔（ピクセル）: " + Range(Setting::ImageSpace) + "\n"
           "  --crop, --no-crop            正方形に切り抜く／切り抜かない（既定: " +
           (Setting::Crop.Default ? "切り抜く" : "切り抜かない") + "）\n"
           "  --crop-offset P              切り抜く位置: " + Format("0〜%d、既定 %d", MaxCropOffset, DefaultCropOffset) +
           "\n"
           "                               （保存された設定からは取りません）\n"
           "  --icon none|cross|parallel   間隔に置くアイコン（なし／交差法／平行法）、\n"
           "                               既定 " + Icons[Setting::Icon.Default] + "\n"
           "  --text TEXT                  間隔に縦書きで入れる文字（\"\" で文字なし）、\n"
           "                               既定「" + Setting::Text.Default + "」\n"
           "  --font FAMILY                文字のフォント名、既定「" + Setting::TextFont.Default + "」\n"
           "  --text-size N                文字の大きさ（ピクセル）: " + Range(Setting::TextSize) + "\n"
           "  --quality Q                  JPEG の画質: " +
           Format("1〜100、既定 %d", JpegQualityOfPosition(Setting::JpegQuality.Default)) + "\n"
           "  --overwrite                  出力ファイルがあれば上書きします\n"
           "                               （既定: 上書きしません）\n"
           "  --align, --no-align          右の画像の位置を左の画像に合わせる／合わせない\n"
           "                               （既定: " + (Setting::AutoAlign.Default ? "合わせる" : "合わせない") + "）\n"
           "  --split lr|rl|tb             1枚の画像を左右の画像に分けます（lr: 左半分が\n"
           "                               左の画像、rl: 右半分が左の画像 (交差法)、\n"
           "                               tb: 上半分が左の画像）\n"
           "\n"
           "指定しなかったオプションは、ウィンドウが保存した設定の値になります。\n"
           "設定は読むだけで書き換えません。保存された設定がなければ上の既定値を使います。\n"
           "\n"
           "その他:\n"
           "  -h, --help                   この説明を表示して終了します\n"
           "  --version                    バージョンを表示して終了します\n";
}

std::string VersionText(const std::string& ProgramPath)
{
    TVersionStrings Rec;
    GetVersionStrings(ProgramPath, Rec);
    if (Rec.ProductVersion.empty())
        return "Pairlume（バージョン情報がありません）\n";
    std::string Text = (Rec.ProductName.empty() ? std::string("Pairlume") : Rec.ProductName) + " バージョン " +
                       Rec.ProductVersion + "\n";
    if (!Rec.FileDescription.empty())
        Text += Rec.FileDescription + "\n";
    if (!Rec.LegalCopyright.empty())
        Text += Rec.LegalCopyright + "\n";
    return Text;
}

std::string CannotWriteOutputText(int Error)
{
    return std::string("duplora: 標準出力に書き込めません") + (Error != 0 ? "（" + FileErrorText(Error) + "）" : "") +
           "\n";
}

int RunInformationCommand(const TCommandLine& Line, const std::string& ProgramPath, std::ostream& Out,
                          std::ostream& Err)
{
    if (!Line.UsageError.empty()) {
        Err << "duplora: " << PrintableLines(Line.UsageError) << "\n" << UsageText();
        Err.flush();
        return 2;
    }
    if (!Line.Help && !Line.Version)
        return -1;
    std::string Text;
    if (Line.Help) {
        Text = HelpText();
    } else {
        try {
            Text = VersionText(ProgramPath);
        } catch (const std::exception& Error) {
            Err << "バージョン情報を読めません: " << Error.what() << "\n";
            return 1;
        }
    }
    // A text that did not reach its reader (a full disk, a closed pipe) is a
    // failure, as in other tools.
    errno = 0;
    Out << Text;
    Out.flush();
    if (!Out) {
        Err << CannotWriteOutputText(errno);
        Err.flush();
        return 1;
    }
    return 0;
}

} // namespace pairlume
