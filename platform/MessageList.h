// The message catalogue: every text the program shows, in Japanese, by code.
// No include guard: platform/Messages.h includes it once for the codes and
// platform/Messages.cpp once for the texts. A new message is one line here;
// a translation is a table of the same codes (see platform/Messages.cpp).
//
// PAIRLUME_MESSAGE(Code, Text): %1 to %9 are the arguments, %F the file the
// message is about, %% a percent sign.

// Not a text: no message at all, and a text shown as it is.
PAIRLUME_MESSAGE(None, "")
PAIRLUME_MESSAGE(Verbatim, "%1")

// How a message and the file it is about are put together where the
// message does not name the file: a message box puts the file on a line of
// its own, a line of text (the command line) puts it first.
PAIRLUME_MESSAGE(FileOnOwnLine, "%1。\r\n%F")
PAIRLUME_MESSAGE(FileBeforeMessage, "%F: %1")
// The same for a message that was made about the file: a sentence of its
// own, with its full stop.
PAIRLUME_MESSAGE(FileBeforeSentence, "%F: %1。")

// ---------------------------------------------------------------------------
// platform: failures of any kind
PAIRLUME_MESSAGE(OutOfMemory, "メモリが不足しています")
PAIRLUME_MESSAGE(UnexpectedError, "処理中に予期しないエラーが発生しました")
PAIRLUME_MESSAGE(UnknownException, "不明な例外が発生しました")
PAIRLUME_MESSAGE(ZeroDivide, "浮動小数点数による 0 除算です")
PAIRLUME_MESSAGE(InvalidOp, "浮動小数点演算が不正です")
PAIRLUME_MESSAGE(Aborted, "操作は中止されました")

// platform: why a file could not be written (the errno's reason)
PAIRLUME_MESSAGE(DiskFull, "ディスクの空き容量が足りません")
PAIRLUME_MESSAGE(ReadOnlyDrive, "読み取り専用のドライブです")
PAIRLUME_MESSAGE(FolderNotFound, "フォルダーが見つかりません")
PAIRLUME_MESSAGE(NotAFolderInPath, "パスの途中にフォルダーでないものがあります")
PAIRLUME_MESSAGE(NameTooLong, "ファイル名が長すぎます")
PAIRLUME_MESSAGE(NoWritePermission, "書き込みの権限がありません")
PAIRLUME_MESSAGE(FolderOfThatName, "同じ名前のフォルダーがあります")
PAIRLUME_MESSAGE(LinkLoop, "シンボリックリンクが循環しています")
PAIRLUME_MESSAGE(NotRegularFile, "通常のファイルではありません")
PAIRLUME_MESSAGE(DiskIoError, "ディスクの読み書きでエラーが起きました")
PAIRLUME_MESSAGE(FileTooLargeToWrite, "ファイルが大きすぎます")
PAIRLUME_MESSAGE(FileBusy, "ファイルが実行中のプログラムに使われています")
PAIRLUME_MESSAGE(TooManyOpenFiles, "開いているファイルが多すぎます")
PAIRLUME_MESSAGE(SystemError, "システムエラー %1")
// %1: one of the reasons above.
PAIRLUME_MESSAGE(CannotCreateFile, "ファイル %F を作成できません（%1）")

// platform: reading files and streams
PAIRLUME_MESSAGE(CannotOpenFile, "ファイル %F は開けません")
PAIRLUME_MESSAGE(FileTooLarge, "ファイル %F は大きすぎます")
PAIRLUME_MESSAGE(FileGrewWhileRead, "ファイル %F は読み込み中に大きくなりました")
PAIRLUME_MESSAGE(StreamReadError, "ストリームからの読み込みエラー")
PAIRLUME_MESSAGE(StreamWriteError, "ストリームへの書き込みエラー")
PAIRLUME_MESSAGE(IniCannotOpen, "ファイル %F を開けません")

// platform: bitmaps, sizes and encodings
PAIRLUME_MESSAGE(ScanLineOutOfRange, "スキャンラインのインデックスが範囲外です")
PAIRLUME_MESSAGE(PixelOutOfRange, "ピクセルの位置が範囲外です")
PAIRLUME_MESSAGE(InvalidBitmap, "ビットマップイメージが不正です")
// %1 x %2 the picture, %3 the most pixels a reader takes.
PAIRLUME_MESSAGE(PictureTooLargeToRead, "画像が大きすぎます (%1×%2 ピクセル)。読み込める画像は %3 ピクセルまでです")
// %3 the largest width or height, %4 the most pixels.
PAIRLUME_MESSAGE(PictureTooLargeToMake,
                 "画像が大きすぎます (%1×%2 ピクセル)。作れる画像は幅、高さとも %3 ピクセル、全体で %4 ピクセルまでです")
