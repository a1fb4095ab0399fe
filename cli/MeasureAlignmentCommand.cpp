#include "cli/MeasureAlignmentCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "cli/CommandLine.h"
#include "engine/PairSession.h"
#include "engine/StereoAlignment.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/Utf8.h"

namespace pairlume {

namespace {

// False when the text did not reach its reader.
bool Say(std::FILE* To, const std::string& Text)
{
    errno = 0;
    std::fputs(PrintableLines(Text).c_str(), To);
    std::fputc('\n', To);
    return std::fflush(To) == 0 && !std::ferror(To);
}

} // namespace

std::optional<int> RunMeasureAlignmentCommand(int Argc, char** Argv)
{
    if (Argc < 2 || std::strcmp(Argv[1], "--measure-alignment") != 0)
        return std::nullopt;
    // One stereo file holds both views.
    const bool OneFile = Argc == 3 && IsStereoFileName(Argv[2]);
    if (Argc != 4 && !OneFile) {
        Say(stderr, MessageText(TMsg::MeasureUsage));
        return 2;
    }
    // As --compose opens them: a stereo file named for both sides gives its
    // two views, one named for a side the view of that side.
    const std::string LeftPath = Argv[2];
    const std::string RightPath = OneFile ? LeftPath : Argv[3];
    TPairSession Session;
    // The measurement looks at the whole pictures: they are opened whole.
    TPairSettings Settings;
    Settings.AutoAlign = true;
    Session.SetSettings(Settings);
    try {
        Session.OpenFiles(LeftPath, RightPath);
    } catch (const EMissingPart& E) {
        Say(stderr, LineText(E));
        return 1;
    } catch (...) {
        // Other libraries speak English; the user is told in the program's words.
        Say(stderr, ErrorLine(ErrorOf(std::current_exception(), TMsg::CannotReadPicture), LeftPath));
        return 1;
    }
    TStereoAlignment A;
    try {
        A = Session.MeasureAlignment();
    } catch (...) {
        Say(stderr, LineText(ErrorOf(std::current_exception())));
        return 1;
    }
    if (!A.Aligned) {
        Say(stderr, MessageText(TMsg::CannotAlign));
        return 3;
    }
    const std::string Json = "{\"vertical_px\": " + FixedDecimals(A.VerticalPx, 2) + ", \"rotation_deg\": " +
                             FixedDecimals(A.RotationDeg, 4) + ", \"scale\": " + FixedDecimals(A.Scale, 5) +
                             ", \"residual_px\": " + FixedDecimals(A.ResidualPx, 2) +
                             ", \"matches\": " + std::to_string(A.Matches) +
                             ", \"near_parallax_px\": " + FixedDecimals(A.NearParallaxPx, 2) +
                             ", \"far_parallax_px\": " + FixedDecimals(A.FarParallaxPx, 2) + "}";
    if (!Say(stdout, Json)) {
        std::fputs(CannotWriteOutputText(errno).c_str(), stderr);
        return 1;
    }
    return 0;
}

} // namespace pairlume
