#pragma once
// Small helpers shared by the program's windows.
#include <cstdint>
#include <string>
#include <vector>

namespace pairlume {

// A byte count as text: "%dbytes" below 1024 bytes, else whole kilobytes with
// the leftover bytes as thousandths ("1.512K" for 1536 bytes).
std::string FormatFileSize(std::int32_t Size);

// The twelve standard version strings of an executable; empty when absent.
struct TOxCVersionResourceRec {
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
// translation entry raises "情報の取得に失敗しました".
void GetVersionResource(const std::string& FileName, TOxCVersionResourceRec& Rec);

// The same for a version-information block already read.
void ReadVersionResource(const std::vector<std::uint8_t>& Block, TOxCVersionResourceRec& Rec);

} // namespace pairlume
