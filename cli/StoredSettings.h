#pragma once
// The composition settings and JPEG quality as the main window would take
// them from the user's stored settings, read without a window: the store in
// use is only read, never created or written, and the first-start question
// is never asked. Without a store every value is its default.
#include <cstdint>
#include <string>

#include "engine/CompositeJpeg.h"
#include "engine/PairComposer.h"
#include "engine/SettingsTable.h"

namespace pairlume {

struct TStoredSettings {
    TComposeSettings Compose;
    std::uint8_t JpegQuality = JpegQualityOfPosition(Setting::JpegQuality.Default); // the libjpeg quality
    TMetadataSettings Metadata{Setting::Metadata.Default, Setting::KeepGps.Default};
};

// Each value goes through the limits the window applies when it loads it.
// A value that cannot be read keeps its default; Warning (when given)
// receives the first such error's text, empty when there was none.
TStoredSettings LoadStoredSettings(std::string* Warning = nullptr);

} // namespace pairlume