PAIRLUME_MESSAGE(ConversionUnavailable, "文字コード %1 から %2 への変換が利用できません")

// platform: the JPEG codec (%1 the library's message number, %2 the reason)
PAIRLUME_MESSAGE(JpegErrorWithReason, "JPEG エラー #%1 (%2)")
PAIRLUME_MESSAGE(JpegError, "JPEG エラー #%1")
PAIRLUME_MESSAGE(JpegReasonNotJpeg, "JPEG ファイルではありません")
PAIRLUME_MESSAGE(JpegReasonEmpty, "ファイルが空です")
PAIRLUME_MESSAGE(JpegReasonTruncated, "ファイルが途中で切れているか、画像のデータがありません")
PAIRLUME_MESSAGE(JpegReasonCorrupt, "データが壊れています")
PAIRLUME_MESSAGE(JpegReasonUnsupported, "この種類の JPEG ファイルには対応していません")
PAIRLUME_MESSAGE(JpegReasonTooLarge, "画像が大きすぎます")
PAIRLUME_MESSAGE(JpegReasonNoMemory, "メモリが足りません")
PAIRLUME_MESSAGE(JpegTooManyScans, "JPEG ファイルのスキャンが多すぎます (%1 を超えています)")
PAIRLUME_MESSAGE(JpegTooLargeForScans,
                 "画像が大きすぎます (%1×%2 ピクセル)。プログレッシブ形式など複数のスキャンからなる JPEG "
                 "ファイルは、復号に使うメモリが %3 MB に収まる大きさまでしか読み込めません")
PAIRLUME_MESSAGE(JpegTooCostly,
                 "JPEG ファイルの復号に手間がかかりすぎるため読み込めません (スキャンが覆うブロックが "
                 "%1 個を超えています)")

// platform: the per-user key store (%1 the key or value name)
PAIRLUME_MESSAGE(RegistryCannotCreateKey, "キー %1 の作成に失敗しました")
PAIRLUME_MESSAGE(RegistryCannotRead, "'%1' の取得に失敗しました")
PAIRLUME_MESSAGE(RegistryWrongType, "'%1' のデータ型が不正です")
PAIRLUME_MESSAGE(RegistryCannotWrite, "'%1' の設定に失敗しました")
// %2: why (a reason of the writes above).
PAIRLUME_MESSAGE(RegistryCannotWriteBecause, "'%1' の設定に失敗しました（%2）")

// ---------------------------------------------------------------------------
// engine: picture files
PAIRLUME_MESSAGE(NoPictureInFile, "ファイル %F には画像がありません")
PAIRLUME_MESSAGE(UnknownExtension, "この拡張子のファイルは読み込めません")
PAIRLUME_MESSAGE(NeitherMpoNorJpeg, "このファイルは MPO ファイルでも JPEG ファイルでもありません")
PAIRLUME_MESSAGE(MpoSingleImage, "この MPO ファイルには画像が 1 枚しかないため、左右の画像として開けません")
PAIRLUME_MESSAGE(MpoNoStereoPair,
                 "この MPO ファイルには左右の画像の組 (ステレオ写真) がないため、左右の画像として開けません")
PAIRLUME_MESSAGE(NotStereoFile, "左右の画像を含むファイル (MPO、JPS) ではありません")
PAIRLUME_MESSAGE(NothingToLoad, "読み込む画像がありません")
// %1: the width or height in pixels.
PAIRLUME_MESSAGE(JpsTooNarrowToSplit, "JPS ファイルの画像の幅 (%1 ピクセル) では左右の画像に分けられません")
PAIRLUME_MESSAGE(TooNarrowToSplit, "画像の幅 (%1 ピクセル) では左右の画像に分けられません")
PAIRLUME_MESSAGE(TooLowToSplit, "画像の高さ (%1 ピクセル) では上下の画像に分けられません")

// engine: MPO files
PAIRLUME_MESSAGE(MpoBrokenIndex, "MPO ファイルの画像の索引 (MP Index IFD) が壊れているため、2 枚目の画像を読み込めません")
PAIRLUME_MESSAGE(MpoInputNotJpeg, "MPO ファイルにする画像が JPEG データではありません")
// %1: which image (1, 2, ...).
PAIRLUME_MESSAGE(MpoCutShort, "MPO ファイルが途中で切れていて、%1 枚目の画像が最後までないため、読み込めません")
PAIRLUME_MESSAGE(MpoTooLarge, "MPO ファイルにするには画像が大きすぎます (4 GB を超えます)")
PAIRLUME_MESSAGE(MpoNeedsBothSides, "MPO ファイルとして保存するには左右両方の画像が必要です")

