#include "platform/MemIniFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/Cp932.h"
#include "platform/Exception.h"
#include "platform/StrToInt.h"
#include "platform/Utf8.h"

namespace pairlume {

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view LineEnd = "\r\n";
constexpr char SectionEnd = '\r';
constexpr char LineStop = '\n';

// Offset of the first CR or LF at or after P; Text must hold one. A plain
// loop: most lines are a few bytes, too short for a library call to pay off.
inline size_t LineEndFrom(const char* Text, size_t P)
{
    while (Text[P] != '\r' && Text[P] != '\n')
        ++P;
    return P;
}

bool IsBlank(char C)
{
    // Bytes up to 32 are always single ASCII characters in UTF-8.
    return static_cast<unsigned char>(C) <= 32;
}

std::string_view Trim(std::string_view S)
{
    size_t B = 0;
    size_t E = S.size();
    while (B < E && IsBlank(S[B]))
        ++B;
    while (E > B && IsBlank(S[E - 1]))
        --E;
    return S.substr(B, E - B);
}

std::string Sanitize(std::string_view S)
{
    std::string Out(S);
    for (char& C : Out)
        if (C == '\r' || C == '\n' || C == '\0')
            C = ' ';
    return Out;
}

// Agrees with SameText: equal names hash alike.
size_t NameHash(std::string_view Name)
{
    const std::uint64_t H = FoldKeyHash(Name);
    return static_cast<size_t>(H ^ (H >> 29) ^ (H << 31));
}

// The file bytes (Size at At in Buffer, At >= 2 * Size) decoded to UTF-8 text
// in the same buffer, choosing the encoding as the header describes.
std::string_view DecodeFile(char* Buffer, size_t At, size_t Size)
{
    char* const Bytes = Buffer + At;
    if (Size == 0)
        return std::string_view(Bytes, 0);
    if (const void* Zero = std::memchr(Bytes, '\0', Size))
        Size = static_cast<size_t>(static_cast<const char*>(Zero) - Bytes);
    const std::string_view All(Bytes, Size);
    if (All.substr(0, Utf8Bom.size()) == Utf8Bom)
        return std::string_view(Bytes + Utf8Bom.size(), KeepValidUtf8(Bytes + Utf8Bom.size(), Size - Utf8Bom.size()));
    // Most settings files are plain ASCII: then the bytes are the text.
    if (IsCp932PlainAscii(All))
        return All;
    size_t TextSize = 0;
    const bool Cp932 = IsCp932(All, &TextSize);
    if (!Cp932 && IsValidUtf8(All))
        return All;
    // Text that ends where the bytes end lies over them: only memory the
    // text needs is touched. Only bytes that are all Shift-JIS allow it.
    if (Cp932) {
        char* const Out = Bytes + Size - TextSize;
        Cp932ToUtf8(All, Out);
        return std::string_view(Out, TextSize);
    }
    // Code page 932 has only characters of the Basic Multilingual Plane: no
    // byte becomes more than three, so the text fits before the bytes' end.
    return std::string_view(Buffer, static_cast<size_t>(Cp932ToUtf8(All, Buffer) - Buffer));
}

// Shift-JIS bytes for Text, or false when the file must be UTF-8 instead.
bool EncodeFile(const std::string& Text, std::string& Bytes)
{
    return Utf8ToCp932(Text, Bytes);
}

} // namespace

namespace {

constexpr std::uint64_t IdMask = 0xFFFFFFFFu;

std::uint64_t Tag(size_t Hash)
{
    return static_cast<std::uint64_t>(Hash) & ~IdMask;
}

// The first slot to try, from the tag alone, so that growing the table needs
// no name again.
size_t Home(std::uint64_t Tag, size_t Mask)
{
    return static_cast<size_t>((Tag >> 32) * 0x9E3779B97F4A7C15ull >> 16) & Mask;
}

} // namespace

template <class TNameOf>
std::uint32_t TMemIniFile::TIndex::Find(std::string_view Name, const TNameOf& NameOf) const
{
    if (FSize == 0)
        return NoId;
    const size_t Hash = NameHash(Name);
    const size_t Mask = FSize - 1;
    for (size_t I = Home(Tag(Hash), Mask);; I = (I + 1) & Mask) {
        const std::uint64_t Slot = FSlots[I];
        if (Slot == 0)
            return NoId;
        const std::uint32_t Id = static_cast<std::uint32_t>((Slot & IdMask) - 1);
        if ((Slot & ~IdMask) == Tag(Hash) && SameText(NameOf(Id), Name))
            return Id;
    }
}

