#pragma once
// Reading a whole picture file into memory, as both picture readers do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/BigBuffer.h"

namespace pairlume {

// Largest file a picture reader takes: a picture of the largest accepted size
// at 32 bits per pixel is 1 GiB, so anything past twice that is not a picture
// file this program can use.
constexpr std::uint64_t MaxPictureFileBytes = std::uint64_t(2) << 30;

// The file's bytes. Raises CannotOpenFile when the file cannot be
// opened or is not a regular file (a folder, a pipe, a device: refused at
// once, without waiting or reading), a clear message for a file over
// MaxPictureFileBytes, and StreamReadError when reading fails.
std::vector<std::uint8_t> ReadFileBytes(const std::string& FileName);

// A file's bytes in memory of its own (see TBigBuffer): a large file lies in
// huge pages, which the kernel hands over a few at a time instead of one
// fault per 4 KiB page while it copies (on this kind of machine the faults
// cost ten times the copy).
struct TFileBuffer {
    TBigBuffer Memory;
    std::size_t Size = 0;
    const std::uint8_t* Data() const { return reinterpret_cast<const std::uint8_t*>(Memory.Data()); }
};

// The same bytes as ReadFileBytes, without a pass that fills the memory
// first: for a large file read once and let go. Raises as ReadFileBytes, and
// also for a file that grows while it is read.
TFileBuffer ReadFileBuffer(const std::string& FileName);

} // namespace pairlume
