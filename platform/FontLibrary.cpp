#include "platform/FontLibrary.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cstdlib>
#include <limits.h>
#include <stdlib.h>
#include <tuple>

namespace pairlume {

namespace {

// Creating and releasing faces of one FreeType library must not overlap; a
// font released by its last user may do so outside the library's own lock.
std::mutex& FreeTypeLock()
{
    static std::mutex M;
    return M;
}

bool SameName(const std::string& A, const std::string& B)
{
    return FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(A.c_str()),
                              reinterpret_cast<const FcChar8*>(B.c_str())) == 0;
}

// Settings written on Windows name its Japanese system fonts; the IPA fonts
// are their counterparts here.
struct TAlias {
    const char* Stored;
    const char* Family;
};
constexpr TAlias Aliases[] = {
    {"ＭＳ Ｐ明朝", "IPAPMincho"},       {"MS PMincho", "IPAPMincho"}, {"ＭＳ 明朝", "IPAMincho"},
    {"MS Mincho", "IPAMincho"},           {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"MS PGothic", "IPAPGothic"},
    {"ＭＳ ゴシック", "IPAGothic"},       {"MS Gothic", "IPAGothic"},
};

// Fonts kept open beyond this many are closed once nobody draws with them.
constexpr std::size_t CachedFonts = 32;

std::string RealPath(const char* File)
{
    char* Real = realpath(File, nullptr);
    if (!Real)
        return File;
    std::string Result(Real);
    std::free(Real);
    return Result;
}

// Windows sets a TrueType font with a symbol character map apart; a font
// that fontconfig finds writes no language at all (dingbats, the PostScript
// Symbol font) is no better for a caption.
bool SymbolFont(FcPattern* P)
{
    FcBool Symbol = FcFalse;
    if (FcPatternGetBool(P, FC_SYMBOL, 0, &Symbol) == FcResultMatch && Symbol)
        return true;
    FcLangSet* Langs = nullptr;
    if (FcPatternGetLangSet(P, FC_LANG, 0, &Langs) != FcResultMatch || !Langs)
        return true;
    FcStrSet* Names = FcLangSetGetLangs(Langs);
    if (!Names)
        return false;
    FcStrList* List = FcStrListCreate(Names);
    const bool None = !List || !FcStrListNext(List);
    if (List)
        FcStrListDone(List);
    FcStrSetDestroy(Names);
    return None;
}

} // namespace

TFontLibrary::TSizedFont::~TSizedFont()
{
    if (Font)
        hb_font_destroy(Font);
    if (Face) {
        std::lock_guard<std::mutex> G(FreeTypeLock());
        FT_Done_Face(Face);
    }
}

TFontLibrary& TFontLibrary::Instance()
{
    static TFontLibrary Library;
    return Library;
}

TFontLibrary::TFontLibrary()
{
    // A machine without a usable font configuration simply has no fonts.
    FConfig = FcInitLoadConfigAndFonts();
    if (FConfig) {
        FcPattern* All = FcPatternCreate();
        FcObjectSet* Wanted = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT,
                                               FC_OUTLINE, FC_SYMBOL, FC_LANG, static_cast<char*>(nullptr));
        FcFontSet* Set = (All && Wanted) ? FcFontList(FConfig, All, Wanted) : nullptr;
        for (int I = 0; Set && I < Set->nfont; ++I) {
            FcPattern* P = Set->fonts[I];
            FcBool Outline = FcFalse;
            FcChar8* File = nullptr;
            // Only outline fonts can be drawn unhinted at any size.
            if (FcPatternGetBool(P, FC_OUTLINE, 0, &Outline) != FcResultMatch || !Outline ||
                FcPatternGetString(P, FC_FILE, 0, &File) != FcResultMatch)
                continue;
            TInstalledFace F;
            F.File = RealPath(reinterpret_cast<const char*>(File));
            FcPatternGetInteger(P, FC_INDEX, 0, &F.Index);
            F.Weight = FC_WEIGHT_REGULAR;
            FcPatternGetInteger(P, FC_WEIGHT, 0, &F.Weight);
            FcPatternGetInteger(P, FC_SLANT, 0, &F.Slant);
            FcChar8* Family = nullptr;
            for (int N = 0; FcPatternGetString(P, FC_FAMILY, N, &Family) == FcResultMatch; ++N) {
                F.Families.emplace_back(reinterpret_cast<const char*>(Family));
                FcChar8* Lang = nullptr;
                if (F.JapaneseName.empty() && FcPatternGetString(P, FC_FAMILYLANG, N, &Lang) == FcResultMatch &&
                    FcStrCmpIgnoreCase(Lang, reinterpret_cast<const FcChar8*>("ja")) == 0)
                    F.JapaneseName = F.Families.back();
            }
            F.Symbol = SymbolFont(P);
            if (!F.Families.empty())
                FInstalled.push_back(std::move(F));
        }
        if (Set)
            FcFontSetDestroy(Set);
        if (Wanted)
            FcObjectSetDestroy(Wanted);
        if (All)
            FcPatternDestroy(All);
        // fontconfig lists in no fixed order; the choice among equal faces must
        // not change from run to run.
        std::sort(FInstalled.begin(), FInstalled.end(), [](const TInstalledFace& A, const TInstalledFace& B) {
            return std::tie(A.File, A.Index) < std::tie(B.File, B.Index);
        });
        // A font reached by two links (the Debian alternatives for the
        // Japanese fonts) is one font: opened once, standing in as itself.
        FInstalled.erase(std::unique(FInstalled.begin(), FInstalled.end(),
                                     [](const TInstalledFace& A, const TInstalledFace& B) {
                                         return A.File == B.File && A.Index == B.Index;
                                     }),
                         FInstalled.end());
    }
    // Taking the lock here also makes it outlive this library at exit, when
    // the fonts still open are released.
    std::lock_guard<std::mutex> G(FreeTypeLock());
    if (FT_Init_FreeType(&FFreeType) != 0)
        FFreeType = nullptr;
}