void TMemIniFile::TIndex::Rehash(size_t Slots)
{
    TBigBuffer Memory(Slots * sizeof(std::uint64_t));
    std::uint64_t* const New = reinterpret_cast<std::uint64_t*>(Memory.Data());
    const size_t Mask = Slots - 1;
    // Names are unique in the table already: each entry just finds a slot.
    for (size_t K = 0; K < FSize; ++K)
        if (FSlots[K] != 0) {
            size_t I = Home(FSlots[K] & ~IdMask, Mask);
            while (New[I] != 0)
                I = (I + 1) & Mask;
            New[I] = FSlots[K];
        }
    FMemory = std::move(Memory);
    FSlots = New;
    FSize = Slots;
}

void TMemIniFile::TIndex::Reserve(size_t Count)
{
    size_t Slots = FSize == 0 ? 16 : FSize;
    while ((FCount + Count) * 4 > Slots * 3)
        Slots *= 2;
    if (Slots != FSize)
        Rehash(Slots);
}

template <class TNameOf>
void TMemIniFile::TIndex::Put(std::uint32_t Id, const TNameOf& NameOf)
{
    const std::string_view Name = NameOf(Id);
    PutMany(&Id, &Name, 1, NameOf);
}

template <class TNameOf>
void TMemIniFile::TIndex::PutMany(const std::uint32_t* Ids, const std::string_view* Names, size_t Count,
                                  const TNameOf& NameOf)
{
    Reserve(Count);
    const size_t Mask = FSize - 1;
    // A large table misses the cache at every entry: ask for all the slots
    // of the batch first, then fill them.
    constexpr size_t Batch = 32;
    size_t Hashes[Batch];
    for (size_t Done = 0; Done < Count; Done += Batch) {
        const size_t N = std::min(Batch, Count - Done);
        for (size_t K = 0; K < N; ++K) {
            Hashes[K] = NameHash(Names[Done + K]);
            __builtin_prefetch(&FSlots[Home(Tag(Hashes[K]), Mask)], 1);
        }
        for (size_t K = 0; K < N; ++K) {
            const std::uint64_t Entry = Tag(Hashes[K]) | (static_cast<std::uint64_t>(Ids[Done + K]) + 1);
            for (size_t I = Home(Tag(Hashes[K]), Mask);; I = (I + 1) & Mask) {
                const std::uint64_t Slot = FSlots[I];
                if (Slot == 0) {
                    FSlots[I] = Entry;
                    ++FCount;
                    break;
                }
                if ((Slot & ~IdMask) != Tag(Hashes[K]))
                    continue;
                // Runs of one name repeated are common in damaged files: the
                // entry before is at hand without going back to the text.
                const std::uint32_t Id = static_cast<std::uint32_t>((Slot & IdMask) - 1);
                const size_t At = Done + K;
                if (SameText(At > 0 && Id == Ids[At - 1] ? Names[At - 1] : NameOf(Id), Names[At])) {
                    FSlots[I] = Entry;
                    break;
                }
            }
        }
    }
}

template <class TEach, class TNameOf>
void TMemIniFile::TIndex::PutAll(const TEach& Each, const TNameOf& NameOf)
{
    std::uint32_t Ids[256];
    std::string_view Names[256];
    size_t N = 0;
    Each([&](std::uint32_t Id, std::string_view Name) {
        // A run of one name, as damaged files have, collapses here without
        // hashing: the later id wins, as in the table.
        if (N > 0 && Names[N - 1] == Name) {
            Ids[N - 1] = Id;
            return;
        }
        Ids[N] = Id;
        Names[N++] = Name;
        if (N == 256) {
            PutMany(Ids, Names, N, NameOf);
            N = 0;
        }
    });
    PutMany(Ids, Names, N, NameOf);
}

TMemIniFile::TMemIniFile(std::string FileName) : FFileName(std::move(FileName))
{
    TBigBuffer Buffer;
    size_t At = 0;
    size_t Size = 0;
    const auto Place = [&](size_t Want) {
        Buffer = TBigBuffer(3 * Want);
        At = 2 * Want;
        return Buffer.Data() + At;
    };
    switch (ReadWholeFile(FFileName, MaxFileSize, Place, Size)) {
    case TReadResult::Ok:
        Load(std::move(Buffer), At, Size);
        break;
    case TReadResult::Missing:
        break;
    case TReadResult::Failed:
    case TReadResult::TooLarge:
        throw Exception(TMsg::IniCannotOpen, FFileName);
    }
}

