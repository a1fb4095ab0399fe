// libFuzzer target: any bytes as an INI file must parse without a crash, and
// what was read must survive writing and reading again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/IniRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string Problem =
        pairlume::CheckIniRoundTrip(std::string_view(reinterpret_cast<const char*>(Data), Size));
    if (!Problem.empty()) {
        std::fprintf(stderr, "%s\n", Problem.c_str());
        std::abort();
    }
    return 0;
}
