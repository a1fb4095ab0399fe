#include "StereoTestFiles.h"

#include <gtest/gtest.h>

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
    const std::string Command = "exiftool " + Arguments + " 2>&1";
    FILE* Pipe = ::popen(Command.c_str(), "r");
    if (!Pipe) {
        ADD_FAILURE() << "cannot run " << Command;
        return {};
    }
    std::string Out;
    std::array<char, 4096> Buffer;
    std::size_t N;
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
    Out.push_back(std::uint8_t((Payload.size() + 2) >> 8));
    Out.push_back(std::uint8_t(Payload.size() + 2));
    Out.insert(Out.end(), Payload.begin(), Payload.end());
    Out.insert(Out.end(), Jpeg.begin() + 2, Jpeg.end());
    return Out;
}

} // namespace pairlume::tests