void TMemIniFile::Clear()
{
    FText = std::string_view();
    FBuffer = TBigBuffer();
    FChanged.clear();
    FAddedLines.clear();
    FAddedSections.clear();
    FAppended.clear();
    FSectionsIndexed = false;
    FSections = TIndex();
    FKeys.clear();
}

void TMemIniFile::SetText(std::string_view Bytes)
{
    TBigBuffer Buffer(3 * Bytes.size());
    if (!Bytes.empty())
        std::memcpy(Buffer.Data() + 2 * Bytes.size(), Bytes.data(), Bytes.size());
    Load(std::move(Buffer), 2 * Bytes.size(), Bytes.size());
}

namespace {

// Cleans the lines of Text in place as the header describes; returns the
// size of what is kept.
size_t Parse(char* Base, size_t Size)
{
    // The kept lines are written over the text itself. None is longer than
    // what it was read from with its line end, except a last line without
    // one; but the first kept line is a section header, which is always two
    // bytes shorter, so the text never needs to grow.
    size_t W = 0;
    bool InSection = false;
    // Forward copies: the place written is never after the place read.
    const auto Put = [&](std::string_view Part) {
        for (char C : Part)
            Base[W++] = C;
    };
    for (size_t P = 0; P < Size;) {
        size_t E = P;
        while (E < Size && Base[E] != '\r' && Base[E] != '\n')
            ++E;
        const std::string_view Line = Trim(std::string_view(Base + P, E - P));
        P = E + ((E < Size && Base[E] == '\r' && E + 1 < Size && Base[E + 1] == '\n') ? 2 : 1);
        if (Line.empty() || Line[0] == ';')
            continue;
        if (Line.front() == '[' && Line.back() == ']' && Line.size() >= 2) {
            Put(Trim(Line.substr(1, Line.size() - 2)));
            Base[W++] = SectionEnd;
            InSection = true;
            continue;
        }
        if (!InSection)
            continue;
        const size_t Eq = Line.find('=');
        if (Eq == std::string_view::npos) {
            Put(Line);
        } else {
            Put(Trim(Line.substr(0, Eq)));
            Base[W++] = '=';
            Put(Trim(Line.substr(Eq + 1)));
        }
        Base[W++] = LineStop;
    }
    return W;
}

} // namespace

void TMemIniFile::Load(TBigBuffer&& Buffer, size_t At, size_t Size)
{
    Clear();
    const std::string_view Text = DecodeFile(Buffer.Data(), At, Size);
    char* const Start = Buffer.Data() + (Text.data() - Buffer.Data());
    FText = std::string_view(Start, Parse(Start, Text.size()));
    // What the bytes and the dropped lines took goes back at once.
    Buffer.Keep(FText.data(), FText.size());
    FBuffer = std::move(Buffer);
}

std::string_view TMemIniFile::SectionName(std::uint32_t Section) const
{
    if (Section & Added)
        return FAddedSections[Section & ~Added];
    return std::string_view(FText.data() + Section, LineEndFrom(FText.data(), Section) - Section);
}

std::string_view TMemIniFile::LineText(std::uint32_t Line) const
{
    if (Line & Added)
        return FAddedLines[Line & ~Added];
    if (!FChanged.empty()) {
        const auto It = FChanged.find(Line);
        if (It != FChanged.end())
            return It->second;
    }
    return std::string_view(FText.data() + Line, LineEndFrom(FText.data(), Line) - Line);
}

std::string_view TMemIniFile::KeyName(std::uint32_t Line) const
{
    std::string_view Key;
    if ((Line & Added) || (!FChanged.empty() && FChanged.count(Line) != 0)) {
        KeyOf(LineText(Line), Key);
        return Key;
    }
    // A line as read: the key ends at its "=", long before a long value does.
    const char* const Start = FText.data() + Line;
    const char* End = Start;
    while (*End != '=' && *End != LineStop)
        ++End;
    return std::string_view(Start, static_cast<size_t>(End - Start));
}

bool TMemIniFile::KeyOf(std::string_view Line, std::string_view& Key)
{
    const size_t Eq = Line.find('=');
    if (Eq == std::string_view::npos)
        return false;
    Key = Line.substr(0, Eq);
    return true;
}

