#pragma once
// The installed fonts: families found by name through fontconfig, opened with
// FreeType for rasterising and HarfBuzz for shaping. Fonts stay open across
// calls, keyed by family and em size, so drawing the same caption again costs
// only the shaping and the glyphs. A character the chosen family lacks is
// drawn from the font that fontconfig puts first among those that have it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

struct FT_FaceRec_;
struct FT_LibraryRec_;
struct hb_face_t;
struct hb_font_t;
struct _FcConfig;
struct _FcCharSet;

namespace pairlume {

class TFontLibrary {
public:
    // Em sizes outside 1..MaxEmSize pixels give no font: a column drawn that
    // large cannot be laid out sensibly on any composite.
    static constexpr int MaxEmSize = 2000;

    // A rasterised glyph: 8-bit coverage, rows top first, placed relative to
    // the whole pixel its origin falls in (Top grows downward).
    struct TGlyphImage {
        int Left = 0;
        int Top = 0;
        int Width = 0;
        int Height = 0;
        std::vector<std::uint8_t> Coverage;
    };

    // One family at one em size. A FreeType face must not be used by two
    // threads at once: hold Lock while touching Face or Glyphs.
    struct TSizedFont {
        TSizedFont() = default;
        TSizedFont(const TSizedFont&) = delete;
        TSizedFont& operator=(const TSizedFont&) = delete;
        ~TSizedFont();

        std::mutex Lock;
        FT_FaceRec_* Face = nullptr; // pixel size set to EmSize
        hb_font_t* Font = nullptr;   // scale EmSize * 64: positions in 26.6 pixels
        int EmSize = 0;
        // Glyphs already rasterised, by the drawer's own key (glyph, turn,
        // fraction of a pixel); the same caption redrawn costs only blending.
        std::unordered_map<std::uint64_t, TGlyphImage> Glyphs;
        std::size_t GlyphBytes = 0;
    };

    // The one library of the process; fontconfig is read on first use.
    static TFontLibrary& Instance();

    // The installed family that a stored name stands for. The Windows
    // Japanese names map to the IPA fonts; any other name must be an installed
    // family, letter case aside. Empty when nothing matches.
    std::string ResolveFamily(const std::string& Name);

    // The font of that name at EmSize pixels, or null for an unknown name, a
    // file that cannot be opened or a size out of range. Never raises.
    std::shared_ptr<TSizedFont> Font(const std::string& Name, int EmSize);

    // The font that stands in for the family of that name where it lacks the
    // character C: the first of fontconfig's choices for the family (in
    // Japanese) that has C, at EmSize pixels. Null when no installed font has
    // C, for an unknown name or a size out of range. Never raises.
    std::shared_ptr<TSizedFont> FallbackFont(const std::string& Name, int EmSize, char32_t C);

    // A family a caption can be drawn in, as a font dialog offers it.
    struct TFamilyName {
        std::string Name;   // as shown: the family's Japanese name where it has one
        std::string Family; // as ResolveFamily gives it
    };
    // The installed outline families, symbol fonts left out (those whose
    // letters are pictures, which no caption can be read in), sorted by the
    // name shown, letter case aside.
    std::vector<TFamilyName> CaptionFamilies();

    TFontLibrary(const TFontLibrary&) = delete;
    TFontLibrary& operator=(const TFontLibrary&) = delete;

private:
    TFontLibrary();
    ~TFontLibrary();

    struct TInstalledFace {
        std::vector<std::string> Families; // every name fontconfig knows it by
        std::string File;
        int Index = 0;
        int Weight = 0;
        int Slant = 0;
        // The name fontconfig gives for Japanese, empty when it has none.
        std::string JapaneseName;
        // A font of the symbol character set, or one that writes no language.
        bool Symbol = false;
    };
    struct TFallback {
        const TInstalledFace* Face;
        _FcCharSet* Chars; // one reference held
    };
    const TInstalledFace* FindFace(const std::string& Name) const;
    std::shared_ptr<TSizedFont> Opened(const TInstalledFace& Face, int EmSize);
    std::shared_ptr<TSizedFont> Open(const TInstalledFace& Face, int EmSize);
    const std::vector<TFallback>& Fallbacks(const TInstalledFace& Face);

    std::mutex FLock; // guards everything below
    _FcConfig* FConfig = nullptr;
    std::vector<TInstalledFace> FInstalled;
    FT_LibraryRec_* FFreeType = nullptr;
    std::map<std::pair<std::string, int>, hb_face_t*> FShapingFaces;                 // by file and index
    std::map<std::tuple<std::string, int, int>, std::shared_ptr<TSizedFont>> FFonts; // by file, index and size
    std::map<std::string, std::vector<TFallback>> FFallbacks;                        // by the family's first name
};

} // namespace pairlume