// engine: HEIC files
PAIRLUME_MESSAGE(HeicNotHeic, "このファイルは HEIC (HEIF) ファイルではありません")
PAIRLUME_MESSAGE(HeicUnsupported, "この HEIC ファイルの形式には対応していません")
PAIRLUME_MESSAGE(HeicBrokenBoxes, "HEIC ファイルのボックス構造が壊れているため、読み込めません")
// %1 x %2: the size the coded data states.
PAIRLUME_MESSAGE(HeicCodedSizeMismatch,
                 "HEIC ファイルの画像データが示す大きさ (%1×%2 ピクセル) が画像の大きさと合わないため、読み込めません")
PAIRLUME_MESSAGE(HeicStereoGroupUnsupported, "この HEIC ファイルのステレオ画像の指定 (ster) の形式には対応していません")
PAIRLUME_MESSAGE(HeicStereoGroupNotTwo,
                 "HEIC ファイルのステレオ画像の指定 (ster) に左右 2 枚の画像がないため、読み込めません")
PAIRLUME_MESSAGE(HeicStereoGroupSameImage,
                 "HEIC ファイルのステレオ画像の指定 (ster) が左右に同じ画像を指しているため、読み込めません")
// %1: the item id the group names.
PAIRLUME_MESSAGE(HeicStereoGroupMissingImage,
                 "HEIC ファイルのステレオ画像の指定 (ster) が、ファイルにない画像 (ID %1) を指しているため、読み込めません")
PAIRLUME_MESSAGE(HeicTooLarge, "HEIC ファイルの画像が大きすぎるため、読み込めません")
PAIRLUME_MESSAGE(HeicBrokenData, "HEIC ファイルの画像データが壊れているため、読み込めません")
PAIRLUME_MESSAGE(HeicNoSize, "HEIC ファイルの画像の大きさがないため、読み込めません")
PAIRLUME_MESSAGE(HeicNoStereoPair,
                 "この HEIC ファイルには左右の画像の組 (ステレオ写真) がないため、左右の画像として開けません")

// engine: PNG, TIFF and WebP files
PAIRLUME_MESSAGE(PngBroken, "PNG ファイルが壊れているため、読み込めません")
PAIRLUME_MESSAGE(PngNotPng, "このファイルは PNG ファイルではありません")
PAIRLUME_MESSAGE(TiffBroken, "TIFF ファイルが壊れているため、読み込めません")
PAIRLUME_MESSAGE(TiffNotTiff, "このファイルは TIFF ファイルではありません")
PAIRLUME_MESSAGE(TiffUnsupported, "この TIFF ファイルの形式 (画素の種類や圧縮) には対応していません")
PAIRLUME_MESSAGE(WebpNotWebp, "このファイルは WebP ファイルではありません")
PAIRLUME_MESSAGE(WebpBroken, "WebP ファイルが壊れているため、読み込めません")
PAIRLUME_MESSAGE(WebpAnimated, "動く WebP (アニメーション) には対応していません")
PAIRLUME_MESSAGE(WebpCannotRead, "WebP ファイルを読み込めません")

// engine: the program's own parts (%1 the module's file name)
PAIRLUME_MESSAGE(ModuleCannotLoad, "プログラムの部品 %1 を読み込めません。Pairlume を入れ直してください")
// %2: the loader's own reason, as it gives it.
PAIRLUME_MESSAGE(ModuleCannotLoadBecause,
                 "プログラムの部品 %1 を読み込めません（%2）。Pairlume を入れ直してください")
PAIRLUME_MESSAGE(ModuleMismatch, "プログラムの部品 %1 がこのプログラムと合いません。Pairlume を入れ直してください")

// engine: resampling
PAIRLUME_MESSAGE(UnsupportedPixelFormat, "未対応のピクセルフォーマットです")
PAIRLUME_MESSAGE(ResizeNearest, "サイズ変更（ニアレストネイバー法）")
PAIRLUME_MESSAGE(ResizeBilinear, "サイズ変更（バイリニア法）")
PAIRLUME_MESSAGE(ResizeIntegral, "サイズ変更（積分法）")
PAIRLUME_MESSAGE(FloatOverflow, "浮動小数点数のオーバーフローです")
PAIRLUME_MESSAGE(CannotResizeEmpty, "空の画像はサイズ変更できません")
PAIRLUME_MESSAGE(PictureTooLarge, "画像が大きすぎます")
PAIRLUME_MESSAGE(TooFewRows, "画像の行が足りません")
PAIRLUME_MESSAGE(TooNarrowToScale, "画像の幅が狭すぎるため縮小できません")

