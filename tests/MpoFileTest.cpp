// Multi-Picture files: an MPO written from two JPEGs is read back by
// exiftool as a two-image disparity pair whose images decode to the pictures
// encoded, and indexes that lie are refused with a message or read as a
// plain JPEG, never followed outside the file.
#include "engine/MpoFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "StereoTestFiles.h"
#include "TestFiles.h"
#include "platform/Exception.h"
#include "platform/JPEGImage.h"

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

const std::string BrokenIndex =
    "MPO ファイルの画像の索引 (MP Index IFD) が壊れているため、2 枚目の画像を読み込めません";
const std::string SecondCutShort = "MPO ファイルが途中で切れていて、2 枚目の画像が最後までないため、読み込めません";

class MpoFile : public TStereoFolderTest {
protected:
    void SetUp() override
    {
        TStereoFolderTest::SetUp();
        DrawMarked(LeftPicture, 32, 24, RGB(200, 60, 60));
        DrawMarked(RightPicture, 32, 24, RGB(60, 60, 200));
        First = EncodeJpeg(LeftPicture);
        Second = EncodeJpeg(RightPicture, 80, true);
    }

    static bool DecodesLike(const TBytes& Bytes, const TBytes& Jpeg)
    {
        TBitmap A, B;
        DecodeJpeg(Bytes.data(), Bytes.size(), A);
        DecodeJpeg(Jpeg.data(), Jpeg.size(), B);
        return SamePicture(A, B);
    }

    TBitmap LeftPicture, RightPicture;
    TBytes First, Second;
};

// Reads a big-endian number of the written index.
std::uint32_t Be32(const TBytes& B, std::size_t At)
{
    return (std::uint32_t(B[At]) << 24) | (std::uint32_t(B[At + 1]) << 16) | (std::uint32_t(B[At + 2]) << 8) | B[At + 3];
}
void PutBe32(TBytes& B, std::size_t At, std::uint32_t V)
{
    for (int I = 0; I < 4; ++I)
        B[At + std::size_t(I)] = std::uint8_t(V >> (24 - 8 * I));
}
void PutBe16(TBytes& B, std::size_t At, std::uint16_t V)
{
    B[At] = std::uint8_t(V >> 8);
    B[At + 1] = std::uint8_t(V);
}

} // namespace

TEST_F(MpoFile, ExiftoolReadsTheWrittenPairBack)
{
    const TBytes Mpo = MakeMpo(First, Second);
    const fs::path File = Dir / "pair.mpo";
    WriteBytes(File, Mpo);
    const std::string F = "'" + File.string() + "'";

    auto Tag = [&](const std::string& Name) { return ExifTool("-s3 -n " + Name + " " + F); };
    EXPECT_EQ(Tag("-MPF0:NumberOfImages"), "2\n");
    EXPECT_EQ(Tag("-MPF0:MPFVersion"), "0100\n");
    EXPECT_EQ(Tag("-MPF0:MPIndividualNum"), "1\n");
    // Both of MP type "Multi-frame Disparity", the first the representative image.
    EXPECT_EQ(ExifTool("-s3 -MPImage1:MPImageType -MPImage2:MPImageType " + F),
              "Multi-frame Disparity\nMulti-frame Disparity\n");
    EXPECT_EQ(ExifTool("-s3 -MPImage1:MPImageFlags -MPImage1:MPImageFormat " + F), "Representative image\nJPEG\n");
    const std::size_t FirstLength = std::stoul(Tag("-MPImage1:MPImageLength"));
    EXPECT_EQ(Tag("-MPImage1:MPImageStart"), "0\n");
    EXPECT_EQ(Tag("-MPImage2:MPImageStart"), std::to_string(FirstLength) + "\n");
    EXPECT_EQ(Tag("-MPImage2:MPImageLength"), std::to_string(Mpo.size() - FirstLength) + "\n");

    // The extracted second image is a JPEG of its own whose attribute IFD
    // numbers it 2, and it decodes to the picture encoded.
    const fs::path Extracted = Dir / "second.jpg";
    ASSERT_EQ(std::system(("exiftool -b -MPImage2 " + F + " > '" + Extracted.string() + "'").c_str()), 0);
    const TBytes Image2 = ReadBytes(Extracted);
    EXPECT_EQ(Image2.size(), Mpo.size() - FirstLength);
    EXPECT_EQ(ExifTool("-s3 -n -MPIndividualNum -BaseViewpointNum '" + Extracted.string() + "'"), "2\n1\n");
    EXPECT_TRUE(DecodesLike(Image2, Second));
    const TBytes Image1(Mpo.begin(), Mpo.begin() + std::ptrdiff_t(FirstLength));
    EXPECT_TRUE(DecodesLike(Image1, First));

    // The program's own reading finds the same two images.
    const auto Images = ReadMpoImages(Mpo.data(), Mpo.size());
    ASSERT_EQ(Images.size(), 2u);
    EXPECT_EQ(Images[0].Offset, 0u);
    EXPECT_EQ(Images[0].Size, FirstLength);
    EXPECT_EQ(Images[1].Offset, FirstLength);
    EXPECT_EQ(Images[1].Size, Mpo.size() - FirstLength);
}

