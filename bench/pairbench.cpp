// The program's whole path from two picture files to the JPEG page, timed:
// what opening a pair (load both files, convert them to 24 bits, recompose
// both sides) and then showing the JPEG page (encode the composite at the
// slider's quality, decode the bytes for the preview) cost.
//
//     pairbench LEFT RIGHT HEIGHT [--crop] [--quality P] [--layout WORD] [--repeat N] [--straight] [--verify]
//               [--ppm FILE]
//     pairbench PAIR.mpo HEIGHT [the same options]
//     pairbench LEFT.jpg RIGHT.jpg HEIGHT --write-mpo PAIR.mpo
//
// A stereo file (.mpo, .jps) in place of the two files opens as the window
// opens one: both views from the one file, decoded at the same time
// (--straight: one view after the other). --write-mpo joins two JPEG files
// into a two-image MPO, for the stereo runs, and does nothing else.
// Each run starts from a window as it stands after its creation (empty
// sources, composed once, so the caption's font is open) and prints one JSON
// line. --straight times the one-file-after-the-other path with every copy
// the plain steps make (the whole sources decoded, then scaled); --verify
// then runs both paths once more and fails unless sources, composite, JPEG
// bytes and preview are the same bytes. --ppm writes
// the last composite as a PPM file, for other encoders to compare with.
// --layout takes the command line's words (sbs, anaglyph, ...); compose_s is
// a second composition from the same squares, what choosing a layout costs.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "engine/MpoFile.h"
#include "engine/PairSession.h"
#include "engine/PictureFormats.h"
#include "engine/Resample.h"
#include "engine/SettingsTable.h"
#include "engine/ViewLayout.h"
#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/JPEGImage.h"
#include "platform/ReadFileBytes.h"

using namespace pairlume;

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point A, TClock::time_point B) { return std::chrono::duration<double>(B - A).count(); }

double PeakRssMb()
{
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return double(Usage.ru_maxrss) / 1024.0;
}

struct TOptions {
    std::string Left, Right;
    int Height = 0;
    bool Crop = false;
    int Position = 2;
    TViewLayout Layout = TViewLayout::SideBySide;
    int Repeat = 1;
    bool Straight = false;
    bool Verify = false;
    std::string Ppm;
    std::string WriteMpo;
};

bool IsFile(const std::string& Path)
{
    std::error_code E;
    return std::filesystem::is_regular_file(Path, E);
}

TPairSettings Settings(const TOptions& O)
{
    TPairSettings S;
    S.ImageHeight = O.Height;
    S.Crop = O.Crop;
    S.CropOffset = 50;
    S.Space = 10;
    S.Icon = 2;
    S.Text = "ふろくのビュアーで覗きましょう";
    S.TextFont = "ＭＳ Ｐ明朝";
    S.TextSize = 18;
    S.Layout = O.Layout;
    S.JpegQuality = std::uint8_t(100 - 10 * O.Position);
    return S;
}

// Opening a pair as the window does (the session's opening), or, Straight,
// each file decoded whole one after the other and handed over as a picture.
void OpenPair(TPairSession& W, const TOptions& O, bool Straight)
{
    const std::string L = IsFile(O.Left) ? O.Left : std::string();
    const std::string R = IsFile(O.Right) ? O.Right : std::string();
    if (L.empty() || R.empty())
        throw Exception(TMessage::Verbatim("ファイルがありません"));
    if (!Straight) {
        W.OpenFiles(L, R);
        return;
    }
    const bool OneFile = L == R && IsStereoFileName(L);
    for (const TPairSide Side : {TPairSide::Left, TPairSide::Right}) {
        const TSource Source = OpenSource(Side == TPairSide::Left ? L : R,
                                          OneFile && Side == TPairSide::Right ? TFileView::Right : TFileView::Left);
        TBitmap Picture;
        Picture.Assign(Source->Picture());
        W.SetPicture(Side, Picture, Source->Name());
    }
}

