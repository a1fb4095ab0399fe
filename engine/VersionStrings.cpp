#include "engine/VersionStrings.h"

#include <cstdio>

#include "platform/Exception.h"
#include "platform/VersionInfo.h"

namespace pairlume {

namespace {

// The value names under which the version information stores the strings,
// with the record field each one fills.
struct TVersionName {
    const char* Name;
    std::string TVersionStrings::*Field;
};

constexpr TVersionName VersionNames[] = {
    {"Comments", &TVersionStrings::Comments},
    {"CompanyName", &TVersionStrings::CompanyName},
    {"FileDescription", &TVersionStrings::FileDescription},
    {"FileVersion", &TVersionStrings::FileVersion},
    {"InternalName", &TVersionStrings::InternalName},
    {"LegalCopyright", &TVersionStrings::LegalCopyright},
    {"LegalTrademarks", &TVersionStrings::LegalTrademarks},
    {"OriginalFilename", &TVersionStrings::OriginalFilename},
    {"PrivateBuild", &TVersionStrings::PrivateBuild},
    {"ProductName", &TVersionStrings::ProductName},
    {"ProductVersion", &TVersionStrings::ProductVersion},
    {"SpecialBuild", &TVersionStrings::SpecialBuild},
};

} // namespace

void ReadVersionStrings(const std::vector<std::uint8_t>& Block, TVersionStrings& Rec)
{
    // The first translation entry names the string table: language in the
    // low 16 bits, code page in the high 16. An entry shorter than one
    // language and code page is as good as none.
    std::string Translation;
    if (!VerQueryValue(Block, "\\VarFileInfo\\Translation", Translation) || Translation.size() < 4)
        throw Exception(TMsg::VersionInfoUnavailable);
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

void GetVersionStrings(const std::string& FileName, TVersionStrings& Rec)
{
    if (GetFileVersionInfoSize(FileName) == 0)
        return;
    ReadVersionStrings(GetFileVersionInfo(FileName), Rec);
}

} // namespace pairlume
