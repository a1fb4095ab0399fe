// The command line of --compose and --batch: what each form of it gives, and
// the message for every kind of line that cannot be run.
#include "cli/BatchOptions.h"

#include <gtest/gtest.h>

using namespace pairlume;

namespace {

// An empty result means the line is not a batch command. The tests below dereference the result
// with * or ->, so they may do that only with lines that begin with --compose or --batch and are
// valid. A usage error leaves here as an exception and fails a test that does not catch it.
std::optional<TBatchOptions> Parse(std::vector<std::string> Args)
{
    return ParseBatchOptions(Args);
}

// Turns the usage error of a line into its text, so that a test can compare messages. A line that
// raises no such error gives a fixed text instead, which matches no expected message, so the
// comparison fails and shows why.
std::string ErrorOf(std::vector<std::string> Args)
{
    try {
        Parse(std::move(Args));
    } catch (const EBatchUsage& E) {
        // The expected texts below are Japanese, so these tests depend on MessageText giving the
        // Japanese wording in the test's environment.
        return MessageText(E.Message());
    }
    return "(no error)";
}

} // namespace

TEST(BatchOptions, OtherCommandLinesAreLeftToTheProgram)
{
    // The command word counts only as the first argument: "left.jpg --compose" is not a batch
    // line. These lines must come back empty rather than throw, and the empty list checks that no
    // first argument is assumed.
    for (const std::vector<std::string>& Args : std::vector<std::vector<std::string>>{
             {}, {"--help"}, {"left.jpg", "--compose"}, {"--measure-alignment", "l.jpg", "r.jpg"}})
        EXPECT_FALSE(Parse(Args).has_value());
}

TEST(BatchOptions, EveryFormGivesItsFilesAndOptions)
{
    const auto Pair = *Parse({"--compose", "l.jpg", "r.jpg", "-o", "out.jpg"});
    EXPECT_EQ(Pair.Kind, TBatchCommandKind::Compose);
    EXPECT_EQ(Pair.Inputs, (std::vector<std::string>{"l.jpg", "r.jpg"}));
    EXPECT_EQ(Pair.Output, "out.jpg");
    EXPECT_FALSE(Pair.Stereo());
    EXPECT_FALSE(Pair.Overwrite);
    // Tests whether the options were given, not what they hold. An option that is not on the line
    // must stay empty, because that is how the stored setting survives in ApplyBatchOptions.
    EXPECT_FALSE(Pair.Height || Pair.Gap || Pair.Crop || Pair.CropOffset || Pair.Icon || Pair.Text || Pair.Font ||
                 Pair.TextSize || Pair.Quality);

    // Options anywhere, "=" or a word of their own, limits included.
    const auto All = *Parse({"--compose", "-o", "o.jpg", "--height=4000", "s.MPO", "--gap", "0", "--crop-offset",
                             "100", "--icon", "cross", "--text", "", "--font", "IPAGothic", "--text-size", "2000",
                             "--quality", "1", "--overwrite", "--no-crop"});
    EXPECT_EQ(All.Inputs, std::vector<std::string>{"s.MPO"});
    // One stereo file stands for both views, so a single input is enough here. The extension is
    // matched in capitals too; a lone "l.jpg" is refused in the table of errors below.
    EXPECT_TRUE(All.Stereo());
    EXPECT_EQ(All.Output, "o.jpg");
    EXPECT_EQ(All.Height, 4000);
    EXPECT_EQ(All.Gap, 0);
    EXPECT_EQ(All.CropOffset, 100);
    // The icon is kept as its place in the list none, cross, parallel: 0, 1 or 2.
    EXPECT_EQ(All.Icon, 1);
    // An empty text is a value of its own and differs from no --text at all: it replaces a stored
    // text with nothing.
    EXPECT_EQ(All.Text, "");
    EXPECT_EQ(All.Font, "IPAGothic");
    EXPECT_EQ(All.TextSize, 2000);
    EXPECT_EQ(All.Quality, 1);
    EXPECT_TRUE(All.Overwrite);
    // Compared with false rather than tested with EXPECT_FALSE, which an option that was never
    // given would pass as well.
    EXPECT_EQ(All.Crop, false);

    const auto Folders = *Parse({"--batch", "L", "R", "out", "--crop", "--height", "10", "--height", "20",
                                 "--icon=none", "--icon", "parallel"});
    EXPECT_EQ(Folders.Kind, TBatchCommandKind::Batch);
    EXPECT_EQ(Folders.Inputs, (std::vector<std::string>{"L", "R"}));
    // --batch takes its output from the last plain word instead of -o: of "L R out", the first two
    // are the inputs.
    EXPECT_EQ(Folders.Output, "out");
    EXPECT_EQ(Folders.Crop, true);
    EXPECT_EQ(Folders.Height, 20); // the last one counts
    EXPECT_EQ(Folders.Icon, 2);

    const auto Stereo = *Parse({"--batch", "mpo", "out"});
    // Two plain words leave one input folder once the output is taken off, and that makes the
    // batch one of stereo files.
    EXPECT_TRUE(Stereo.Stereo());
    EXPECT_EQ(Stereo.Output, "out");

    // After "--" a name may start with "-".
    const auto Dashes = *Parse({"--compose", "-o", "o.jpg", "--", "-l.jpg", "--height"});
    // Behind the separator "--height" is a file name, so it neither asks for a value nor sets the
    // height. The -o before it still counts.
    EXPECT_EQ(Dashes.Inputs, (std::vector<std::string>{"-l.jpg", "--height"}));
    EXPECT_FALSE(Dashes.Height);
}

