#pragma once
// Small helpers the tests share: whole files in and out, a folder of the
// running test's own, and the message of the error a call raises.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>

#include <gtest/gtest.h>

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

// A new folder under the system's temporary folder, named after the process
// and the running test so that tests running side by side never share one.
inline std::filesystem::path MakeTestFolder(const std::string& Prefix)
{
    const std::filesystem::path Dir =
        std::filesystem::temp_directory_path() /
        (Prefix + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Dir);
    return Dir;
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
