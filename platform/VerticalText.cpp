#include "platform/VerticalText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace pairlume {

namespace {

// Characters that Japanese vertical text lays on their side: Latin, Greek and
// Cyrillic letters, digits, the ASCII signs and the half-width forms. The few
// Latin-1 signs that are set upright (the way ©, ± or × stand in a column of
// kana) stay upright.
bool SidewaysChar(hb_codepoint_t C)
{
    switch (C) {
    case 0xA7: // §
    case 0xA9: // ©
    case 0xAE: // ®
    case 0xB1: // ±
    case 0xBC:
    case 0xBD:
    case 0xBE: // fractions
    case 0xD7: // ×
    case 0xF7: // ÷
        return false;
    default:
        break;
    }
    if (C < 0x1100)
        return true;
    return (C >= 0xFF61 && C <= 0xFFDC) || (C >= 0xFFE8 && C <= 0xFFEE);
}

// Marks, joiners and variation selectors go the way of the character they
// belong to.
bool FollowsPrevious(hb_unicode_funcs_t* Funcs, hb_codepoint_t C)
{
    switch (hb_unicode_general_category(Funcs, C)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
        return true;
    default:
        return (C >= 0xFE00 && C <= 0xFE0F) || (C >= 0xE0100 && C <= 0xE01EF);
    }
}

struct TRun {
    unsigned Start; // byte offsets into the text
    unsigned End;
    bool Sideways;
    unsigned Font;
};

// Runs of characters set the same way in the same font. FontFor tells the
// font of each character that does not go with the one before it.
template <typename TFontFor>
std::vector<TRun> SplitRuns(const std::string& Text, TFontFor FontFor)
{
    std::vector<TRun> Runs;
    hb_buffer_t* Chars = hb_buffer_create();
    hb_buffer_add_utf8(Chars, Text.data(), int(Text.size()), 0, int(Text.size()));
    unsigned Count = 0;
    const hb_glyph_info_t* Info = hb_buffer_get_glyph_infos(Chars, &Count);
    hb_unicode_funcs_t* Funcs = hb_unicode_funcs_get_default();
    for (unsigned I = 0; I < Count; ++I) {
        const hb_codepoint_t C = Info[I].codepoint;
        const unsigned End = I + 1 < Count ? Info[I + 1].cluster : unsigned(Text.size());
        bool Sideways;
        unsigned Font;
        if (!Runs.empty() && FollowsPrevious(Funcs, C)) {
            Sideways = Runs.back().Sideways;
            Font = Runs.back().Font;
        } else {
            Sideways = SidewaysChar(C);
            Font = FontFor(C);
        }
        if (!Runs.empty() && Runs.back().Sideways == Sideways && Runs.back().Font == Font)
            Runs.back().End = End;
        else
            Runs.push_back(TRun{Info[I].cluster, End, Sideways, Font});
    }
    hb_buffer_destroy(Chars);
    return Runs;
}

hb_script_t UprightScript(hb_script_t Guessed)
{
    // Punctuation and the long-vowel mark alone belong to no script; Japanese
    // fonts keep their vertical forms under the Han and kana scripts.
    if (Guessed == HB_SCRIPT_COMMON || Guessed == HB_SCRIPT_INHERITED || Guessed == HB_SCRIPT_UNKNOWN ||
        Guessed == HB_SCRIPT_INVALID)
        return HB_SCRIPT_HAN;
    return Guessed;
}

// Coverage 0..255 pulls a channel toward white: d + (255 - d) * c / 255, rounded.
inline std::uint8_t TowardWhite(std::uint8_t D, unsigned C)
{
    return std::uint8_t(D + ((255u - D) * C + 127u) / 255u);
}

using TGlyphImage = TFontLibrary::TGlyphImage;

// Rendered glyphs kept per font beyond this are dropped and rendered anew.
constexpr std::size_t GlyphCacheBytes = 1 << 20;

void BlendCoverage(TBitmap& Target, const TGlyphImage& Glyph, int Left, int Top)
{
    const int X0 = std::max(Left, 0);
    const int X1 = std::min(Left + Glyph.Width, Target.Width());
    const int Y0 = std::max(Top, 0);
    const int Y1 = std::min(Top + Glyph.Height, Target.Height());
    if (X0 >= X1 || Y0 >= Y1)
        return;
    const TPixelFormat F = Target.PixelFormat();
    const int Bytes = F == pf24bit ? 3 : (F == pf32bit || F == pfDevice || F == pfCustom) ? 4 : 0;
    for (int Y = Y0; Y < Y1; ++Y) {
        const std::uint8_t* Cov = Glyph.Coverage.data() + std::ptrdiff_t(Y - Top) * Glyph.Width;
        std::uint8_t* Row = Target.ScanLine(Y);
        for (int X = X0; X < X1; ++X) {
            const unsigned C = Cov[X - Left];
            if (C == 0)
                continue;
            if (Bytes) {
                std::uint8_t* P = Row + std::ptrdiff_t(X) * Bytes;
                P[0] = TowardWhite(P[0], C);
                P[1] = TowardWhite(P[1], C);
                P[2] = TowardWhite(P[2], C);
            } else {
                // Palettised and 16-bit pictures: through the colour, the slow way.
                const TColor Old = Target.Pixel(X, Y);
                Target.SetPixel(X, Y,
                                RGB(TowardWhite(GetRValue(Old), C), TowardWhite(GetGValue(Old), C),
                                    TowardWhite(GetBValue(Old), C)));
            }
        }
    }
}

// Loads a glyph's outline, turns it when it lies on its side, shifts it by a
// fraction of a pixel (DX, DY in 64ths, Y downward) and rasterises it
// unhinted. False when it cannot be drawn, or when it would fall wholly
// outside a Width x Height picture with its whole-pixel origin at (Left, Top).
bool Rasterise(FT_Face Face, unsigned Id, bool Sideways, int DX, int DY, double Left, double Top, double Width,
               double Height, TGlyphImage& Out)
{
    if (FT_Load_Glyph(Face, Id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return false;
    FT_GlyphSlot Slot = Face->glyph;
    if (Slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    if (Sideways) {
        // Clockwise in the picture: the font's up becomes right, its advance down.
        const FT_Matrix Clockwise{0, 0x10000, -0x10000, 0};
        FT_Outline_Transform(&Slot->outline, &Clockwise);
    }
    FT_Outline_Translate(&Slot->outline, DX, -DY);
    // A long column at a large size has glyphs far off the picture: not worth
    // rasterising.
    FT_BBox Box;
    FT_Outline_Get_CBox(&Slot->outline, &Box);
    if (Left + std::ceil(double(Box.xMax) / 64.0) <= 0 || Top - std::floor(double(Box.yMin) / 64.0) <= 0 ||
        Left + std::floor(double(Box.xMin) / 64.0) >= Width || Top - std::ceil(double(Box.yMax) / 64.0) >= Height)
        return false;
    if (FT_Render_Glyph(Slot, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_Bitmap& B = Slot->bitmap;
    if (B.pixel_mode != FT_PIXEL_MODE_GRAY || (B.pitch <= 0 && B.rows > 0))
        return false;
    Out.Left = Slot->bitmap_left;
    Out.Top = -Slot->bitmap_top;
    Out.Width = int(B.width);
    Out.Height = int(B.rows);
    Out.Coverage.resize(std::size_t(Out.Width) * std::size_t(Out.Height));
    for (int Y = 0; Y < Out.Height; ++Y)
        std::copy_n(B.buffer + std::ptrdiff_t(Y) * B.pitch, Out.Width,
                    Out.Coverage.data() + std::ptrdiff_t(Y) * Out.Width);
    return true;
}

} // namespace

TVerticalText::TVerticalText(const std::string& Text, const std::string& Family, int EmSize)
{
    if (Text.empty())
        return;
    TFontLibrary& Library = TFontLibrary::Instance();
    auto Primary = Library.Font(Family, EmSize);
    if (!Primary)
        return;
    FFonts.push_back(Primary);
    hb_font_extents_t Extents{};
    hb_font_get_h_extents(Primary->Font, &Extents);
    long long LineWidth = Extents.ascender - Extents.descender;
    if (LineWidth <= 0) {
        // A font without line metrics: an em square around the baseline.
        Extents.ascender = EmSize * 64 * 7 / 8;
        Extents.descender = Extents.ascender - EmSize * 64;
        LineWidth = EmSize * 64;
    }
    // A run on its side has the middle of its ascender-to-descender band on
    // the column's middle line; a font standing in centres its own band.
    std::vector<long long> SidewaysBaselines{-(Extents.ascender + Extents.descender) / 2};

    // A long caption asks the library once per distinct missing character.
    std::unordered_map<hb_codepoint_t, unsigned> Asked;
    auto FontFor = [&](hb_codepoint_t C) -> unsigned {
        hb_codepoint_t Glyph = 0;
        if (hb_font_get_nominal_glyph(Primary->Font, C, &Glyph))
            return 0;
        if (auto It = Asked.find(C); It != Asked.end())
            return It->second;
        unsigned& Index = Asked[C];
        // With no font that has it, the family's own empty box marks the place.
        auto Standing = Library.FallbackFont(Family, EmSize, char32_t(C));
        if (!Standing)
            return Index = 0;
        for (unsigned I = 0; I < FFonts.size(); ++I)
            if (FFonts[I] == Standing)
                return Index = I;
        hb_font_extents_t Own{};
        hb_font_get_h_extents(Standing->Font, &Own);
        if (Own.ascender - Own.descender <= 0) {
            Own.ascender = EmSize * 64 * 7 / 8;
            Own.descender = Own.ascender - EmSize * 64;
        }
        SidewaysBaselines.push_back(-(Own.ascender + Own.descender) / 2);
        FFonts.push_back(std::move(Standing));
        return Index = unsigned(FFonts.size() - 1);
    };
    const std::vector<TRun> Runs = SplitRuns(Text, FontFor);

    const hb_language_t Japanese = hb_language_from_string("ja", -1);
    long long Pen = 0; // down from the top, 26.6
    hb_buffer_t* Buffer = hb_buffer_create();
    for (const TRun& Run : Runs) {
        hb_font_t* Font = FFonts[Run.Font]->Font;
        hb_buffer_clear_contents(Buffer);
        // The whole text goes in as context, so shaping across run borders
        // sees its neighbours.
        hb_buffer_add_utf8(Buffer, Text.data(), int(Text.size()), Run.Start, int(Run.End - Run.Start));
        hb_buffer_set_direction(Buffer, Run.Sideways ? HB_DIRECTION_LTR : HB_DIRECTION_TTB);
        hb_buffer_set_language(Buffer, Japanese);
        hb_buffer_guess_segment_properties(Buffer);
        if (!Run.Sideways)
            hb_buffer_set_script(Buffer, UprightScript(hb_buffer_get_script(Buffer)));
        hb_shape(Font, Buffer, nullptr, 0);
        unsigned Count = 0;
        const hb_glyph_info_t* Info = hb_buffer_get_glyph_infos(Buffer, &Count);
        const hb_glyph_position_t* Pos = hb_buffer_get_glyph_positions(Buffer, &Count);
        for (unsigned I = 0; I < Count; ++I) {
            TPlacedGlyph G;
            G.Id = Info[I].codepoint;
            G.Font = Run.Font;
            G.Sideways = Run.Sideways;
            if (Run.Sideways) {
                // Turned clockwise: the font's up points right, its advance down.
                G.X = SidewaysBaselines[Run.Font] + Pos[I].y_offset;
                G.Y = Pen + Pos[I].x_offset;
                Pen += Pos[I].x_advance;
            } else {
                // HarfBuzz gives vertical offsets from the glyph's horizontal
                // origin, in font units that grow upward.
                G.X = Pos[I].x_offset;
                G.Y = Pen - Pos[I].y_offset;
                Pen -= Pos[I].y_advance;
            }
            FGlyphs.push_back(G);
        }
    }
    hb_buffer_destroy(Buffer);
    FWidth = float(double(LineWidth) / 64.0);
    FHeight = float(double(Pen) / 64.0);
}

void TVerticalText::Draw(TBitmap& Target, float Right, float Top) const
{
    if (FGlyphs.empty() || Target.Empty())
        return;
    const double Middle = double(Right) - double(FWidth) / 2.0;
    // One font's lock at a time, so two columns drawn at once never wait on
    // each other crosswise.
    std::unique_lock<std::mutex> Held;
    unsigned HeldFont = 0;
    for (const TPlacedGlyph& P : FGlyphs) {
        TFontLibrary::TSizedFont& Font = *FFonts[P.Font];
        if (!Held.owns_lock() || HeldFont != P.Font) {
            if (Held.owns_lock())
                Held.unlock();
            Held = std::unique_lock<std::mutex>(Font.Lock);
            HeldFont = P.Font;
        }
        // Whole pixels place the image, the fraction (in 64ths) shapes it.
        const double OX = Middle + double(P.X) / 64.0;
        const double OY = double(Top) + double(P.Y) / 64.0;
        double IX = std::floor(OX);
        double IY = std::floor(OY);
        int DX = int(std::lround((OX - IX) * 64.0));
        int DY = int(std::lround((OY - IY) * 64.0));
        if (DX == 64) {
            DX = 0;
            IX += 1;
        }
        if (DY == 64) {
            DY = 0;
            IY += 1;
        }
        const std::uint64_t Key = (std::uint64_t(P.Id) << 13) | (std::uint64_t(P.Sideways) << 12) |
                                  (std::uint64_t(DX) << 6) | std::uint64_t(DY);
        const TGlyphImage* Image = nullptr;
        if (auto It = Font.Glyphs.find(Key); It != Font.Glyphs.end()) {
            Image = &It->second;
        } else {
            TGlyphImage New;
            if (!Rasterise(Font.Face, P.Id, P.Sideways, DX, DY, IX, IY, Target.Width(), Target.Height(), New))
                continue;
            if (Font.GlyphBytes + New.Coverage.size() > GlyphCacheBytes) {
                Font.Glyphs.clear();
                Font.GlyphBytes = 0;
            }
            Font.GlyphBytes += New.Coverage.size();
            Image = &Font.Glyphs.emplace(Key, std::move(New)).first->second;
        }
        // A kept image may lie off this picture.
        if (IX + Image->Left >= Target.Width() || IY + Image->Top >= Target.Height() ||
            IX + Image->Left + Image->Width <= 0 || IY + Image->Top + Image->Height <= 0)
            continue;
        BlendCoverage(Target, *Image, int(IX) + Image->Left, int(IY) + Image->Top);
    }
}

} // namespace pairlume
