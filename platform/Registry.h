#pragma once
// The per-user key store that stands in for the registry under
// HKEY_CURRENT_USER.
//
// HKEY_CURRENT_USER\Software is the folder $XDG_CONFIG_HOME (~/.config when
// that is unset or not absolute); a key below it is a folder, so
// \Software\Velmora\duplora is ~/.config/Velmora/duplora. Other subtrees of
// HKEY_CURRENT_USER do not exist here: opening them fails and creating them
// raises. Key names match without regard to letter case, as registry keys do.
// A key name that could leave the store ("." or "..", a "/", a zero byte) or
// that is the name of the values file is refused.
//
// The values of a key live in the file "values.reg" in its folder, UTF-8, one
// value per line in the syntax of a .reg export:
//   "Zoom"=dword:0000000a
//   "Text"="C:\\dir\\\"quoted\""
//   "Other"=hex(2):41,00,00,00
// "@" names the unnamed value. Strings holding control characters are written
// in the hex(1) form (UTF-16 little-endian, as .reg files hold them) so that a
// line break in a value cannot break the file. Lines that cannot be parsed are
// skipped, so a damaged file yields what is still readable; they are dropped
// the next time the key is written. Of values of the same name the last one
// counts.
//
// Writes to the open key are collected and reach the file together, in one
// atomic replacement, when the key is closed, another key is opened, a key is
// deleted or the object ends; reads see them at once. A settings pass that
// writes dozens of values thus costs one file replacement per key instead of
// one per value. The values are kept between reads and read again only when
// the file changed.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pairlume {

// Value kinds, numbered as the registry numbers them.
enum : std::uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

struct TRegValue {
    std::string Name;
    std::uint32_t Kind = REG_NONE;
    // REG_SZ in the quoted form: the UTF-8 text. REG_DWORD: 4 bytes, little
    // endian. Everything in a hex form (Hex true): the raw bytes.
    std::string Data;
    bool Hex = false;

    bool operator==(const TRegValue&) const = default;
};

class TRegistry {
public:
    TRegistry() = default;
    // Writes what is still collected; a failure here can only be dropped, so
    // callers that must know close the key first.
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    static constexpr const char* ValueFileName = "values.reg";

    // The folder that stands for HKEY_CURRENT_USER\Software.
    static std::string StoreFolder();

    // Path of the current key below HKEY_CURRENT_USER, without a leading "\"
    // ("Software\Velmora\duplora"); empty when no key is open.
    std::string CurrentPath() const;
    bool HasCurrentKey() const { return FHasKey; }
    // Folder of the current key; empty when no key is open.
    const std::string& CurrentFolder() const { return FFolder; }

    // Paths are "\"-separated key names; a leading "\" starts at
    // HKEY_CURRENT_USER, otherwise they start at the current key (or at
    // HKEY_CURRENT_USER when none is open).

    // Whether the key exists and can be read; leaves the current key as it is.
    bool KeyExists(std::string_view Key) const;
    // Makes the key current; with CanCreate creates it and the keys above it.
    // Returns false (and leaves the current key as it was) on failure.
    // Collected writes to the key open before reach its file first; when that
    // fails, the error is raised and the old key stays open.
    bool OpenKey(std::string_view Key, bool CanCreate);
    // Writes the collected values, then closes the key. A failed write raises
    // RegistryCannotWriteBecause (with the reason) for the first value not
    // stored; the key is closed all the same.
    void CloseKey();
    // Creates the key and the keys above it; an existing key is fine. Failure
    // raises RegistryCannotCreateKey. The current key does not change.
    bool CreateKey(std::string_view Key);
    // Deletes the key with its sub-keys and values; returns whether it
    // succeeded. What was deleted before a failure stays deleted. The
    // Software key itself is never deleted.
    bool DeleteKey(std::string_view Key);

    // Values of the current key. A missing value, or no current key, makes a
    // read raise RegistryCannotRead; a value of another kind
    // RegistryWrongType; a write that cannot be made (no key, a
    // name with a line break, a values file that cannot be read)
    // RegistryCannotWrite.
    bool ValueExists(std::string_view Name) const;
    std::int32_t ReadInteger(std::string_view Name) const;
    bool ReadBool(std::string_view Name) const;
    std::string ReadString(std::string_view Name) const;
    void WriteInteger(std::string_view Name, std::int32_t Value);
    void WriteBool(std::string_view Name, bool Value);
    void WriteString(std::string_view Name, std::string_view Value);
    // Every value of the current key in file order.
    std::vector<TRegValue> ReadValues() const;

    // The values file codec.
    static std::vector<TRegValue> ParseValueFile(std::string_view Text);
    static std::string FormatValueFile(const std::vector<TRegValue>& Values);

private:
    // Resolves Key to its folder and real key names. False when the path is
    // refused or (without Create) missing, or when creating failed.
    bool Resolve(std::string_view Key, bool Create, std::string& Folder, std::vector<std::string>& Names) const;
    // Brings FValues up to the values file plus the collected writes; false
    // when the file exists but cannot be read.
    bool Refresh() const;
    const TRegValue* Find(std::string_view Name) const;
    void WriteValue(TRegValue Value);
    // Writes the collected values of the open key, raising on failure.
    void Flush();
    void Forget();

    bool FHasKey = false;
    std::vector<std::string> FNames;  // components of the current key, "Software" first
    std::string FFolder;

    // The values of the open key as last read, with the collected writes.
    mutable bool FLoaded = false;
    mutable struct stat FStamp {};
    mutable bool FStampExists = false;
    mutable std::vector<TRegValue> FValues;
    mutable std::unordered_map<std::string, size_t> FIndex;  // FoldKey(name) -> FValues
    // Written since the last flush, in order, one per name.
    std::vector<TRegValue> FPending;
    std::unordered_map<std::string, size_t> FPendingIndex;
};

} // namespace pairlume
