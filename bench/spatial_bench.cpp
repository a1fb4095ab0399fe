// The spatial-photo row of the README's speed figures: makes a spatial HEIC
// file from two pictures (libheif's encoder, the stereo group added by the
// tests' HEIC writer), and times the HEVC decode alone, the floor that
// opening such a file cannot go below.
//
//     spatial_bench --make PAIR.heic LEFT.jpg RIGHT.jpg [QUALITY]
//     spatial_bench --decode PAIR.heic [REPEAT]
//
// --decode prints one JSON line per run: the primary image decoded to
// interleaved RGB by libheif alone ("one_view_s"), then both images one
// after the other ("two_views_s"). pairbench PAIR.heic HEIGHT times the
// program's own opening of the same file.
#include <libheif/heif.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/PictureFormats.h"
#include "platform/Exception.h"
#include "platform/ReadFileBytes.h"
#include "tests/HeicTestFiles.h"

using namespace pairlume;

namespace {

// A picture file opened whole, as a side is.
void LoadImageFile(const std::string& File, TBitmap& Picture)
{
    Picture.Assign(OpenSource(File, TFileView::Left)->Picture());
}

} // namespace

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point A, TClock::time_point B) { return std::chrono::duration<double>(B - A).count(); }

int Make(const std::string& Out, const std::string& LeftFile, const std::string& RightFile, int Quality)
{
    TBitmap L, R;
    LoadImageFile(LeftFile, L);
    LoadImageFile(RightFile, R);
    L.SetPixelFormat(pf24bit);
    R.SetPixelFormat(pf24bit);
    tests::THeicView Left, Right;
    Left.Picture = &L;
    Right.Picture = &R;
    const tests::THeicFile Heic = tests::EncodeHeic({Left, Right}, 0, true, Quality);
    const tests::TBytes Pair = tests::WithStereoGroup(Heic, Heic.Ids[0], Heic.Ids[1]);
    std::ofstream(Out, std::ios::binary).write(reinterpret_cast<const char*>(Pair.data()), std::streamsize(Pair.size()));
    return 0;
}

// Decodes one top-level image of the file to RGB; false when libheif fails.
bool DecodeOne(heif_context* Ctx, heif_item_id Id)
{
    heif_image_handle* H = nullptr;
    if (heif_context_get_image_handle(Ctx, Id, &H).code != heif_error_Ok)
        return false;
    heif_image* Image = nullptr;
    const bool Ok =
        heif_decode_image(H, &Image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code == heif_error_Ok;
    heif_image_release(Image);
    heif_image_handle_release(H);
    return Ok;
}

int Decode(const std::string& File, int Repeat)
{
    const std::vector<std::uint8_t> Bytes = ReadFileBytes(File);
    for (int Run = 1; Run <= Repeat; ++Run) {
        heif_context* Ctx = heif_context_alloc();
        if (heif_context_read_from_memory_without_copy(Ctx, Bytes.data(), Bytes.size(), nullptr).code != heif_error_Ok)
            return 1;
        heif_item_id Ids[2] = {};
        if (heif_context_get_list_of_top_level_image_IDs(Ctx, Ids, 2) != 2)
            return 1;
        const auto T0 = TClock::now();
        const bool One = DecodeOne(Ctx, Ids[0]);
        const auto T1 = TClock::now();
        const bool Two = DecodeOne(Ctx, Ids[0]) && DecodeOne(Ctx, Ids[1]);
        const auto T2 = TClock::now();
        heif_context_free(Ctx);
        if (!One || !Two)
            return 1;
        std::printf("{\"run\": %d, \"one_view_s\": %.4f, \"two_views_s\": %.4f}\n", Run, Seconds(T0, T1),
                    Seconds(T1, T2));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    heif_init(nullptr);
    const std::vector<std::string> A(argv + 1, argv + argc);
    try {
        if (A.size() >= 4 && A.size() <= 5 && A[0] == "--make")
            return Make(A[1], A[2], A[3], A.size() == 5 ? std::atoi(A[4].c_str()) : 90);
        if (A.size() >= 2 && A.size() <= 3 && A[0] == "--decode")
            return Decode(A[1], A.size() == 3 ? std::atoi(A[2].c_str()) : 5);
    } catch (const Exception& E) {
        std::fprintf(stderr, "spatial_bench: %s\n", LineText(E).c_str());
        return 1;
    }
    std::fprintf(stderr, "usage: spatial_bench --make PAIR.heic LEFT.jpg RIGHT.jpg [QUALITY]\n"
                         "       spatial_bench --decode PAIR.heic [REPEAT]\n");
    return 2;
}