// engine: alignment and the stereo window
PAIRLUME_MESSAGE(CannotAlign, "位置合わせできません")
PAIRLUME_MESSAGE(CannotMakeAlignedView, "位置合わせした画像を作れません")
// %1 the vertical offset, %2 the turn, %3 the size in percent (signed numbers as shown).
PAIRLUME_MESSAGE(AlignmentCorrection, "上下 %1 px 回転 %2° 倍率 %3%")
PAIRLUME_MESSAGE(WindowShiftTooLarge, "ずらす量が大きすぎます。左右は画像の幅の、上下は高さの 4 分の 1 までです")
PAIRLUME_MESSAGE(DepthUnmeasurable, "奥行きを測れません")
// %1 the near point, %2 the far point, in percent of the width.
PAIRLUME_MESSAGE(DepthBudget, "手前 %1% 奥 %2%")
PAIRLUME_MESSAGE(DepthBudgetInFront, "手前 %1% 奥 %2% ⚠ 枠より手前に出ています")
PAIRLUME_MESSAGE(DepthBudgetTooDeep, "手前 %1% 奥 %2% ⚠ 奥が深すぎます")

// engine: settings and version information
PAIRLUME_MESSAGE(IniStyleQuestion,
                 "アプリケーションの設定をINIファイルに保存します。よろしいですか？\r"
                 "\r"
                 "INIファイル: %1\r"
                 "ユーザー設定フォルダー: %2\r"
                 "\r"
                 "INIファイルに保存した場合、アンインストールなどが容易になりますが、\r"
                 "マルチユーザー環境では設定が共有されてしまいます。\r"
                 "\r"
                 "INIファイルを使用する場合は「はい」を、\r"
                 "ユーザー設定フォルダーを使用する場合は「いいえ」を選択して下さい。")
PAIRLUME_MESSAGE(CannotDeleteOldSettings, "古い形式の設定が削除できませんでした")
PAIRLUME_MESSAGE(NoCurrentSection, "カレントセクションが設定されていません。")
PAIRLUME_MESSAGE(VersionInfoUnavailable, "情報の取得に失敗しました")

// ---------------------------------------------------------------------------
// engine: the pair session (sources, stages and outputs)

// The kinds of picture files, as the open and save dialogs name them.
PAIRLUME_MESSAGE(AllReadableFiles, "読み込み可能ファイル")
PAIRLUME_MESSAGE(JpegFiles, "JPEG ファイル")
PAIRLUME_MESSAGE(BmpFiles, "BMP ファイル")
PAIRLUME_MESSAGE(PngTiffWebpFiles, "PNG・TIFF・WebP ファイル")
PAIRLUME_MESSAGE(HeicFiles, "HEIC ファイル")
PAIRLUME_MESSAGE(StereoPhotos, "ステレオ写真")
PAIRLUME_MESSAGE(MpoStereoPhotos, "MPO ステレオ写真")
// A file dialog's type: %1 its name, %2 its patterns ("*.jpg *.jpeg").
PAIRLUME_MESSAGE(FileDialogType, "%1 (%2)")

// ---------------------------------------------------------------------------
// cli: the commands without a window


// cli: the window's command line (%1 the option as given)
PAIRLUME_MESSAGE(WindowOptionNeedsValue, "オプション %1 には値が必要です。")
PAIRLUME_MESSAGE(UnknownOption, "不明なオプションです: %1")
PAIRLUME_MESSAGE(UsageLines, "使い方: duplora [ファイル...]\n"
                             "詳しくは duplora --help を見てください。\n")
// --help, in three parts. The second: %1 the height's range, %2 the gap's,
// %3 whether squares are cut by default (HelpCut or HelpNotCut), %4 the
// crop offset's range, %5 the default icon, %6 the default text, %7 the
// default font, %8 the text size's range, %9 the quality's range.
PAIRLUME_MESSAGE(HelpCommands,
                 "使い方: duplora [ファイル...]\n"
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
                 "\n")
PAIRLUME_MESSAGE(HelpPictureOptions,
                 "--compose と --batch のオプション（範囲と既定値）:\n"
                 "  --height N                   画像の高さ（ピクセル）: %1\n"
                 "  --gap N                      左右の画像の間隔（ピクセル）: %2\n"
                 "  --crop, --no-crop            正方形に切り抜く／切り抜かない（既定: %3）\n"
                 "  --crop-offset P              切り抜く位置: %4\n"
                 "                               （保存された設定からは取りません）\n"
                 "  --icon none|cross|parallel   間隔に置くアイコン（なし／交差法／平行法）、\n"
                 "                               既定 %5\n"
                 "  --text TEXT                  間隔に縦書きで入れる文字（\"\" で文字なし）、\n"
                 "                               既定「%6」\n"
                 "  --font FAMILY                文字のフォント名、既定「%7」\n"
                 "  --text-size N                文字の大きさ（ピクセル）: %8\n"
                 "  --quality Q                  JPEG の画質: %9\n")
