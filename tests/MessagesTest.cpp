// The catalogue: every message's text in full, as the program shows it, and
// how a message, its arguments and the file at fault make the text of an
// error box or a line of the command line.
#include "platform/Exception.h"
#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <new>
#include <set>
#include <stdexcept>
#include <string>

using namespace pairlume;

namespace {

// Each code once, its arguments standing as <1>, <2>, ...; a text that
// names its file is given photo.jpg. A change to any text shows here.
struct TCatalogueCase {
    // The message under test, whose Code also drives the checks: it labels a failure, is asked
    // whether it names a file, and must appear in one row only. Arguments are the strings "<1>",
    // "<2>" and so on, so the result shows where each one lands. For example HelpRange gives
    // "<1>〜<2>、既定 <3>", and swapping two placeholders in the catalogue would swap two marks in the
    // text.
    TMessage Message;
    // Doubles as the expected answer of NamesFile. A row for a text that includes its file must
    // give photo.jpg, and a row for any other text must leave this empty, or the NamesFile check
    // below fails even when the text itself is right.
    std::string File;
    // Compared as a whole string, so line ends and spaces count. The rows use \r\n before a file
    // on its own line, a lone \r inside dialog texts, and \n in the help and usage texts, where
    // the final \n belongs to the message. Changing one kind of line end for another fails the
    // row.
    std::string Text;
};

// One row for one code; a new code needs a row here, with as many marks as its text has
// placeholders, because a placeholder without an argument comes out as nothing. Two codes may
// share the same wording, as JpegReasonTooLarge and PictureTooLarge do, since only the codes have
// to differ. The first two rows build their messages without Msg: a default TMessage shows as an
// empty text, and Verbatim shows its string unchanged, with the % and the angle brackets kept.
const TCatalogueCase Catalogue[] = {
        {TMessage(), "", ""},
        {TMessage::Verbatim("a 100% <b>"), "", "a 100% <b>"},
        {Msg(TMsg::FileOnOwnLine, "<1>"), "photo.jpg", "<1>。\r\nphoto.jpg"},
        {Msg(TMsg::FileBeforeMessage, "<1>"), "photo.jpg", "photo.jpg: <1>"},
        {Msg(TMsg::OutOfMemory), "", "メモリが不足しています"},
        {Msg(TMsg::UnexpectedError), "", "処理中に予期しないエラーが発生しました"},
        {Msg(TMsg::UnknownException), "", "不明な例外が発生しました"},
        {Msg(TMsg::ZeroDivide), "", "浮動小数点数による 0 除算です"},
        {Msg(TMsg::InvalidOp), "", "浮動小数点演算が不正です"},
        {Msg(TMsg::Aborted), "", "操作は中止されました"},
        {Msg(TMsg::DiskFull), "", "ディスクの空き容量が足りません"},
        {Msg(TMsg::ReadOnlyDrive), "", "読み取り専用のドライブです"},
        {Msg(TMsg::FolderNotFound), "", "フォルダーが見つかりません"},
        {Msg(TMsg::NotAFolderInPath), "", "パスの途中にフォルダーでないものがあります"},
        {Msg(TMsg::NameTooLong), "", "ファイル名が長すぎます"},
        {Msg(TMsg::NoWritePermission), "", "書き込みの権限がありません"},
        {Msg(TMsg::FolderOfThatName), "", "同じ名前のフォルダーがあります"},
        {Msg(TMsg::LinkLoop), "", "シンボリックリンクが循環しています"},
        {Msg(TMsg::NotRegularFile), "", "通常のファイルではありません"},
        {Msg(TMsg::DiskIoError), "", "ディスクの読み書きでエラーが起きました"},
        {Msg(TMsg::FileTooLargeToWrite), "", "ファイルが大きすぎます"},
        {Msg(TMsg::FileBusy), "", "ファイルが実行中のプログラムに使われています"},
        {Msg(TMsg::TooManyOpenFiles), "", "開いているファイルが多すぎます"},
        {Msg(TMsg::SystemError, "<1>"), "", "システムエラー <1>"},
        {Msg(TMsg::CannotCreateFile, "<1>"), "photo.jpg", "ファイル photo.jpg を作成できません（<1>）"},
        {Msg(TMsg::CannotOpenFile), "photo.jpg", "ファイル photo.jpg は開けません"},
        {Msg(TMsg::FileTooLarge), "photo.jpg", "ファイル photo.jpg は大きすぎます"},
        {Msg(TMsg::FileGrewWhileRead), "photo.jpg", "ファイル photo.jpg は読み込み中に大きくなりました"},
        {Msg(TMsg::StreamReadError), "", "ストリームからの読み込みエラー"},
        {Msg(TMsg::StreamWriteError), "", "ストリームへの書き込みエラー"},
        {Msg(TMsg::IniCannotOpen), "photo.jpg", "ファイル photo.jpg を開けません"},
        {Msg(TMsg::ScanLineOutOfRange), "", "スキャンラインのインデックスが範囲外です"},
        {Msg(TMsg::PixelOutOfRange), "", "ピクセルの位置が範囲外です"},
        {Msg(TMsg::InvalidBitmap), "", "ビットマップイメージが不正です"},
        {Msg(TMsg::PictureTooLargeToRead, "<1>", "<2>", "<3>"), "", "画像が大きすぎます (<1>×<2> ピクセル)。読み込める画像は <3> ピクセルまでです"},
        {Msg(TMsg::PictureTooLargeToMake, "<1>", "<2>", "<3>", "<4>"), "", "画像が大きすぎます (<1>×<2> ピクセル)。作れる画像は幅、高さとも <3> ピクセル、全体で <4> ピクセルまでです"},
        {Msg(TMsg::ConversionUnavailable, "<1>", "<2>"), "", "文字コード <1> から <2> への変換が利用できません"},
        {Msg(TMsg::JpegErrorWithReason, "<1>", "<2>"), "", "JPEG エラー #<1> (<2>)"},
        {Msg(TMsg::JpegError, "<1>"), "", "JPEG エラー #<1>"},
        {Msg(TMsg::JpegReasonNotJpeg), "", "JPEG ファイルではありません"},
        {Msg(TMsg::JpegReasonEmpty), "", "ファイルが空です"},
        {Msg(TMsg::JpegReasonTruncated), "", "ファイルが途中で切れているか、画像のデータがありません"},
        {Msg(TMsg::JpegReasonCorrupt), "", "データが壊れています"},
        {Msg(TMsg::JpegReasonUnsupported), "", "この種類の JPEG ファイルには対応していません"},
        {Msg(TMsg::JpegReasonTooLarge), "", "画像が大きすぎます"},
        {Msg(TMsg::JpegReasonNoMemory), "", "メモリが足りません"},
        {Msg(TMsg::JpegTooManyScans, "<1>"), "", "JPEG ファイルのスキャンが多すぎます (<1> を超えています)"},
        {Msg(TMsg::JpegTooLargeForScans, "<1>", "<2>", "<3>"), "", "画像が大きすぎます (<1>×<2> ピクセル)。プログレッシブ形式など複数のスキャンからなる JPEG ファイルは、復号に使うメモリが <3> MB に収まる大きさまでしか読み込めません"},
        {Msg(TMsg::JpegTooCostly, "<1>"), "", "JPEG ファイルの復号に手間がかかりすぎるため読み込めません (スキャンが覆うブロックが <1> 個を超えています)"},
        {Msg(TMsg::RegistryCannotCreateKey, "<1>"), "", "キー <1> の作成に失敗しました"},
        {Msg(TMsg::RegistryCannotRead, "<1>"), "", "'<1>' の取得に失敗しました"},
        {Msg(TMsg::RegistryWrongType, "<1>"), "", "'<1>' のデータ型が不正です"},
        {Msg(TMsg::RegistryCannotWrite, "<1>"), "", "'<1>' の設定に失敗しました"},
        {Msg(TMsg::RegistryCannotWriteBecause, "<1>", "<2>"), "", "'<1>' の設定に失敗しました（<2>）"},
        {Msg(TMsg::NoPictureInFile), "photo.jpg", "ファイル photo.jpg には画像がありません"},
        {Msg(TMsg::UnknownExtension), "", "この拡張子のファイルは読み込めません"},
        {Msg(TMsg::NeitherMpoNorJpeg), "", "このファイルは MPO ファイルでも JPEG ファイルでもありません"},
        {Msg(TMsg::MpoSingleImage), "", "この MPO ファイルには画像が 1 枚しかないため、左右の画像として開けません"},
        {Msg(TMsg::MpoNoStereoPair), "", "この MPO ファイルには左右の画像の組 (ステレオ写真) がないため、左右の画像として開けません"},
        {Msg(TMsg::NotStereoFile), "", "左右の画像を含むファイル (MPO、JPS) ではありません"},
        {Msg(TMsg::NothingToLoad), "", "読み込む画像がありません"},
        {Msg(TMsg::JpsTooNarrowToSplit, "<1>"), "", "JPS ファイルの画像の幅 (<1> ピクセル) では左右の画像に分けられません"},
        {Msg(TMsg::TooNarrowToSplit, "<1>"), "", "画像の幅 (<1> ピクセル) では左右の画像に分けられません"},
        {Msg(TMsg::TooLowToSplit, "<1>"), "", "画像の高さ (<1> ピクセル) では上下の画像に分けられません"},
        {Msg(TMsg::MpoBrokenIndex), "", "MPO ファイルの画像の索引 (MP Index IFD) が壊れているため、2 枚目の画像を読み込めません"},
        {Msg(TMsg::MpoInputNotJpeg), "", "MPO ファイルにする画像が JPEG データではありません"},
        {Msg(TMsg::MpoCutShort, "<1>"), "", "MPO ファイルが途中で切れていて、<1> 枚目の画像が最後までないため、読み込めません"},
        {Msg(TMsg::MpoTooLarge), "", "MPO ファイルにするには画像が大きすぎます (4 GB を超えます)"},
        {Msg(TMsg::MpoNeedsBothSides), "", "MPO ファイルとして保存するには左右両方の画像が必要です"},
        {Msg(TMsg::HeicNotHeic), "", "このファイルは HEIC (HEIF) ファイルではありません"},
        {Msg(TMsg::HeicUnsupported), "", "この HEIC ファイルの形式には対応していません"},
        {Msg(TMsg::HeicBrokenBoxes), "", "HEIC ファイルのボックス構造が壊れているため、読み込めません"},
        {Msg(TMsg::HeicCodedSizeMismatch, "<1>", "<2>"), "", "HEIC ファイルの画像データが示す大きさ (<1>×<2> ピクセル) が画像の大きさと合わないため、読み込めません"},
        {Msg(TMsg::HeicStereoGroupUnsupported), "", "この HEIC ファイルのステレオ画像の指定 (ster) の形式には対応していません"},
        {Msg(TMsg::HeicStereoGroupNotTwo), "", "HEIC ファイルのステレオ画像の指定 (ster) に左右 2 枚の画像がないため、読み込めません"},
        {Msg(TMsg::HeicStereoGroupSameImage), "", "HEIC ファイルのステレオ画像の指定 (ster) が左右に同じ画像を指しているため、読み込めません"},
        {Msg(TMsg::HeicStereoGroupMissingImage, "<1>"), "", "HEIC ファイルのステレオ画像の指定 (ster) が、ファイルにない画像 (ID <1>) を指しているため、読み込めません"},
        {Msg(TMsg::HeicTooLarge), "", "HEIC ファイルの画像が大きすぎるため、読み込めません"},
        {Msg(TMsg::HeicBrokenData), "", "HEIC ファイルの画像データが壊れているため、読み込めません"},
        {Msg(TMsg::HeicNoSize), "", "HEIC ファイルの画像の大きさがないため、読み込めません"},
        {Msg(TMsg::HeicNoStereoPair), "", "この HEIC ファイルには左右の画像の組 (ステレオ写真) がないため、左右の画像として開けません"},
        {Msg(TMsg::PngBroken), "", "PNG ファイルが壊れているため、読み込めません"},
        {Msg(TMsg::PngNotPng), "", "このファイルは PNG ファイルではありません"},
        {Msg(TMsg::TiffBroken), "", "TIFF ファイルが壊れているため、読み込めません"},
        {Msg(TMsg::TiffNotTiff), "", "このファイルは TIFF ファイルではありません"},
        {Msg(TMsg::TiffUnsupported), "", "この TIFF ファイルの形式 (画素の種類や圧縮) には対応していません"},
        {Msg(TMsg::WebpNotWebp), "", "このファイルは WebP ファイルではありません"},
        {Msg(TMsg::WebpBroken), "", "WebP ファイルが壊れているため、読み込めません"},
        {Msg(TMsg::WebpAnimated), "", "動く WebP (アニメーション) には対応していません"},
        {Msg(TMsg::WebpCannotRead), "", "WebP ファイルを読み込めません"},
        {Msg(TMsg::ModuleCannotLoad, "<1>"), "", "プログラムの部品 <1> を読み込めません。Pairlume を入れ直してください"},
        {Msg(TMsg::ModuleCannotLoadBecause, "<1>", "<2>"), "", "プログラムの部品 <1> を読み込めません（<2>）。Pairlume を入れ直してください"},
        {Msg(TMsg::ModuleMismatch, "<1>"), "", "プログラムの部品 <1> がこのプログラムと合いません。Pairlume を入れ直してください"},
        {Msg(TMsg::UnsupportedPixelFormat), "", "未対応のピクセルフォーマットです"},
        {Msg(TMsg::ResizeNearest), "", "サイズ変更（ニアレストネイバー法）"},
        {Msg(TMsg::ResizeBilinear), "", "サイズ変更（バイリニア法）"},
        {Msg(TMsg::ResizeIntegral), "", "サイズ変更（積分法）"},
        {Msg(TMsg::FloatOverflow), "", "浮動小数点数のオーバーフローです"},
        {Msg(TMsg::CannotResizeEmpty), "", "空の画像はサイズ変更できません"},
        {Msg(TMsg::PictureTooLarge), "", "画像が大きすぎます"},
        {Msg(TMsg::TooFewRows), "", "画像の行が足りません"},
        {Msg(TMsg::TooNarrowToScale), "", "画像の幅が狭すぎるため縮小できません"},
        {Msg(TMsg::CannotAlign), "", "位置合わせできません"},
        {Msg(TMsg::CannotMakeAlignedView), "", "位置合わせした画像を作れません"},
        {Msg(TMsg::AlignmentCorrection, "<1>", "<2>", "<3>"), "", "上下 <1> px 回転 <2>° 倍率 <3>%"},
        {Msg(TMsg::WindowShiftTooLarge), "", "ずらす量が大きすぎます。左右は画像の幅の、上下は高さの 4 分の 1 までです"},
        {Msg(TMsg::DepthUnmeasurable), "", "奥行きを測れません"},
        {Msg(TMsg::DepthBudget, "<1>", "<2>"), "", "手前 <1>% 奥 <2>%"},
        {Msg(TMsg::DepthBudgetInFront, "<1>", "<2>"), "", "手前 <1>% 奥 <2>% ⚠ 枠より手前に出ています"},
        {Msg(TMsg::DepthBudgetTooDeep, "<1>", "<2>"), "", "手前 <1>% 奥 <2>% ⚠ 奥が深すぎます"},
        {Msg(TMsg::IniStyleQuestion, "<1>", "<2>"), "", "アプリケーションの設定をINIファイルに保存します。よろしいですか？\r\rINIファイル: <1>\rユーザー設定フォルダー: <2>\r\rINIファイルに保存した場合、アンインストールなどが容易になりますが、\rマルチユーザー環境では設定が共有されてしまいます。\r\rINIファイルを使用する場合は「はい」を、\rユーザー設定フォルダーを使用する場合は「いいえ」を選択して下さい。"},
        {Msg(TMsg::CannotDeleteOldSettings), "", "古い形式の設定が削除できませんでした"},
        {Msg(TMsg::NoCurrentSection), "", "カレントセクションが設定されていません。"},
        {Msg(TMsg::VersionInfoUnavailable), "", "情報の取得に失敗しました"},
        {Msg(TMsg::FileBeforeSentence, "<1>"), "photo.jpg", "photo.jpg: <1>。"},
        {Msg(TMsg::WindowOptionNeedsValue, "<1>"), "", "オプション <1> には値が必要です。"},
        {Msg(TMsg::UnknownOption, "<1>"), "", "不明なオプションです: <1>"},
        {Msg(TMsg::UsageLines), "", "使い方: duplora [ファイル...]\n詳しくは duplora --help を見てください。\n"},
        {Msg(TMsg::HelpCommands), "", "使い方: duplora [ファイル...]\n左右の写真から並べたステレオ写真を作ります。\n\n  duplora                      ウィンドウを開きます\n  duplora 左の画像 右の画像    2つのファイルを左右の画像として開きます\n  duplora ファイル             1つのファイルを開きます（左右どちらに開くかを\n                               尋ねます。MPO・JPS・HEIC のステレオ写真は左右の\n                               組として開きます）\n  3つ目以降のファイルは無視します。\n\nウィンドウを開かずにファイルを作るコマンド:\n  duplora --compose 左の画像 右の画像 -o 出力.jpg\n  duplora --compose ファイル.mpo -o 出力.jpg\n  duplora --compose ファイル --split lr|rl|tb -o 出力.jpg\n                               ステレオ写真を1枚作ります。出力の名前が .mpo で\n                               終わると、切り抜いた左右の画像を MPO にします\n  duplora --batch 左のフォルダ 右のフォルダ 出力フォルダ\n  duplora --batch フォルダ 出力フォルダ [--split lr|rl|tb]\n                               フォルダの中の組をまとめてステレオ写真 (.jpg) に\n                               します\n  duplora --measure-alignment 左の画像 右の画像\n  duplora --measure-alignment ファイル.mpo\n                               左右の画像のずれを測って表示します\n\n"},
        {Msg(TMsg::HelpPictureOptions, "<1>", "<2>", "<3>", "<4>", "<5>", "<6>", "<7>", "<8>", "<9>"), "", "--compose と --batch のオプション（範囲と既定値）:\n  --height N                   画像の高さ（ピクセル）: <1>\n  --gap N                      左右の画像の間隔（ピクセル）: <2>\n  --crop, --no-crop            正方形に切り抜く／切り抜かない（既定: <3>）\n  --crop-offset P              切り抜く位置: <4>\n                               （保存された設定からは取りません）\n  --icon none|cross|parallel   間隔に置くアイコン（なし／交差法／平行法）、\n                               既定 <5>\n  --text TEXT                  間隔に縦書きで入れる文字（\"\" で文字なし）、\n                               既定「<6>」\n  --font FAMILY                文字のフォント名、既定「<7>」\n  --text-size N                文字の大きさ（ピクセル）: <8>\n  --quality Q                  JPEG の画質: <9>\n"},
        {Msg(TMsg::HelpOutputOptions, "<1>", "<2>", "<3>", "<4>", "<5>", "<6>"), "", "  --overwrite                  出力ファイルがあれば上書きします\n                               （既定: 上書きしません）\n  --align, --no-align          右の画像の位置を左の画像に合わせる／合わせない\n                               （既定: <1>）\n  --metadata, --no-metadata    左の画像の撮影情報と ICC プロファイルを出力に\n                               入れる／入れない（MPO では左右それぞれの画像\n                               のもの。既定: <2>）\n  --keep-gps, --no-keep-gps    撮影情報に位置情報（GPS）を残す／残さない\n                               （既定: <3>）\n  --layout sbs|anaglyph|anaglyph-gray|over-under|half-sbs\n                               並べ方（並べる／アナグリフ (カラー)／\n                               アナグリフ (グレー)／上下／左右 (半幅)）、\n                               既定 <4>\n  --swap                       左右の画像を入れ替えます（交差法で見るときなど。\n                               保存された設定からは取りません）\n  --window auto|off            いちばん手前を枠の位置に合わせる／合わせない\n                               （既定: <5>）\n  --shift PX                   左右の画像をずらす量（ピクセル）:\n                               <6>。正の値で奥へ下がります\n                               （--window auto の後に加えます。保存された\n                               設定からは取りません）\n  --split lr|rl|tb             1枚の画像を左右の画像に分けます（lr: 左半分が\n                               左の画像、rl: 右半分が左の画像 (交差法)、\n                               tb: 上半分が左の画像）\n\n指定しなかったオプションは、ウィンドウが保存した設定の値になります。\n設定は読むだけで書き換えません。保存された設定がなければ上の既定値を使います。\n\nその他:\n  -h, --help                   この説明を表示して終了します\n  --version                    バージョンを表示して終了します\n"},
        {Msg(TMsg::HelpRange, "<1>", "<2>", "<3>"), "", "<1>〜<2>、既定 <3>"},
        {Msg(TMsg::HelpCut), "", "切り抜く"},
        {Msg(TMsg::HelpNotCut), "", "切り抜かない"},
        {Msg(TMsg::HelpAligned), "", "合わせる"},
        {Msg(TMsg::HelpNotAligned), "", "合わせない"},
        {Msg(TMsg::HelpPut), "", "入れる"},
        {Msg(TMsg::HelpNotPut), "", "入れない"},
        {Msg(TMsg::HelpKept), "", "残す"},
        {Msg(TMsg::HelpNotKept), "", "残さない"},
        {Msg(TMsg::NoVersionInformation), "", "Pairlume（バージョン情報がありません）\n"},
        {Msg(TMsg::ProductVersion, "<1>", "<2>"), "", "<1> バージョン <2>\n"},
        {Msg(TMsg::VersionUnreadable, "<1>"), "", "バージョン情報を読めません: <1>\n"},
        {Msg(TMsg::CannotWriteOutput), "", "duplora: 標準出力に書き込めません\n"},
        {Msg(TMsg::CannotWriteOutputBecause, "<1>"), "", "duplora: 標準出力に書き込めません（<1>）\n"},
        {Msg(TMsg::OptionValueOutOfRange, "<1>", "<2>", "<3>", "<4>"), "", "<1> の値「<2>」は使えません。<3> から <4> までの整数を指定してください。"},
        {Msg(TMsg::IconValueInvalid, "<1>"), "", "--icon の値「<1>」は使えません。none、cross、parallel のどれかを指定してください。"},
        {Msg(TMsg::LayoutValueInvalid, "<1>", "<2>"), "", "--layout の値「<1>」は使えません。<2> のどれかを指定してください。"},
        {Msg(TMsg::ListJoin, "<1>", "<2>"), "", "<1>、<2>"},
        {Msg(TMsg::WindowValueInvalid, "<1>"), "", "--window の値「<1>」は使えません。auto か off を指定してください。"},
        {Msg(TMsg::SplitValueInvalid, "<1>"), "", "--split の値「<1>」は使えません。lr (左半分が左の画像)、rl (右半分が左の画像、交差法)、tb (上半分が左の画像) のどれかを指定してください。"},
        {Msg(TMsg::OptionTakesNoValue, "<1>"), "", "<1> は値をとりません。"},
        {Msg(TMsg::OptionNeedsValue, "<1>"), "", "<1> には値が必要です。"},
        {Msg(TMsg::NoSuchOption, "<1>", "<2>"), "", "<1> に <2> というオプションはありません。"},
        {Msg(TMsg::ComposeSplitNeedsOneFile), "", "--compose に --split を付けるときは、左右の画像を含む画像ファイルを 1 つだけ指定してください。"},
        {Msg(TMsg::ComposeNeedsFiles), "", "--compose には左右の画像ファイルを 2 つ、またはステレオ画像ファイル (.mpo/.jps) を 1 つ指定してください。"},
        {Msg(TMsg::ComposeOneFileNotStereo, "<1>"), "", "--compose に画像ファイルが 1 つだけ指定されました (<1>)。1 つで左右の画像になるのはステレオ画像ファイル (.mpo/.jps/.heic) だけです。左右の画像が並んだ 1 枚の画像なら --split で並び方を指定してください。"},
        {Msg(TMsg::ComposeNeedsOutput), "", "--compose には出力ファイルを -o で指定してください。"},
        {Msg(TMsg::BatchTakesNoOutputFile), "", "--batch では -o を使いません。出力フォルダーは最後のフォルダーとして指定してください。"},
        {Msg(TMsg::BatchNeedsFolders), "", "--batch には 左のフォルダー 右のフォルダー 出力フォルダー、またはステレオ画像のフォルダー 出力フォルダーを指定してください。"},
        {Msg(TMsg::BatchSplitNeedsOneFolder), "", "--batch に --split を付けるときは、左右の画像が並んだ画像のフォルダーと出力フォルダーを指定してください。"},
        {Msg(TMsg::EmptyName, "<1>"), "", "<1> に空の名前が指定されました。"},
        {Msg(TMsg::SeeHelp), "", "使い方は duplora --help で確かめられます。"},
        {Msg(TMsg::StoredSettingsUnreadable, "<1>"), "", "保存された設定の一部を読めないため、既定値を使います: <1>"},
        {Msg(TMsg::FontNotFound, "<1>"), "", "フォント「<1>」が見つからないため、文字は入りません。"},
        {Msg(TMsg::OutputIsFolder, "<1>"), "", "出力先 <1> はフォルダーです。作るファイルの名前を指定してください。"},
        {Msg(TMsg::OutputNotRegular, "<1>", "<2>"), "", "出力先 <1> は<2>で、通常のファイルではありません。作るファイルの名前を指定してください。"},
        {Msg(TMsg::OutputKindPipe), "", "名前付きパイプ"},
        {Msg(TMsg::OutputKindDevice), "", "デバイス"},
        {Msg(TMsg::OutputKindSocket), "", "ソケット"},
        {Msg(TMsg::OutputKindSpecial), "", "特殊なファイル"},
        {Msg(TMsg::OutputTypeUnknown, "<1>"), "", "出力ファイル <1> の種類では書き出せません。名前の最後を .jpg か .jpeg (JPEG)、または .mpo (MPO) にしてください。"},
        {Msg(TMsg::OutputIsInput, "<1>"), "", "出力ファイル <1> は入力ファイルと同じです。入力ファイルは上書きしません。"},
        {Msg(TMsg::OutputExists, "<1>"), "", "出力ファイル <1> は既にあります。上書きするには --overwrite を指定してください。"},
        {Msg(TMsg::OutputSameAsInput), "", "出力ファイルが入力ファイルと同じです。入力ファイルは上書きしません。"},
        {Msg(TMsg::FolderMissing, "<1>"), "", "フォルダー <1> が見つかりません。"},
        {Msg(TMsg::FolderUnreadable, "<1>"), "", "フォルダー <1> を読めません。"},
        {Msg(TMsg::SameFolderBothSides, "<1>"), "", "左右に同じフォルダー <1> が指定されました。どの画像もそれ自身と組になるため、何も作りません。"},
        {Msg(TMsg::FolderCountsDiffer, "<1>", "<2>", "<3>"), "", "左右のフォルダーの画像の数が違います (左 <1> 枚、右 <2> 枚)。対になる画像のないファイル:<3>"},
        {Msg(TMsg::OutputShared, "<1>", "<2>"), "", "出力ファイル <1> は <2> から作られるため、作りません。"},
        {Msg(TMsg::OutputOverInput, "<1>", "<2>"), "", "出力ファイル <1> は入力ファイル <2> と同じファイルです。入力ファイルは上書きしないため、何も作りません。別の出力フォルダーを指定してください。"},
        {Msg(TMsg::OutputFolderCannotMake, "<1>"), "", "出力フォルダー <1> を作れません。"},
        {Msg(TMsg::OutputFolderUnwritable, "<1>", "<2>"), "", "出力フォルダー <1> にファイルを書き込めません（<2>）"},
        {Msg(TMsg::FolderHasNoPictures, "<1>"), "", "<1> に画像がありません。"},
        {Msg(TMsg::AutoWindowUnmeasurable), "", "奥行きを測れないため、ウィンドウを自動調整せずに作りました。"},
        {Msg(TMsg::AutoWindowTooDeep), "", "ウィンドウの自動調整に必要なずらし量が大きすぎるため、自動調整せずに作りました。"},
        {Msg(TMsg::PairNotAligned, "<1>"), "", "<1> は位置合わせできないため、位置を合わせずに作成しました"},
        {Msg(TMsg::PairFiles, "<1>", "<2>"), "", "<1> と <2>"},
        {Msg(TMsg::PairWarning, "<1>", "<2>"), "", "<1>: <2>"},
        {Msg(TMsg::Stopping), "", "中断します。作成中の画像を書き終えるまでお待ちください。"},
        {Msg(TMsg::ProgressComposed, "<1>", "<2>", "<3>"), "", "作成 (<1>/<2>): <3>"},
        {Msg(TMsg::ProgressSkipped, "<1>", "<2>", "<3>"), "", "スキップ (<1>/<2>): <3> は既にあります"},
        {Msg(TMsg::ProgressFailed, "<1>", "<2>", "<3>"), "", "失敗 (<1>/<2>): <3>"},
        {Msg(TMsg::ProgressBar, "<1>", "<2>", "<3>", "<4>", "<5>"), "", "<1> <2>/<3> 経過 <4> 残り <5>"},
        {Msg(TMsg::ProgressBarWithFile, "<1>", "<2>", "<3>", "<4>", "<5>", "<6>"), "", "<1> <2>/<3> 経過 <4> 残り <5> <6>"},
        {Msg(TMsg::ProgressTimeUnknown), "", "-:--"},
        {Msg(TMsg::Summary, "<1>", "<2>", "<3>", "<4>"), "", "作成 <1> 件<2>、スキップ <3> 件、失敗 <4> 件"},
        {Msg(TMsg::SummaryUnaligned, "<1>"), "", "（うち位置合わせできず <1> 件）"},
        {Msg(TMsg::SummaryInterrupted, "<1>", "<2>"), "", "中断しました。<1>、未処理 <2> 件"},
        {Msg(TMsg::SummaryWithTime, "<1>", "<2>"), "", "<1> (経過 <2>)"},
        {Msg(TMsg::MeasureUsage), "", "使い方: duplora --measure-alignment 左の画像 右の画像\n       duplora --measure-alignment ファイル.mpo（または .jps）"},
        {Msg(TMsg::CannotReadPicture), "", "画像を読み込めません"},
        {Msg(TMsg::WindowShiftLabel, "<1>", "<2>"), "", "左右 <1> 上下 <2>"},
        {Msg(TMsg::AutoWindowTooDeepLabel, "<1>"), "", "自動調整できません（ずれが大きすぎます） <1>"},
        {Msg(TMsg::ZoomLabel, "<1>"), "", "表示倍率: <1>%"},
        {Msg(TMsg::SpaceLabel, "<1>"), "", "左右の間隔: <1>px"},
        {Msg(TMsg::JpegLabel, "<1>", "<2>", "<3>", "<4>"), "", "画像サイズ:<1>x<2> JPEG画質:<3> ファイルサイズ:<4>"},
        {Msg(TMsg::FileSizeBytes, "<1>"), "", "<1>bytes"},
        {Msg(TMsg::FileSizeKilobytes, "<1>"), "", "<1>K"},
        {Msg(TMsg::WebSiteMenu, "<1>"), "", "&<1> へ"},
        {Msg(TMsg::AllReadableFiles), "", "読み込み可能ファイル"},
        {Msg(TMsg::JpegFiles), "", "JPEG ファイル"},
        {Msg(TMsg::BmpFiles), "", "BMP ファイル"},
        {Msg(TMsg::PngTiffWebpFiles), "", "PNG・TIFF・WebP ファイル"},
        {Msg(TMsg::HeicFiles), "", "HEIC ファイル"},
        {Msg(TMsg::StereoPhotos), "", "ステレオ写真"},
        {Msg(TMsg::MpoStereoPhotos), "", "MPO ステレオ写真"},
        {Msg(TMsg::FileDialogType, "<1>", "<2>"), "", "<1> (<2>)"},
        {Msg(TMsg::OpenPairTitle), "", "左右の画像を開く"},
        {Msg(TMsg::OpenLeftTitle), "", "左の画像を開く"},
        {Msg(TMsg::OpenRightTitle), "", "右の画像を開く"},
        {Msg(TMsg::OpenSplitTitle, "<1>"), "", "左右が並んだ画像を開く: <1>"},
        {Msg(TMsg::SplitParallel), "", "左右 (左が左目)"},
        {Msg(TMsg::SplitCross), "", "左右 (交差法)"},
        {Msg(TMsg::SplitTopBottom), "", "上下 (上が左目)"},
        {Msg(TMsg::AskSideForFile, "<1>"), "", "<1>\rどちらの画像に開きますか？"},
        {Msg(TMsg::AskSideForPaste), "", "どちらに貼り付けますか？"},
        {Msg(TMsg::AnswerLeft), "", "左"},
        {Msg(TMsg::AnswerRight), "", "右"},
        {Msg(TMsg::TooManyFiles, "<1>"), "", "開けるファイルは2つまでです。3つ目以降の <1> 個のファイルは無視しました。"},
        {Msg(TMsg::InvalidHeight, "<1>", "<2>", "<3>"), "", "無効な値です(<1>)。画像の高さは <2> から <3> までの整数で指定してください。"},
        {Msg(TMsg::RecentPair, "<1>", "<2>"), "", "左:<1> 右:<2>"},
        {Msg(TMsg::RecentLeft, "<1>"), "", "左:<1>"},
        {Msg(TMsg::RecentRight, "<1>"), "", "右:<1>"},
        {Msg(TMsg::RecentSplit, "<1>", "<2>"), "", "<1> [<2>]"},
        {Msg(TMsg::ClipboardUnavailable), "", "クリップボードを開くことができません"},
        {Msg(TMsg::ClipboardUnsupported), "", "未対応のクリップボード データです"},
        {Msg(TMsg::ClipboardName), "", "クリップボード"},
        {Msg(TMsg::DialogWarning), "", "警告"},
        {Msg(TMsg::DialogError), "", "エラー"},
        {Msg(TMsg::DialogInformation), "", "情報"},
        {Msg(TMsg::DialogConfirmation), "", "確認"},
        {Msg(TMsg::ButtonYes), "", "はい(&Y)"},
        {Msg(TMsg::ButtonNo), "", "いいえ(&N)"},
        {Msg(TMsg::ButtonOK), "", "OK"},
        {Msg(TMsg::ButtonCancel), "", "キャンセル"},
        {Msg(TMsg::ButtonAbort), "", "中止(&A)"},
        {Msg(TMsg::ButtonRetry), "", "再試行(&R)"},
        {Msg(TMsg::ButtonIgnore), "", "無視(&I)"},
        {Msg(TMsg::ButtonAll), "", "すべて(&A)"},
        {Msg(TMsg::ButtonNoToAll), "", "すべていいえ(&O)"},
        {Msg(TMsg::ButtonYesToAll), "", "すべてはい(&A)"},
        {Msg(TMsg::ButtonHelp), "", "ヘルプ(&H)"},
        {Msg(TMsg::ButtonIndexOutOfRange, "<1>"), "", "ボタンの番号が範囲外です(<1>)。"},
        {Msg(TMsg::AboutTitle, "<1>"), "", "<1>について"},
        {Msg(TMsg::AboutText, "<1>", "<2>", "<3>", "<4>", "<5>"), "", "<1><2> version<3>\r<4>\r<5>"},
        {Msg(TMsg::FontTitle), "", "フォント"},
        {Msg(TMsg::FontFamilyLabel), "", "フォント名(&F):"},
        {Msg(TMsg::FontSizeLabel), "", "サイズ(&S):"},
        {Msg(TMsg::FontSample), "", "サンプル"},
        {Msg(TMsg::FontSampleText), "", "Aaあぁアァ亜宇"},
        {Msg(TMsg::FontNotListed), "", "このフォント名のフォントはありません。フォント名の一覧から選んでください。"},
        {Msg(TMsg::FontSizeOutOfRange, "<1>"), "", "サイズには 1 から <1> までの数値を指定してください。"},
        {Msg(TMsg::IniFileNote, "<1>"), "", "マルチユーザー環境には対応しませんが、アンインストールが簡単です。シングルユーザー環境ではこちらをお勧めします。設定は<1>に保存されます。"},
        {Msg(TMsg::UserFolderNote, "<1>"), "", "マルチユーザー環境ではこちらをお勧めします。設定は<1>に保存されます。アンインストールの時は必要に応じてこのフォルダーを削除して下さい。"},
        {Msg(TMsg::IniFileUnavailable), "", "プログラムのフォルダに書き込めないため、INIファイルは使えません。"},
};

} // namespace

