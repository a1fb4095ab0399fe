/*
 * Keeps settings in one of two stores, an INI file placed beside the executable or a key named
 * after it, behind a single set of read and write calls. The executable's path yields both
 * locations, so overriding it moves both at once. Constructing a store settles which kind is in
 * use and makes sure it exists; OpenSection then sets the section that later reads and writes
 * share. Reads without an open section fall through to defaults in the key store, while writes
 * throw in either kind. UpdateFile ends a writing pass, and ChangeIniStyle builds on the same
 * steps to move from one kind to the other.
 */
#include "engine/SettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/FileNames.h"

namespace pairlume {

namespace {

std::string& ExecutablePathOverride()
{
    static std::string Path;
    return Path;
}

// Anything that is not a directory counts as a file. stat follows links, so a link whose target is
// gone counts as missing.
bool FileExists(const std::string& Path)
{
    struct stat St;
    return ::stat(Path.c_str(), &St) == 0 && !S_ISDIR(St.st_mode);
}

// Offset of the extension's "." in Path, or npos. A leading dot of the file
// name (".duplora") starts no extension, so the name never becomes empty.
size_t ExtensionStart(const std::string& Path)
{
    // Only a dot inside the last path component counts. For "/opt/app.d/tool" the last dot is at 8
    // but the name starts at 11, so the result is npos and the folder's name is not cut.
    const size_t Slash = Path.rfind('/');
    const size_t NameStart = Slash == std::string::npos ? 0 : Slash + 1;
    const size_t Dot = Path.rfind('.');
    if (Dot == std::string::npos || Dot <= NameStart)
        return std::string::npos;
    return Dot;
}

} // namespace

TMessage TSettingsStore::IniStyleQuestion()
{
    // There is no registry here: the second place is a folder of the user's
    // own, and both are named so the user knows where to look.
    return Msg(TMsg::IniStyleQuestion, ShownPath(GetIniFileName()), ShownPath(GetAppKeyFolder()));
}

std::function<int(const std::string& Message)> TSettingsStore::AskIniStyle;

// Setting an empty path goes back to the running program. A store that is already constructed
// keeps the application name it took then.
void TSettingsStore::SetExecutablePath(std::string Path)
{
    ExecutablePathOverride() = std::move(Path);
}

std::string TSettingsStore::GetExecutablePath()
{
    if (!ExecutablePathOverride().empty())
        return ExecutablePathOverride();
    std::string Path(4096, '\0');
    const ssize_t N = ::readlink("/proc/self/exe", Path.data(), Path.size());
    // Without a link to read, this relative name puts the INI file in the working directory.
    if (N <= 0)
        return "duplora";
    // readlink writes no terminating null; its return value is the only measure of the path's
    // length.
    Path.resize(static_cast<size_t>(N));
    // A program whose file was replaced while it runs (a rebuild) still
    // belongs to the same settings.
    constexpr std::string_view Deleted = " (deleted)";
    // The strict comparison keeps a path that consists of the suffix alone from being cut to
    // nothing.
    if (Path.size() > Deleted.size() && Path.compare(Path.size() - Deleted.size(), Deleted.size(), Deleted) == 0)
        Path.resize(Path.size() - Deleted.size());
    return Path;
}

std::string TSettingsStore::GetAppName()
{
    const std::string Path = GetExecutablePath();
    const size_t Slash = Path.rfind('/');
    const size_t NameStart = Slash == std::string::npos ? 0 : Slash + 1;
    const size_t Dot = ExtensionStart(Path);
    // For "/opt/duplora.bin" the name starts at 5 and the dot is at 12, so seven characters
    // remain: "duplora".
    return Path.substr(NameStart, Dot == std::string::npos ? std::string::npos : Dot - NameStart);
}

std::string TSettingsStore::GetIniFileName()
{
    const std::string Path = GetExecutablePath();
    const size_t Dot = ExtensionStart(Path);
    return (Dot == std::string::npos ? Path : Path.substr(0, Dot)) + ".ini";
}

std::string TSettingsStore::GetAppKeyPath()
{
    return "\\Software\\Velmora\\" + GetAppName();
}

std::string TSettingsStore::GetAppKeyFolder()
{
    return TRegistry::StoreFolder() + "/Velmora/" + GetAppName();
}

bool TSettingsStore::CanCreateIniFile()
{
    const std::string IniFileName = GetIniFileName();
    const size_t Slash = IniFileName.rfind('/');
    // A bare file name lies in the working directory, and a slash at position 0 means the root,
    // where cutting before the slash would leave an empty path. Creating an entry in a folder
    // takes both write and search permission, hence the two flags in the check.
    const std::string Folder =
        Slash == std::string::npos ? std::string(".") : Slash == 0 ? std::string("/") : IniFileName.substr(0, Slash);
    // The real user's rights, as a new file there needs them.
    return ::access(Folder.c_str(), W_OK | X_OK) == 0;
}

bool TSettingsStore::CanWriteIniFile()
{
    return CanCreateIniFile() || ::access(GetIniFileName().c_str(), W_OK) == 0;
}

bool TSettingsStore::DetectIniStyle(TIniStyle& Style, std::unique_ptr<TRegistry>& Registry, bool FreeRegistry)
{
    const std::string IniFileName = GetIniFileName();
    Registry = std::make_unique<TRegistry>();
    bool Found = false;
    // The key is tested first, so it wins when both stores exist.
    if (Registry->KeyExists(GetAppKeyPath())) {
        Style = isRegistry;
        Found = true;
    } else if (FileExists(IniFileName)) {
        Style = isIniFile;
        Registry.reset();
        Found = true;
    }
    // When nothing was found and FreeRegistry is false, the object is still handed over, which
    // lets the default constructor use it if the key store is then chosen.
    if (FreeRegistry)
        Registry.reset();
    else if (Registry)
        Registry->CloseKey();
    return Found;
}

bool TSettingsStore::GetIniStyle(TIniStyle& Style)
{
    std::unique_ptr<TRegistry> Registry;
    return DetectIniStyle(Style, Registry, true);
}

void TSettingsStore::CreateStore(TIniStyle Style, TRegistry* Registry)
{
    if (Style == isIniFile) {
        const std::string IniFileName = GetIniFileName();
        if (FileExists(IniFileName))
            return;
        // O_EXCL makes creation fail if something has appeared at that name since the check above.
        // The empty file matters in itself: it is what DetectIniStyle finds at the next start,
        // even if no setting was saved.
        const int Fd = ::open(IniFileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (Fd < 0) {
            // Another process may have created the file between the check and the open, which is
            // as good as creating it here. A directory at that name is reported as EISDIR.
            if (errno == EEXIST && FileExists(IniFileName))
                return;
            // Something other than a file stands at that name.
            throw CannotCreateError(IniFileName, errno == EEXIST ? EISDIR : errno);
        }
        ::close(Fd);
        return;
    }
    std::unique_ptr<TRegistry> Own;
    if (!Registry) {
        Own = std::make_unique<TRegistry>();
        Registry = Own.get();
    }
    Registry->CreateKey(GetAppKeyPath());
}

bool TSettingsStore::ChangeIniStyle(TIniStyle NewStyle, const std::function<void(TSettingsStore&)>& Fill)
{
    TIniStyle Style = isIniFile;
    {
        std::unique_ptr<TRegistry> Registry;
        if (!DetectIniStyle(Style, Registry, true) || Style == NewStyle)
            return false;
    }
    const std::string IniFileName = GetIniFileName();
    const std::string Key = GetAppKeyPath();
    // The old store goes only once the new one holds the settings: a new store
    // that cannot be made or written must not cost the user everything.
    const bool NewExisted = NewStyle == isIniFile ? FileExists(IniFileName) : TRegistry().KeyExists(Key);
    // NewExisted has to be taken before this point, because constructing the store creates it and
    // the answer would then be true every time.
    try {
        TSettingsStore Ini(NewStyle);
        if (Fill)
            Fill(Ini);
    } catch (...) {
        // Only a store made by this call is removed. One that was there before stays, with
        // whatever Fill had already written to it.
        if (!NewExisted) {
            if (NewStyle == isIniFile)
                ::unlink(IniFileName.c_str());
            else
                TRegistry().DeleteKey(Key);
        }
        throw;
    }
    // An old store that has vanished in the meantime counts as deleted.
    bool Deleted = true;
    if (Style == isIniFile) {
        if (FileExists(IniFileName))
            Deleted = ::unlink(IniFileName.c_str()) == 0;
    } else {
        TRegistry Registry;
        if (Registry.KeyExists(Key))
            Deleted = Registry.DeleteKey(Key);
    }
    // At this point the new store is already filled and is not undone, so both exist;
    // DetectIniStyle then goes by the key.
    if (!Deleted)
        throw Exception(TMsg::CannotDeleteOldSettings);
    return true;
}

TSettingsStore::TSettingsStore()
{
    FAppName = GetAppName();
    FSectionOpen = false;
    if (!DetectIniStyle(FIniStyle, FRegistry, false)) {
        // Beside a program the user cannot write there is no INI file to
        // choose, so the question would offer only a failure.
        const int Answer = !CanCreateIniFile() ? 7 : AskIniStyle ? AskIniStyle(MessageText(IniStyleQuestion())) : 6;
        // The 7 used for an unwritable folder stands for any answer but 6, and so leads to the key
        // store. There FRegistry still holds the object from DetectIniStyle; the INI kind must
        // drop it, since Registry() promises null.
        if (Answer == 6) {
            FIniStyle = isIniFile;
            FRegistry.reset();
        } else {
            FIniStyle = isRegistry;
        }
    }
    OpenStore();
}

TSettingsStore::TSettingsStore(TIniStyle Style)
{
    FAppName = GetAppName();
    FIniStyle = Style;
    if (Style == isRegistry)
        FRegistry = std::make_unique<TRegistry>();
    OpenStore();
}

void TSettingsStore::OpenStore()
{
    // The store must exist before it is opened. FRegistry is null in the INI kind, where
    // CreateStore makes no use of it.
    CreateStore(FIniStyle, FRegistry.get());
    if (FIniStyle == isIniFile)
        FIniFile = std::make_unique<TMemIniFile>(GetIniFileName());
}

TSettingsStore::~TSettingsStore() = default;

std::string TSettingsStore::GetKeyPath(const std::string& Section) const
{
    // This prefix must stay equal to the one in GetAppKeyPath: CreateStore makes the key by that
    // path and sections are opened by this one.
    const std::string AppKey = "\\Software\\Velmora\\" + FAppName;
    return Section.empty() ? AppKey : AppKey + "\\" + Section;
}

void TSettingsStore::OpenSection(const std::string& Section, bool CanCreate)
{
    // In the INI kind a section is just a remembered name, so opening it cannot fail and CanCreate
    // has no effect.
    if (FIniStyle == isIniFile) {
        FSectionOpen = true;
        FSection = Section;
        return;
    }
    // A failed open leaves no section current, not the previous one, so later reads give defaults
    // and writes throw instead of landing in the wrong key.
    FRegistry->CloseKey();
    if (FRegistry->OpenKey(GetKeyPath(Section), CanCreate)) {
        FSectionOpen = true;
        FSection = Section;
    } else {
        FSectionOpen = false;
        FSection.clear();
    }
}

void TSettingsStore::CheckSection()
{
    if (!FSectionOpen)
        throw Exception(TMsg::NoCurrentSection);
}

template <typename T, typename Read>
T TSettingsStore::ReadRegistry(const std::string& Name, T Default, Read&& ReadValue)
{
    // A value that is simply absent is no error and is not recorded. This check stands outside the
    // try block, so an exception from ValueExists itself passes through even in tolerant reads.
    if (!FSectionOpen || !FRegistry->ValueExists(Name))
        return Default;
    if (!FTolerantReads)
        return ReadValue();
    try {
        return ReadValue();
    } catch (const Exception& E) {
        // Later failures are dropped. With two damaged values both read as their defaults, but
        // only the first one's error is kept.
        if (!FFirstReadError)
            FFirstReadError = E;
        return Default;
    }
}

std::int32_t TSettingsStore::ReadInteger(const std::string& Name, std::int32_t Default)
{
    if (FIniStyle == isIniFile)
        return FIniFile->ReadInteger(FSection, Name, Default);
    return ReadRegistry(Name, Default, [&] { return FRegistry->ReadInteger(Name); });
}

std::string TSettingsStore::ReadString(const std::string& Name, const std::string& Default)
{
    if (FIniStyle == isIniFile)
        return FIniFile->ReadString(FSection, Name, Default);
    return ReadRegistry(Name, Default, [&] { return FRegistry->ReadString(Name); });
}

bool TSettingsStore::ReadBool(const std::string& Name, bool Default)
{
    if (FIniStyle == isIniFile)
        return FIniFile->ReadBool(FSection, Name, Default);
    return ReadRegistry(Name, Default, [&] { return FRegistry->ReadBool(Name); });
}

// All three write methods check the section first, so neither store is touched when none is open.
// In the INI kind the values reach the file through UpdateFile.
void TSettingsStore::WriteInteger(const std::string& Name, std::int32_t Value)
{
    CheckSection();
    if (FIniStyle == isIniFile)
        FIniFile->WriteInteger(FSection, Name, Value);
    else
        FRegistry->WriteInteger(Name, Value);
}

void TSettingsStore::WriteString(const std::string& Name, const std::string& Value)
{
    CheckSection();
    if (FIniStyle == isIniFile)
        FIniFile->WriteString(FSection, Name, Value);
    else
        FRegistry->WriteString(Name, Value);
}

void TSettingsStore::WriteBool(const std::string& Name, bool Value)
{
    CheckSection();
    if (FIniStyle == isIniFile)
        FIniFile->WriteBool(FSection, Name, Value);
    else
        FRegistry->WriteBool(Name, Value);
}

void TSettingsStore::UpdateFile()
{
    // In the key-store kind this is all that happens, as the values went to the registry object
    // when they were written. Code that goes on writing must open its section again, or its values
    // go to the unnamed one.
    OpenSection("", false);
    if (FIniStyle == isIniFile)
        FIniFile->UpdateFile();
}

} // namespace pairlume
