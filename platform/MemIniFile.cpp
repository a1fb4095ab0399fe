#include "platform/MemIniFile.h"

#include <cerrno>

#include "platform/AtomicFile.h"
#include "platform/Cp932.h"
#include "platform/Exception.h"
#include "platform/StrToInt.h"
#include "platform/Utf8.h"

namespace pairlume {

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view LineEnd = "\r\n";

std::string_view Trim(std::string_view S)
{
    // Bytes up to 32 are always single ASCII characters in UTF-8.
    size_t B = 0;
    size_t E = S.size();
    while (B < E && static_cast<unsigned char>(S[B]) <= 32)
        ++B;
    while (E > B && static_cast<unsigned char>(S[E - 1]) <= 32)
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

// Real Shift-JIS text is almost never valid UTF-8 (its kana and most kanji
// start with bytes that UTF-8 only allows inside a character), so valid UTF-8
// with characters beyond ASCII is a file saved by a UTF-8 editor. The writer
// never produces such Shift-JIS bytes, so nothing it writes is misread.
bool LooksLikeUtf8(std::string_view Bytes)
{
    bool NonAscii = false;
    for (char C : Bytes)
        if (static_cast<unsigned char>(C) >= 0x80) {
            NonAscii = true;
            break;
        }
    return NonAscii && IsValidUtf8(Bytes);
}

// File bytes to UTF-8 text, choosing the encoding as the header describes.
std::string DecodeFile(std::string_view Bytes)
{
    const size_t Zero = Bytes.find('\0');
    if (Zero != std::string_view::npos)
        Bytes = Bytes.substr(0, Zero);
    if (Bytes.substr(0, Utf8Bom.size()) == Utf8Bom)
        return EncodeUtf8(DecodeUtf8(Bytes.substr(Utf8Bom.size())));
    if (LooksLikeUtf8(Bytes))
        return std::string(Bytes);
    return Cp932ToUtf8(Bytes);
}

// Shift-JIS bytes for Text, or false when the file must be UTF-8 instead.
bool EncodeFile(const std::string& Text, std::string& Bytes)
{
    return Utf8ToCp932(Text, Bytes) && !LooksLikeUtf8(Bytes);
}

} // namespace

TMemIniFile::TMemIniFile(std::string FileName) : FFileName(std::move(FileName))
{
    std::string Bytes;
    switch (ReadWholeFile(FFileName, Bytes, MaxFileSize)) {
    case TReadResult::Ok:
        SetText(Bytes);
        break;
    case TReadResult::Missing:
        break;
    case TReadResult::Failed:
    case TReadResult::TooLarge:
        throw Exception(Format("ファイル %s を開けません", FFileName.c_str()));
    }
}

void TMemIniFile::Clear()
{
    FSections.clear();
}

void TMemIniFile::SetText(std::string_view Bytes)
{
    FSections.clear();
    const std::string Text = DecodeFile(Bytes);
    TSection* Current = nullptr;
    size_t P = 0;
    while (P < Text.size()) {
        size_t E = Text.find_first_of("\r\n", P);
        if (E == std::string::npos)
            E = Text.size();
        const std::string_view Line = Trim(std::string_view(Text).substr(P, E - P));
        P = E;
        if (P < Text.size()) {
            if (Text[P] == '\r' && P + 1 < Text.size() && Text[P + 1] == '\n')
                P += 2;
            else
                ++P;
        }
        if (Line.empty() || Line[0] == ';')
            continue;
        if (Line.front() == '[' && Line.back() == ']' && Line.size() >= 2) {
            FSections.push_back(TSection{std::string(Trim(Line.substr(1, Line.size() - 2))), {}});
            Current = &FSections.back();
            continue;
        }
        if (!Current)
            continue;
        TLine L;
        const size_t Eq = Line.find('=');
        if (Eq == std::string_view::npos) {
            L.Key = std::string(Line);
        } else {
            L.HasValue = true;
            L.Key = std::string(Trim(Line.substr(0, Eq)));
            L.Value = std::string(Trim(Line.substr(Eq + 1)));
        }
        Current->Lines.push_back(std::move(L));
    }
}

std::vector<std::string> TMemIniFile::GetStrings() const
{
    std::vector<std::string> Out;
    for (const TSection& S : FSections) {
        Out.push_back("[" + S.Name + "]");
        for (const TLine& L : S.Lines)
            Out.push_back(L.HasValue ? L.Key + "=" + L.Value : L.Key);
        Out.emplace_back();
    }
    return Out;
}

namespace {

std::string JoinLines(const std::vector<std::string>& Lines)
{
    size_t Size = 0;
    for (const std::string& L : Lines)
        Size += L.size() + LineEnd.size();
    std::string Text;
    Text.reserve(Size);
    for (const std::string& L : Lines) {
        Text += L;
        Text += LineEnd;
    }
    return Text;
}

} // namespace

bool TMemIniFile::NeedsUtf8() const
{
    std::string Bytes;
    return !EncodeFile(JoinLines(GetStrings()), Bytes);
}

std::string TMemIniFile::GetText() const
{
    const std::string Text = JoinLines(GetStrings());
    std::string Bytes;
    if (EncodeFile(Text, Bytes))
        return Bytes;
    return std::string(Utf8Bom) + Text;
}

const TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view Section) const
{
    for (auto It = FSections.rbegin(); It != FSections.rend(); ++It)
        if (SameText(It->Name, Section))
            return &*It;
    return nullptr;
}

TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view Section)
{
    return const_cast<TSection*>(static_cast<const TMemIniFile*>(this)->FindSection(Section));
}

const TMemIniFile::TLine* TMemIniFile::FindLine(const TSection& S, std::string_view Ident)
{
    for (auto It = S.Lines.rbegin(); It != S.Lines.rend(); ++It)
        if (It->HasValue && SameText(It->Key, Ident))
            return &*It;
    return nullptr;
}

std::string TMemIniFile::ReadString(std::string_view Section, std::string_view Ident, const std::string& Default) const
{
    if (const TSection* S = FindSection(Section))
        if (const TLine* L = FindLine(*S, Ident))
            return L->Value;
    return Default;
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
    if (const TSection* S = FindSection(Section))
        if (const TLine* L = FindLine(*S, Ident)) {
            std::int32_t V;
            if (TryStrToInt(L->Value, V))
                return V;
        }
    return Default;
}

bool TMemIniFile::ReadBool(std::string_view Section, std::string_view Ident, bool Default) const
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TMemIniFile::WriteString(std::string_view Section, std::string_view Ident, std::string_view Value)
{
    TSection* S = FindSection(Section);
    if (!S) {
        FSections.push_back(TSection{Sanitize(Section), {}});
        S = &FSections.back();
    }
    TLine* L = const_cast<TLine*>(FindLine(*S, Ident));
    if (!L) {
        S->Lines.emplace_back();
        L = &S->Lines.back();
        L->HasValue = true;
    }
    L->Key = Sanitize(Ident);
    L->Value = Sanitize(Value);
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
    for (const TSection& S : FSections)
        Out.push_back(S.Name);
    return Out;
}

std::vector<std::string> TMemIniFile::ReadSection(std::string_view Section) const
{
    std::vector<std::string> Out;
    if (const TSection* S = FindSection(Section))
        for (const TLine& L : S->Lines)
            if (L.HasValue)
                Out.push_back(L.Key);
    return Out;
}

bool TMemIniFile::SectionExists(std::string_view Section) const
{
    return FindSection(Section) != nullptr;
}

bool TMemIniFile::ValueExists(std::string_view Section, std::string_view Ident) const
{
    const TSection* S = FindSection(Section);
    return S && FindLine(*S, Ident);
}

void TMemIniFile::UpdateFile() const
{
    if (!WriteFileAtomic(FFileName, GetText()))
        throw Exception(CannotCreateMessage(FFileName, errno));
}

} // namespace pairlume