// The third: %1 whether the views are aligned by default (HelpAligned or
// HelpNotAligned), %2 whether metadata is written (HelpPut, HelpNotPut), %3
// whether GPS is kept (HelpKept, HelpNotKept), %4 the default layout, %5
// whether the window is placed (HelpAligned, HelpNotAligned), %6 the
// shift's range.
PAIRLUME_MESSAGE(HelpOutputOptions,
                 "  --overwrite                  出力ファイルがあれば上書きします\n"
                 "                               （既定: 上書きしません）\n"
                 "  --align, --no-align          右の画像の位置を左の画像に合わせる／合わせない\n"
                 "                               （既定: %1）\n"
                 "  --metadata, --no-metadata    左の画像の撮影情報と ICC プロファイルを出力に\n"
                 "                               入れる／入れない（MPO では左右それぞれの画像\n"
                 "                               のもの。既定: %2）\n"
                 "  --keep-gps, --no-keep-gps    撮影情報に位置情報（GPS）を残す／残さない\n"
                 "                               （既定: %3）\n"
                 "  --layout sbs|anaglyph|anaglyph-gray|over-under|half-sbs\n"
                 "                               並べ方（並べる／アナグリフ (カラー)／\n"
                 "                               アナグリフ (グレー)／上下／左右 (半幅)）、\n"
                 "                               既定 %4\n"
                 "  --swap                       左右の画像を入れ替えます（交差法で見るときなど。\n"
                 "                               保存された設定からは取りません）\n"
                 "  --window auto|off            いちばん手前を枠の位置に合わせる／合わせない\n"
                 "                               （既定: %5）\n"
                 "  --shift PX                   左右の画像をずらす量（ピクセル）:\n"
                 "                               %6。正の値で奥へ下がります\n"
                 "                               （--window auto の後に加えます。保存された\n"
                 "                               設定からは取りません）\n"
                 "  --split lr|rl|tb             1枚の画像を左右の画像に分けます（lr: 左半分が\n"
                 "                               左の画像、rl: 右半分が左の画像 (交差法)、\n"
                 "                               tb: 上半分が左の画像）\n"
                 "\n"
                 "指定しなかったオプションは、ウィンドウが保存した設定の値になります。\n"
                 "設定は読むだけで書き換えません。保存された設定がなければ上の既定値を使います。\n"
                 "\n"
                 "その他:\n"
                 "  -h, --help                   この説明を表示して終了します\n"
                 "  --version                    バージョンを表示して終了します\n")
// %1 the least, %2 the most, %3 the default.
PAIRLUME_MESSAGE(HelpRange, "%1〜%2、既定 %3")
PAIRLUME_MESSAGE(HelpCut, "切り抜く")
PAIRLUME_MESSAGE(HelpNotCut, "切り抜かない")
PAIRLUME_MESSAGE(HelpAligned, "合わせる")
PAIRLUME_MESSAGE(HelpNotAligned, "合わせない")
PAIRLUME_MESSAGE(HelpPut, "入れる")
PAIRLUME_MESSAGE(HelpNotPut, "入れない")
PAIRLUME_MESSAGE(HelpKept, "残す")
PAIRLUME_MESSAGE(HelpNotKept, "残さない")
// --version: %1 the product's name, %2 its version.
PAIRLUME_MESSAGE(NoVersionInformation, "Pairlume（バージョン情報がありません）\n")
PAIRLUME_MESSAGE(ProductVersion, "%1 バージョン %2\n")
// %1: why (VersionInfoUnavailable).
PAIRLUME_MESSAGE(VersionUnreadable, "バージョン情報を読めません: %1\n")
PAIRLUME_MESSAGE(CannotWriteOutput, "duplora: 標準出力に書き込めません\n")
// %1: why (a reason of the writes above).
PAIRLUME_MESSAGE(CannotWriteOutputBecause, "duplora: 標準出力に書き込めません（%1）\n")

// cli: the options of --compose and --batch (%1 the option, %2 its value)
PAIRLUME_MESSAGE(OptionValueOutOfRange, "%1 の値「%2」は使えません。%3 から %4 までの整数を指定してください。")
PAIRLUME_MESSAGE(IconValueInvalid, "--icon の値「%1」は使えません。none、cross、parallel のどれかを指定してください。")
// %2: the layouts' names, joined by ListJoin.
PAIRLUME_MESSAGE(LayoutValueInvalid, "--layout の値「%1」は使えません。%2 のどれかを指定してください。")
PAIRLUME_MESSAGE(ListJoin, "%1、%2")
PAIRLUME_MESSAGE(WindowValueInvalid, "--window の値「%1」は使えません。auto か off を指定してください。")
PAIRLUME_MESSAGE(SplitValueInvalid,
                 "--split の値「%1」は使えません。lr (左半分が左の画像)、rl (右半分が左の画像、"
                 "交差法)、tb (上半分が左の画像) のどれかを指定してください。")
