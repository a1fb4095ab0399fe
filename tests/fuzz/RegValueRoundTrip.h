#pragma once
// The round-trip property of the key store's values file: whatever was read
// from any bytes is written and read again unchanged.
#include <string>
#include <string_view>

#include "platform/Registry.h"

namespace pairlume {

inline std::string CheckRegValueRoundTrip(std::string_view Bytes)
{
    const std::vector<TRegValue> First = TRegistry::ParseValueFile(Bytes);
    const std::string Written = TRegistry::FormatValueFile(First);
    if (TRegistry::ParseValueFile(Written) != First)
        return "values changed by writing and reading again";
    return {};
}

} // namespace pairlume