TEST_F(MpoFile, SavingAPairWritesTheEncodingsOfTheJpegPage)
{
    const fs::path File = Dir / "saved.mpo";
    SaveStereoMpo(File.string(), LeftPicture, RightPicture, 70);
    const TBytes Mpo = ReadBytes(File);
    const auto Images = ReadMpoImages(Mpo.data(), Mpo.size());
    ASSERT_EQ(Images.size(), 2u);
    for (int Side = 0; Side < 2; ++Side) {
        TJPEGImage Page;
        Page.SetProgressiveEncoding(true);
        Page.SetCompressionQuality(70);
        Page.CompressFrom(Side == 0 ? LeftPicture : RightPicture);
        const TBytes View(Mpo.begin() + std::ptrdiff_t(Images[Side].Offset),
                          Mpo.begin() + std::ptrdiff_t(Images[Side].Offset + Images[Side].Size));
        EXPECT_TRUE(DecodesLike(View, Page.Data())) << Side;
    }

    // A pair with an empty side, or a folder that cannot take the file, is
    // refused; nothing is left behind and an existing file stays.
    TBitmap Empty;
    EXPECT_EQ(ErrorOf([&] { SaveStereoMpo(File.string(), LeftPicture, Empty, 70); }),
              "MPO ファイルとして保存するには左右両方の画像が必要です");
    EXPECT_EQ(ReadBytes(File), Mpo);
    const std::string Nowhere = (Dir / "missing" / "x.mpo").string();
    EXPECT_EQ(ErrorOf([&] { SaveStereoMpo(Nowhere, LeftPicture, RightPicture, 70); }),
              "ファイル " + Nowhere + " を作成できません（フォルダーが見つかりません）");
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
}

