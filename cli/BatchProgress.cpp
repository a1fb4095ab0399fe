/*
 * Reports a batch's progress on a file descriptor, as a bar redrawn in place on a terminal or as
 * plain lines elsewhere. Each finished pair must be reported by exactly one outcome call, since
 * those calls raise the counters whose sum drives the bar, the numbering and the time estimate.
 * Messages go through Line, which clears the bar, writes the text and has Refresh draw the bar
 * again. Finish comes last, as it switches the redrawing off for good.
 */
#include "cli/BatchProgress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "cli/CommandLine.h"
#include "platform/Exception.h"
#include "platform/Utf8.h"

namespace pairlume {

namespace {

// Columns a character takes on a terminal: East Asian wide and full-width
// characters two, everything else one.
int ColumnsOf(char32_t C)
{
    const bool Wide = (C >= 0x1100 && C <= 0x115F) || (C >= 0x2E80 && C <= 0xA4CF) || (C >= 0xAC00 && C <= 0xD7A3) ||
                      (C >= 0xF900 && C <= 0xFAFF) || (C >= 0xFE30 && C <= 0xFE4F) || (C >= 0xFF00 && C <= 0xFF60) ||
                      (C >= 0xFFE0 && C <= 0xFFE6) || (C >= 0x1F300 && C <= 0x1FAFF) || (C >= 0x20000 && C <= 0x3FFFD);
    return Wide ? 2 : 1;
}

// Text cut to at most Columns columns.
std::string FitColumns(const std::string& Text, int Columns)
{
    std::string Result;
    int Used = 0;
    for (const char32_t C : DecodeUtf8(Text)) {
        const int W = ColumnsOf(C);
        // A two-column character that would cross the limit is left out whole, so the result can
        // end a column short: of 5 columns, two wide characters use 4 and a third stops the loop.
        if (Used + W > Columns)
            break;
        Used += W;
        AppendUtf8(Result, C);
    }
    return Result;
}

int TerminalColumns(int Fd)
{
    winsize Size{};
    if (::ioctl(Fd, TIOCGWINSZ, &Size) == 0 && Size.ws_col > 0)
        return Size.ws_col;
    return 80;
}

// Goes on after a partial write or a signal; any other failure drops the rest of the text without
// telling the caller.
void WriteAll(int Fd, const std::string& Text)
{
    std::size_t Done = 0;
    while (Done < Text.size()) {
        const ssize_t N = ::write(Fd, Text.data() + Done, Text.size() - Done);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            return;
        Done += std::size_t(N);
    }
}

} // namespace

std::string FormatDuration(double Seconds)
{
    // Rounding comes before the split into units, so 59.6 seconds become 60 and print as "1:00",
    // not "0:60". A negative time counts as 0.
    const long Total = std::lround(std::max(0.0, Seconds));
    if (Total >= 3600)
        return Format("%ld:%02ld:%02ld", Total / 3600, Total / 60 % 60, Total % 60);
    return Format("%ld:%02ld", Total / 60, Total % 60);
}

std::string ProgressBarLine(std::size_t Done, std::size_t Total, const std::string& Current, double Elapsed,
                            int Columns)
{
    constexpr int BarWidth = 20;
    // Rounded down: 3 of 7 gives 60 / 7 = 8 marks. Done must not exceed Total, or the number of
    // dashes would go negative.
    const int Filled = Total == 0 ? BarWidth : int(Done * BarWidth / Total);
    std::string Bar = "[";
    Bar.append(std::size_t(Filled), '#');
    Bar.append(std::size_t(BarWidth - Filled), '-');
    Bar += "]";
    // The average time per finished pair times the pairs left: 4 of 10 done after 20 seconds gives
    // 5 * 6 = 30, shown as "0:30".
    const TMessage Left = Done == 0 ? TMessage(TMsg::ProgressTimeUnknown)
                                    : MessageArgs::Of(FormatDuration(Elapsed / double(Done) * double(Total - Done)));
    const std::string Taken = FormatDuration(Elapsed);
    const TMessage Line = Current.empty() ? Msg(TMsg::ProgressBar, Bar, Done, Total, Taken, Left)
                                          : Msg(TMsg::ProgressBarWithFile, Bar, Done, Total, Taken, Left, Current);
    return FitColumns(MessageText(Line), std::max(Columns - 1, 1));
}

TBatchProgress::TBatchProgress(int Fd, bool Terminal, std::size_t Total, bool Aligning)
    : FFd(Fd), FTerminal(Terminal), FTotal(Total), FAligning(Aligning), FStart(std::chrono::steady_clock::now())
{
}

double TBatchProgress::Elapsed() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
}

void TBatchProgress::Line(const TMessage& Message)
{
    const std::string Text = MessageText(Message);
    // On a terminal the line replaces the bar, which is drawn again below it.
    // Line ends inside a message (a file name on a line of its own) become
    // plain line feeds; what is no text is spelt out.
    WriteAll(FFd, (FTerminal && FBarShown ? "\r\x1b[K" : "") + PrintableLines(Text) + "\n");
    FBarShown = false;
    if (FTerminal)
        Refresh();
}

void TBatchProgress::Started(const std::string& File)
{
    FCurrent = PrintableText(File);
    if (FTerminal)
        Refresh();
}

void TBatchProgress::Composed(const std::string& Output)
{
    ++FComposed;
    if (FTerminal)
        Refresh();
    else
        Line(Msg(TMsg::ProgressComposed, Done(), FTotal, Output));
}

void TBatchProgress::ComposedUnaligned(const std::string& Output, const TMessage& Warning)
{
    // Not part of Done(), because Composed below counts the same pair.
    ++FUnaligned;
    Line(Warning);
    Composed(Output);
}

void TBatchProgress::Skipped(const std::string& Output)
{
    ++FSkipped;
    Line(Msg(TMsg::ProgressSkipped, Done(), FTotal, Output));
}

void TBatchProgress::Failed(const Exception& Error, const std::string& Reading)
{
    ++FFailed;
    Line(Msg(TMsg::ProgressFailed, Done(), FTotal, ErrorLine(Error, Reading)));
}

void TBatchProgress::Note(const TMessage& Message)
{
    Line(Message);
}

void TBatchProgress::Refresh()
{
    if (!FTerminal)
        return;
    const std::string Bar = ProgressBarLine(Done(), FTotal, FCurrent, Elapsed(), TerminalColumns(FFd));
    // The old bar is overwritten from its first column, then any leftover tail is erased. Without
    // a line feed the cursor stays on this line, where the next "\r" finds it.
    WriteAll(FFd, "\r" + Bar + "\x1b[K");
    FBarShown = true;
}

void TBatchProgress::Finish(bool Interrupted)
{
    if (FTerminal && FBarShown)
        WriteAll(FFd, "\r\x1b[K");
    FBarShown = false;
    // Must be off before the closing Line call, which would otherwise draw the bar again below the
    // summary.
    FTerminal = false;
    const TMessage Unaligned = FAligning ? Msg(TMsg::SummaryUnaligned, FUnaligned) : TMessage();
    TMessage Summary = Msg(TMsg::Summary, FComposed, Unaligned, FSkipped, FFailed);
    if (Interrupted)
        Summary = Msg(TMsg::SummaryInterrupted, Summary, FTotal - Done());
    Line(Msg(TMsg::SummaryWithTime, Summary, FormatDuration(Elapsed())));
}

} // namespace pairlume
