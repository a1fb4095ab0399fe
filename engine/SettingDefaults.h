#pragma once
// What a stored setting reads as when the store has none, and what the
// window holds before any store has been read. The command line starts from
// the same values, so a picture made there matches the window's.

namespace pairlume {

inline constexpr int DefaultZoom = 100;
inline constexpr bool DefaultCrop = true;
inline constexpr bool DefaultAutoAlign = false;
inline constexpr int DefaultImageHeight = 300;
inline constexpr int DefaultImageSpace = 10;
inline constexpr int DefaultIcon = 2;
inline constexpr const char* DefaultText = "ふろくのビュアーで覗きましょう";
inline constexpr const char* DefaultTextFont = "ＭＳ Ｐ明朝";
inline constexpr int DefaultTextSize = 18;
// The quality bar's position: 2 is quality 80.
inline constexpr int DefaultJpegQuality = 2;
// The crop offset is not stored; it starts in the middle.
inline constexpr int DefaultCropOffset = 50;

// The limits the window puts on values it takes from the store or the user.
inline constexpr int MinImageHeight = 10;
inline constexpr int MaxImageHeight = 1500;
inline constexpr int MaxImageSpace = 100;
inline constexpr int MaxTextSize = 2000;
inline constexpr int MaxJpegQualityPosition = 10;
// The caption field holds at most this many UTF-16 units; a longer text set
// into it is cut there.
inline constexpr int CaptionFieldLimit = 32767;

} // namespace pairlume