TEST(BatchOptions, LinesThatCannotRunNameTheOptionAndWhatItTakes)
{
    const std::vector<std::string> Pair = {"--compose", "l.jpg", "r.jpg", "-o", "o.jpg"};
    // Adds words to a copy of a line that is valid by itself, so the error can come only from what
    // was added. The added words stand last, so an option without its value really has nothing
    // after it.
    const auto With = [&](std::vector<std::string> More) {
        std::vector<std::string> Args = Pair;
        Args.insert(Args.end(), More.begin(), More.end());
        return Args;
    };
    struct TCase {
        std::vector<std::string> Args;
        // The beginning of the expected message; some rows stop before its end.
        const char* Message;
    };
    // Numbers are tried just outside their limits, such as 9 and 4001 for 10 to 4000. "-1" after
    // --gap is read as its value, not as another option, and 99999999999, too large for 32 bits,
    // must be refused rather than wrap into the range. An empty word is a bad value for --height,
    // but for -o it counts as no output given.
    const TCase Cases[] = {
        {With({"--height", "9"}), "--height の値「9」は使えません。10 から 4000 までの整数を指定してください。"},
        {With({"--height=4001"}), "--height の値「4001」は使えません。10 から 4000 までの整数を指定してください。"},
        {With({"--height", "12px"}), "--height の値「12px」は使えません。10 から 4000 までの整数を指定してください。"},
        {With({"--height", ""}), "--height の値「」は使えません。10 から 4000 までの整数を指定してください。"},
        {With({"--height", "0x20"}), "--height の値「0x20」は使えません。"},
        {With({"--gap", "101"}), "--gap の値「101」は使えません。0 から 100 までの整数を指定してください。"},
        {With({"--gap", "-1"}), "--gap の値「-1」は使えません。0 から 100 までの整数を指定してください。"},
        {With({"--crop-offset", "101"}), "--crop-offset の値「101」は使えません。0 から 100 までの整数を指定してください。"},
        {With({"--text-size", "0"}), "--text-size の値「0」は使えません。1 から 2000 までの整数を指定してください。"},
        {With({"--quality", "101"}), "--quality の値「101」は使えません。1 から 100 までの整数を指定してください。"},
        {With({"--quality", "99999999999"}), "--quality の値「99999999999」は使えません。1 から 100 までの整数"},
        {With({"--icon", "Cross"}), "--icon の値「Cross」は使えません。none、cross、parallel のどれかを指定してください。"},
        {With({"--layout", "bogus"}), "--layout の値「bogus」は使えません。sbs、anaglyph、anaglyph-gray、over-under、"
                                      "half-sbs のどれかを指定してください。"},
        {With({"--layout", "Anaglyph"}), "--layout の値「Anaglyph」は使えません。"},
        {With({"--layout"}), "--layout には値が必要です。"},
        {With({"--swap=yes"}), "--swap は値をとりません。"},
        {With({"--quality"}), "--quality には値が必要です。"},
        {With({"--window", "on"}), "--window の値「on」は使えません。auto か off を指定してください。"},
        {With({"--window"}), "--window には値が必要です。"},
        {With({"--shift", "1001"}), "--shift の値「1001」は使えません。-1000 から 1000 までの整数を指定してください。"},
        {With({"--shift", "1.5"}), "--shift の値「1.5」は使えません。"},
        {With({"--overwrite=yes"}), "--overwrite は値をとりません。"},
        {With({"--sharpen"}), "--compose に --sharpen というオプションはありません。"},
        {With({"-x"}), "--compose に -x というオプションはありません。"},
        {{"--compose", "l.jpg", "-o", "o.jpg"}, "--compose に画像ファイルが 1 つだけ指定されました (l.jpg)。"},
        {{"--compose", "a.jpg", "b.jpg", "c.jpg", "-o", "o.jpg"}, "--compose には左右の画像ファイルを 2 つ、"},
        {{"--compose", "-o", "o.jpg"}, "--compose には左右の画像ファイルを 2 つ、"},
        {{"--compose", "l.jpg", "r.jpg"}, "--compose には出力ファイルを -o で指定してください。"},
        {{"--compose", "l.jpg", "r.jpg", "-o", ""}, "--compose には出力ファイルを -o で指定してください。"},
        {{"--batch", "L", "R", "out", "-o", "x"}, "--batch では -o を使いません。"},
        {{"--batch", "L"}, "--batch には 左のフォルダー 右のフォルダー 出力フォルダー、"},
        {{"--batch", "L", "R", "out", "more"}, "--batch には 左のフォルダー 右のフォルダー 出力フォルダー、"},
        {{"--batch", "L", "", "out"}, "--batch に空の名前が指定されました。"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(::testing::PrintToString(C.Args));
        // rfind with position 0 looks only at the start of the text, so the result is 0 exactly
        // when the message begins with the expected words.
        EXPECT_EQ(ErrorOf(C.Args).rfind(C.Message, 0), 0u) << ErrorOf(C.Args);
    }
}

TEST(BatchOptions, AlignmentIsAFlagOverTheStoredSetting)
{
    TPairSettings Stored;
    EXPECT_FALSE(ApplyBatchOptions(*Parse({"--batch", "L", "R", "out"}), Stored).AutoAlign);
    EXPECT_TRUE(ApplyBatchOptions(*Parse({"--batch", "L", "R", "out", "--align"}), Stored).AutoAlign);
    Stored.AutoAlign = true;
    // Without a flag the stored true stays; only --no-align turns it off. The parsed option
    // therefore needs three states: on, off and not given.
    EXPECT_TRUE(ApplyBatchOptions(*Parse({"--compose", "l", "r", "-o", "o"}), Stored).AutoAlign);
    EXPECT_FALSE(ApplyBatchOptions(*Parse({"--compose", "l", "r", "-o", "o", "--no-align"}), Stored).AutoAlign);
    EXPECT_EQ(ErrorOf({"--compose", "l", "r", "-o", "o", "--align=1"}), "--align は値をとりません。");
}

// The layout is a word over the stored one; --swap a flag of the line alone.
TEST(BatchOptions, LayoutAndSwap)
{
    TPairSettings Stored;
    Stored.Layout = TViewLayout::OverUnder;
    // Gives the layout left after the line has been applied over the stored one; with no words
    // added, that is the stored OverUnder.
    const auto Apply = [&](std::vector<std::string> More) {
        std::vector<std::string> Args = {"--batch", "L", "R", "out"};
        Args.insert(Args.end(), More.begin(), More.end());
        return ApplyBatchOptions(*Parse(Args), Stored).Layout;
    };
    EXPECT_EQ(Apply({}), TViewLayout::OverUnder);
    // Each layout's own identifier must parse back to the same layout in both spellings, so a
    // layout added to AllViewLayouts is tested here without further changes.
    for (TViewLayout Layout : AllViewLayouts) {
        EXPECT_EQ(Apply({"--layout", std::string(ViewLayoutId(Layout))}), Layout);
        EXPECT_EQ(Apply({"--layout=" + std::string(ViewLayoutId(Layout))}), Layout);
    }
    EXPECT_EQ(Apply({"--layout", "half-sbs", "--layout", "anaglyph-gray"}), TViewLayout::AnaglyphGray);
    // Swap is read from the parsed line itself, not from the settings, and is false unless given.
    EXPECT_FALSE(Parse({"--compose", "l", "r", "-o", "o"})->Swap);
    EXPECT_TRUE(Parse({"--compose", "s.mpo", "--swap", "-o", "o"})->Swap);
}

TEST(BatchOptions, WindowIsAutoOrOffOverTheStoredSettingAndShiftIsPixels)
{
    TPairSettings Stored;
    // Stored is captured by reference, so the change to AutoWindow further down reaches the later
    // calls.
    const auto Applied = [&](std::vector<std::string> Extra) {
        std::vector<std::string> Args = {"--compose", "l", "r", "-o", "o"};
        Args.insert(Args.end(), Extra.begin(), Extra.end());
        return ApplyBatchOptions(*Parse(Args), Stored);
    };
    EXPECT_FALSE(Applied({}).AutoWindow);
    EXPECT_EQ(Applied({}).WindowShift, 0);
    EXPECT_TRUE(Applied({"--window", "auto"}).AutoWindow);
    EXPECT_EQ(Applied({"--shift=-12"}).WindowShift, -12);
    // A leading plus sign is accepted, and 1000 is the upper limit itself; 1001 is refused above.
    EXPECT_EQ(Applied({"--shift", "+1000", "--window=auto"}).WindowShift, 1000);
    Stored.AutoWindow = true;
    EXPECT_TRUE(Applied({}).AutoWindow);
    EXPECT_FALSE(Applied({"--window", "off"}).AutoWindow);
}

TEST(BatchOptions, WhatTheLineGivesGoesOverTheStoredSettings)
{
    TPairSettings Stored;
    Stored.ImageHeight = 240;
    Stored.Crop = false;
    Stored.CropOffset = 30;
    Stored.Space = 7;
    Stored.Icon = 1;
    Stored.Text = "保存";
    Stored.TextFont = "IPAGothic";
    Stored.TextSize = 22;
    Stored.JpegQuality = 60;
    // No options on the line, so every stored value must come through unchanged.
    const TPairSettings Kept = ApplyBatchOptions(*Parse({"--batch", "L", "R", "out"}), Stored);
    EXPECT_EQ(Kept.ImageHeight, 240);
    EXPECT_EQ(Kept.Crop, false);
    EXPECT_EQ(Kept.CropOffset, 30);
    EXPECT_EQ(Kept.Space, 7);
    EXPECT_EQ(Kept.Icon, 1);
    EXPECT_EQ(Kept.Text, "保存");
    EXPECT_EQ(Kept.TextFont, "IPAGothic");
    EXPECT_EQ(Kept.TextSize, 22);
    EXPECT_EQ(Kept.JpegQuality, 60);

    // Zero and the empty text count as given: --gap 0 replaces the stored 7 and --text "" the
    // stored text. A merge that tested the values for truth, instead of whether they were given,
    // would keep the old ones.
    const TPairSettings Given = ApplyBatchOptions(
        *Parse({"--batch", "L", "R", "out", "--height", "99", "--crop", "--crop-offset", "0", "--gap", "0", "--icon",
                "none", "--text", "", "--font", "IPAMincho", "--text-size", "9", "--quality", "100"}),
        Stored);
    EXPECT_EQ(Given.ImageHeight, 99);
    EXPECT_EQ(Given.Crop, true);
    EXPECT_EQ(Given.CropOffset, 0);
    EXPECT_EQ(Given.Space, 0);
    EXPECT_EQ(Given.Icon, 0);
    EXPECT_EQ(Given.Text, "");
    EXPECT_EQ(Given.TextFont, "IPAMincho");
    EXPECT_EQ(Given.TextSize, 9);
    EXPECT_EQ(Given.JpegQuality, 100);
}