template <class F>
void TMemIniFile::ForEachLine(std::uint32_t Section, F&& Fn) const
{
    if (!(Section & Added)) {
        const char* const Base = FText.data();
        size_t P = Section + SectionName(Section).size() + 1;
        while (P < FText.size()) {
            const size_t E = LineEndFrom(Base, P);
            if (Base[E] == SectionEnd)
                break;
            Fn(static_cast<std::uint32_t>(P));
            P = E + 1;
        }
    }
    const auto It = FAppended.find(Section);
    if (It != FAppended.end())
        for (std::uint32_t Line : It->second)
            Fn(Line);
}

template <class F>
void TMemIniFile::ForEachSection(F&& Fn) const
{
    // Only section names end with SectionEnd: a name starts after the line
    // end before its own, so a section of millions of lines is passed over
    // at the speed of memchr.
    const char* const Base = FText.data();
    size_t From = 0;
    while (From < FText.size()) {
        const void* End = std::memchr(Base + From, SectionEnd, FText.size() - From);
        if (!End)
            break;
        const size_t E = static_cast<size_t>(static_cast<const char*>(End) - Base);
        const void* Before = ::memrchr(Base + From, LineStop, E - From);
        Fn(static_cast<std::uint32_t>(Before ? static_cast<const char*>(Before) - Base + 1 : From));
        From = E + 1;
    }
    for (size_t I = 0; I < FAddedSections.size(); ++I)
        Fn(static_cast<std::uint32_t>(I) | Added);
}

std::uint32_t TMemIniFile::FindSection(std::string_view Section) const
{
    const auto NameOf = [this](std::uint32_t Id) { return SectionName(Id); };
    if (!FSectionsIndexed) {
        FSections.PutAll([&](auto&& Put) { ForEachSection([&](std::uint32_t Id) { Put(Id, NameOf(Id)); }); }, NameOf);
        FSectionsIndexed = true;
    }
    return FSections.Find(Section, NameOf);
}

namespace {

// About how many different names ForEach(Fn) passes to Fn(id, name), and not
// fewer, so that a section of millions of keys can be given its whole table
// at once, without a million repeats of a few keys reserving a million slots.
// Runs of one name are counted exactly. Where Large says there may be many
// names, they are also estimated from the bits that their hashes set in a
// bitmap (linear counting), within a few percent; the estimate is then raised.
template <class TForEach>
size_t CountNames(const TForEach& ForEach, bool Large)
{
    constexpr size_t Bits = size_t(1) << 24;
    std::vector<std::uint64_t> Map(Large ? Bits / 64 : 0);
    size_t Runs = 0;
    std::string_view Last;
    ForEach([&](std::uint32_t, std::string_view Name) {
        if (Runs != 0 && Name == Last)
            return;
        ++Runs;
        Last = Name;
        if (Large) {
            const size_t H = NameHash(Name) * 0x9E3779B97F4A7C15ull >> 40;
            Map[H / 64] |= std::uint64_t(1) << (H % 64);
        }
    });
    if (!Large)
        return Runs;
    size_t Set = 0;
    for (std::uint64_t Word : Map)
        Set += static_cast<size_t>(__builtin_popcountll(Word));
    if (Set == Bits)
        return Runs;
    const double Estimate = -double(Bits) * std::log1p(-double(Set) / double(Bits));
    return std::min(Runs, static_cast<size_t>(Estimate * 1.05) + 64);
}

} // namespace

const TMemIniFile::TIndex& TMemIniFile::KeyIndex(std::uint32_t Section) const
{
    const auto Found = FKeys.find(Section);
    if (Found != FKeys.end())
        return Found->second;
    TIndex& Index = FKeys[Section];
    const auto NameOf = [this](std::uint32_t Id) { return KeyName(Id); };
    // The lines read run up to the line end before the next section's name.
    // No line of the section has changed yet: writing a key looks it up
    // first, which builds this index.
    const char* const Base = FText.data();
    const char* Lines = nullptr;
    const char* End = nullptr;
    if (!(Section & Added)) {
        Lines = Base + Section + SectionName(Section).size() + 1;
        const char* const TextEnd = Base + FText.size();
        const void* Next = std::memchr(Lines, SectionEnd, static_cast<size_t>(TextEnd - Lines));
        End = TextEnd;
        if (Next) {
            const void* Last = ::memrchr(Lines, LineStop, static_cast<size_t>(static_cast<const char*>(Next) - Lines));
            End = Last ? static_cast<const char*>(Last) + 1 : Lines;
        }
    }
    // Calls Fn(id, key) for each line read that has a key.
    const auto ForEachKey = [&](auto&& Fn) {
        for (const char* P = Lines; P < End;) {
            const char* Q = P;
            while (*Q != '=' && *Q != LineStop)
                ++Q;
            if (*Q == '=') {
                Fn(static_cast<std::uint32_t>(P - Base), std::string_view(P, static_cast<size_t>(Q - P)));
                Q = static_cast<const char*>(std::memchr(Q, LineStop, static_cast<size_t>(End - Q)));
            }
            P = Q + 1;
        }
    };
    // Sized at once for the names there are, as growing step by step would
    // touch twice the memory.
    if (Lines != End)
        Index.Reserve(CountNames(ForEachKey, End - Lines > (1 << 20)));
    Index.PutAll(
        [&](auto&& Put) {
            ForEachKey(Put);
            const auto Appended = FAppended.find(Section);
            if (Appended != FAppended.end())
                for (std::uint32_t Id : Appended->second) {
                    std::string_view Key;
                    if (KeyOf(LineText(Id), Key))
                        Put(Id, Key);
                }
        },
        NameOf);
    return Index;
}