PAIRLUME_MESSAGE(OptionTakesNoValue, "%1 は値をとりません。")
PAIRLUME_MESSAGE(OptionNeedsValue, "%1 には値が必要です。")
// %1 the command, %2 the option.
PAIRLUME_MESSAGE(NoSuchOption, "%1 に %2 というオプションはありません。")
PAIRLUME_MESSAGE(ComposeSplitNeedsOneFile,
                 "--compose に --split を付けるときは、左右の画像を含む画像ファイルを 1 つだけ指定してください。")
PAIRLUME_MESSAGE(ComposeNeedsFiles,
                 "--compose には左右の画像ファイルを 2 つ、またはステレオ画像ファイル (.mpo/.jps) を 1 つ"
                 "指定してください。")
// %1: the one file.
PAIRLUME_MESSAGE(ComposeOneFileNotStereo,
                 "--compose に画像ファイルが 1 つだけ指定されました (%1)。"
                 "1 つで左右の画像になるのはステレオ画像ファイル (.mpo/.jps/.heic) だけです。"
                 "左右の画像が並んだ 1 枚の画像なら --split で並び方を指定してください。")
PAIRLUME_MESSAGE(ComposeNeedsOutput, "--compose には出力ファイルを -o で指定してください。")
PAIRLUME_MESSAGE(BatchTakesNoOutputFile,
                 "--batch では -o を使いません。出力フォルダーは最後のフォルダーとして指定してください。")
PAIRLUME_MESSAGE(BatchNeedsFolders,
                 "--batch には 左のフォルダー 右のフォルダー 出力フォルダー、"
                 "またはステレオ画像のフォルダー 出力フォルダーを指定してください。")
PAIRLUME_MESSAGE(BatchSplitNeedsOneFolder,
                 "--batch に --split を付けるときは、左右の画像が並んだ画像のフォルダーと"
                 "出力フォルダーを指定してください。")
// %1: the command.
PAIRLUME_MESSAGE(EmptyName, "%1 に空の名前が指定されました。")
PAIRLUME_MESSAGE(SeeHelp, "使い方は duplora --help で確かめられます。")
// %1: the first reason (a message above).
PAIRLUME_MESSAGE(StoredSettingsUnreadable, "保存された設定の一部を読めないため、既定値を使います: %1")
PAIRLUME_MESSAGE(FontNotFound, "フォント「%1」が見つからないため、文字は入りません。")

// cli: the output of --compose (%1 the output's name)
PAIRLUME_MESSAGE(OutputIsFolder, "出力先 %1 はフォルダーです。作るファイルの名前を指定してください。")
// %2: what it is (OutputKindPipe, ...).
PAIRLUME_MESSAGE(OutputNotRegular,
                 "出力先 %1 は%2で、通常のファイルではありません。作るファイルの名前を指定してください。")
PAIRLUME_MESSAGE(OutputKindPipe, "名前付きパイプ")
PAIRLUME_MESSAGE(OutputKindDevice, "デバイス")
PAIRLUME_MESSAGE(OutputKindSocket, "ソケット")
PAIRLUME_MESSAGE(OutputKindSpecial, "特殊なファイル")
PAIRLUME_MESSAGE(OutputTypeUnknown,
                 "出力ファイル %1 の種類では書き出せません。名前の最後を .jpg か .jpeg (JPEG)、"
                 "または .mpo (MPO) にしてください。")
PAIRLUME_MESSAGE(OutputIsInput, "出力ファイル %1 は入力ファイルと同じです。入力ファイルは上書きしません。")
PAIRLUME_MESSAGE(OutputExists, "出力ファイル %1 は既にあります。上書きするには --overwrite を指定してください。")
PAIRLUME_MESSAGE(OutputSameAsInput, "出力ファイルが入力ファイルと同じです。入力ファイルは上書きしません。")

// cli: the pairs of a batch
PAIRLUME_MESSAGE(FolderMissing, "フォルダー %1 が見つかりません。")
PAIRLUME_MESSAGE(FolderUnreadable, "フォルダー %1 を読めません。")
PAIRLUME_MESSAGE(SameFolderBothSides,
                 "左右に同じフォルダー %1 が指定されました。どの画像もそれ自身と組になるため、何も作りません。")
// %1 and %2 the counts, %3 the files without a partner, each on a line of
// its own (a line break and two spaces before each).
PAIRLUME_MESSAGE(FolderCountsDiffer,
                 "左右のフォルダーの画像の数が違います (左 %1 枚、右 %2 枚)。対になる画像のないファイル:%3")
// %1 the output, %2 the file it is made from first.
PAIRLUME_MESSAGE(OutputShared, "出力ファイル %1 は %2 から作られるため、作りません。")
// %1 the output, %2 the input.
PAIRLUME_MESSAGE(OutputOverInput,
                 "出力ファイル %1 は入力ファイル %2 と同じファイルです。入力ファイルは上書きしないため、何も作りません。"
                 "別の出力フォルダーを指定してください。")
