#pragma once
// The files the program writes of a pair, in one table: for each its file
// name extensions, its name in the save dialog, and what it holds. The
// pair session (engine/PairSession.h) makes each one's bytes; a new output
// is a row here and its maker there.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Messages.h"

namespace pairlume {

enum class TOutputFormat : std::uint8_t {
    Jpeg, // the composite, a progressive JPEG with the left source's metadata
    Mpo,  // the two squares of the composition as a two-image MPO, each with its own source's metadata
};

struct TOutputFormatInfo {
    TOutputFormat Format;
    // Lower case, with the dot; the first is the one a name without an
    // extension gets.
    std::string_view Extensions[2];
    // The save dialog's name for the type.
    TMsg SaveName;
};

// In the order the save dialog offers them.
std::span<const TOutputFormatInfo> OutputFormats();
const TOutputFormatInfo& OutputFormatInfo(TOutputFormat Format);
// The output a file name's extension (any letter case) names; nothing for
// any other name.
std::optional<TOutputFormat> OutputFormatOf(std::string_view FileName);
// What the save dialog writes: the type a typed extension names, whatever
// type the dialog shows; the shown type for a name that names none.
TOutputFormat ChosenOutputFormat(std::string_view FileName, TOutputFormat Shown);
// The save dialog's patterns for a type ("*.jpg", "*.jpeg").
std::vector<std::string> OutputPatterns(TOutputFormat Format);

// Writes the bytes of an output to FileName through a temporary file and a
// rename, so no reader ever sees half a file and a failure leaves the old
// file as it was; raises CannotCreateFile with the reason.
void SaveOutput(const std::string& FileName, const std::vector<std::uint8_t>& Bytes);

} // namespace pairlume
