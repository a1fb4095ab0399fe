/*
 * Turns the program's arguments into a list of files and requests, and answers the requests that
 * need no window. ParseCommandLine records a mistake in UsageError instead of raising it, and
 * RunInformationCommand then chooses between usage, help, version and leaving the window to start.
 * The help text is filled from the settings' own defaults and limits. Absolute paths and error
 * lines are made here too, independent of the parsing.
 */
#include "cli/CommandLine.h"

#include <array>
#include <cerrno>
#include <exception>
#include <ostream>
#include <string_view>

#include "engine/CompositeJpeg.h"
#include "engine/SettingsTable.h"
#include "engine/VersionStrings.h"
#include "engine/ViewLayout.h"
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
        // The view is shortened, not Arg, so messages still show the option as typed. "--style=x"
        // becomes "-style=x" here and is looked up as "-style" once cut at "=".
        if (Name.starts_with("--"))
            Name.remove_prefix(1);
        const std::size_t Equals = Name.find('=');
        const std::string_view Bare = Name.substr(0, Equals);
        if (IsOneOf(Bare, QtValueOptions)) {
            // The index moves on only when no "=" carries the value, so the next argument is taken
            // as the value and not listed as a file: "-style fusion a.jpg" leaves just a.jpg. When
            // the value is missing the index is already at the end, and the loop stops with the
            // usage error set.
            if (Equals == std::string_view::npos && ++I == Args.size()) {
                if (Line.UsageError.empty())
                    Line.UsageError = MessageText(Msg(TMsg::WindowOptionNeedsValue, Arg));
            }
            continue;
        }
        // A flag takes no value, so "-sync=1" is not passed over and ends as an unknown option.
        if (Equals == std::string_view::npos && IsOneOf(Bare, QtFlagOptions))
            continue;
        // The first mistake is the one reported; parsing goes on, so later files and requests are
        // still recorded.
        if (Line.UsageError.empty())
            Line.UsageError = MessageText(Msg(TMsg::UnknownOption, Arg));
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
    // Folder has to be absolute itself: the loop below puts a slash before each part it keeps, so
    // a relative folder would turn into a path from the root.
    const std::string Whole = Path[0] == '/' ? Path : Folder + "/" + Path;
    // ".." stays: behind a link it leads elsewhere than the text suggests.
    std::string Result;
    std::size_t From = 0;
    // Empty parts vanish along with ".": "/home/u" and "./a//b.jpg" give "/home/u/a/b.jpg". After
    // the last part To is the length, so From = To + 1 ends the loop.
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
    // Nothing is kept of "/" or "/.", which both mean the root.
    return Result.empty() ? "/" : Result;
}

std::string UsageText()
{
    return MessageText(TMsg::UsageLines);
}

std::string HelpText()
{
    // Limits and defaults are read from the settings, so a change there shows in the help as well.
    const auto Range = [](int Min, int Max, int Default) { return Msg(TMsg::HelpRange, Min, Max, Default); };
    const auto Of = [&](const TIntegerSetting& S) { return Range(S.Min, S.Max, S.Default); };
    const auto Either = [](bool Yes, TMsg IfYes, TMsg IfNo) { return TMessage(Yes ? IfYes : IfNo); };
    // Indexed by the icon setting's number, so the names must stand in the order of its values and
    // cover the default.
    const char* const Icons[] = {"none", "cross", "parallel"};
    return MessageText(TMsg::HelpCommands) +
           MessageText(Msg(TMsg::HelpPictureOptions, Of(Setting::ImageHeight), Of(Setting::ImageSpace),
                           Either(Setting::Crop.Default, TMsg::HelpCut, TMsg::HelpNotCut),
                           Range(0, MaxCropOffset, DefaultCropOffset), Icons[Setting::Icon.Default],
                           Setting::Text.Default, Setting::TextFont.Default, Of(Setting::TextSize),
                           Range(1, 100, JpegQualityOfPosition(Setting::JpegQuality.Default)))) +
           MessageText(Msg(TMsg::HelpOutputOptions,
                           Either(Setting::AutoAlign.Default, TMsg::HelpAligned, TMsg::HelpNotAligned),
                           Either(Setting::Metadata.Default, TMsg::HelpPut, TMsg::HelpNotPut),
                           Either(Setting::KeepGps.Default, TMsg::HelpKept, TMsg::HelpNotKept),
                           ViewLayoutId(StoredViewLayout(Setting::Layout.Default)),
                           Either(Setting::AutoWindow.Default, TMsg::HelpAligned, TMsg::HelpNotAligned),
                           Range(-MaxWindowShiftOption, MaxWindowShiftOption, 0)));
}

std::string VersionText(const std::string& ProgramPath)
{
    TVersionStrings Rec;
    GetVersionStrings(ProgramPath, Rec);
    if (Rec.ProductVersion.empty())
        return MessageText(TMsg::NoVersionInformation);
    const std::string Product = Rec.ProductName.empty() ? std::string("Pairlume") : Rec.ProductName;
    std::string Text = MessageText(Msg(TMsg::ProductVersion, Product, Rec.ProductVersion));
    if (!Rec.FileDescription.empty())
        Text += Rec.FileDescription + "\n";
    if (!Rec.LegalCopyright.empty())
        Text += Rec.LegalCopyright + "\n";
    return Text;
}

std::string CannotWriteOutputText(int Error)
{
    return MessageText(Error != 0 ? Msg(TMsg::CannotWriteOutputBecause, FileErrorText(Error))
                                  : TMessage(TMsg::CannotWriteOutput));
}

std::string ErrorLine(const Exception& Error, const std::string& Reading)
{
    // A copy, since Error is const; a file it already carries takes precedence over Reading.
    Exception Named = Error;
    if (!Reading.empty())
        Named.SetFileIfNone(Reading, TFileNaming::Reading);
    return LineText(Named);
}

int RunInformationCommand(const TCommandLine& Line, const std::string& ProgramPath, std::ostream& Out,
                          std::ostream& Err)
{
    // A usage error wins over --help and --version, and help wins over version, when several are
    // given.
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
        } catch (const Exception& Error) {
            Err << MessageText(Msg(TMsg::VersionUnreadable, Error.Message()), Error.File());
            return 1;
        } catch (const std::exception& Error) {
            Err << MessageText(Msg(TMsg::VersionUnreadable, Error.what()));
            return 1;
        }
    }
    // A text that did not reach its reader (a full disk, a closed pipe) is a
    // failure, as in other tools.
    errno = 0;
    Out << Text;
    // Flushed before the check, since a short text may wait in the buffer and its write fail only
    // now. errno was cleared beforehand, so a value left by an earlier call is not given as the
    // reason; if it is still 0, the message names none.
    Out.flush();
    if (!Out) {
        Err << CannotWriteOutputText(errno);
        Err.flush();
        return 1;
    }
    return 0;
}

} // namespace pairlume
