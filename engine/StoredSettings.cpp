/*
 * Carries settings between a store and TStoredSettings by way of one list, ForEachStored, which
 * reading and writing both walk. ReadThrough takes its values from either of two readers:
 * TStoreReader wraps a store the caller has opened, while TReadOnlyStore looks for an existing one
 * and turns failures into defaults and a warning. PairSettingsOf then converts the result into
 * what a pair is composed with.
 */
#include "engine/StoredSettings.h"

#include <memory>

#include "engine/CompositeJpeg.h"
#include "engine/SettingsStore.h"
#include "platform/Exception.h"
#include "platform/Utf8.h"

namespace pairlume {

namespace {

// Which stored values a reader wants: the window all of them, the command
// line those that decide a picture.
enum class TScope { Window, Picture };

// Every stored value with its setting, in the order they are written (a
// new store lists them in this order).
template <class TSettings, class F>
void ForEachStored(TSettings& S, F&& Visit)
{
    // A field without a line here is neither read nor written. S is const when writing, so Visit
    // gets a reference it can assign to only when reading.
    Visit(Setting::WindowLeft, S.WindowLeft, TScope::Window);
    Visit(Setting::WindowTop, S.WindowTop, TScope::Window);
    Visit(Setting::WindowWidth, S.WindowWidth, TScope::Window);
    Visit(Setting::WindowHeight, S.WindowHeight, TScope::Window);
    Visit(Setting::WindowState, S.WindowState, TScope::Window);
    Visit(Setting::Crop, S.Crop, TScope::Picture);
    Visit(Setting::ImageHeight, S.ImageHeight, TScope::Picture);
    Visit(Setting::ImageSpace, S.ImageSpace, TScope::Picture);
    Visit(Setting::Icon, S.Icon, TScope::Picture);
    Visit(Setting::Text, S.Text, TScope::Picture);
    Visit(Setting::TextFont, S.TextFont, TScope::Picture);
    Visit(Setting::TextSize, S.TextSize, TScope::Picture);
    Visit(Setting::JpegQuality, S.JpegQuality, TScope::Picture);
    // Out of the picture scope, so LoadStoredSettings leaves it at its default.
    Visit(Setting::Zoom, S.Zoom, TScope::Window);
    Visit(Setting::AutoAlign, S.AutoAlign, TScope::Picture);
    Visit(Setting::Metadata, S.Metadata, TScope::Picture);
    Visit(Setting::KeepGps, S.KeepGps, TScope::Picture);
    Visit(Setting::Layout, S.Layout, TScope::Picture);
    Visit(Setting::AutoWindow, S.AutoWindow, TScope::Picture);
}

// A text as the window's field holds it once set: at most MaxUnits UTF-16 units.
std::string CutToField(const std::string& Text, int MaxUnits)
{
    // A limit of zero or less means none. UTF-8 never takes fewer bytes than UTF-16 takes units,
    // so a text with few enough bytes fits without being decoded.
    if (MaxUnits <= 0 || Text.size() <= std::size_t(MaxUnits))
        return Text;
    const std::u32string Chars = DecodeUtf8(Text);
    std::size_t Units = 0;
    std::size_t Keep = 0;
    for (; Keep < Chars.size(); ++Keep) {
        // Characters above 0xFFFF take two units and are kept or dropped whole: with MaxUnits 3,
        // two letters and an emoji come to 4 units, so only the letters stay.
        Units += Chars[Keep] > 0xFFFF ? 2 : 1;
        if (Units > std::size_t(MaxUnits))
            break;
    }
    return EncodeUtf8(std::u32string_view(Chars).substr(0, Keep));
}

// Reads each value of the scope through its setting from a reader with
// Integer, Bool and String (key, default) functions.
template <class TReader>
TStoredSettings ReadThrough(TReader& Reader, TScope Wanted)
{
    // Starts out with every default, which is what the values skipped below keep.
    TStoredSettings S;
    ForEachStored(S, [&](const auto& Setting, auto& Value, TScope Scope) {
        if (Wanted == TScope::Picture && Scope != TScope::Picture)
            return;
        using TSetting = std::decay_t<decltype(Setting)>;
        using TValue = std::decay_t<decltype(Value)>;
        // The branch is chosen at compile time, since each kind of setting has members the others
        // may lack. A layout is stored as text, so it is told apart by the type of its field and
        // must come before the plain texts.
        if constexpr (std::is_same_v<TSetting, TIntegerSetting>)
            Value = Setting.Accept(Reader.Integer(Setting.Key, Setting.Default));
        else if constexpr (std::is_same_v<TSetting, TBoolSetting>)
            Value = Reader.Bool(Setting.Key, Setting.Default);
        else if constexpr (std::is_same_v<TValue, TViewLayout>)
            Value = StoredViewLayout(Reader.String(Setting.Key, Setting.Default));
        else
            Value = CutToField(Reader.String(Setting.Key, Setting.Default), Setting.MaxUnits);
    });
    return S;
}

// Gives a TSettingsStore the function names ReadThrough calls. It opens no section and catches
// nothing: both are left to the caller and the store.
class TStoreReader {
public:
    explicit TStoreReader(TSettingsStore& Store) : FStore(Store) {}
    int Integer(const char* Key, int Default) { return FStore.ReadInteger(Key, Default); }
    bool Bool(const char* Key, bool Default) { return FStore.ReadBool(Key, Default); }
    std::string String(const char* Key, const std::string& Default) { return FStore.ReadString(Key, Default); }

private:
    TSettingsStore& FStore;
};

// The section "Preferences" of whichever store exists, read as TSettingsStore
// reads it, but found without creating anything.
class TReadOnlyStore {
public:
    explicit TReadOnlyStore(std::optional<Exception>& Warning) : FWarning(Warning)
    {
        // When the search fails, both pointers stay null and every later read gives its default.
        Guard([this] {
            TIniStyle Style = isIniFile;
            std::unique_ptr<TRegistry> Registry;
            if (!TSettingsStore::DetectIniStyle(Style, Registry, false))
                return;
            if (Style == isIniFile) {
                FIni = std::make_unique<TMemIniFile>(TSettingsStore::GetIniFileName());
            } else if (Registry && Registry->OpenKey(TSettingsStore::GetAppKeyPath() + "\\" + PreferencesSection, false)) {
                // Kept only once the section's key is open, so Read can use FRegistry without
                // checking that again.
                FRegistry = std::move(Registry);
            }
        });
    }

