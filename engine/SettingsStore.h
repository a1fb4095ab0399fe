#pragma once
// TSettingsStore: the settings store of the program, either an INI file beside
// the executable or the application's key in the per-user key store.
//
// Values are read and written by name in the section opened last, in the
// manner of a registry's current key. A reading pass is: construct,
// OpenSection(Section, false), reads, destroy. A writing pass is: construct,
// OpenSection(Section, true), writes, UpdateFile, destroy.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Exception.h"
#include "platform/MemIniFile.h"
#include "platform/Messages.h"
#include "platform/Registry.h"

namespace pairlume {

enum TIniStyle : std::uint8_t { isIniFile = 0, isRegistry = 1 };

class TSettingsStore {
public:
    // The first-start question, naming the INI file and the per-user folder
    // by their paths; its lines joined by single carriage returns.
    static TMessage IniStyleQuestion();

    // Asks the first-start question (its text) and returns the modal result; 6 (Yes)
    // chooses the INI file, anything else the key store. The window layer
    // sets it to show its confirmation box. Without it the INI file is chosen,
    // which keeps programs without a window (tests, tools) from blocking.
    static std::function<int(const std::string& Message)> AskIniStyle;

    // The executable whose name and folder place the settings. Empty (the
    // default) means the running program, from /proc/self/exe.
    static void SetExecutablePath(std::string Path);
    static std::string GetExecutablePath();

    // Application key name: the executable's file name without folder and
    // extension ("duplora").
    static std::string GetAppName();
    // The executable's path with its extension replaced by ".ini", or ".ini"
    // appended when it has none (duplora -> duplora.ini).
    static std::string GetIniFileName();
    // "\Software\Velmora\" + GetAppName().
    static std::string GetAppKeyPath();
    // The folder that holds the application key in the per-user store.
    static std::string GetAppKeyFolder();
    // Whether the user may create files in the executable's folder. An
    // installed program (/usr/bin) cannot keep an INI file beside itself, so
    // it neither offers nor chooses one there; a copy in a writable folder is
    // the portable kind.
    static bool CanCreateIniFile();
    // Whether the INI file can be saved: replaced in its folder, or written in
    // place where only the file itself is writable.
    static bool CanWriteIniFile();

    // Finds the store in use: the application key when it exists, else the
    // INI file when it exists (true), else false with Style unchanged.
    // Registry receives the registry object; with FreeRegistry, or when the
    // INI file is in use, it is released (null), otherwise it is left to the
    // caller with no key open.
    static bool DetectIniStyle(TIniStyle& Style, std::unique_ptr<TRegistry>& Registry, bool FreeRegistry);
    static bool GetIniStyle(TIniStyle& Style);
    // Creates the empty store of that kind if it is missing. Registry may be
    // null. An INI file that cannot be created raises
    // CannotCreateFile; a key, RegistryCannotCreateKey.
    static void CreateStore(TIniStyle Style, TRegistry* Registry);
    // Moves the settings to a store of NewStyle: creates it, hands it to Fill
    // (which writes every value and calls UpdateFile), and only then deletes
    // the store in use, so a new store that cannot be made or written leaves
    // the old one whole (and removes what it created). Nothing happens when no
    // store exists or NewStyle is the kind in use; the result is whether the
    // settings moved. An old store that cannot be deleted raises
    // CannotDeleteOldSettings.
    static bool ChangeIniStyle(TIniStyle NewStyle, const std::function<void(TSettingsStore&)>& Fill = {});

    // Detects the kind, asks the first-start question when no store exists,
    // creates the store if missing and reads the INI file.
    TSettingsStore();
    // Opens the store of Style, creating it if missing, whatever kind is in use.
    explicit TSettingsStore(TIniStyle Style);
    ~TSettingsStore();
    TSettingsStore(const TSettingsStore&) = delete;
    TSettingsStore& operator=(const TSettingsStore&) = delete;

    void OpenSection(const std::string& Section, bool CanCreate);
    std::int32_t ReadInteger(const std::string& Name, std::int32_t Default);
    std::string ReadString(const std::string& Name, const std::string& Default);
    bool ReadBool(const std::string& Name, bool Default);
    // Writes raise NoCurrentSection when no section is open.
    void WriteInteger(const std::string& Name, std::int32_t Value);
    void WriteString(const std::string& Name, const std::string& Value);
    void WriteBool(const std::string& Name, bool Value);
    // Resets the current section to the unnamed one; in the INI kind writes
    // the whole file.
    void UpdateFile();
    // Key path of a section: the application key, "\" and the section; the
    // application key itself for an empty section.
    std::string GetKeyPath(const std::string& Section) const;
    void CheckSection();

    // With tolerant reads a value that the key store holds but cannot give
    // (of another kind, unreadable) reads as the caller's default, and the
    // first such failure is kept for FirstReadError: one damaged value then
    // costs only itself, not every value read after it.
    void SetTolerantReads(bool Value) { FTolerantReads = Value; }
    // The error of the first read that failed in tolerant reads; none when none did.
    const std::optional<Exception>& FirstReadError() const { return FFirstReadError; }

    TIniStyle IniStyle() const { return FIniStyle; }
    bool SectionOpen() const { return FSectionOpen; }
    const std::string& Section() const { return FSection; }
    // The registry object in the key-store kind, else null.
    TRegistry* Registry() const { return FRegistry.get(); }

private:
    TIniStyle FIniStyle = isIniFile;
    std::string FAppName;
    std::unique_ptr<TMemIniFile> FIniFile;
    std::unique_ptr<TRegistry> FRegistry;
    bool FSectionOpen = false;
    std::string FSection;
    bool FTolerantReads = false;
    std::optional<Exception> FFirstReadError;

    void OpenStore();
    template <typename T, typename Read>
    T ReadRegistry(const std::string& Name, T Default, Read&& ReadValue);
};

} // namespace pairlume
