#pragma once
// The settings the program keeps between runs, read and written through the
// table of engine/SettingsTable.h: the window reads and writes them all, the
// command line reads those that decide a picture (without creating or
// changing the store, and never asking the first-start question).
#include <cstdint>
#include <optional>
#include <string>

#include "engine/PairSession.h"
#include "engine/SettingsTable.h"
#include "engine/ViewLayout.h"
#include "platform/Exception.h"

namespace pairlume {

class TSettingsStore;

// Every stored value, each as its setting allows it (a value out of range
// taken as its setting says; a caption longer than the field cut there).
struct TStoredSettings {
    int WindowLeft = Setting::WindowLeft.Default;
    int WindowTop = Setting::WindowTop.Default;
    int WindowWidth = Setting::WindowWidth.Default;
    int WindowHeight = Setting::WindowHeight.Default;
    int WindowState = Setting::WindowState.Default;
    bool Crop = Setting::Crop.Default;
    int ImageHeight = Setting::ImageHeight.Default;
    int ImageSpace = Setting::ImageSpace.Default;
    int Icon = Setting::Icon.Default;
    std::string Text = Setting::Text.Default;
    std::string TextFont = Setting::TextFont.Default;
    int TextSize = Setting::TextSize.Default;
    int JpegQuality = Setting::JpegQuality.Default; // the quality bar's position
    int Zoom = Setting::Zoom.Default;
    bool AutoAlign = Setting::AutoAlign.Default;
    bool Metadata = Setting::Metadata.Default;
    bool KeepGps = Setting::KeepGps.Default;
    TViewLayout Layout = StoredViewLayout(Setting::Layout.Default);
    bool AutoWindow = Setting::AutoWindow.Default;
};

// The section [Preferences] of the store, each value read through its
// setting; a value that cannot be read keeps its default (the store is read
// with tolerant reads, which keep the first failure).
TStoredSettings ReadStoredSettings(TSettingsStore& Store);
// Writes every value whose rule says so into the open section.
void WriteStoredSettings(TSettingsStore& Store, const TStoredSettings& Settings);

// The values that decide a picture from whichever store exists, only read:
// nothing is created or written and no question is asked. Without a store
// every value is its default. Warning (when given) receives the failure of
// the first value that could not be read, nothing when none failed.
TStoredSettings LoadStoredSettings(std::optional<Exception>* Warning = nullptr);

// The pair settings the stored values give (the crop offset starts in the
// middle, the window's shift at nothing).
TPairSettings PairSettingsOf(const TStoredSettings& Stored);

} // namespace pairlume