TEST_F(MpoFile, IndexesThatLieAreRefusedOrReadAsAPlainJpeg)
{
    const TBytes Good = MakeMpo(First, Second);
    const auto GoodImages = ReadMpoImages(Good.data(), Good.size());
    ASSERT_EQ(GoodImages.size(), 2u);
    const std::size_t FirstSize = GoodImages[1].Offset;
    // The written layout: APP2 after the encoder's APP0, the MP block (its
    // offsets count from there) 8 bytes into the segment, the index IFD at 8,
    // its three entries, then the two MP entries at 50.
    const std::size_t Segment = 2 + 18;
    ASSERT_EQ(Good[Segment + 1], 0xE2);
    const std::size_t Base = Segment + 8;
    const std::size_t CountValue = Base + 8 + 2 + 12 + 8;
    const std::size_t EntryCount = Base + 8 + 2 + 24 + 4;
    const std::size_t Entry2 = Base + 50 + 16;
    ASSERT_EQ(Be32(Good, CountValue), 2u);
    ASSERT_EQ(Be32(Good, Entry2 + 8), FirstSize - Base);

    struct TCase {
        const char* What;
        std::function<void(TBytes&)> Damage;
        std::size_t Images; // 0: refused as a broken index, 3: as an image cut short
    };
    const std::size_t End = Good.size();
    const TCase Cases[] = {
        {"second image at offset 0", [&](TBytes& B) { PutBe32(B, Entry2 + 8, 0); }, 0},
        {"second image past the end", [&](TBytes& B) { PutBe32(B, Entry2 + 8, std::uint32_t(End)); }, 0},
        {"second image at the largest offset", [&](TBytes& B) { PutBe32(B, Entry2 + 8, 0xFFFFFFFF); }, 0},
        // An index cannot tell a size that lies from a file cut short: the
        // image starts where it should, so the file is what is broken.
        {"second image longer than the file", [&](TBytes& B) { PutBe32(B, Entry2 + 4, Be32(B, Entry2 + 4) + 1); }, 3},
        {"second image of size 0", [&](TBytes& B) { PutBe32(B, Entry2 + 4, 0); }, 0},
        {"second image back inside the first",
         [&](TBytes& B) { PutBe32(B, Entry2 + 8, std::uint32_t(Segment - Base + 100)); }, 0},
        {"second image overlapping the end of the first",
         [&](TBytes& B) { PutBe32(B, Entry2 + 8, std::uint32_t(FirstSize - Base - 2)); }, 0},
        {"second image not a JPEG", [&](TBytes& B) { PutBe32(B, Entry2 + 8, std::uint32_t(FirstSize - Base + 2)); }, 0},
        {"first image not at the start", [&](TBytes& B) { PutBe32(B, Base + 50 + 8, 4); }, 0},
        {"first image longer than the file", [&](TBytes& B) { PutBe32(B, Base + 50 + 4, std::uint32_t(End + 1)); }, 0},
        {"first image shorter than its index", [&](TBytes& B) { PutBe32(B, Base + 50 + 4, 10); }, 0},
        {"a huge image count", [&](TBytes& B) { PutBe32(B, CountValue, 0xFFFFFFFF); }, 0},
        {"entries for more images than the block holds",
         [&](TBytes& B) { PutBe32(B, EntryCount, 16u * 0x0FFFFFFFu); }, 0},
        {"entries not a multiple of 16 bytes", [&](TBytes& B) { PutBe32(B, EntryCount, 31); }, 0},
        {"index IFD past the block", [&](TBytes& B) { PutBe32(B, Base + 4, 0x7FFFFFFF); }, 0},
        {"index IFD with more entries than the block", [&](TBytes& B) { PutBe16(B, Base + 8, 0xFFFF); }, 0},
        {"an unknown byte order", [&](TBytes& B) { B[Base] = 'X'; }, 0},
        // The index IFD's chain looping back to itself is never followed.
        {"IFD chain looping", [&](TBytes& B) { PutBe32(B, Base + 8 + 2 + 36, 8); }, 2},
        {"one image listed", [&](TBytes& B) { PutBe32(B, CountValue, 1); PutBe32(B, EntryCount, 16); }, 1},
        {"no MPF signature", [&](TBytes& B) { B[Segment + 4] = 'X'; }, 1},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        TBytes Bytes = Good;
        C.Damage(Bytes);
        if (C.Images == 0 || C.Images == 3) {
            EXPECT_EQ(ErrorOf([&] { ReadMpoImages(Bytes.data(), Bytes.size()); }),
                      C.Images == 0 ? BrokenIndex : SecondCutShort);
            continue;
        }
        const auto Images = ReadMpoImages(Bytes.data(), Bytes.size());
        ASSERT_EQ(Images.size(), C.Images);
        if (C.Images == 1) {
            EXPECT_EQ(Images[0].Offset, 0u);
            EXPECT_EQ(Images[0].Size, Bytes.size());
        }
    }

    // A JPEG held inside the first image (a thumbnail in a comment) is no
    // second image, even though it starts like one.
    TBytes WithThumbnail(First.begin(), First.begin() + std::ptrdiff_t(Segment));
    WithThumbnail.insert(WithThumbnail.end(), {0xFF, 0xFE, std::uint8_t((Second.size() + 2) >> 8), std::uint8_t(Second.size() + 2)});
    WithThumbnail.insert(WithThumbnail.end(), Second.begin(), Second.end());
    WithThumbnail.insert(WithThumbnail.end(), First.begin() + std::ptrdiff_t(Segment), First.end());
    TBytes PointsBack = MakeMpo(WithThumbnail, Second);
    const std::size_t Thumbnail = Segment + 132 + 4;
    ASSERT_EQ(PointsBack[Thumbnail + 1], 0xD8);
    PutBe32(PointsBack, Entry2 + 8, std::uint32_t(Thumbnail - Base));
    PutBe32(PointsBack, Entry2 + 4, std::uint32_t(Second.size()));
    EXPECT_EQ(ErrorOf([&] { ReadMpoImages(PointsBack.data(), PointsBack.size()); }), BrokenIndex);

    // Cut anywhere, the file is refused, read as one image or as two that
    // lie inside what is left. Cut inside the second image, it says so
    // rather than blame the index.
    for (std::size_t Keep = 0; Keep < Good.size(); Keep += 7) {
        SCOPED_TRACE(Keep);
        try {
            for (const TMpoImage& I : ReadMpoImages(Good.data(), Keep))
                EXPECT_LE(I.Offset + I.Size, Keep);
        } catch (const Exception& E) {
            EXPECT_EQ(MessageText(E.Message()), Keep >= FirstSize + 2 ? SecondCutShort : BrokenIndex);
        }
    }
}

