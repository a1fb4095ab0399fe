#pragma once
// Whole-file reading and crash-safe whole-file replacement for the settings
// stores.
#include <cstdint>
#include <string>
#include <string_view>

namespace pairlume {

enum class TReadResult { Ok, Missing, Failed, TooLarge };

// Reads the whole regular file at Path into Data (at most MaxSize bytes).
TReadResult ReadWholeFile(const std::string& Path, std::string& Data, std::uint64_t MaxSize);

// Replaces the file at Path by Data so that a reader, a crash or a full disk
// sees either the old file whole or the new one whole: the data goes to a new
// file in the same folder, is synced, and is then renamed over Path. The new
// file takes over the old one's permissions. A symbolic link at Path is
// followed, so the link stays and its target is replaced. On failure no
// temporary file is left, the old file is untouched, the result is false and
// errno tells why.
bool WriteFileAtomic(const std::string& Path, std::string_view Data);

} // namespace pairlume