// Works in two passes that together tie the table to the list of codes. The first pass checks each
// row and notes its code, refusing a repeat; the second walks AllMessageCodes and looks for codes
// that no row has noted. So a code added to the catalogue without a row fails here, as does a row
// copied without changing its code.
TEST(Messages, EveryTextAsTheUserReadsIt)
{
    // Codes met in the table so far. It is filled while the rows are checked and read afterwards,
    // so the loop over AllMessageCodes has to stay after the loop over the table; run first, it
    // would report each code as missing.
    std::set<TMsg> Seen;
    for (const TCatalogueCase& C : Catalogue) {
        // All rows share the same expectations, so a failure's own line number does not tell which
        // row it came from. The trace adds the code's name to any failure until the end of this
        // turn of the loop.
        SCOPED_TRACE(MessageCodeName(C.Message.Code));
        // The file goes in beside the message, not among its arguments. With CannotOpenFile and
        // photo.jpg the name lands inside the sentence, "ファイル photo.jpg は開けません", though that
        // message has no arguments at all. Rows whose text names no file pass an empty string.
        EXPECT_EQ(MessageText(C.Message, C.File), C.Text);
        // NamesFile must agree with the text just checked: true for CannotOpenFile, false for
        // OutOfMemory. The box and line texts tested further down depend on this difference, as a
        // text that already holds its file must not have the name added a second time.
        EXPECT_EQ(NamesFile(C.Message.Code), !C.File.empty());
        // insert gives a pair whose second part is false when the code was already in the set,
        // which is how a repeated row is found. Being an EXPECT, it reports the repeat and lets
        // the remaining rows be checked in the same run.
        EXPECT_TRUE(Seen.insert(C.Message.Code).second) << "listed twice";
    }
    // The opposite direction to the loop above: that one starts from the rows, this one from the
    // codes the program lists. count on a set is 0 or 1, so it reads as absent or present, and the
    // missing code's name is printed with the failure because no trace is active here.
    for (TMsg Code : AllMessageCodes())
        EXPECT_TRUE(Seen.count(Code)) << MessageCodeName(Code) << " has no case above";
}

