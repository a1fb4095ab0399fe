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

// ---------------------------------------------------------------------------
// cli: the commands without a window

// ---------------------------------------------------------------------------
// ui: the window
