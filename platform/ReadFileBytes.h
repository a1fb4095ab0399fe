#pragma once
// Reading a whole picture file into memory, as both picture readers do.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/BigBuffer.h"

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

// The same bytes in memory straight from the system, without a pass that
// fills it first: for a large file read once and let go. Size receives how
// many bytes were read. Raises as ReadFileBytes, and also for a file that
// grows while it is read.
TBigBuffer ReadFileBuffer(const std::string& FileName, std::size_t& Size);

} // namespace pairlume
