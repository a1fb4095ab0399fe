#include "engine/OxCommon.h"

#include <charconv>
#include <cstdio>

#include "platform/Exception.h"
#include "platform/VersionInfo.h"

namespace pairlume {

std::string FormatFileSize(std::int32_t Size)
{
    const std::int32_t Q = Size / 1024;
    const std::int32_t R = Size % 1024;
    if (Q == 0)
        return std::to_string(R) + "bytes";
    // The leftover is shown in thousandths of the kilobyte on purpose, so
    // that the digits read as the byte count; 15 significant digits in the
    // general format, with "." whatever the locale.
    const double Value = double(Q) + double(R) / 1000.0;
    char Text[64];
    const auto Result = std::to_chars(Text, Text + sizeof Text, Value, std::chars_format::general, 15);
    return std::string(Text, Result.ptr) + "K";
}

namespace {

// The value names under which the version information stores the strings,
// with the record field each one fills.
struct TVersionName {
    const char* Name;
    std::string TOxCVersionResourceRec::*Field;
};

constexpr TVersionName VersionNames[] = {
    {"Comments", &TOxCVersionResourceRec::Comments},
    {"CompanyName", &TOxCVersionResourceRec::CompanyName},
    {"FileDescription", &TOxCVersionResourceRec::FileDescription},
    {"FileVersion", &TOxCVersionResourceRec::FileVersion},
    {"InternalName", &TOxCVersionResourceRec::InternalName},
    {"LegalCopyright", &TOxCVersionResourceRec::LegalCopyright},
    {"LegalTrademarks", &TOxCVersionResourceRec::LegalTrademarks},
    {"OriginalFilename", &TOxCVersionResourceRec::OriginalFilename},
    {"PrivateBuild", &TOxCVersionResourceRec::PrivateBuild},
    {"ProductName", &TOxCVersionResourceRec::ProductName},
    {"ProductVersion", &TOxCVersionResourceRec::ProductVersion},
    {"SpecialBuild", &TOxCVersionResourceRec::SpecialBuild},
};

} // namespace

void ReadVersionResource(const std::vector<std::uint8_t>& Block, TOxCVersionResourceRec& Rec)
{
    // The first translation entry names the string table: language in the
    // low 16 bits, code page in the high 16. An entry shorter than one
    // language and code page is as good as none.
    std::string Translation;
    if (!VerQueryValue(Block, "\\VarFileInfo\\Translation", Translation) || Translation.size() < 4)
        throw Exception("情報の取得に失敗しました");
    const auto Byte = [&](int I) { return unsigned(static_cast<unsigned char>(Translation[std::size_t(I)])); };
    char Table[16];
    std::snprintf(Table, sizeof Table, "%04X%04X", Byte(0) | (Byte(1) << 8), Byte(2) | (Byte(3) << 8));

    for (const TVersionName& N : VersionNames) {
        std::string Value;
        if (VerQueryValue(Block, std::string("\\StringFileInfo\\") + Table + "\\" + N.Name, Value))
            Value.resize(Value.find('\0') == std::string::npos ? Value.size() : Value.find('\0'));
        else
            Value.clear();
        Rec.*N.Field = Value;
    }
}

void GetVersionResource(const std::string& FileName, TOxCVersionResourceRec& Rec)
{
    if (GetFileVersionInfoSize(FileName) == 0)
        return;
    ReadVersionResource(GetFileVersionInfo(FileName), Rec);
}

} // namespace pairlume
