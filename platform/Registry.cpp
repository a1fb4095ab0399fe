/*
 * Keeps settings values in memory between a folder tree and its text files. Resolve turns a key
 * path into a folder, OpenKey makes that folder current, and reads go through Refresh, which
 * reparses the values file when its stamp has changed and lays the pending writes over it.
 * WriteValue changes the cached values and FPending together; Flush formats the merged list and
 * replaces the file. A key must be open before values are read or written. Even const reads
 * rewrite the cache, and nothing locks it, so one object must not be used by two threads at once.
 */
#include "platform/Registry.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/StrToInt.h"
#include "platform/Utf8.h"

namespace pairlume {

namespace {

// Values files are a few kilobytes; anything far larger is not one.
constexpr std::uint64_t MaxValueFileSize = 16u << 20;

// Uses stat, which follows symbolic links, so a link to a folder counts as a folder. Every
// failure, such as a missing path or a denied one, gives false.
bool IsDirectory(const std::string& Path)
{
    struct stat St;
    return ::stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

// A zero byte has to be refused because the paths go to the system through c_str(), which would
// end the name there. The values file name is refused in any letter case, so a sub-key can never
// take the place of its parent's values.
bool ValidKeyName(std::string_view Name)
{
    return !Name.empty() && Name.size() <= 255 && Name != "." && Name != ".." &&
           Name.find('/') == std::string_view::npos && Name.find('\0') == std::string_view::npos &&
           !SameText(Name, TRegistry::ValueFileName);
}

// Empty parts are dropped, so leading, doubled and trailing separators do no harm: "\Software\\A\"
// gives "Software" and "A". The leading "\" is lost here, so Resolve looks at the key text itself
// to tell an absolute path from a relative one.
std::vector<std::string> SplitKey(std::string_view Key)
{
    std::vector<std::string> Names;
    size_t P = 0;
    while (P <= Key.size()) {
        size_t E = Key.find('\\', P);
        if (E == std::string_view::npos)
            E = Key.size();
        if (E > P)
            Names.emplace_back(Key.substr(P, E - P));
        P = E + 1;
    }
    return Names;
}

// The entry of Dir that is Name apart from letter case: the exact name first,
// else the first match in the folder. Empty when there is none.
std::string FindEntry(const std::string& Dir, const std::string& Name)
{
    // The exact spelling is tried first, which spares reading the folder and settles the choice
    // when two entries differ only in case.
    if (IsDirectory(Dir + "/" + Name))
        return Name;
    DIR* D = ::opendir(Dir.c_str());
    if (!D)
        return {};
    std::string Found;
    while (dirent* E = ::readdir(D)) {
        const std::string_view Entry = E->d_name;
        if (Entry != "." && Entry != ".." && SameText(Entry, Name) && IsDirectory(Dir + "/" + std::string(Entry))) {
            // The name is copied because the entry belongs to D and is gone after closedir.
            Found = Entry;
            break;
        }
    }
    ::closedir(D);
    return Found;
}

// Escapes only the backslash and the quote, the two characters ParseQuoted undoes: C:\a becomes
// "C:\\a". A line break would pass through and split the line, so WriteValue and WriteString keep
// control characters away from here.
std::string Quote(std::string_view S)
{
    std::string Out = "\"";
    for (char C : S) {
        if (C == '\\' || C == '"')
            Out.push_back('\\');
        Out.push_back(C);
    }
    Out.push_back('"');
    return Out;
}

// The cast matters where char is signed: the bytes of a non-ASCII UTF-8 character would otherwise
// be negative and count as below 0x20.
bool HasControl(std::string_view S)
{
    for (char C : S)
        if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F)
            return true;
    return false;
}

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

// Reads a quoted string at Line[P] ('"' expected); P ends after the closing quote.
bool ParseQuoted(std::string_view Line, size_t& P, std::string& Out)
{
    if (P >= Line.size() || Line[P] != '"')
        return false;
    ++P;
    Out.clear();
    while (P < Line.size()) {
        const char C = Line[P++];
        if (C == '"')
            return true;
        // A backslash before any other character stands for itself, so a hand-written "C:\dir"
        // reads as C:\dir. Running out of line before the closing quote fails, with part of the
        // text left in Out.
        if (C == '\\' && P < Line.size() && (Line[P] == '\\' || Line[P] == '"')) {
            Out.push_back(Line[P++]);
            continue;
        }
        Out.push_back(C);
    }
    return false;
}

// True as well when P is at the end of the line, so nothing at all after a value is accepted.
bool OnlyBlanksFrom(std::string_view Line, size_t P)
{
    for (; P < Line.size(); ++P)
        if (!IsBlank(Line[P]))
            return false;
    return true;
}

} // namespace

// Works in two passes: the text is first cut into lines, so that a wrapped hex list can step on to
// the following line, then each line is parsed by itself. A line that does not parse is passed
// over without disturbing the values found so far.
std::vector<TRegValue> TRegistry::ParseValueFile(std::string_view Text)
{
    std::vector<std::string_view> Lines;
    size_t P = 0;
    while (P < Text.size()) {
        size_t E = Text.find('\n', P);
        if (E == std::string_view::npos)
            E = Text.size();
        std::string_view L = Text.substr(P, E - P);
        if (!L.empty() && L.back() == '\r')
            L.remove_suffix(1);
        Lines.push_back(L);
        P = E + 1;
    }

    std::vector<TRegValue> Values;
    // Maps the folded name to its position in Values, so repeated names are merged regardless of
    // letter case.
    std::unordered_map<std::string, size_t> Index;
    for (size_t I = 0; I < Lines.size(); ++I) {
        std::string_view Line = Lines[I];
        size_t Q = 0;
        TRegValue V;
        if (Line.substr(0, 1) == "@") {
            Q = 1;
        } else if (!ParseQuoted(Line, Q, V.Name)) {
            continue;
        }
        while (Q < Line.size() && IsBlank(Line[Q]))
            ++Q;
        if (Q >= Line.size() || Line[Q] != '=')
            continue;
        ++Q;
        while (Q < Line.size() && IsBlank(Line[Q]))
            ++Q;
        const std::string_view Data = Line.substr(Q);
        bool Ok = false;
        if (Data.substr(0, 1) == "\"") {
            size_t R = 0;
            Ok = ParseQuoted(Data, R, V.Data) && OnlyBlanksFrom(Data, R);
            V.Kind = REG_SZ;
        } else if (Data.substr(0, 6) == "dword:") {
            std::uint32_t N = 0;
            size_t R = 6;
            size_t Digits = 0;
            // Up to nine digits are read although eight are the limit: the ninth makes the count
            // too large, so the line is refused instead of losing its top digit. "dword:0000000a"
            // gives N = 10, stored as the bytes 0a 00 00 00.
            for (; R < Data.size() && HexDigit(Data[R]) >= 0 && Digits < 9; ++R, ++Digits)
                N = (N << 4) | static_cast<std::uint32_t>(HexDigit(Data[R]));
            Ok = Digits >= 1 && Digits <= 8 && OnlyBlanksFrom(Data, R);
            V.Kind = REG_DWORD;
            for (int B = 0; B < 4; ++B)
                V.Data.push_back(static_cast<char>((N >> (8 * B)) & 0xFF));
        } else if (Data.substr(0, 3) == "hex") {
            // Plain "hex:" means REG_BINARY; a number in parentheses, itself hexadecimal, replaces
            // the kind, so "hex(2):41,00,00,00" is kind 2 with four bytes. Hex is set so that
            // FormatValueFile writes the value back in the same form.
            size_t R = 3;
            V.Kind = REG_BINARY;
            V.Hex = true;
            if (R < Data.size() && Data[R] == '(') {
                ++R;
                std::uint32_t K = 0;
                size_t Digits = 0;
                for (; R < Data.size() && HexDigit(Data[R]) >= 0 && Digits < 8; ++R, ++Digits)
                    K = (K << 4) | static_cast<std::uint32_t>(HexDigit(Data[R]));
                if (Digits == 0 || R >= Data.size() || Data[R] != ')')
                    continue;
                ++R;
                V.Kind = K;
            }
            if (R >= Data.size() || Data[R] != ':')
                continue;
            ++R;
            // Byte pairs separated by commas; a "\" at the end of a line
            // continues the list on the next line, as .reg exports wrap them.
            std::string_view Rest = Data.substr(R);
            // An empty list is valid and gives a value with no bytes, so success is assumed until
            // a bad character turns up.
            Ok = true;
            for (;;) {
                size_t S = 0;
                while (S < Rest.size() && IsBlank(Rest[S]))
                    ++S;
                if (S >= Rest.size())
                    break;
                if (Rest[S] == '\\' && OnlyBlanksFrom(Rest, S + 1)) {
                    if (I + 1 >= Lines.size()) {
                        Ok = false;
                        break;
                    }
                    Rest = Lines[++I];
                    continue;
                }
                if (S + 1 >= Rest.size() || HexDigit(Rest[S]) < 0 || HexDigit(Rest[S + 1]) < 0) {
                    Ok = false;
                    break;
                }
                V.Data.push_back(static_cast<char>(HexDigit(Rest[S]) * 16 + HexDigit(Rest[S + 1])));
                S += 2;
                while (S < Rest.size() && IsBlank(Rest[S]))
                    ++S;
                // After a byte only a comma, a wrapping backslash or the end of the line may
                // follow: "41,42" is read, "41 42" refuses the whole value.
                if (S < Rest.size() && Rest[S] == ',')
                    ++S;
                else if (S < Rest.size() && Rest[S] != '\\') {
                    Ok = false;
                    break;
                }
                Rest = Rest.substr(S);
            }
        }
        if (!Ok)
            continue;
        // A repeated name replaces the kind, data and form but keeps the place and spelling of its
        // first appearance. "Zoom" followed later by "ZOOM" leaves one value called Zoom holding
        // the later data.
        const auto [It, New] = Index.try_emplace(FoldKey(V.Name), Values.size());
        if (New) {
            Values.push_back(std::move(V));
        } else {
            TRegValue& Old = Values[It->second];
            Old.Kind = V.Kind;
            Old.Data = std::move(V.Data);
            Old.Hex = V.Hex;
        }
    }
    return Values;
}

// Writes one line per value, in the order given, in a form ParseValueFile reads back. Hex decides
// before the kind does: a string or number that came from a hex list goes back as a hex list, and
// a REG_DWORD that does not hold exactly four bytes also falls through to that form.
std::string TRegistry::FormatValueFile(const std::vector<TRegValue>& Values)
{
    static const char Digits[] = "0123456789abcdef";
    std::string Out;
    for (const TRegValue& V : Values) {
        Out += V.Name.empty() ? std::string("@") : Quote(V.Name);
        Out += '=';
        if (!V.Hex && V.Kind == REG_SZ) {
            Out += Quote(V.Data);
        } else if (!V.Hex && V.Kind == REG_DWORD && V.Data.size() == 4) {
            Out += "dword:";
            // The bytes are stored lowest first but written highest first: 0a 00 00 00 becomes
            // 0000000a.
            for (int B = 3; B >= 0; --B) {
                const unsigned char Byte = static_cast<unsigned char>(V.Data[static_cast<size_t>(B)]);
                Out += Digits[Byte >> 4];
                Out += Digits[Byte & 15];
            }
        } else {
            Out += V.Kind == REG_BINARY ? std::string("hex:") : Format("hex(%x):", V.Kind);
            for (size_t I = 0; I < V.Data.size(); ++I) {
                const unsigned char Byte = static_cast<unsigned char>(V.Data[I]);
                if (I > 0)
                    Out += ',';
                Out += Digits[Byte >> 4];
                Out += Digits[Byte & 15];
            }
        }
        Out += '\n';
    }
    return Out;
}

// Tries XDG_CONFIG_HOME, then HOME, then the home folder in the user database, and at last /tmp.
// It reads the environment on each call, while an open key keeps the folder found when it was
// opened.
std::string TRegistry::StoreFolder()
{
    const char* Xdg = std::getenv("XDG_CONFIG_HOME");
    if (Xdg && Xdg[0] == '/')
        return Xdg;
    const char* Home = std::getenv("HOME");
    std::string HomeDir = Home && Home[0] ? Home : "";
    if (HomeDir.empty())
        if (const passwd* Pw = ::getpwuid(::getuid()))
            HomeDir = Pw->pw_dir ? Pw->pw_dir : "";
    if (HomeDir.empty())
        HomeDir = "/tmp";
    return HomeDir + "/.config";
}

std::string TRegistry::CurrentPath() const
{
    std::string Path;
    for (const std::string& N : FNames) {
        if (!Path.empty())
            Path += '\\';
        Path += N;
    }
    return Path;
}

// Walks down one level at a time, replacing each requested name with the folder's real spelling. A
// relative key is appended to the open one: with Software\Velmora open, "duplora" means
// Software\Velmora\duplora. Folder and Names may be partly filled when it returns false, so
// callers pass locals and use them only on success.
bool TRegistry::Resolve(std::string_view Key, bool Create, std::string& Folder, std::vector<std::string>& Names) const
{
    std::vector<std::string> Parts = SplitKey(Key);
    if (Key.substr(0, 1) != "\\" && FHasKey) {
        std::vector<std::string> Full = FNames;
        Full.insert(Full.end(), Parts.begin(), Parts.end());
        Parts = std::move(Full);
    }
    if (Parts.empty() || !SameText(Parts[0], "Software"))
        return false;
    // All names are checked before the first folder is made, so a refused path creates nothing.
    for (size_t I = 1; I < Parts.size(); ++I)
        if (!ValidKeyName(Parts[I]))
            return false;

    Folder = StoreFolder();
    Names.assign(1, "Software");
    if (!IsDirectory(Folder)) {
        if (!Create)
            return false;
        std::error_code Ec;
        std::filesystem::create_directories(Folder, Ec);
        if (!IsDirectory(Folder))
            return false;
    }
    for (size_t I = 1; I < Parts.size(); ++I) {
        std::string Entry = FindEntry(Folder, Parts[I]);
        if (Entry.empty()) {
            if (!Create)
                return false;
            Entry = Parts[I];
            // EEXIST is accepted because another process may have made the folder since FindEntry
            // looked. The check that follows still refuses a plain file of that name.
            if (::mkdir((Folder + "/" + Entry).c_str(), 0777) != 0 && errno != EEXIST)
                return false;
            if (!IsDirectory(Folder + "/" + Entry))
                return false;
        }
        Folder += "/" + Entry;
        Names.push_back(std::move(Entry));
    }
    return true;
}

// Access is tested for listing and entering the folder; a key without a values file still exists.
bool TRegistry::KeyExists(std::string_view Key) const
{
    std::string Folder;
    std::vector<std::string> Names;
    return Resolve(Key, false, Folder, Names) && ::access(Folder.c_str(), R_OK | X_OK) == 0;
}

// An exception leaving a destructor would end the program, so a failed write is swallowed here.
TRegistry::~TRegistry()
{
    try {
        Flush();
    } catch (...) {
    }
}

bool TRegistry::OpenKey(std::string_view Key, bool CanCreate)
{
    std::string Folder;
    std::vector<std::string> Names;
    // Resolve must come before Flush and Forget: a relative key needs the current names, and a key
    // that cannot be resolved must leave the open one and its collected writes untouched.
    if (!Resolve(Key, CanCreate, Folder, Names))
        return false;
    Flush();
    Forget();
    FHasKey = true;
    FFolder = std::move(Folder);
    FNames = std::move(Names);
    return true;
}

void TRegistry::CloseKey()
{
    // The clearing sits in a destructor so that it runs both on a normal return and when Flush
    // throws.
    struct TClose {
        TRegistry* Self;
        ~TClose()
        {
            Self->Forget();
            Self->FHasKey = false;
            Self->FFolder.clear();
            Self->FNames.clear();
        }
    } Close{this};
    Flush();
}

// Drops the cache and the collected writes but leaves the key open. Writes not yet flushed are
// lost, so Flush goes first wherever they matter. FStamp may stay as it is, since Refresh ignores
// it while FLoaded is false.
void TRegistry::Forget()
{
    FLoaded = false;
    FValues.clear();
    FIndex.clear();
    FPending.clear();
    FPendingIndex.clear();
}

bool TRegistry::CreateKey(std::string_view Key)
{
    std::string Folder;
    std::vector<std::string> Names;
    if (!Resolve(Key, true, Folder, Names))
        throw Exception(Msg(TMsg::RegistryCannotCreateKey, Key));
    return true;
}

bool TRegistry::DeleteKey(std::string_view Key)
{
    // Writes made before the deletion come first, as they would have reached
    // the file first.
    Flush();
    std::string Folder;
    std::vector<std::string> Names;
    // Fewer than two names means the Software key itself, which is refused because its folder is
    // the user's whole configuration folder.
    if (!Resolve(Key, false, Folder, Names) || Names.size() < 2)
        return false;
    std::error_code Ec;
    std::filesystem::remove_all(Folder, Ec);
    return !Ec && !std::filesystem::exists(std::filesystem::symlink_status(Folder, Ec));
}

namespace {

// The change time is compared too because setting a file's modification time back still moves it,
// and the inode shows a replacement by another file.
bool SameStamp(const struct stat& A, const struct stat& B)
{
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino && A.st_size == B.st_size &&
           A.st_mtim.tv_sec == B.st_mtim.tv_sec && A.st_mtim.tv_nsec == B.st_mtim.tv_nsec &&
           A.st_ctim.tv_sec == B.st_ctim.tv_sec && A.st_ctim.tv_nsec == B.st_ctim.tv_nsec;
}

} // namespace

// Compares the file's stamp with the one last seen and returns at once when nothing has changed.
// Otherwise it rebuilds FValues and FIndex from the file and lays FPending on top. A missing file
// counts as a key without values; an unreadable or too large one gives false and leaves the cache
// empty.
bool TRegistry::Refresh() const
{
    if (!FHasKey) {
        FLoaded = false;
        FValues.clear();
        FIndex.clear();
        return false;
    }
    const std::string Path = FFolder + "/" + ValueFileName;
    struct stat St {};
    const bool Exists = ::stat(Path.c_str(), &St) == 0;
    if (FLoaded && Exists == FStampExists && (!Exists || SameStamp(St, FStamp)))
        return true;

    FLoaded = false;
    FValues.clear();
    FIndex.clear();
    std::string Text;
    switch (ReadWholeFile(Path, Text, MaxValueFileSize)) {
    case TReadResult::Ok:
        FValues = ParseValueFile(Text);
        break;
    case TReadResult::Missing:
        break;
    case TReadResult::Failed:
    case TReadResult::TooLarge:
        return false;
    }
    // The stamp taken before reading: a change while reading shows next time.
    FStamp = St;
    FStampExists = Exists;
    for (size_t I = 0; I < FValues.size(); ++I)
        FIndex.emplace(FoldKey(FValues[I].Name), I);
    // Without this step a change by another program would hide writes not yet flushed. If the file
    // holds A=1 and B=2, A=5 is pending and another program sets B=3, the result is A=5 and B=3. A
    // value already in the file keeps the spelling of its name.
    for (const TRegValue& V : FPending) {
        const auto [It, New] = FIndex.try_emplace(FoldKey(V.Name), FValues.size());
        if (New)
            FValues.push_back(V);
        else
            FValues[It->second] = TRegValue{FValues[It->second].Name, V.Kind, V.Data, V.Hex};
    }
    FLoaded = true;
    return true;
}

// The pointer leads into FValues, so it holds only until the next Refresh or WriteValue; callers
// use it at once and do not keep it.
const TRegValue* TRegistry::Find(std::string_view Name) const
{
    if (!Refresh())
        return nullptr;
    const auto It = FIndex.find(FoldKey(Name));
    return It == FIndex.end() ? nullptr : &FValues[It->second];
}

std::vector<TRegValue> TRegistry::ReadValues() const
{
    // The result can be ignored: after a failure FValues is empty, and so is the list returned.
    Refresh();
    return FValues;
}

bool TRegistry::ValueExists(std::string_view Name) const
{
    return Find(Name) != nullptr;
}

namespace {

const TRegValue& Found(const TRegValue* V, std::string_view Name)
{
    if (!V)
        throw Exception(Msg(TMsg::RegistryCannotRead, Name));
    return *V;
}

} // namespace

// Puts the four bytes together from the highest down, so ff ff ff ff reads as -1. A value given as
// hex(4) with four bytes is accepted too.
std::int32_t TRegistry::ReadInteger(std::string_view Name) const
{
    const TRegValue& V = Found(Find(Name), Name);
    if (V.Kind != REG_DWORD || V.Data.size() != 4)
        throw Exception(Msg(TMsg::RegistryWrongType, Name));
    std::uint32_t N = 0;
    for (int B = 3; B >= 0; --B)
        N = (N << 8) | static_cast<unsigned char>(V.Data[static_cast<size_t>(B)]);
    return static_cast<std::int32_t>(N);
}

bool TRegistry::ReadBool(std::string_view Name) const
{
    return ReadInteger(Name) != 0;
}

// The form decides the encoding: a hex list holds UTF-16, quoted text holds UTF-8, which is cut at
// the first zero byte. Variables in a REG_EXPAND_SZ are returned unexpanded.
std::string TRegistry::ReadString(std::string_view Name) const
{
    const TRegValue& V = Found(Find(Name), Name);
    if (V.Kind != REG_SZ && V.Kind != REG_EXPAND_SZ)
        throw Exception(Msg(TMsg::RegistryWrongType, Name));
    if (V.Hex)
        return Utf16LEToUtf8(V.Data);
    return V.Data.substr(0, V.Data.find('\0'));
}

// Stores the value in the cache, where reads find it, and in FPending, which Flush needs to know
// that there is something to write. The folder is checked each time because the open key may have
// been deleted meanwhile.
void TRegistry::WriteValue(TRegValue Value)
{
    const std::string Name = Value.Name;
    const auto Fail = [&] { return Exception(Msg(TMsg::RegistryCannotWrite, Name)); };
    // A value name with a line break could not be stored in one line.
    if (!FHasKey || HasControl(Name) || !IsDirectory(FFolder))
        throw Fail();
    // A values file that exists but cannot be read is not replaced: that
    // would lose the values in it.
    if (!Refresh())
        throw Fail();
    const std::string Key = FoldKey(Name);
    const auto [It, New] = FIndex.try_emplace(Key, FValues.size());
    if (New)
        FValues.push_back(Value);
    else
        FValues[It->second] = TRegValue{FValues[It->second].Name, Value.Kind, Value.Data, Value.Hex};
    // Writing a name again replaces its pending entry in place: A=1, B=2, A=3 leaves A=3, B=2.
    const auto [P, NewPending] = FPendingIndex.try_emplace(Key, FPending.size());
    if (NewPending)
        FPending.push_back(std::move(Value));
    else
        FPending[P->second] = std::move(Value);
}

// Does nothing without pending writes, so a key that was only read never has its file rewritten.
// On failure the pending writes are dropped, so a later Flush does not try them again.
void TRegistry::Flush()
{
    if (FPending.empty())
        return;
    // A copy, because Forget empties FPending before the message is built.
    const std::string First = FPending.front().Name;
    const auto Fail = [&](int Error) {
        Forget();
        throw Exception(Msg(TMsg::RegistryCannotWriteBecause, First, FileErrorText(Error)));
    };
    if (!IsDirectory(FFolder))
        Fail(ENOENT);
    // Reads the file again if it changed, so values other programs wrote since the last read are
    // carried into the new text.
    if (!Refresh())
        Fail(errno);
    const std::string Text = FormatValueFile(FValues);
    // What could not be read back must not replace what can.
    if (Text.size() > MaxValueFileSize)
        Fail(EFBIG);
    const std::string Path = FFolder + "/" + ValueFileName;
    if (!WriteFileAtomic(Path, Text))
        Fail(errno);
    FPending.clear();
    FPendingIndex.clear();
    // FValues already matches the text just written, so noting the new stamp spares the next read
    // a parse.
    FStampExists = ::stat(Path.c_str(), &FStamp) == 0;
}

void TRegistry::WriteInteger(std::string_view Name, std::int32_t Value)
{
    TRegValue V;
    V.Name = Name;
    V.Kind = REG_DWORD;
    const std::uint32_t N = static_cast<std::uint32_t>(Value);
    // Lowest byte first, as ReadInteger expects: -2 is stored as fe ff ff ff.
    for (int B = 0; B < 4; ++B)
        V.Data.push_back(static_cast<char>((N >> (8 * B)) & 0xFF));
    WriteValue(std::move(V));
}

void TRegistry::WriteBool(std::string_view Name, bool Value)
{
    WriteInteger(Name, Value ? 1 : 0);
}

void TRegistry::WriteString(std::string_view Name, std::string_view Value)
{
    TRegValue V;
    V.Name = Name;
    V.Kind = REG_SZ;
    // Text with control characters goes out as UTF-16 with a two-byte terminator, so "a" and a
    // line break become hex(1):61,00,0a,00,00,00 on a single line.
    if (HasControl(Value)) {
        V.Hex = true;
        V.Data = Utf8ToUtf16LE(Value);
        V.Data.append(2, '\0');
    } else {
        V.Data = Value;
    }
    WriteValue(std::move(V));
}

} // namespace pairlume