std::uint32_t TMemIniFile::FindLine(std::uint32_t Section, std::string_view Ident) const
{
    return KeyIndex(Section).Find(Ident, [this](std::uint32_t Id) { return KeyName(Id); });
}

std::vector<std::string> TMemIniFile::GetStrings() const
{
    std::vector<std::string> Out;
    ForEachSection([&](std::uint32_t Section) {
        Out.push_back("[" + std::string(SectionName(Section)) + "]");
        ForEachLine(Section, [&](std::uint32_t Line) { Out.emplace_back(LineText(Line)); });
        Out.emplace_back();
    });
    return Out;
}

void TMemIniFile::AppendText(std::string& Out) const
{
    // Each line read gains a CR; each section its brackets, a CR and an
    // empty line.
    size_t Size = Out.size() + FText.size() + std::count(FText.begin(), FText.end(), LineStop) +
                  5 * std::count(FText.begin(), FText.end(), SectionEnd);
    for (const auto& C : FChanged)
        Size += C.second.size();
    for (const std::string& L : FAddedLines)
        Size += L.size() + 2;
    for (const std::string& S : FAddedSections)
        Size += S.size() + 6;
    const size_t Start = Out.size();
    Out.resize(Size);
    char* W = Out.data() + Start;
    const auto Put = [&](std::string_view Part) {
        std::memcpy(W, Part.data(), Part.size());
        W += Part.size();
    };
    const auto EndLine = [&] {
        *W++ = '\r';
        *W++ = '\n';
    };
    // The lines read come in file order: the changed ones are met in the
    // order of their ids, without a look-up for every line.
    std::vector<std::uint32_t> Changed;
    Changed.reserve(FChanged.size());
    for (const auto& C : FChanged)
        Changed.push_back(C.first);
    std::sort(Changed.begin(), Changed.end());
    size_t Next = 0;
    const char* const Base = FText.data();
    ForEachSection([&](std::uint32_t Section) {
        *W++ = '[';
        Put(SectionName(Section));
        *W++ = ']';
        EndLine();
        ForEachLine(Section, [&](std::uint32_t Line) {
            if (Line & Added) {
                Put(FAddedLines[Line & ~Added]);
            } else if (Next < Changed.size() && Changed[Next] == Line) {
                Put(FChanged.at(Line));
                ++Next;
            } else {
                for (const char* P = Base + Line; *P != LineStop; ++P)
                    *W++ = *P;
            }
            EndLine();
        });
        EndLine();
    });
    Out.resize(static_cast<size_t>(W - Out.data()));
}

bool TMemIniFile::NeedsUtf8() const
{
    std::string Text;
    AppendText(Text);
    std::string Bytes;
    return !EncodeFile(Text, Bytes);
}

std::string TMemIniFile::GetText() const
{
    std::string Text;
    AppendText(Text);
    std::string Bytes;
    if (EncodeFile(Text, Bytes))
        return Bytes;
    Bytes = std::string();
    Text.insert(0, Utf8Bom);
    return Text;
}

bool TMemIniFile::FindValue(std::string_view Section, std::string_view Ident, std::string_view& Value) const
{
    const std::uint32_t S = FindSection(Section);
    if (S == NoId)
        return false;
    const std::uint32_t L = FindLine(S, Ident);
    if (L == NoId)
        return false;
    const std::string_view Line = LineText(L);
    Value = Line.substr(Line.find('=') + 1);
    return true;
}