TEST_F(MpoFile, OnlyJpegsBecomeAnMpo)
{
    const TBytes NotJpeg = {'B', 'M', 0, 0, 0, 0};
    for (const auto& [A, B] : {std::pair{NotJpeg, Second}, std::pair{First, NotJpeg}, std::pair{TBytes{}, Second}})
        EXPECT_EQ(ErrorOf([&] { MakeMpo(A, B); }), "MPO ファイルにする画像が JPEG データではありません");
}

// The views are chosen by the MP type of each entry (the low 24 bits of its
// attribute word; the top bits are flags): the first two images of type
// disparity or multi-angle. A file without two of them is no pair at all,
// whatever else it holds: a photo is never paired with its thumbnail or gain
// map. exiftool, reading the same file, says where each image lies.
TEST_F(MpoFile, TheViewsAreTheFirstTwoDisparityOrMultiAngleImages)
{
    // Four pictures of different sizes, so that each decoded view tells
    // which image it came from.
    std::vector<TBytes> Jpegs;
    for (const auto& [W, H] : {std::pair{32, 24}, std::pair{24, 18}, std::pair{16, 12}, std::pair{8, 6}}) {
        TBitmap P;
        DrawMarked(P, W, H, RGB(40 * W % 256, 90, 160));
        Jpegs.push_back(EncodeJpeg(P));
    }
    constexpr std::uint32_t Parent = 0x80000000, Child = 0x40000000, Panorama = 0x020001;
    constexpr std::uint32_t NotJpegFormat = 0x01000000;
    struct TCase {
        const char* What;
        std::vector<std::uint32_t> Attributes;
        int Left, Right; // image numbers from 1; 0: no pair
    };
    const TCase Cases[] = {
        {"a disparity pair, the first representative", {MpRepresentative | MpDisparity, MpDisparity}, 1, 2},
        {"a multi-angle pair", {MpRepresentative | MpMultiAngle, MpMultiAngle}, 1, 2},
        {"one of each", {MpDisparity, MpMultiAngle}, 1, 2},
        {"a primary image before the views", {MpRepresentative | MpBaselinePrimary, MpDisparity, MpDisparity}, 2, 3},
        {"a thumbnail between the views", {MpRepresentative | MpDisparity, MpLargeThumbnail, MpDisparity}, 1, 3},
        {"flags in the top bits", {Parent | MpRepresentative | MpDisparity, Child | MpDisparity}, 1, 2},
        {"a third view left out", {MpDisparity, MpDisparity, MpDisparity, MpDisparity}, 1, 2},
        {"a photo and its gain map", {MpRepresentative | MpBaselinePrimary, MpUndefined}, 0, 0},
        {"a view and an undefined image", {MpRepresentative | MpDisparity, MpUndefined}, 0, 0},
        {"a photo and its large thumbnail", {MpRepresentative | MpBaselinePrimary, MpLargeThumbnail}, 0, 0},
        {"panorama frames", {MpRepresentative | Panorama, Panorama}, 0, 0},
        {"a view whose data is not JPEG", {MpDisparity, NotJpegFormat | MpDisparity}, 0, 0},
        {"undefined images only", {MpUndefined, MpUndefined, MpUndefined}, 0, 0},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        std::vector<TMpoPart> Parts;
        for (std::size_t I = 0; I < C.Attributes.size(); ++I)
            Parts.push_back({Jpegs[I], C.Attributes[I]});
        const TBytes Mpo = MakeTestMpo(Parts);
        const fs::path File = Dir / "typed.mpo";
        WriteBytes(File, Mpo);
        const std::string F = "'" + File.string() + "'";
        // exiftool reads the types and the individual images as written.
        std::string Types;
        for (std::size_t I = 0; I < C.Attributes.size(); ++I)
            Types += "-MPImage" + std::to_string(I + 1) + ":MPImageType ";
        std::string ExpectedTypes;
        for (std::uint32_t A : C.Attributes)
            ExpectedTypes += std::to_string(A & 0xFFFFFF) + "\n";
        EXPECT_EQ(ExifTool("-s3 -n " + Types + F), ExpectedTypes);
        // Where exiftool finds image N (image 1 starts the file, whose
        // length it gives).
        const auto ImageBytes = [&](int N) {
            if (N == 1) {
                const std::size_t Length = std::stoul(ExifTool("-s3 -n -MPImage1:MPImageLength " + F));
                return TBytes(Mpo.begin(), Mpo.begin() + std::ptrdiff_t(Length));
            }
            const fs::path Out = Dir / "image.jpg";
            EXPECT_EQ(std::system(("exiftool -b -MPImage" + std::to_string(N) + " " + F + " > '" + Out.string() + "'").c_str()), 0);
            return ReadBytes(Out);
        };

        const auto Images = ReadMpoImages(Mpo.data(), Mpo.size());
        if (C.Left == 0) {
            ASSERT_EQ(Images.size(), 1u);
            EXPECT_EQ(Images[0].Offset, 0u);
            EXPECT_EQ(Images[0].Size, Mpo.size());
            continue;
        }
        ASSERT_EQ(Images.size(), 2u);
        for (int Side = 0; Side < 2; ++Side) {
            const int N = Side == 0 ? C.Left : C.Right;
            const TBytes View(Mpo.begin() + std::ptrdiff_t(Images[Side].Offset),
                              Mpo.begin() + std::ptrdiff_t(Images[Side].Offset + Images[Side].Size));
            EXPECT_TRUE(View == ImageBytes(N)) << "side " << Side << ", image " << N;
            EXPECT_TRUE(DecodesLike(View, Jpegs[std::size_t(N - 1)])) << "side " << Side;
        }
    }
}

