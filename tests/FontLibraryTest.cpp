#include "platform/FontLibrary.h"

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>

using namespace pairlume;

TEST(FontLibrary, StoredNamesResolveToInstalledFamilies)
{
    const struct {
        const char* Name;
        const char* Family; // "" for none
    } Cases[] = {
        // Windows names carried by stored settings.
        {"ＭＳ Ｐ明朝", "IPAPMincho"},
        {"MS PMincho", "IPAPMincho"},
        {"ＭＳ 明朝", "IPAMincho"},
        {"MS Mincho", "IPAMincho"},
        {"ＭＳ Ｐゴシック", "IPAPGothic"},
        {"MS PGothic", "IPAPGothic"},
        {"ＭＳ ゴシック", "IPAGothic"},
        {"ms gothic", "IPAGothic"},
        // Installed families, in any letter case and under their local names.
        {"IPAPMincho", "IPAPMincho"},
        {"ipagothic", "IPAGothic"},
        {"IPA P明朝", "IPAPMincho"},
        {"ipa pゴシック", "IPAPGothic"},
        // Only letter case is forgiven; generic and unknown names are no family.
        {"IPAP Mincho", ""},
        {"IPAPMincho ", ""},
        {"serif", ""},
        {"NoSuchFamily", ""},
        {"", ""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(TFontLibrary::Instance().ResolveFamily(C.Name), C.Family) << C.Name;
}

TEST(FontLibrary, FontsAreKeptOpenByFamilyAndSize)
{
    TFontLibrary& L = TFontLibrary::Instance();
    auto A = L.Font("ＭＳ Ｐ明朝", 18);
    ASSERT_NE(A, nullptr);
    EXPECT_EQ(A->EmSize, 18);
    EXPECT_NE(A->Face, nullptr);
    EXPECT_NE(A->Font, nullptr);
    // The same family by another name and the same size: the open font again.
    EXPECT_EQ(L.Font("ipapmincho", 18), A);
    EXPECT_NE(L.Font("IPAPMincho", 19), A);
    EXPECT_NE(L.Font("IPAMincho", 18), A);
}

TEST(FontLibrary, SizesOutOfRangeAndUnknownNamesGiveNoFont)
{
    TFontLibrary& L = TFontLibrary::Instance();
    EXPECT_NE(L.Font("IPAGothic", 1), nullptr);
    EXPECT_NE(L.Font("IPAGothic", TFontLibrary::MaxEmSize), nullptr);
    for (int Size : {0, -1, TFontLibrary::MaxEmSize + 1, INT_MAX, INT_MIN})
        EXPECT_EQ(L.Font("IPAGothic", Size), nullptr) << Size;
    EXPECT_EQ(L.Font("NoSuchFamily", 18), nullptr);
    EXPECT_EQ(L.Font("", 18), nullptr);
}

TEST(FontLibrary, FontsStandingInHaveTheCharacter)
{
    TFontLibrary& L = TFontLibrary::Instance();
    // Kana and kanji for a family without them come from a Japanese font;
    // the family's own letters from itself.
    for (char32_t C : {U'国', U'ふ', U'ー', U'。', U'A'}) {
        const auto F = L.FallbackFont("DejaVu Sans", 18, C);
        ASSERT_NE(F, nullptr) << unsigned(C);
        EXPECT_NE(FT_Get_Char_Index(F->Face, C), 0u) << unsigned(C);
        EXPECT_EQ(F->EmSize, 18);
        EXPECT_EQ(std::string(F->Face->family_name).rfind(C == U'A' ? "DejaVu" : "IPA", 0), 0u)
            << F->Face->family_name;
    }
    // The same font as drawing with it by name: one open font, not two.
    const auto Standing = L.FallbackFont("DejaVu Sans", 18, U'国');
    EXPECT_EQ(L.Font(Standing->Face->family_name, 18), Standing);

    EXPECT_EQ(L.FallbackFont("DejaVu Sans", 18, U'\U0010FFFD'), nullptr);
    EXPECT_EQ(L.FallbackFont("NoSuchFamily", 18, U'国'), nullptr);
    EXPECT_EQ(L.FallbackFont("DejaVu Sans", 0, U'国'), nullptr);
    EXPECT_EQ(L.FallbackFont("DejaVu Sans", TFontLibrary::MaxEmSize + 1, U'国'), nullptr);
}

TEST(FontLibrary, CaptionFamiliesAreTheDrawableOnesWithoutSymbolFonts)
{
    TFontLibrary& L = TFontLibrary::Instance();
    const auto Families = L.CaptionFamilies();
    auto Find = [&](const std::string& Family) {
        return std::find_if(Families.begin(), Families.end(),
                            [&](const TFontLibrary::TFamilyName& F) { return F.Family == Family; });
    };
    // Japanese names where the family has one.
    const std::pair<const char*, const char*> Expected[] = {
        {"IPA P明朝", "IPAPMincho"},
        {"IPA明朝", "IPAMincho"},
        {"IPAゴシック", "IPAGothic"},
        {"DejaVu Sans", "DejaVu Sans"},
    };
    for (const auto& [Name, Family] : Expected) {
        const auto It = Find(Family);
        ASSERT_NE(It, Families.end()) << Family;
        EXPECT_EQ(It->Name, Name);
    }
    // The PostScript Symbol and Dingbats fonts draw pictures for letters.
    ASSERT_EQ(L.ResolveFamily("standard symbols ps"), "Standard Symbols PS");
    ASSERT_EQ(L.ResolveFamily("d050000l"), "D050000L");
    EXPECT_EQ(Find("Standard Symbols PS"), Families.end());
    EXPECT_EQ(Find("D050000L"), Families.end());
    // Each name shown draws that family, and each appears once, in order.
    for (std::size_t I = 0; I < Families.size(); ++I) {
        EXPECT_EQ(L.ResolveFamily(Families[I].Name), Families[I].Family);
        EXPECT_NE(L.Font(Families[I].Name, 18), nullptr) << Families[I].Name;
        if (I > 0)
            EXPECT_LT(FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(Families[I - 1].Name.c_str()),
                                         reinterpret_cast<const FcChar8*>(Families[I].Name.c_str())),
                      0);
    }
}