TFontLibrary::~TFontLibrary()
{
    FFonts.clear();
    for (auto& [Family, List] : FFallbacks)
        for (TFallback& F : List)
            FcCharSetDestroy(F.Chars);
    for (auto& [Key, Face] : FShapingFaces)
        hb_face_destroy(Face);
    if (FFreeType)
        FT_Done_FreeType(FFreeType);
    if (FConfig)
        FcConfigDestroy(FConfig);
}

const TFontLibrary::TInstalledFace* TFontLibrary::FindFace(const std::string& Name) const
{
    std::string Family = Name;
    for (const TAlias& A : Aliases)
        if (SameName(Name, A.Stored)) {
            Family = A.Family;
            break;
        }
    // Among the faces of the family, the upright one of regular weight.
    const TInstalledFace* Best = nullptr;
    auto Distance = [](const TInstalledFace& F) {
        return std::abs(F.Weight - FC_WEIGHT_REGULAR) + (F.Slant == FC_SLANT_ROMAN ? 0 : 1000);
    };
    for (const TInstalledFace& F : FInstalled) {
        if (std::none_of(F.Families.begin(), F.Families.end(),
                         [&](const std::string& N) { return SameName(N, Family); }))
            continue;
        if (!Best || Distance(F) < Distance(*Best))
            Best = &F;
    }
    return Best;
}

std::string TFontLibrary::ResolveFamily(const std::string& Name)
{
    std::lock_guard<std::mutex> G(FLock);
    const TInstalledFace* F = FindFace(Name);
    return F ? F->Families.front() : std::string();
}

std::shared_ptr<TFontLibrary::TSizedFont> TFontLibrary::Font(const std::string& Name, int EmSize)
{
    if (EmSize <= 0 || EmSize > MaxEmSize || Name.empty())
        return nullptr;
    std::lock_guard<std::mutex> G(FLock);
    const TInstalledFace* Face = FindFace(Name);
    return Face ? Opened(*Face, EmSize) : nullptr;
}

std::shared_ptr<TFontLibrary::TSizedFont> TFontLibrary::FallbackFont(const std::string& Name, int EmSize, char32_t C)
{
    if (EmSize <= 0 || EmSize > MaxEmSize || Name.empty())
        return nullptr;
    std::lock_guard<std::mutex> G(FLock);
    const TInstalledFace* Face = FindFace(Name);
    if (!Face)
        return nullptr;
    for (const TFallback& F : Fallbacks(*Face))
        if (FcCharSetHasChar(F.Chars, FcChar32(C)))
            if (auto Result = Opened(*F.Face, EmSize))
                return Result;
    return nullptr;
}

std::vector<TFontLibrary::TFamilyName> TFontLibrary::CaptionFamilies()
{
    std::lock_guard<std::mutex> G(FLock);
    struct TSeen {
        std::string Name;
        bool Symbol = false;
    };
    std::map<std::string, TSeen> Seen; // by the first name
    for (const TInstalledFace& F : FInstalled) {
        TSeen& S = Seen[F.Families.front()];
        if (S.Name.empty() || (S.Name == F.Families.front() && !F.JapaneseName.empty()))
            S.Name = F.JapaneseName.empty() ? F.Families.front() : F.JapaneseName;
        // One file of a family with symbol letters is enough: the family may
        // be drawn from that one.
        S.Symbol = S.Symbol || F.Symbol;
    }
    std::vector<TFamilyName> Result;
    for (const auto& [Family, S] : Seen)
        if (!S.Symbol)
            Result.push_back(TFamilyName{S.Name, Family});
    std::sort(Result.begin(), Result.end(), [](const TFamilyName& A, const TFamilyName& B) {
        const int Order = FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(A.Name.c_str()),
                                             reinterpret_cast<const FcChar8*>(B.Name.c_str()));
        return Order != 0 ? Order < 0 : A.Name < B.Name;
    });
    return Result;
}

