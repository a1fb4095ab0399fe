#pragma once
// The round-trip property of the INI file, shared by the fuzzer and by the
// test that replays its corpus: whatever was read from any bytes is written
// and read again unchanged, and writing it again gives the same bytes.
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/MemIniFile.h"
#include "platform/Utf8.h"

namespace pairlume {

// Returns an empty string when the property holds, else what broke.
inline std::string CheckIniRoundTrip(std::string_view Bytes)
{
    TMemIniFile First("");
    First.SetText(Bytes);
    // Reads must not fail on anything that was parsed. A section name met
    // again names the same (last) section: reading it once is enough, and
    // thousands of repeats would make this check itself quadratic.
    std::unordered_set<std::string> Seen;
    for (const std::string& Section : First.ReadSections()) {
        if (!Seen.insert(FoldKey(Section)).second)
            continue;
        for (const std::string& Key : First.ReadSection(Section)) {
            std::int32_t Unused;
            TMemIniFile::TryStrToInt(First.ReadString(Section, Key, ""), Unused);
            First.ReadBool(Section, Key, true);
        }
    }
    const std::string Written = First.GetText();
    TMemIniFile Second("");
    Second.SetText(Written);
    if (Second.GetStrings() != First.GetStrings())
        return "lines changed by writing and reading again";
    if (Second.GetText() != Written)
        return "second write differs from the first";
    return {};
}

} // namespace pairlume