// Covers what the table above cannot show with its plain string marks: arguments of other types,
// and messages inside messages. The deepest row puts SummaryUnaligned with 1 into the second place
// of Summary, giving "作成 1 件（うち位置合わせできず 1 件）、スキップ 0 件、失敗 2 件", and that whole text becomes the
// first argument of SummaryInterrupted, which adds "中断しました。" before it and "、未処理 3 件" after it.
TEST(Messages, ArgumentsAreMessagesNumbersOrTextsTakenAsTheyAre)
{
    // Has no field for a file, because the codes used in these rows name none; a row for a code
    // such as CannotOpenFile belongs in the table above or in the box and line test below.
    const struct {
        // Msg accepts its arguments in mixed kinds within one call. A bare TMsg code stands for
        // that message without arguments, a Msg call for one with its own, and an empty TMessage
        // fills its place with nothing: Summary with 4, TMessage(), 0 and 0 reads "作成 4 件、スキップ 0
        // 件、失敗 0 件", with no gap left after the first 件.
        TMessage Message;
        // The finished text with the arguments in place. Where an argument is missing, the text
        // around its placeholder stays as it is, so OptionNeedsValue without arguments begins with
        // the space that would have followed the option's name.
        const char* Text;
    } Cases[] = {
        // A reason inside a sentence, and a reason inside that.
        {Msg(TMsg::JpegErrorWithReason, 53, TMsg::JpegReasonNotJpeg), "JPEG エラー #53 (JPEG ファイルではありません)"},
        {Msg(TMsg::OutputFolderUnwritable, "out", Msg(TMsg::SystemError, 112)),
         "出力フォルダー out にファイルを書き込めません（システムエラー 112）"},
        {Msg(TMsg::SummaryInterrupted, Msg(TMsg::Summary, 1, Msg(TMsg::SummaryUnaligned, 1), 0, 2), 3),
         "中断しました。作成 1 件（うち位置合わせできず 1 件）、スキップ 0 件、失敗 2 件、未処理 3 件"},
        // No message at all where an optional part is left out.
        {Msg(TMsg::Summary, 4, TMessage(), 0, 0), "作成 4 件、スキップ 0 件、失敗 0 件"},
        // Numbers in decimal, whatever their type.
        {Msg(TMsg::PictureTooLargeToRead, 70000LL, std::size_t(4000), -1), "画像が大きすぎます (70000×4000 ピクセル)。読み込める画像は -1 ピクセルまでです"},
        // An argument's % signs and placeholders are its own text.
        {Msg(TMsg::FontNotFound, "100% %1 %F %%"), "フォント「100% %1 %F %%」が見つからないため、文字は入りません。"},
        // %% is one percent sign; a % before a space or at the end stands for itself.
        {Msg(TMsg::ZoomLabel, 50), "表示倍率: 50%"},
        {Msg(TMsg::AlignmentCorrection, "+1", "\u22120.40", "100.3"), "上下 +1 px 回転 \u22120.40° 倍率 100.3%"},
        {Msg(TMsg::DepthBudget, "+0.1", "+2.0"), "手前 +0.1% 奥 +2.0%"},
        // A missing argument is nothing; an extra one is not shown.
        {Msg(TMsg::OptionNeedsValue), " には値が必要です。"},
        {Msg(TMsg::OutOfMemory, "extra"), "メモリが不足しています"},
    };
    // The font row is the one that guards against reading inserted text a second time. Its
    // argument "100% %1 %F %%" must come out unchanged; if the result were scanned again after the
    // insertion, %1 would be replaced once more and %% would shrink to a single sign. User input
    // such as a font or file name can hold these characters, so an argument must never be treated
    // as part of the pattern.
    for (const auto& C : Cases)
        EXPECT_EQ(MessageText(C.Message), C.Text);
}