PAIRLUME_MESSAGE(OutputFolderCannotMake, "出力フォルダー %1 を作れません。")
// %2: why (a reason of the writes above).
PAIRLUME_MESSAGE(OutputFolderUnwritable, "出力フォルダー %1 にファイルを書き込めません（%2）")
PAIRLUME_MESSAGE(FolderHasNoPictures, "%1 に画像がありません。")

// cli: a batch under way
PAIRLUME_MESSAGE(AutoWindowUnmeasurable, "奥行きを測れないため、ウィンドウを自動調整せずに作りました。")
PAIRLUME_MESSAGE(AutoWindowTooDeep, "ウィンドウの自動調整に必要なずらし量が大きすぎるため、自動調整せずに作りました。")
// %1: the left file (and the right one, by PairFiles).
PAIRLUME_MESSAGE(PairNotAligned, "%1 は位置合わせできないため、位置を合わせずに作成しました")
PAIRLUME_MESSAGE(PairFiles, "%1 と %2")
// A warning about a pair: %1 its left file, %2 the warning.
PAIRLUME_MESSAGE(PairWarning, "%1: %2")
PAIRLUME_MESSAGE(Stopping, "中断します。作成中の画像を書き終えるまでお待ちください。")
// %1 done, %2 of how many, %3 the output.
PAIRLUME_MESSAGE(ProgressComposed, "作成 (%1/%2): %3")
PAIRLUME_MESSAGE(ProgressSkipped, "スキップ (%1/%2): %3 は既にあります")
// %3: the error, naming its file.
PAIRLUME_MESSAGE(ProgressFailed, "失敗 (%1/%2): %3")
// The bar's words: %1 the bar, %2 done, %3 of how many, %4 the time taken,
// %5 the time left (ProgressTimeUnknown before the first pair is done).
PAIRLUME_MESSAGE(ProgressBar, "%1 %2/%3 経過 %4 残り %5")
// The same with %6 the file under way.
PAIRLUME_MESSAGE(ProgressBarWithFile, "%1 %2/%3 経過 %4 残り %5 %6")
PAIRLUME_MESSAGE(ProgressTimeUnknown, "-:--")
// The summary: %1 made, %2 how many of them unaligned (SummaryUnaligned)
// or nothing, %3 skipped, %4 failed.
PAIRLUME_MESSAGE(Summary, "作成 %1 件%2、スキップ %3 件、失敗 %4 件")
PAIRLUME_MESSAGE(SummaryUnaligned, "（うち位置合わせできず %1 件）")
// %1: the summary above, %2 the pairs left.
PAIRLUME_MESSAGE(SummaryInterrupted, "中断しました。%1、未処理 %2 件")
// %1 the summary, %2 the time taken.
PAIRLUME_MESSAGE(SummaryWithTime, "%1 (経過 %2)")

// cli: --measure-alignment
PAIRLUME_MESSAGE(MeasureUsage,
                 "使い方: duplora --measure-alignment 左の画像 右の画像\n"
                 "       duplora --measure-alignment ファイル.mpo（または .jps）")
PAIRLUME_MESSAGE(CannotReadPicture, "画像を読み込めません")

// ---------------------------------------------------------------------------
// ui: the window

// ui: the main window's labels (%1 and %2 signed numbers as shown)
PAIRLUME_MESSAGE(WindowShiftLabel, "左右 %1 上下 %2")
// %1: the depth range (DescribeDepthBudget), or nothing.
PAIRLUME_MESSAGE(AutoWindowTooDeepLabel, "自動調整できません（ずれが大きすぎます） %1")
PAIRLUME_MESSAGE(ZoomLabel, "表示倍率: %1%%")
PAIRLUME_MESSAGE(SpaceLabel, "左右の間隔: %1px")
// %1 x %2 the picture, %3 the quality, %4 the file's size (FileSizeBytes, ...).
PAIRLUME_MESSAGE(JpegLabel, "画像サイズ:%1x%2 JPEG画質:%3 ファイルサイズ:%4")
PAIRLUME_MESSAGE(FileSizeBytes, "%1bytes")
PAIRLUME_MESSAGE(FileSizeKilobytes, "%1K")
// %1: the web site's name; & marks the menu's access key.
PAIRLUME_MESSAGE(WebSiteMenu, "&%1 へ")

