#include "cli/StoredSettings.h"

#include <memory>

#include "engine/CompositeJpeg.h"
#include "engine/SettingsStore.h"
#include "engine/SettingsTable.h"
#include "platform/Exception.h"
#include "platform/Utf8.h"

namespace pairlume {

namespace {

// The section "Preferences" of whichever store exists, read as TSettingsStore
// reads it, but found without creating anything.
class TPreferencesReader {
public:
    explicit TPreferencesReader(std::string& Warning) : FWarning(Warning)
    {
        Guard([this] {
            TIniStyle Style = isIniFile;
            std::unique_ptr<TRegistry> Registry;
            if (!TSettingsStore::DetectIniStyle(Style, Registry, false))
                return;
            if (Style == isIniFile) {
                FIni = std::make_unique<TMemIniFile>(TSettingsStore::GetIniFileName());
            } else if (Registry && Registry->OpenKey(TSettingsStore::GetAppKeyPath() + "\\" + PreferencesSection, false)) {
                FRegistry = std::move(Registry);
            }
        });
    }

    int Integer(const TIntegerSetting& S)
    {
        return S.Accept(Read(S.Key, S.Default, &TMemIniFile::ReadInteger, &TRegistry::ReadInteger));
    }
    bool Bool(const TBoolSetting& S) { return Read(S.Key, S.Default, &TMemIniFile::ReadBool, &TRegistry::ReadBool); }
    std::string String(const TTextSetting& S)
    {
        return Read(S.Key, std::string(S.Default), &TMemIniFile::ReadString, &TRegistry::ReadString);
    }

private:
    // The value Name has in the store, read by the INI file's or the key
    // store's reader of its kind; Default when the store has none.
    template <class T, class FromIni, class FromRegistry>
    T Read(const char* Name, const T& Default, FromIni IniRead, FromRegistry RegistryRead)
    {
        T Result = Default;
        Guard([&] {
            if (FIni)
                Result = (FIni.get()->*IniRead)(PreferencesSection, Name, Default);
            else if (FRegistry && FRegistry->ValueExists(Name))
                Result = (FRegistry.get()->*RegistryRead)(Name);
        });
        return Result;
    }

    template <class F>
    void Guard(F&& Read)
    {
        try {
            Read();
        } catch (const Exception& E) {
            if (FWarning.empty())
                FWarning = MessageText(E.Message(), E.File());
        }
    }

    std::string& FWarning;
    std::unique_ptr<TMemIniFile> FIni;
    std::unique_ptr<TRegistry> FRegistry;
};

// The caption as the window's text field holds it once set: at most the
// field's length in UTF-16 units.
std::string AsCaptionField(const std::string& Text)
{
    if (Text.size() <= std::size_t(CaptionFieldLimit))
        return Text;
    const std::u32string Chars = DecodeUtf8(Text);
    std::size_t Units = 0;
    std::size_t Keep = 0;
    for (; Keep < Chars.size(); ++Keep) {
        Units += Chars[Keep] > 0xFFFF ? 2 : 1;
        if (Units > std::size_t(CaptionFieldLimit))
            break;
    }
    return EncodeUtf8(std::u32string_view(Chars).substr(0, Keep));
}

} // namespace

TStoredSettings LoadStoredSettings(std::string* Warning)
{
    std::string FirstError;
    TStoredSettings S;
    TComposeSettings& C = S.Compose;
    TPreferencesReader Store(FirstError);
    // The values that decide the picture, in the order the window reads them,
    // each through the limits the window's control puts on it.
    C.Crop = Store.Bool(Setting::Crop);
    C.ImageHeight = Store.Integer(Setting::ImageHeight);
    C.Space = Store.Integer(Setting::ImageSpace);
    C.Icon = Store.Integer(Setting::Icon);
    C.Text = AsCaptionField(Store.String(Setting::Text));
    C.TextFont = Store.String(Setting::TextFont);
    C.TextSize = Store.Integer(Setting::TextSize);
    C.CropOffset = DefaultCropOffset;
    C.AutoAlign = Store.Bool(Setting::AutoAlign);
    C.Layout = StoredViewLayout(Store.String(Setting::Layout));
    C.AutoWindow = Store.Bool(Setting::AutoWindow);
    S.JpegQuality = JpegQualityOfPosition(Store.Integer(Setting::JpegQuality));
    S.Metadata.Write = Store.Bool(Setting::Metadata);
    S.Metadata.KeepGps = Store.Bool(Setting::KeepGps);
    if (Warning)
        *Warning = FirstError;
    return S;
}

} // namespace pairlume