// Compares the two ways of showing one error. A box puts the file on its own line after the
// sentence, closed with 。 and \r\n, while a command line puts the file first, followed by a colon
// and a space. These are the shapes of the FileOnOwnLine, FileBeforeMessage and FileBeforeSentence
// texts in the table. An error without a file gives the bare message in both, with no full stop
// added.
TEST(Messages, AFileIsNamedOnceInABoxAndOnALine)
{
    const struct {
        // Held by value, so the message, the file and the way the file was named must all live in
        // the Exception itself and survive being returned from the function that builds it.
        Exception Error;
        // What BoxText must give. It is the same for both PngBroken rows that have a file, since
        // the way the file came to be named makes no difference in a box.
        const char* Box;
        // What LineText must give. Here the same two rows differ, by the closing 。 alone: the file
        // given to the constructor keeps it, the file set later with TFileNaming::Reading leaves
        // it out.
        const char* Line;
    } Cases[] = {
        // About no file.
        {Exception(TMsg::PngBroken), "PNG ファイルが壊れているため、読み込めません",
         "PNG ファイルが壊れているため、読み込めません"},
        // The file at fault after the sentence, or before it: a message made
        // about the file keeps its full stop on a line, as it has in a box.
        {Exception(TMsg::PngBroken, "写真/a.png"), "PNG ファイルが壊れているため、読み込めません。\r\n写真/a.png",
         "写真/a.png: PNG ファイルが壊れているため、読み込めません。"},
        {[] {
             // Starts without a file, unlike the row before, so that SetFileIfNone finds none and
             // takes the one it is given. A row needs a single expression, and naming the file is
             // a second step after construction, hence the small function called on the spot.
             Exception E(TMsg::PngBroken);
             // Stands for a file added after the error was made, by code that was reading it,
             // rather than by the code that made the message. TFileNaming::Reading is what makes
             // the line end without 。; the box text stays as if the file had been given at the
             // start.
             E.SetFileIfNone("写真/a.png", TFileNaming::Reading);
             return E;
         }(),
         "PNG ファイルが壊れているため、読み込めません。\r\n写真/a.png",
         "写真/a.png: PNG ファイルが壊れているため、読み込めません"},
        // A text that names its file stands alone, the file in its place.
        {Exception(TMsg::CannotOpenFile, "a.jpg"), "ファイル a.jpg は開けません", "ファイル a.jpg は開けません"},
        {Exception(Msg(TMsg::CannotCreateFile, TMsg::DiskFull), "out.jpg"),
         "ファイル out.jpg を作成できません（ディスクの空き容量が足りません）",
         "ファイル out.jpg を作成できません（ディスクの空き容量が足りません）"},
    };
    for (const auto& C : Cases) {
        // what() gives the code's name, as the next test shows, so the trace tells the rows of
        // different codes apart. The three PngBroken rows share one trace and are told apart by
        // the expected text printed with the failure.
        SCOPED_TRACE(C.Error.what());
        // For CannotCreateFile with DiskFull and out.jpg, the reason and the file both land inside
        // the sentence, and nothing may follow it: adding the file line here as well would name
        // out.jpg twice.
        EXPECT_EQ(BoxText(C.Error), C.Box);
        // Checked on the same error object right after BoxText, so making one text must leave the
        // error fit for making the other. For a code whose text names its own file, both functions
        // must give the same string.
        EXPECT_EQ(LineText(C.Error), C.Line);
    }
}

