#pragma once
// The table of stored settings: each setting's key in the section
// [Preferences], its default, the values it may take and when it is
// written, defined here once. The window reads and writes them through this
// table (engine/StoredSettings.h), the command line reads them through it,
// and the tests take their expectations from it.
#include <algorithm>
#include <cstdint>

namespace pairlume {

// The section that holds the settings, and the one of the recent pairs.
inline constexpr const char* PreferencesSection = "Preferences";
inline constexpr const char* RecentPairsSection = "RecentFiles";

// What becomes of a stored number outside Min..Max.
enum class OutOfRange {
    Clamp,       // a bar moves it to its nearest end
    UseDefault,  // a field refuses it: the default stays
    NoSelection, // a list selects nothing (-1)
};

// When a setting is written to the store.
enum class TWriteRule {
    Always,
    // Settings that came later than the first ones: written only once they
    // differ from their default, or once the store has them (a store from
    // before them, or one where they were never changed, stays byte for byte
    // what it was; one that has them keeps the user's choice either way).
    OnceChanged,
};

struct TIntegerSetting {
    const char* Key;
    int Default;
    int Min;
    int Max;
    OutOfRange Outside;
    TWriteRule Write = TWriteRule::Always;

    constexpr bool Allows(int Value) const { return Value >= Min && Value <= Max; }
    // The value a stored number gives the setting.
    constexpr int Accept(int Stored) const
    {
        if (Allows(Stored))
            return Stored;
        switch (Outside) {
        case OutOfRange::Clamp:
            return std::clamp(Stored, Min, Max);
        case OutOfRange::UseDefault:
            return Default;
        case OutOfRange::NoSelection:
            break;
        }
        return -1;
    }
};

struct TBoolSetting {
    const char* Key;
    bool Default;
    TWriteRule Write = TWriteRule::Always;
};

struct TTextSetting {
    const char* Key;
    const char* Default;
    TWriteRule Write = TWriteRule::Always;
    // The most UTF-16 units a value keeps (the text field's limit); 0: any.
    int MaxUnits = 0;
};

namespace Setting {

// Where the window was, stored as the bounds it returns to when restored,
// and whether it was maximised (2), minimised (1) or neither (0).
inline constexpr TIntegerSetting WindowLeft{"Window.Left", 128, INT32_MIN, INT32_MAX, OutOfRange::Clamp};
inline constexpr TIntegerSetting WindowTop{"Window.Top", 128, INT32_MIN, INT32_MAX, OutOfRange::Clamp};
inline constexpr TIntegerSetting WindowWidth{"Window.Width", 577, INT32_MIN, INT32_MAX, OutOfRange::Clamp};
inline constexpr TIntegerSetting WindowHeight{"Window.Height", 345, INT32_MIN, INT32_MAX, OutOfRange::Clamp};
inline constexpr TIntegerSetting WindowState{"Window.State", 0, INT32_MIN, INT32_MAX, OutOfRange::Clamp};
// The preview's zoom in percent.
inline constexpr TIntegerSetting Zoom{"Zoom", 100, 10, 200, OutOfRange::Clamp};
// Cut each side to a square.
inline constexpr TBoolSetting Crop{"Crop", true};
// The height of both pictures in pixels, as the height field takes it.
inline constexpr TIntegerSetting ImageHeight{"ImageHeight", 300, 10, 4000, OutOfRange::UseDefault};
// The gap between the pictures in pixels.
inline constexpr TIntegerSetting ImageSpace{"ImageSpace", 10, 0, 100, OutOfRange::Clamp};
// The viewing icon in the gap: 0 none, 1 cross-eyed, 2 parallel.
inline constexpr TIntegerSetting Icon{"Icon", 2, 0, 2, OutOfRange::NoSelection};
// The vertical caption in the gap, its font family and its em size in pixels.
inline constexpr TTextSetting Text{"Text", "ふろくのビュアーで覗きましょう", TWriteRule::Always, 32767};
inline constexpr TTextSetting TextFont{"TextFont", "ＭＳ Ｐ明朝"};
inline constexpr TIntegerSetting TextSize{"TextSize", 18, 1, 2000, OutOfRange::UseDefault};
// The quality bar's position: quality 100 - 10 x position, so 2 is quality 80.
inline constexpr TIntegerSetting JpegQuality{"JpegQuality", 2, 0, 10, OutOfRange::Clamp};
// Correct the right view's offset, turn and size against the left. It came
// later than the others: its key is written only once it has been on.
inline constexpr TBoolSetting AutoAlign{"AutoAlign", false, TWriteRule::OnceChanged};
// Saved pictures carry the photo's Exif block and colour profile, and with
// them the place it was taken. Written only once they differ from these.
inline constexpr TBoolSetting Metadata{"Metadata", true, TWriteRule::OnceChanged};
inline constexpr TBoolSetting KeepGps{"KeepGps", false, TWriteRule::OnceChanged};
// How the two views make the one picture, as the command line's word for it
// ("sbs", "anaglyph", ...); a word the program does not know reads as the
// default. Also later than the others: written only once another layout was
// chosen.
inline constexpr TTextSetting Layout{"Layout", "sbs", TWriteRule::OnceChanged};
// Shift the views so that the pair's near point lies at the frame. Also
// later: written only once it has been on, after AutoAlign.
inline constexpr TBoolSetting AutoWindow{"AutoWindow", false, TWriteRule::OnceChanged};

} // namespace Setting

// The crop offset is not stored; it starts in the middle of its 0 to 100.
inline constexpr int DefaultCropOffset = 50;
inline constexpr int MaxCropOffset = 100;
// The caption field holds at most this many UTF-16 units; a longer text set
// into it is cut there, and so is a longer stored one when it is read.
inline constexpr int CaptionFieldLimit = Setting::Text.MaxUnits;
// The largest window shift the command line takes, in pixels either way
// (the composer refuses any that leaves too little of the picture).
inline constexpr int MaxWindowShiftOption = 1000;

} // namespace pairlume
