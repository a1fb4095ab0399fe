#pragma once
// The version information of an executable file. The build stores it in the
// program's ELF section ".pairlume_version" as a block of sub-block paths and
// values; these functions read such a block back from any file, so a file
// without the section simply has no version information.
#include <cstdint>
#include <string>
#include <vector>

namespace pairlume {

// The name of the section that holds the block.
inline constexpr const char* VersionSectionName = ".pairlume_version";

// Size of the version-information block of FileName, 0 when it has none or
// cannot be read.
std::uint32_t GetFileVersionInfoSize(const std::string& FileName);

// The block itself; empty when the file has none.
std::vector<std::uint8_t> GetFileVersionInfo(const std::string& FileName);

// Looks a sub-block path up in a block, such as "\VarFileInfo\Translation" or
// "\StringFileInfo\041103A4\ProductName". Returns false when it is absent.
bool VerQueryValue(const std::vector<std::uint8_t>& Block, const std::string& SubBlock, std::string& Value);

// Builds a block from path and value pairs: what the build embeds.
std::vector<std::uint8_t> MakeVersionInfoBlock(const std::vector<std::pair<std::string, std::string>>& Entries);

} // namespace pairlume