// An error may pass through several callers that each try to add a file, so what counts is that
// the first name stays and that adding it leaves the message alone. The same error also offers two
// views: Message() with its arguments, for showing to the user, and what() with the bare code
// name.
TEST(Messages, AnErrorKeepsTheFirstFileNamedAndNamesItsCodeForLogs)
{
    // Made with an argument but no file, so that the later checks can show both the file arriving
    // and the 51 staying in place.
    Exception E(Msg(TMsg::JpegError, 51));
    EXPECT_EQ(E.Code(), TMsg::JpegError);
    // The name holds neither the Japanese text nor the argument 51. EXPECT_STREQ compares the
    // characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(E.what(), "JpegError");
    // The error has no file yet, so this name is taken. The way of naming may be left out, as
    // here; the box and line test above gives it explicitly.
    E.SetFileIfNone("left.jpg");
    // Must have no effect, because a file is already set. This lets an outer caller offer the file
    // it knows of without first asking whether code nearer the fault has named a more exact one.
    E.SetFileIfNone("right.jpg");
    EXPECT_EQ(E.File(), "left.jpg");
    // Compares with a freshly built message, so that the 51 is looked at along with the code.
    // Putting the file name among the message's arguments instead of beside them would break this.
    EXPECT_EQ(E.Message(), Msg(TMsg::JpegError, 51));
}

