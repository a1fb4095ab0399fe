#include "cli/MeasureAlignmentCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "cli/CommandLine.h"
#include "engine/PictureFiles.h"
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
    if (Argc != 4) {
        Say(stderr, "使い方: duplora --measure-alignment 左の画像 右の画像");
        return 2;
    }
    TBitmap Pictures[2];
    for (int Side = 0; Side < 2; ++Side) {
        const std::string Path = Argv[2 + Side];
        try {
            LoadImageFile(Path, Pictures[Side]);
        } catch (...) {
            // Other libraries speak English; the user is told in the program's words.
            Say(stderr, Path + ": " + MessageOf(std::current_exception(), "画像を読み込めません"));
            return 1;
        }
    }
    const TStereoAlignment A = MeasureStereoAlignment(Pictures[0], Pictures[1]);
    if (!A.Aligned) {
        Say(stderr, "位置合わせできません");
        return 3;
    }
    const std::string Json = "{\"vertical_px\": " + FixedDecimals(A.VerticalPx, 2) + ", \"rotation_deg\": " +
                             FixedDecimals(A.RotationDeg, 4) + ", \"scale\": " + FixedDecimals(A.Scale, 5) +
                             ", \"residual_px\": " + FixedDecimals(A.ResidualPx, 2) +
                             ", \"matches\": " + std::to_string(A.Matches) + "}";
    if (!Say(stdout, Json)) {
        std::fputs(CannotWriteOutputText(errno).c_str(), stderr);
        return 1;
    }
    return 0;
}

} // namespace pairlume
