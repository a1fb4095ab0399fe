#pragma once
// The in-memory INI file: the whole file is read at construction, values are
// read and changed in memory, and UpdateFile writes the whole file back.
//
// File format, which existing settings files depend on:
// - Shift-JIS text (code page 932) without byte-order mark; every line, the
//   last one included, ends with CR LF. When a value holds a character that
//   code page 932 cannot represent exactly, the whole file is written as UTF-8
//   with a byte-order mark instead, and a file that starts with that mark is
//   read as UTF-8. A file without the mark that is valid UTF-8 and holds
//   characters beyond ASCII (saved by a UTF-8 editor) is read as UTF-8 too;
//   Shift-JIS text practically never is, and Shift-JIS bytes that would be
//   are written as UTF-8 with the mark instead.
// - Bytes that are not Shift-JIS are left out when reading; the rest of the
//   line and of the file is kept.
// - Reading splits lines at CR LF, lone CR and lone LF, stops at the first zero
//   byte, trims characters with codes up to 32 from both ends of each line and
//   skips empty lines, ";" comments and everything before the first section.
//   "[name]" opens a section; "key = value" is kept as "key=value"; a line
//   without "=" is kept as it is.
// - Sections and keys compare without regard to letter case; of duplicates the
//   last one is read and replaced.
// - Writing puts each section as "[name]", its lines, then one empty line.
//
// All texts are UTF-8.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pairlume {

class TMemIniFile {
public:
    // Reads FileName when it exists; a missing file gives an empty store.
    // A file that exists but cannot be read raises "ファイル %s を開けません".
    explicit TMemIniFile(std::string FileName);

    const std::string& FileName() const { return FFileName; }

    // Replaces the contents by the file bytes in Bytes (format as above).
    void SetText(std::string_view Bytes);
    // The bytes UpdateFile would write.
    std::string GetText() const;
    // Whether GetText would write UTF-8 with a byte-order mark.
    bool NeedsUtf8() const;
    // Every line as it would be written, in UTF-8 and without line ends.
    std::vector<std::string> GetStrings() const;
    void Clear();

    std::string ReadString(std::string_view Section, std::string_view Ident, const std::string& Default) const;
    std::int32_t ReadInteger(std::string_view Section, std::string_view Ident, std::int32_t Default) const;
    bool ReadBool(std::string_view Section, std::string_view Ident, bool Default) const;

    // Carriage returns, line feeds and zero characters in Value would break
    // the file apart; each is stored as a blank.
    void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value);
    void WriteInteger(std::string_view Section, std::string_view Ident, std::int32_t Value);
    void WriteBool(std::string_view Section, std::string_view Ident, bool Value);

    // Every section name in file order, duplicates included.
    std::vector<std::string> ReadSections() const;
    // The keys of a section in order.
    std::vector<std::string> ReadSection(std::string_view Section) const;
    bool SectionExists(std::string_view Section) const;
    bool ValueExists(std::string_view Section, std::string_view Ident) const;

    // Writes the whole file in place of the old one: a temporary file in the
    // same folder is written and synced, then renamed over the old one, so the
    // old file stays whole when anything fails. Failure raises
    // "ファイル %s を作成できません".
    void UpdateFile() const;

    // Integer text as the reads accept it: optional sign, then decimal digits
    // or hexadecimal digits after "$", "0x" or "0X"; the value must fit in 32
    // signed bits.
    static bool TryStrToInt(std::string_view Text, std::int32_t& Value);

    // Files larger than this are refused rather than read into memory.
    static constexpr std::uint64_t MaxFileSize = 64u << 20;

private:
    struct TLine {
        bool HasValue = false;
        std::string Key;   // trimmed key, or the whole line when !HasValue
        std::string Value;
    };
    struct TSection {
        std::string Name;
        std::vector<TLine> Lines;
    };

    const TSection* FindSection(std::string_view Section) const;
    TSection* FindSection(std::string_view Section);
    static const TLine* FindLine(const TSection& S, std::string_view Ident);

    std::string FFileName;
    std::vector<TSection> FSections;
};

} // namespace pairlume