// The JPEG page's refresh: encode, bytes to memory, decode for the preview;
// Straight, through a stream and a second object, as plain steps would.
void UpdateJpegPreview(TPairSession& W, bool Straight, TBitmap& StraightPreview)
{
    const TBitmap& C = W.Composite();
    if (std::int64_t(C.Width()) * C.Height() <= 0)
        throw Exception(TMessage::Verbatim("合成画像が空です"));
    if (!Straight) {
        W.JpegPreview();
        return;
    }
    TJPEGImage Jpeg;
    Jpeg.SetProgressiveEncoding(true);
    Jpeg.SetCompressionQuality(W.Settings().JpegQuality);
    Jpeg.SetFullColourResolution(KeepsFullColourResolution(W.CompositeLayout()));
    Jpeg.Assign(C);
    Jpeg.Compress();
    std::stringstream Stream;
    Jpeg.SaveToStream(Stream);
    Stream.seekg(0);
    TJPEGImage Temporary;
    Temporary.LoadFromStream(Stream);
    Temporary.DecodeTo(StraightPreview);
}

bool SamePicture(const TBitmap& A, const TBitmap& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat() ||
        A.Palette() != B.Palette())
        return false;
    const std::size_t Bytes = std::size_t(BitsPerPixel(A.PixelFormat())) * std::size_t(A.Width()) / 8;
    for (int Y = 0; Y < A.Height(); ++Y)
        if (std::memcmp(A.ScanLine(Y), B.ScanLine(Y), Bytes) != 0)
            return false;
    return true;
}

void WritePpm(const TBitmap& Picture, const std::string& FileName)
{
    std::FILE* F = std::fopen(FileName.c_str(), "wb");
    if (!F)
        throw Exception(TMessage::Verbatim("ファイル " + FileName + " を作成できません"));
    std::fprintf(F, "P6\n%d %d\n255\n", Picture.Width(), Picture.Height());
    std::string Row(std::size_t(Picture.Width()) * 3, '\0');
    for (int Y = 0; Y < Picture.Height(); ++Y) {
        for (int X = 0; X < Picture.Width(); ++X) {
            const TColor C = Picture.Pixel(X, Y);
            Row[std::size_t(X) * 3] = char(GetRValue(C));
            Row[std::size_t(X) * 3 + 1] = char(GetGValue(C));
            Row[std::size_t(X) * 3 + 2] = char(GetBValue(C));
        }
        std::fwrite(Row.data(), 1, Row.size(), F);
    }
    if (std::fclose(F) != 0)
        throw Exception(TMessage::Verbatim("ファイル " + FileName + " に書き込めません"));
}

