#pragma once
// The in-memory INI file: the whole file is read at construction, values are
// read and changed in memory, and UpdateFile writes the whole file back.
//
// File format, which existing settings files depend on:
// - Shift-JIS text (code page 932) without byte-order mark; every line, the
//   last one included, ends with CR LF. When a value holds a character that
//   code page 932 cannot represent exactly, the whole file is written as UTF-8
//   with a byte-order mark instead, and a file that starts with that mark is
//   read as UTF-8. A file without the mark is Shift-JIS whenever it decodes
//   as Shift-JIS; only one that does not and is valid UTF-8 (saved by a UTF-8
//   editor) is read as UTF-8.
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
//
// Files up to MaxFileSize are read in time linear in their size: the lines are
// kept as one text, and the sections and the keys of a section are found
// through hash tables built on first use. The file is read into the end of a
// buffer three times its size and decoded and cleaned there, so even the
// largest file is held once: fresh memory is what costs most time here.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/BigBuffer.h"

namespace pairlume {

class TMemIniFile {
public:
    // Reads FileName when it exists; a missing file gives an empty store.
    // A file that exists but cannot be read raises IniCannotOpen.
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

    // Writes the whole file in place of the old one as WriteFileAtomic does,
    // so the old file stays whole when anything fails. Failure raises
    // CannotCreateFile with the reason; so does a text larger
    // than MaxFileSize, which could not be read again.
    void UpdateFile() const;

    // Integer text as the reads accept it: optional sign, then decimal digits
    // or hexadecimal digits after "$", "0x" or "0X"; the value must fit in 32
    // signed bits.
    static bool TryStrToInt(std::string_view Text, std::int32_t& Value);

    // Files larger than this are refused rather than read into memory.
    static constexpr std::uint64_t MaxFileSize = 64u << 20;

private:
    // Lines and sections are named by ids: the offset of their text in FText
    // for what was read, or Added plus an index for what was written since.
    static constexpr std::uint32_t Added = 0x80000000u;
    static constexpr std::uint32_t NoId = 0xFFFFFFFFu;

    // Ids in a hash table keyed by a name that the id leads to.
    class TIndex {
    public:
        template <class TNameOf>
        std::uint32_t Find(std::string_view Name, const TNameOf& NameOf) const;
        // Adds Id, or puts it in place of an id with the same name.
        template <class TNameOf>
        void Put(std::uint32_t Id, const TNameOf& NameOf);
        // Put for many ids at once; Names[i] is the name of Ids[i].
        template <class TNameOf>
        void PutMany(const std::uint32_t* Ids, const std::string_view* Names, size_t Count, const TNameOf& NameOf);
        // Put for every id and name that Each(Fn) passes to Fn(id, name),
        // in file order, in batches.
        template <class TEach, class TNameOf>
        void PutAll(const TEach& Each, const TNameOf& NameOf);
        // Room for Count names without growing. Slots never used cost no
        // memory, so this may be the most there could be.
        void Reserve(size_t Count);

    private:
        void Rehash(size_t Slots);
        // Low half id + 1 (0: empty), high half the name's hash, so that most
        // mismatches are seen without reaching the name's text.
        TBigBuffer FMemory;
        std::uint64_t* FSlots = nullptr;
        size_t FSize = 0;
        size_t FCount = 0;
    };

    // Bytes are the Size bytes at At in Buffer, with At at least 2 * Size.
    void Load(TBigBuffer&& Buffer, size_t At, size_t Size);
    // The text of a section header (its name) or of a line ("key=value", or
    // a line without "=").
    std::string_view SectionName(std::uint32_t Section) const;
    std::string_view LineText(std::uint32_t Line) const;
    // Key of a line, or false for a line without "=".
    static bool KeyOf(std::string_view Line, std::string_view& Key);
    // Key of a line that has one.
    std::string_view KeyName(std::uint32_t Line) const;
    // Calls F(id) for every line of Section in order.
    template <class F>
    void ForEachLine(std::uint32_t Section, F&& Fn) const;
    // Calls F(id) for every section in order.
    template <class F>
    void ForEachSection(F&& Fn) const;
    std::uint32_t FindSection(std::string_view Section) const;
    std::uint32_t FindLine(std::uint32_t Section, std::string_view Ident) const;
    // The value of a key, or false when the section or the key is missing.
    bool FindValue(std::string_view Section, std::string_view Ident, std::string_view& Value) const;
    const TIndex& KeyIndex(std::uint32_t Section) const;
    void AppendText(std::string& Out) const;

    std::string FFileName;
    // What was read: each section's name ends with "\r", each of its lines
    // with "\n", in file order, without skipped lines. It lies in FBuffer.
    TBigBuffer FBuffer;
    std::string_view FText;
    // Lines read and since written: id -> new text.
    std::unordered_map<std::uint32_t, std::string> FChanged;
    // Lines and sections added since reading.
    std::vector<std::string> FAddedLines;
    std::vector<std::string> FAddedSections;
    // Lines added to each section, in order.
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> FAppended;
    mutable bool FSectionsIndexed = false;
    mutable TIndex FSections;
    mutable std::unordered_map<std::uint32_t, TIndex> FKeys;
};

} // namespace pairlume
