#pragma once
// Small helpers the tests share: whole files in and out, a folder of the
// running test's own, the comparison of two pictures, and the message of the
// error a call raises.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Bitmap.h"
#include "platform/Exception.h"

namespace pairlume::tests {

inline std::string ReadFile(const std::filesystem::path& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), {}};
}

inline void WriteFile(const std::filesystem::path& Path, std::string_view Data)
{
    std::ofstream(Path, std::ios::binary).write(Data.data(), static_cast<std::streamsize>(Data.size()));
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), {}};
}

inline void WriteBytes(const std::filesystem::path& Path, const std::vector<std::uint8_t>& Bytes)
{
    std::ofstream(Path, std::ios::binary)
        .write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

// A new, empty folder under the system's temporary folder, its name starting
// with Prefix; it goes, with everything in it, when the object goes.
class TTestFolder {
public:
    explicit TTestFolder(const std::string& Prefix = "pairlume-")
    {
        std::string Template = (std::filesystem::temp_directory_path() / (Prefix + "XXXXXX")).string();
        if (!::mkdtemp(Template.data()))
            throw std::filesystem::filesystem_error("cannot make a test folder", Template,
                                                    std::error_code(errno, std::generic_category()));
        FPath = Template;
        // Open to other users as a folder made by create_directories is:
        // some tests read it as an unprivileged user.
        std::filesystem::permissions(FPath,
                                     std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
    }
    ~TTestFolder()
    {
        // A test may have taken the folder's own permissions away.
        std::error_code Ignored;
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, Ignored);
        std::filesystem::remove_all(FPath, Ignored);
    }
    TTestFolder(const TTestFolder&) = delete;
    TTestFolder& operator=(const TTestFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    std::filesystem::path operator/(const std::string& Name) const { return FPath / Name; }

private:
    std::filesystem::path FPath;
};

enum class TPalette { Compared, Ignored };

// What first tells two pictures apart, in words, or "" when nothing does:
// their size, pixel format, palette (unless ignored), else the first row
// whose pixels differ. Only the pixels' own bits count, never a row's
// padding; a row of 1- or 4-bit pixels that ends inside a byte is compared
// up to its last pixel.
inline std::string PictureDifference(const TBitmap& A, const TBitmap& B, TPalette Palette = TPalette::Compared)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return "size " + std::to_string(A.Width()) + "x" + std::to_string(A.Height()) + " against " +
               std::to_string(B.Width()) + "x" + std::to_string(B.Height());
    if (A.PixelFormat() != B.PixelFormat())
        return "pixel format";
    if (Palette == TPalette::Compared && A.Palette() != B.Palette())
        return "palette";
    const std::int64_t Bits = std::int64_t(A.Width()) * BitsPerPixel(A.PixelFormat());
    const std::size_t Whole = std::size_t(Bits / 8);
    const unsigned Rest = unsigned(Bits % 8);
    // The high bits of the last byte are its first pixels.
    const std::uint8_t LastByteMask = std::uint8_t(0xFF00u >> Rest);
    for (int Y = 0; Y < A.Height(); ++Y) {
        const std::uint8_t* RowA = A.ScanLine(Y);
        const std::uint8_t* RowB = B.ScanLine(Y);
        if (std::memcmp(RowA, RowB, Whole) != 0 || (Rest && ((RowA[Whole] ^ RowB[Whole]) & LastByteMask)))
            return "row " + std::to_string(Y);
    }
    return "";
}

inline bool SamePicture(const TBitmap& A, const TBitmap& B, TPalette Palette = TPalette::Compared)
{
    return PictureDifference(A, B, Palette).empty();
}

// A 24-bit picture's pixels, row after row, without the rows' padding.
inline std::vector<std::uint8_t> PixelBytes(const TBitmap& B)
{
    std::vector<std::uint8_t> Bytes;
    for (int Y = 0; Y < B.Height(); ++Y)
        Bytes.insert(Bytes.end(), B.ScanLine(Y), B.ScanLine(Y) + std::size_t(B.Width()) * 3);
    return Bytes;
}

// The error box's text for the Exception that Call raises, or "(no error)".
template <class F>
std::string ErrorOf(F&& Call)
{
    try {
        Call();
    } catch (const Exception& E) {
        return BoxText(E);
    }
    return "(no error)";
}

} // namespace pairlume::tests