// The MP header gives the offset of the index IFD as any TIFF header does;
// a camera that leaves padding before the IFD (a Nintendo 3DS writes 10) is
// read where the offset points, and an offset that leads out of the block
// is still refused.
TEST_F(MpoFile, TheIndexIsReadWhereTheHeaderPointsWithinTheBlock)
{
    const std::vector<TMpoPart> Parts = {{First, MpRepresentative | MpDisparity}, {Second, MpDisparity}};
    for (const auto& [Offset, Little] : {std::pair{10u, true}, std::pair{10u, false}, std::pair{64u, false}}) {
        SCOPED_TRACE(Offset);
        const TBytes Mpo = MakeTestMpo(Parts, Offset, Little);
        const fs::path File = Dir / "padded.mpo";
        WriteBytes(File, Mpo);
        const std::size_t Start = std::stoul(ExifTool("-s3 -n -MPImage2:MPImageStart '" + File.string() + "'"));
        const auto Images = ReadMpoImages(Mpo.data(), Mpo.size());
        ASSERT_EQ(Images.size(), 2u);
        EXPECT_EQ(Images[1].Offset, Start);
        EXPECT_EQ(Images[1].Offset + Images[1].Size, Mpo.size());
        EXPECT_TRUE(DecodesLike(TBytes(Mpo.begin() + std::ptrdiff_t(Start), Mpo.end()), Second));
    }
    // The block: after the start of image, the segment's marker, length and
    // "MPF\0"; the header's offset field 4 bytes into it.
    const std::size_t OffsetField = 2 + 8 + 4;
    const TBytes Good = MakeTestMpo(Parts, 10, true);
    for (const std::uint32_t Lie : {0u, 4u, 0x7FFFFFFFu, 10u + 2 + 36}) {
        SCOPED_TRACE(Lie);
        TBytes Bytes = Good;
        for (int I = 0; I < 4; ++I)
            Bytes[OffsetField + std::size_t(I)] = std::uint8_t(Lie >> (8 * I));
        EXPECT_EQ(ErrorOf([&] { ReadMpoImages(Bytes.data(), Bytes.size()); }), BrokenIndex);
    }
}