std::string TMemIniFile::ReadString(std::string_view Section, std::string_view Ident, const std::string& Default) const
{
    std::string_view Value;
    return FindValue(Section, Ident, Value) ? std::string(Value) : Default;
}

bool TMemIniFile::TryStrToInt(std::string_view Text, std::int32_t& Value)
{
    size_t P = 0;
    bool Negative = false;
    if (P < Text.size() && (Text[P] == '+' || Text[P] == '-')) {
        Negative = Text[P] == '-';
        ++P;
    }
    int Base = 10;
    if (P < Text.size() && Text[P] == '$') {
        Base = 16;
        ++P;
    } else if (P + 1 < Text.size() && Text[P] == '0' && (Text[P + 1] == 'x' || Text[P + 1] == 'X')) {
        Base = 16;
        P += 2;
    }
    if (P == Text.size())
        return false;
    std::int64_t Magnitude = 0;
    for (; P < Text.size(); ++P) {
        const int D = HexDigit(Text[P]);
        if (D < 0 || D >= Base)
            return false;
        Magnitude = Magnitude * Base + D;
        if (Magnitude > (std::int64_t(1) << 31))
            return false;
    }
    const std::int64_t V = Negative ? -Magnitude : Magnitude;
    if (V > INT32_MAX || V < INT32_MIN)
        return false;
    Value = static_cast<std::int32_t>(V);
    return true;
}

std::int32_t TMemIniFile::ReadInteger(std::string_view Section, std::string_view Ident, std::int32_t Default) const
{
    std::string_view Value;
    std::int32_t V;
    return FindValue(Section, Ident, Value) && TryStrToInt(Value, V) ? V : Default;
}

bool TMemIniFile::ReadBool(std::string_view Section, std::string_view Ident, bool Default) const
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TMemIniFile::WriteString(std::string_view Section, std::string_view Ident, std::string_view Value)
{
    std::uint32_t S = FindSection(Section);
    if (S == NoId) {
        S = static_cast<std::uint32_t>(FAddedSections.size()) | Added;
        FAddedSections.push_back(Sanitize(Section));
        FSections.Put(S, [this](std::uint32_t Id) { return SectionName(Id); });
    }
    std::string Line = Sanitize(Ident) + "=" + Sanitize(Value);
    const std::uint32_t L = FindLine(S, Ident);
    if (L == NoId) {
        const std::uint32_t Id = static_cast<std::uint32_t>(FAddedLines.size()) | Added;
        FAddedLines.push_back(std::move(Line));
        FAppended[S].push_back(Id);
        FKeys[S].Put(Id, [this](std::uint32_t Id) { return KeyName(Id); });
    } else if (L & Added) {
        FAddedLines[L & ~Added] = std::move(Line);
    } else {
        FChanged[L] = std::move(Line);
    }
}

void TMemIniFile::WriteInteger(std::string_view Section, std::string_view Ident, std::int32_t Value)
{
    WriteString(Section, Ident, std::to_string(Value));
}

void TMemIniFile::WriteBool(std::string_view Section, std::string_view Ident, bool Value)
{
    WriteString(Section, Ident, Value ? "1" : "0");
}

std::vector<std::string> TMemIniFile::ReadSections() const
{
    std::vector<std::string> Out;
    ForEachSection([&](std::uint32_t S) { Out.emplace_back(SectionName(S)); });
    return Out;
}

std::vector<std::string> TMemIniFile::ReadSection(std::string_view Section) const
{
    std::vector<std::string> Out;
    const std::uint32_t S = FindSection(Section);
    if (S != NoId)
        ForEachLine(S, [&](std::uint32_t L) {
            std::string_view Key;
            if (KeyOf(LineText(L), Key))
                Out.emplace_back(Key);
        });
    return Out;
}

bool TMemIniFile::SectionExists(std::string_view Section) const
{
    return FindSection(Section) != NoId;
}

bool TMemIniFile::ValueExists(std::string_view Section, std::string_view Ident) const
{
    const std::uint32_t S = FindSection(Section);
    return S != NoId && FindLine(S, Ident) != NoId;
}

void TMemIniFile::UpdateFile() const
{
    const std::string Text = GetText();
    // A file too large to be read again would lose every setting in it.
    if (Text.size() > MaxFileSize)
        throw CannotCreateError(FFileName, EFBIG);
    if (!WriteFileAtomic(FFileName, Text))
        throw CannotCreateError(FFileName, errno);
}

} // namespace pairlume