// ui: opening and saving files
PAIRLUME_MESSAGE(OpenPairTitle, "左右の画像を開く")
PAIRLUME_MESSAGE(OpenLeftTitle, "左の画像を開く")
PAIRLUME_MESSAGE(OpenRightTitle, "右の画像を開く")
// %1: the layout (SplitParallel, ...).
PAIRLUME_MESSAGE(OpenSplitTitle, "左右が並んだ画像を開く: %1")
PAIRLUME_MESSAGE(SplitParallel, "左右 (左が左目)")
PAIRLUME_MESSAGE(SplitCross, "左右 (交差法)")
PAIRLUME_MESSAGE(SplitTopBottom, "上下 (上が左目)")
// %1: the file's name; \r starts a line.
PAIRLUME_MESSAGE(AskSideForFile, "%1\rどちらの画像に開きますか？")
PAIRLUME_MESSAGE(AskSideForPaste, "どちらに貼り付けますか？")
PAIRLUME_MESSAGE(AnswerLeft, "左")
PAIRLUME_MESSAGE(AnswerRight, "右")
// %1: how many files were left out.
PAIRLUME_MESSAGE(TooManyFiles, "開けるファイルは2つまでです。3つ目以降の %1 個のファイルは無視しました。")
PAIRLUME_MESSAGE(InvalidHeight, "無効な値です(%1)。画像の高さは %2 から %3 までの整数で指定してください。")
// The recent pairs' entries (%1 and %2 the files' names).
PAIRLUME_MESSAGE(RecentPair, "左:%1 右:%2")
PAIRLUME_MESSAGE(RecentLeft, "左:%1")
PAIRLUME_MESSAGE(RecentRight, "右:%1")
// %1 the file's name, %2 the layout (SplitParallel, ...).
PAIRLUME_MESSAGE(RecentSplit, "%1 [%2]")

// ui: the clipboard
PAIRLUME_MESSAGE(ClipboardUnavailable, "クリップボードを開くことができません")
PAIRLUME_MESSAGE(ClipboardUnsupported, "未対応のクリップボード データです")
// The name of a picture pasted from the clipboard, where a file's would be.
PAIRLUME_MESSAGE(ClipboardName, "クリップボード")

// ui: message dialogs
PAIRLUME_MESSAGE(DialogWarning, "警告")
PAIRLUME_MESSAGE(DialogError, "エラー")
PAIRLUME_MESSAGE(DialogInformation, "情報")
PAIRLUME_MESSAGE(DialogConfirmation, "確認")
PAIRLUME_MESSAGE(ButtonYes, "はい(&Y)")
PAIRLUME_MESSAGE(ButtonNo, "いいえ(&N)")
PAIRLUME_MESSAGE(ButtonOK, "OK")
PAIRLUME_MESSAGE(ButtonCancel, "キャンセル")
PAIRLUME_MESSAGE(ButtonAbort, "中止(&A)")
PAIRLUME_MESSAGE(ButtonRetry, "再試行(&R)")
PAIRLUME_MESSAGE(ButtonIgnore, "無視(&I)")
PAIRLUME_MESSAGE(ButtonAll, "すべて(&A)")
PAIRLUME_MESSAGE(ButtonNoToAll, "すべていいえ(&O)")
PAIRLUME_MESSAGE(ButtonYesToAll, "すべてはい(&A)")
PAIRLUME_MESSAGE(ButtonHelp, "ヘルプ(&H)")
// %1: the index asked for.
PAIRLUME_MESSAGE(ButtonIndexOutOfRange, "ボタンの番号が範囲外です(%1)。")

// ui: the about box (%1 the program's title)
PAIRLUME_MESSAGE(AboutTitle, "%1について")
// %1 the comments, %2 the product, %3 its version, %4 the copyright, %5
// the web site; \r starts a line.
PAIRLUME_MESSAGE(AboutText, "%1%2 version%3\r%4\r%5")

// ui: the caption's font
PAIRLUME_MESSAGE(FontTitle, "フォント")
PAIRLUME_MESSAGE(FontFamilyLabel, "フォント名(&F):")
PAIRLUME_MESSAGE(FontSizeLabel, "サイズ(&S):")
PAIRLUME_MESSAGE(FontSample, "サンプル")
PAIRLUME_MESSAGE(FontSampleText, "Aaあぁアァ亜宇")
PAIRLUME_MESSAGE(FontNotListed, "このフォント名のフォントはありません。フォント名の一覧から選んでください。")
// %1: the largest size.
PAIRLUME_MESSAGE(FontSizeOutOfRange, "サイズには 1 から %1 までの数値を指定してください。")

// ui: where the settings go (%1 the file or folder)
PAIRLUME_MESSAGE(IniFileNote,
                 "マルチユーザー環境には対応しませんが、アンインストールが簡単です。"
                 "シングルユーザー環境ではこちらをお勧めします。設定は%1に保存されます。")
PAIRLUME_MESSAGE(UserFolderNote,
                 "マルチユーザー環境ではこちらをお勧めします。設定は%1に保存されます。"
                 "アンインストールの時は必要に応じてこのフォルダーを削除して下さい。")
PAIRLUME_MESSAGE(IniFileUnavailable, "プログラムのフォルダに書き込めないため、INIファイルは使えません。")
