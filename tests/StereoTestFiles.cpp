/*
 * Builds the inputs of the stereo-file tests in memory and runs command-line tools for them. A
 * picture is painted with corner marks and compressed to JPEG bytes, which can then be joined with
 * others into a multi-picture file whose index is assembled byte by byte. That index goes in
 * through the same segment insertion that tests can call directly. Tools run through a shell pipe,
 * and a failed run marks the current test as failed but still returns to the caller.
 */
#include "StereoTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "TestFiles.h"
#include "platform/JPEGImage.h"

namespace pairlume::tests {

void DrawMarked(TBitmap& Picture, int Width, int Height, TColor Ground)
{
    Picture.Allocate(pf24bit, Width, Height);
    Picture.Canvas().Brush.Color = Ground;
    Picture.Canvas().FillRect(TRect{0, 0, Width, Height});
    const struct {
        int X, Y;
        TColor C;
    } Marks[] = {{0, 0, RGB(230, 20, 20)},
                 {Width - 3, 0, RGB(20, 200, 20)},
                 {0, Height - 3, RGB(20, 20, 230)},
                 {Width - 3, Height - 3, RGB(240, 230, 10)}};
    // Painted in list order, so below 6 pixels a side a later mark covers part of an earlier one.
    for (const auto& M : Marks) {
        Picture.Canvas().Brush.Color = M.C;
        Picture.Canvas().FillRect(TRect{M.X, M.Y, M.X + 3, M.Y + 3});
    }
}

TBytes EncodeJpeg(const TBitmap& Picture, int Quality, bool Progressive)
{
    TJPEGImage Jpeg;
    Jpeg.SetCompressionQuality(std::uint8_t(Quality));
    Jpeg.SetProgressiveEncoding(Progressive);
    Jpeg.CompressFrom(Picture);
    return Jpeg.Data();
}

std::string TStereoFolderTest::Write(const std::string& Name, const TBytes& Bytes)
{
    WriteBytes(Dir / Name, Bytes);
    return (Dir / Name).string();
}

std::string ExifTool(const std::string& Arguments)
{
    return ToolOutput("exiftool " + Arguments);
}

std::string ToolOutput(const std::string& Words)
{
    const std::string Command = Words + " 2>&1";
    FILE* Pipe = ::popen(Command.c_str(), "r");
    if (!Pipe) {
        ADD_FAILURE() << "cannot run " << Command;
        return {};
    }
    std::string Out;
    std::array<char, 4096> Buffer;
    std::size_t N;
    // Read to the end before closing, so the tool is not cut off while still writing.
    while ((N = std::fread(Buffer.data(), 1, Buffer.size(), Pipe)) > 0)
        Out.append(Buffer.data(), N);
    const int Status = ::pclose(Pipe);
    EXPECT_EQ(Status, 0) << Command << "\n" << Out;
    return Out;
}

TBytes WithSegment(const TBytes& Jpeg, std::uint8_t Marker, const TBytes& Payload)
{
    TBytes Out(Jpeg.begin(), Jpeg.begin() + 2);
    Out.push_back(0xFF);
    Out.push_back(Marker);
    // The big-endian length counts its own two bytes: a payload of 300 gives 302, written 01 2E.
    // The field holds payloads up to 65533 bytes.
    Out.push_back(std::uint8_t((Payload.size() + 2) >> 8));
    Out.push_back(std::uint8_t(Payload.size() + 2));
    Out.insert(Out.end(), Payload.begin(), Payload.end());
    Out.insert(Out.end(), Jpeg.begin() + 2, Jpeg.end());
    return Out;
}

TBytes MakeTestMpo(const std::vector<TMpoPart>& Parts, std::uint32_t FirstIfd, bool LittleEndian)
{
    TBytes Block;
    const auto U16 = [&](std::uint32_t V) {
        const std::uint8_t Hi = std::uint8_t(V >> 8), Lo = std::uint8_t(V);
        Block.push_back(LittleEndian ? Lo : Hi);
        Block.push_back(LittleEndian ? Hi : Lo);
    };
    const auto U32 = [&](std::uint32_t V) {
        // The halves are ordered here, the bytes within each by U16: little-endian 0x01020304
        // becomes 04 03 02 01.
        U16(LittleEndian ? V & 0xFFFF : V >> 16);
        U16(LittleEndian ? V >> 16 : V & 0xFFFF);
    };
    const auto Entry = [&](std::uint16_t Tag, std::uint16_t Type, std::uint32_t Count, std::uint32_t Value) {
        U16(Tag);
        U16(Type);
        U32(Count);
        U32(Value);
    };
    const std::uint32_t Images = std::uint32_t(Parts.size());
    // Header, padding, the IFD of three entries and the next-IFD offset, the
    // MP Entries.
    const std::uint32_t EntriesAt = FirstIfd + 2 + 3 * 12 + 4;
    const std::size_t BlockSize = EntriesAt + 16 * Images;
    Block.push_back(LittleEndian ? 'I' : 'M');
    Block.push_back(LittleEndian ? 'I' : 'M');
    U16(42);
    U32(FirstIfd);
    // Pads from the 8-byte header to the IFD; a FirstIfd below 8 would cut the header.
    Block.resize(FirstIfd, 0);
    U16(3);
    // The version "0100" is four bytes of text, the same in either order.
    Entry(0xB000, 7, 4, 0);
    // Replaces the zero value Entry has just written, as U32 would reverse the text in
    // little-endian order.
    std::copy_n("0100", 4, Block.end() - 4);
    Entry(0xB001, 4, 1, Images);
    Entry(0xB002, 7, 16 * Images, EntriesAt);
    U32(0);
    // The block starts 8 bytes into the segment, which follows the first
    // part's start-of-image marker: offsets count from there.
    const std::size_t Base = 2 + 8;
    // The added 8 are marker, length and "MPF" with its zero. With FirstIfd 8 and two parts the
    // block takes 50 + 32 = 82 bytes, so a 1000-byte first JPEG grows to 1090 and the second
    // part's offset is 1080.
    const std::size_t FirstSize = Parts[0].Jpeg.size() + 8 + BlockSize;
    std::size_t Start = FirstSize;
    for (std::uint32_t I = 0; I < Images; ++I) {
        const std::size_t Size = I == 0 ? FirstSize : Parts[I].Jpeg.size();
        U32(Parts[I].Attribute);
        U32(std::uint32_t(Size));
        U32(I == 0 ? 0 : std::uint32_t(Start - Base));
        U32(0); // no dependent images
        if (I > 0)
            Start += Size;
    }
    // FirstSize was written from the predicted size, so the finished block must match it.
    EXPECT_EQ(Block.size(), BlockSize);
    TBytes Payload = {'M', 'P', 'F', 0};
    Payload.insert(Payload.end(), Block.begin(), Block.end());
    TBytes Out = WithSegment(Parts[0].Jpeg, 0xE2, Payload);
    for (std::size_t I = 1; I < Parts.size(); ++I)
        Out.insert(Out.end(), Parts[I].Jpeg.begin(), Parts[I].Jpeg.end());
    return Out;
}

} // namespace pairlume::tests
