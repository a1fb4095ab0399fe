#pragma once
// Reading a whole picture file into memory, as both picture readers do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace pairlume {

// Largest file a picture reader takes: a picture of the largest accepted size
// at 32 bits per pixel is 1 GiB, so anything past twice that is not a picture
// file this program can use.
constexpr std::uint64_t MaxPictureFileBytes = std::uint64_t(2) << 30;

// The file's bytes. Raises "ファイル %s は開けません" when the file cannot be
// opened or is not a regular file (a folder, a pipe, a device: refused at
// once, without waiting or reading), a clear message for a file over
// MaxPictureFileBytes, and "ストリームからの読み込みエラー" when reading fails.
std::vector<std::uint8_t> ReadFileBytes(const std::string& FileName);

// A file's bytes in a block of the heap that no pass has filled first.
struct TFileBuffer {
    struct TFree {
        void operator()(std::uint8_t* P) const { std::free(P); }
    };
    std::unique_ptr<std::uint8_t, TFree> Bytes;
    std::size_t Size = 0;
};

// The same bytes as ReadFileBytes, without filling the memory first: for a
// large file read once and let go (the heap hands the same memory to the
// next one). Raises as ReadFileBytes, and also for a file that grows while
// it is read.
TFileBuffer ReadFileBuffer(const std::string& FileName);

} // namespace pairlume
