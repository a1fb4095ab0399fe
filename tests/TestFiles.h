#pragma once
// Small helpers the tests share: whole files in and out, and the message of
// the error a call raises.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace pairlume::tests {

inline std::string ReadFile(const std::filesystem::path& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), {}};
}

inline void WriteFile(const std::filesystem::path& Path, std::string_view Data)
{
    std::ofstream(Path, std::ios::binary).write(Data.data(), static_cast<std::streamsize>(Data.size()));
}

// The message of the Exception that Call raises, or "(no error)".
template <class F>
std::string ErrorOf(F&& Call)
{
    try {
        Call();
    } catch (const Exception& E) {
        return E.Message();
    }
    return "(no error)";
}

} // namespace pairlume::tests
