// Writes the HEIF fuzzer's seeds into the folder given (tests/fuzz/make-seeds.sh
// runs it from a test build): small spatial photos made by libheif's encoder
// with their stereo group added, of every shape the reader tells apart, and
// a few files that lie in their boxes or coded sizes. Their pictures are a
// few coding blocks, so that the fuzzer's time goes into variety.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/HeicTestFiles.h"

using namespace pairlume;
using namespace pairlume::tests;

namespace {

std::filesystem::path Folder;

void Put(const std::string& Name, const TBytes& Bytes)
{
    std::ofstream(Folder / Name, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()),
                                                         std::streamsize(Bytes.size()));
}

// A little-endian Exif block holding an orientation the reader must ignore
// (the file's own transformations count).
std::string SmallExif()
{
    return std::string("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 26);
}

} // namespace

int main(int Argc, char** Argv)
{
    if (Argc != 2) {
        std::fprintf(stderr, "usage: MakeHeicSeeds FOLDER\n");
        return 2;
    }
    Folder = Argv[1];
    std::filesystem::create_directories(Folder);

    TBitmap L, R;
    DrawQuadrants(L, 24, 16, {RGB(220, 40, 40), RGB(40, 200, 40), RGB(40, 40, 220), RGB(230, 220, 30)});
    DrawQuadrants(R, 24, 16, {RGB(40, 200, 210), RGB(200, 40, 200), RGB(235, 235, 235), RGB(30, 30, 30)});
    TBitmap Odd;
    DrawQuadrants(Odd, 17, 11, {RGB(10, 10, 10), RGB(250, 250, 250), RGB(128, 0, 0), RGB(0, 0, 128)});

    const THeicFile Grid = EncodeHeic({{&L}, {&R}}, 0, true, 50);
    const TBytes Pair = WithStereoGroup(Grid, Grid.Ids[0], Grid.Ids[1]);
    Put("pair-grid.heic", Pair);
    const THeicFile Plain = EncodeHeic({{&R}, {&L}}, 0, false, 50);
    const TBytes PlainPair = WithStereoGroup(Plain, Plain.Ids[1], Plain.Ids[0]);
    Put("pair-plain-right-primary.heic", PlainPair);
    Put("pair-odd-size.heic", [&] {
        const THeicFile F = EncodeHeic({{&Odd}, {&Odd}}, 1, false, 50);
        return WithStereoGroup(F, F.Ids[0], F.Ids[1]);
    }());
    Put("pair-oriented-exif-alpha.heic", [&] {
        THeicView A{&L, 6}, B{&R, 2};
        A.Exif = SmallExif();
        B.Opacity = 128;
        const THeicFile F = EncodeHeic({A, B}, 0, true, 50);
        return WithStereoGroup(F, F.Ids[0], F.Ids[1]);
    }());
    Put("pair-nclx-p3.heic", [&] {
        THeicView A{&L}, B{&R};
        A.NclxPrimaries = B.NclxPrimaries = 12;
        A.NclxTransfer = B.NclxTransfer = 13;
        const THeicFile F = EncodeHeic({A, B}, 0, false, 50);
        return WithStereoGroup(F, F.Ids[0], F.Ids[1]);
    }());
    Put("pair-three-entities.heic", InsertIntoMeta(Grid.File, GroupBox("ster", 1000, {Grid.Ids[1], Grid.Ids[0], 7})));
    Put("one-picture.heic", EncodeHeic({{&L, 7}}, 0, true, 50).File);
    Put("two-pictures-no-group.heic", Grid.File);

    const std::size_t Meta = *FindBox(Pair, {"meta"});
    const std::size_t Ster = *FindBox(Pair, {"meta", "grpl", "ster"});
    TBytes Huge = Pair;
    Put32(Huge, Ster + 16, 0xFFFFFFFFu);
    Put("ster-count-huge.heic", Huge);
    TBytes Version = Pair;
    Version[Meta + 8] = 1;
    Put("meta-version-1.heic", Version);
    Put("missing-view.heic", InsertIntoMeta(Grid.File, GroupBox("ster", 1000, {Grid.Ids[0], 999})));
    Put("sps-16384.heic", SetCodedSize(PlainPair, 0, 16384, 16384));
    Put("sps-misaligned.heic", SetCodedSize(PlainPair, 0, 65, 48));
    TBytes View = Pair;
    const std::size_t Ispe = *FindBox(View, {"meta", "iprp", "ipco", "ispe"}, 1);
    Put32(View, Ispe + 12, 60000);
    Put32(View, Ispe + 16, 60000);
    Put("huge-view.heic", View);
    return 0;
}