// Follows one path for every kind of failure: Of runs a function that throws, catches whatever
// comes out, and hands it to ErrorOf, whose result is then examined. The cases go from the
// program's own errors, which keep all they carry, through standard exceptions, which are given a
// code, to a thrown value that is no exception class at all.
TEST(Messages, AnyFailureBecomesAnErrorInTheProgramsWords)
{
    // Other is the code for a failure that has no better match, and is passed straight on to
    // ErrorOf. Throw is taken as auto because each lambda given to it has a type of its own.
    const auto Of = [](auto Throw, TMsg Other = TMsg::UnexpectedError) {
        try {
            Throw();
        } catch (...) {
            // std::current_exception has to be called inside the handler, as outside one it gives
            // a null pointer. The handler catches everything with (...) because one case throws an
            // int, which a handler for std::exception would let through.
            return ErrorOf(std::current_exception(), Other);
        }
        // Reached only if Throw comes back without throwing. TMsg::None matches no expectation
        // below, so such a case fails instead of passing unnoticed. The return type is deduced, so
        // this value and the result of ErrorOf must have the same type, Exception.
        return Exception(TMsg::None);
    };
    // The program's own error class, thrown with both an argument and a file. The two checks after
    // it show that neither is lost: the 7 is still in the message and the file is still a.jpg, and
    // Other, here UnexpectedError, does not replace the code.
    const Exception Own = Of([] { throw EJPEG(Msg(TMsg::JpegError, 7), "a.jpg"); });
    EXPECT_EQ(Own.Message(), Msg(TMsg::JpegError, 7));
    EXPECT_EQ(Own.File(), "a.jpg");
    // std::bad_alloc is itself a std::exception, so ErrorOf has to recognise it before falling
    // back on the general case. Otherwise this would come out as Other, and the user would not
    // learn that memory ran out.
    EXPECT_EQ(Of([] { throw std::bad_alloc(); }).Code(), TMsg::OutOfMemory);
    // A standard exception without a code of its own gets Other, at its default. Its what() text,
    // "English", does not decide the code.
    EXPECT_EQ(Of([] { throw std::runtime_error("English"); }).Code(), TMsg::UnexpectedError);
    // The same exception with a different Other, which shows that the fallback comes from the
    // caller and is not fixed within ErrorOf. A caller can so name the task that failed, here
    // reading a picture.
    EXPECT_EQ(Of([] { throw std::runtime_error("English"); }, TMsg::CannotReadPicture).Code(), TMsg::CannotReadPicture);
    // An int carries no type that ErrorOf could know, and the result is UnknownException rather
    // than Other, which is UnexpectedError in this call. The two codes therefore keep standard
    // exceptions apart from other thrown values.
    EXPECT_EQ(Of([] { throw 42; }).Code(), TMsg::UnknownException);
    // EAbort takes no arguments and still yields Aborted instead of Other, so a caller can tell a
    // cancelled operation from a real failure by looking at the code alone.
    EXPECT_EQ(Of([] { throw EAbort(); }).Code(), TMsg::Aborted);
}
