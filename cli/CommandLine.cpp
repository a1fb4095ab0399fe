#include "cli/CommandLine.h"

#include <array>
#include <exception>
#include <ostream>
#include <string_view>

#include "engine/VersionStrings.h"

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
    return "使い方: duplora [ファイル...]\n"
           "左右の写真から並べたステレオ写真を作ります。\n"
           "\n"
           "  duplora                      ウィンドウを開きます\n"
           "  duplora 左の画像 右の画像    2つのファイルを左右の画像として開きます\n"
           "  duplora ファイル             1つのファイルを開きます（左右どちらに開くかを尋ねます。\n"
           "                               MPO・JPS ファイルは左右の組として開きます）\n"
           "  3つ目以降のファイルは無視します。\n"
           "\n"
           "ウィンドウを開かずにファイルを作るコマンド:\n"
           "  duplora --compose 左の画像 右の画像 -o 出力.jpg\n"
           "  duplora --compose ファイル.mpo -o 出力.jpg\n"
           "                               ステレオ写真を1枚作ります\n"
           "  duplora --batch 左のフォルダ 右のフォルダ 出力フォルダ\n"
           "  duplora --batch フォルダ 出力フォルダ\n"
           "                               フォルダの中の組をまとめてステレオ写真にします\n"
           "  duplora --measure-alignment 左の画像 右の画像\n"
           "  duplora --measure-alignment ファイル.mpo\n"
           "                               左右の画像のずれを測って表示します\n"
           "\n"
           "--compose と --batch のオプション:\n"
           "  --height N                   画像の高さ（ピクセル）\n"
           "  --gap N                      左右の画像の間隔\n"
           "  --crop, --no-crop            正方形に切り抜く／切り抜かない\n"
           "  --crop-offset P              切り抜く位置\n"
           "  --icon none|cross|parallel   間隔に置くアイコン（なし／交差法／平行法）\n"
           "  --text TEXT                  間隔に縦書きで入れる文字\n"
           "  --font FAMILY                文字のフォント名\n"
           "  --text-size N                文字の大きさ\n"
           "  --quality Q                  JPEG の画質\n"
           "  --overwrite                  出力ファイルがあれば上書きします\n"
           "  --align, --no-align          右の画像の位置を左の画像に合わせる／合わせない\n"
           "  --window auto|off            いちばん手前のものを画像の枠の位置に合わせる／合わせない\n"
           "  --shift PX                   左右の画像を PX ピクセルずらします（-1000 から 1000、\n"
           "                               正の値で全体が奥へ下がります。--window auto の後に加えます）\n"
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

int RunInformationCommand(const TCommandLine& Line, const std::string& ProgramPath, std::ostream& Out,
                          std::ostream& Err)
{
    if (!Line.UsageError.empty()) {
        Err << Line.UsageError << "\n" << UsageText();
        Err.flush();
        return 2;
    }
    if (Line.Help) {
        Out << HelpText();
        Out.flush();
        return 0;
    }
    if (Line.Version) {
        try {
            Out << VersionText(ProgramPath);
        } catch (const std::exception& Error) {
            Err << "バージョン情報を読めません: " << Error.what() << "\n";
            return 1;
        }
        Out.flush();
        return 0;
    }
    return -1;
}

} // namespace pairlume
