#include "platform/FontLibrary.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cstdlib>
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
        FcObjectSet* Wanted =
            FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_OUTLINE, static_cast<char*>(nullptr));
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
            F.File = reinterpret_cast<const char*>(File);
            FcPatternGetInteger(P, FC_INDEX, 0, &F.Index);
            F.Weight = FC_WEIGHT_REGULAR;
            FcPatternGetInteger(P, FC_WEIGHT, 0, &F.Weight);
            FcPatternGetInteger(P, FC_SLANT, 0, &F.Slant);
            FcChar8* Family = nullptr;
            for (int N = 0; FcPatternGetString(P, FC_FAMILY, N, &Family) == FcResultMatch; ++N)
                F.Families.emplace_back(reinterpret_cast<const char*>(Family));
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
    if (!Face)
        return nullptr;
    const auto Key = std::make_pair(Face->Families.front(), EmSize);
    if (auto It = FFonts.find(Key); It != FFonts.end())
        return It->second;
    auto Result = Open(*Face, EmSize);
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