const std::vector<TFontLibrary::TFallback>& TFontLibrary::Fallbacks(const TInstalledFace& Face)
{
    const std::string& Family = Face.Families.front();
    if (auto It = FFallbacks.find(Family); It != FFallbacks.end())
        return It->second;
    std::vector<TFallback>& List = FFallbacks[Family];
    // The order fontconfig gives the family for Japanese text, as a desktop's
    // text stack would draw it; fonts that add no character to those before
    // them are left out.
    FcPattern* P = FcPatternCreate();
    if (!P)
        return List;
    FcPatternAddString(P, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.c_str()));
    FcPatternAddString(P, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcConfigSubstitute(FConfig, P, FcMatchPattern);
    FcDefaultSubstitute(P);
    FcResult Result = FcResultNoMatch;
    FcFontSet* Sorted = FcFontSort(FConfig, P, FcTrue, nullptr, &Result);
    FcPatternDestroy(P);
    for (int I = 0; Sorted && I < Sorted->nfont; ++I) {
        FcChar8* File = nullptr;
        int Index = 0;
        FcCharSet* Chars = nullptr;
        if (FcPatternGetString(Sorted->fonts[I], FC_FILE, 0, &File) != FcResultMatch ||
            FcPatternGetCharSet(Sorted->fonts[I], FC_CHARSET, 0, &Chars) != FcResultMatch || !Chars)
            continue;
        FcPatternGetInteger(Sorted->fonts[I], FC_INDEX, 0, &Index);
        // Only the outline fonts this library draws; never a symbol font,
        // whose letters are pictures.
        const std::string Path = RealPath(reinterpret_cast<const char*>(File));
        auto It = std::lower_bound(FInstalled.begin(), FInstalled.end(), std::tie(Path, Index),
                                   [](const TInstalledFace& F, const std::tuple<const std::string&, int&>& Key) {
                                       return std::tie(F.File, F.Index) < Key;
                                   });
        if (It == FInstalled.end() || It->File != Path || It->Index != Index || It->Symbol)
            continue;
        if (FcCharSet* Copy = FcCharSetCopy(Chars))
            List.push_back(TFallback{&*It, Copy});
    }
    if (Sorted)
        FcFontSetDestroy(Sorted);
    return List;
}

std::shared_ptr<TFontLibrary::TSizedFont> TFontLibrary::Opened(const TInstalledFace& Face, int EmSize)
{
    const auto Key = std::make_tuple(Face.File, Face.Index, EmSize);
    if (auto It = FFonts.find(Key); It != FFonts.end())
        return It->second;
    auto Result = Open(Face, EmSize);
    if (!Result)
        return nullptr;
    if (FFonts.size() >= CachedFonts)
        std::erase_if(FFonts, [](const auto& Entry) { return Entry.second.use_count() == 1; });
    FFonts.emplace(Key, Result);
    return Result;
}

std::shared_ptr<TFontLibrary::TSizedFont> TFontLibrary::Open(const TInstalledFace& Face, int EmSize)
{
    if (!FFreeType)
        return nullptr;
    const auto FileKey = std::make_pair(Face.File, Face.Index);
    hb_face_t*& Shaping = FShapingFaces[FileKey];
    if (!Shaping) {
        hb_blob_t* Blob = hb_blob_create_from_file_or_fail(Face.File.c_str());
        if (!Blob) {
            FShapingFaces.erase(FileKey);
            return nullptr;
        }
        Shaping = hb_face_create(Blob, unsigned(Face.Index));
        hb_blob_destroy(Blob);
    }
    auto Result = std::make_shared<TSizedFont>();
    Result->EmSize = EmSize;
    {
        std::lock_guard<std::mutex> G(FreeTypeLock());
        FT_Face F = nullptr;
        if (FT_New_Face(FFreeType, Face.File.c_str(), Face.Index, &F) != 0)
            return nullptr;
        Result->Face = F;
    }
    if (FT_Set_Pixel_Sizes(Result->Face, 0, FT_UInt(EmSize)) != 0)
        return nullptr;
    Result->Font = hb_font_create(Shaping);
    hb_font_set_scale(Result->Font, EmSize * 64, EmSize * 64);
    return Result;
}

} // namespace pairlume