int Usage()
{
    std::fprintf(stderr, "usage: pairbench LEFT RIGHT HEIGHT [--crop] [--quality P] [--layout WORD] [--repeat N] "
                         "[--straight] [--verify] [--ppm FILE]\n"
                         "       pairbench PAIR.mpo HEIGHT [options]\n"
                         "       pairbench LEFT.jpg RIGHT.jpg HEIGHT --write-mpo PAIR.mpo\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    TOptions O;
    int Positional = 0;
    for (int I = 1; I < argc; ++I) {
        const std::string A = argv[I];
        if (A == "--crop")
            O.Crop = true;
        else if (A == "--straight")
            O.Straight = true;
        else if (A == "--verify")
            O.Verify = true;
        else if (A == "--layout" && I + 1 < argc) {
            const auto Layout = ViewLayoutOfId(argv[++I]);
            if (!Layout)
                return Usage();
            O.Layout = *Layout;
        } else if (A == "--ppm" && I + 1 < argc)
            O.Ppm = argv[++I];
        else if (A == "--write-mpo" && I + 1 < argc)
            O.WriteMpo = argv[++I];
        else if ((A == "--quality" || A == "--repeat") && I + 1 < argc)
            (A == "--quality" ? O.Position : O.Repeat) = std::atoi(argv[++I]);
        else if (Positional == 0 && !A.starts_with("--") && IsStereoFileName(A))
            O.Left = O.Right = A, Positional += 2; // both views from one file
        else if (Positional == 0 && !A.starts_with("--"))
            O.Left = A, ++Positional;
        else if (Positional == 1 && !A.starts_with("--"))
            O.Right = A, ++Positional;
        else if (Positional == 2 && !A.starts_with("--"))
            O.Height = std::atoi(A.c_str()), ++Positional;
        else
            return Usage();
    }
    if (Positional != 3 || !Setting::ImageHeight.Allows(O.Height) || O.Position < 0 || O.Position > 10 || O.Repeat < 1)
        return Usage();

    try {
        if (!O.WriteMpo.empty()) {
            const auto Mpo = MakeMpo(ReadFileBytes(O.Left), ReadFileBytes(O.Right));
            if (!WriteFileAtomic(O.WriteMpo, std::string_view(reinterpret_cast<const char*>(Mpo.data()), Mpo.size())))
                throw Exception(TMessage::Verbatim("ファイル " + O.WriteMpo + " を作成できません"));
            return 0;
        }
        const TPairSettings S = Settings(O);
        for (int Run = 0; Run < O.Repeat; ++Run) {
            TPairSession W;
            TBitmap StraightPreview;
            W.SetSettings(S);
            W.Compose(); // as the window's creation does
            const auto T0 = TClock::now();
            OpenPair(W, O, O.Straight);
            const auto T1 = TClock::now();
            W.Compose();
            const auto T2 = TClock::now();
            UpdateJpegPreview(W, O.Straight, StraightPreview);
            const auto T3 = TClock::now();
            // Outside the whole job: the composite made once more from the
            // same squares, as choosing a layout in the window makes it.
            TPairSettings Other = S;
            Other.Layout = S.Layout == TViewLayout::SideBySide ? TViewLayout::Anaglyph : TViewLayout::SideBySide;
            W.SetSettings(Other);
            W.Compose();
            const auto T3a = TClock::now();
            W.SetSettings(S);
            W.Compose();
            const auto T4 = TClock::now();
            const std::size_t JpegBytes = O.Straight ? 0 : W.Output(TOutputFormat::Jpeg).size();
            std::printf("{\"run\": %d, \"height\": %d, \"crop\": %s, \"quality\": %d, \"layout\": \"%s\", "
                        "\"path\": \"%s\", \"load_s\": %.4f, \"recompose_s\": %.4f, \"jpeg_s\": %.4f, "
                        "\"total_s\": %.4f, \"compose_s\": %.4f, \"peak_rss_mb\": %.1f, \"composite\": \"%dx%d\", "
                        "\"jpeg_bytes\": %zu}\n",
                        Run + 1, O.Height, O.Crop ? "true" : "false", 100 - 10 * O.Position,
                        std::string(ViewLayoutId(O.Layout)).c_str(), O.Straight ? "straight" : "concurrent",
                        Seconds(T0, T1), Seconds(T1, T2), Seconds(T2, T3), Seconds(T0, T3), Seconds(T3a, T4),
                        PeakRssMb(), W.Composite().Width(), W.Composite().Height(), JpegBytes);
            std::fflush(stdout);

            if (!O.Ppm.empty() && Run + 1 == O.Repeat)
                WritePpm(W.Composite(), O.Ppm);
        }
        // After the timed runs, so that their peak memory is their own.
        if (O.Verify) {
            TPairSession A, B;
            TBitmap StraightPreview;
            for (TPairSession* W : {&A, &B}) {
                const bool Straight = W == &A;
                W->SetSettings(S);
                W->Compose();
                OpenPair(*W, O, Straight);
                W->Compose();
                UpdateJpegPreview(*W, Straight, StraightPreview);
            }
            const auto Side = [](TPairSession& W, TPairSide S) -> const TBitmap& { return W.Source(S)->Picture(); };
            const bool Same = SamePicture(A.Composite(), B.Composite()) &&
                              SamePicture(StraightPreview, B.JpegPreview()) &&
                              SamePicture(Side(A, TPairSide::Left), Side(B, TPairSide::Left)) &&
                              SamePicture(Side(A, TPairSide::Right), Side(B, TPairSide::Right)) &&
                              A.Output(TOutputFormat::Jpeg) == B.Output(TOutputFormat::Jpeg);
            // The scaled pictures against the resampler's extended-precision steps alone.
            bool SameScaled = true;
            for (const TPairSide S : {TPairSide::Left, TPairSide::Right}) {
                const TBitmap& Source = Side(A, S);
                const int NewWidth = int(std::int64_t(Source.Width()) * O.Height / Source.Height());
                SameScaled = SameScaled && SamePicture(*ResizeIntegralWith(Source, NewWidth, O.Height, false, true),
                                                       *ResizeIntegralWith(Source, NewWidth, O.Height, false, false));
            }
            if (!Same || !SameScaled) {
                std::fprintf(stderr, "pairbench: the two paths give different results\n");
                return 1;
            }
            std::fprintf(stderr, "pairbench: both paths give the same bytes\n");
        }
    } catch (const Exception& E) {
        std::fprintf(stderr, "pairbench: %s\n", LineText(E).c_str());
        return 1;
    } catch (const std::exception& E) {
        std::fprintf(stderr, "pairbench: %s\n", E.what());
        return 1;
    }
    return 0;
}
