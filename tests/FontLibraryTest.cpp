#include "platform/FontLibrary.h"

#include <gtest/gtest.h>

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
