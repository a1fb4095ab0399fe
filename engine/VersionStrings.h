#pragma once
// The standard version strings of a program, as the about box and --version
// show them.
#include <cstdint>
#include <string>
#include <vector>

namespace pairlume {

// The twelve standard version strings of an executable; empty when absent.
struct TVersionStrings {
    std::string Comments;
    std::string CompanyName;
    std::string FileDescription;
    std::string FileVersion;
    std::string InternalName;
    std::string LegalCopyright;
    std::string LegalTrademarks;
    std::string OriginalFilename;
    std::string PrivateBuild;
    std::string ProductName;
    std::string ProductVersion;
    std::string SpecialBuild;
};

// Fills Rec from the version information of the named file. A file without
// version information leaves Rec untouched; information without a
// translation entry raises VersionInfoUnavailable.
void GetVersionStrings(const std::string& FileName, TVersionStrings& Rec);

// The same for a version-information block already read.
void ReadVersionStrings(const std::vector<std::uint8_t>& Block, TVersionStrings& Rec);

} // namespace pairlume