    int Integer(const char* Key, int Default)
    {
        // Both member functions are passed on, and Read calls the one for the store that was
        // found.
        return Read(Key, Default, &TMemIniFile::ReadInteger, &TRegistry::ReadInteger);
    }
    bool Bool(const char* Key, bool Default) { return Read(Key, Default, &TMemIniFile::ReadBool, &TRegistry::ReadBool); }
    std::string String(const char* Key, const std::string& Default)
    {
        return Read(Key, Default, &TMemIniFile::ReadString, &TRegistry::ReadString);
    }

private:
    // The value Name has in the store, read by the INI file's or the key
    // store's reader of its kind; Default when the store has none.
    template <class T, class FromIni, class FromRegistry>
    T Read(const char* Name, const T& Default, FromIni IniRead, FromRegistry RegistryRead)
    {
        // A reader that throws never gets to assign, so the default set here is what is returned.
        // The registry's readers take no default, which is why ValueExists is asked first.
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
            // Only the first failure is kept; reading goes on with the next value. Exceptions of
            // other types are not caught here.
            if (!FWarning)
                FWarning = E;
        }
    }

    // Refers to the caller's variable, which must outlive this object.
    std::optional<Exception>& FWarning;
    // At most one of these two is set; with neither, there is no store to read.
    std::unique_ptr<TMemIniFile> FIni;
    std::unique_ptr<TRegistry> FRegistry;
};

} // namespace

TStoredSettings ReadStoredSettings(TSettingsStore& Store)
{
    TStoreReader Reader(Store);
    // The Window scope filters nothing out, so the picture values are read too.
    return ReadThrough(Reader, TScope::Window);
}

void WriteStoredSettings(TSettingsStore& Store, const TStoredSettings& Settings)
{
    ForEachStored(Settings, [&](const auto& Setting, const auto& Value, TScope) {
        using TSetting = std::decay_t<decltype(Setting)>;
        using TValue = std::decay_t<decltype(Value)>;
        // Such a value is left out only while it equals its default and the store holds nothing
        // under its key. Once stored, it is written even when set back to the default, or the old
        // value would return at the next start. An empty stored text counts as nothing.
        if (Setting.Write == TWriteRule::OnceChanged) {
            bool Default = false;
            if constexpr (std::is_same_v<TValue, TViewLayout>)
                Default = Value == StoredViewLayout(Setting.Default);
            else
                Default = Value == Setting.Default;
            if (Default && Store.ReadString(Setting.Key, "").empty())
                return;
        }
        // These branches mirror those of ReadThrough, and a new kind of setting needs one in both.
        // A layout goes out as its id, the text StoredViewLayout turns back into a layout.
        if constexpr (std::is_same_v<TSetting, TIntegerSetting>)
            Store.WriteInteger(Setting.Key, Value);
        else if constexpr (std::is_same_v<TSetting, TBoolSetting>)
            Store.WriteBool(Setting.Key, Value);
        else if constexpr (std::is_same_v<TValue, TViewLayout>)
            Store.WriteString(Setting.Key, std::string(ViewLayoutId(Value)));
        else
            Store.WriteString(Setting.Key, Value);
    });
}

TStoredSettings LoadStoredSettings(std::optional<Exception>* Warning)
{
    // Declared before Store, which holds a reference to it and may fill it as early as its
    // constructor.
    std::optional<Exception> First;
    TReadOnlyStore Store(First);
    const TStoredSettings S = ReadThrough(Store, TScope::Picture);
    // Assigned even when nothing failed, which clears whatever the caller's variable held before.
    if (Warning)
        *Warning = First;
    return S;
}

TPairSettings PairSettingsOf(const TStoredSettings& Stored)
{
    TPairSettings S;
    S.ImageHeight = Stored.ImageHeight;
    S.Crop = Stored.Crop;
    // Not a stored value, so each pair starts from the same offset.
    S.CropOffset = DefaultCropOffset;
    S.Space = Stored.ImageSpace;
    S.Icon = Stored.Icon;
    S.Text = Stored.Text;
    S.TextFont = Stored.TextFont;
    S.TextSize = Stored.TextSize;
    S.AutoAlign = Stored.AutoAlign;
    S.Layout = Stored.Layout;
    S.AutoWindow = Stored.AutoWindow;
    // The store holds the position of the quality bar, which must be converted before an encoder
    // can use it.
    S.JpegQuality = JpegQualityOfPosition(Stored.JpegQuality);
    S.Metadata = {Stored.Metadata, Stored.KeepGps};
    return S;
}

} // namespace pairlume
