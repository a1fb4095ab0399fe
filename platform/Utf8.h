#pragma once
// UTF-8 helpers shared by the settings stores: strict decoding, the UTF-16
// form that registry-style string data uses, and letter-case folding for the
// names that the stores compare without regard to case.
#include <cstdint>
#include <string>
#include <string_view>

namespace pairlume {

// Code points of Text. Bytes that do not form a valid sequence (stray
// continuation bytes, overlong forms, surrogates, values past U+10FFFF, a
// sequence cut short) are left out one byte at a time, so one bad byte never
// swallows the text after it. Valid becomes false when anything was left out.
std::u32string DecodeUtf8(std::string_view Text, bool* Valid = nullptr);

// How many bytes C takes in UTF-8.
constexpr size_t Utf8Length(char32_t C)
{
    return C < 0x80 ? 1 : C < 0x800 ? 2 : C < 0x10000 ? 3 : 4;
}

// Calls Put with each byte of C in UTF-8.
template <class TPut>
void PutUtf8(char32_t C, TPut&& Put)
{
    if (C < 0x80) {
        Put(static_cast<unsigned char>(C));
    } else if (C < 0x800) {
        Put(static_cast<unsigned char>(0xC0 | (C >> 6)));
        Put(static_cast<unsigned char>(0x80 | (C & 0x3F)));
    } else if (C < 0x10000) {
        Put(static_cast<unsigned char>(0xE0 | (C >> 12)));
        Put(static_cast<unsigned char>(0x80 | ((C >> 6) & 0x3F)));
        Put(static_cast<unsigned char>(0x80 | (C & 0x3F)));
    } else {
        Put(static_cast<unsigned char>(0xF0 | (C >> 18)));
        Put(static_cast<unsigned char>(0x80 | ((C >> 12) & 0x3F)));
        Put(static_cast<unsigned char>(0x80 | ((C >> 6) & 0x3F)));
        Put(static_cast<unsigned char>(0x80 | (C & 0x3F)));
    }
}

void AppendUtf8(std::string& Out, char32_t C);
std::string EncodeUtf8(std::u32string_view Text);

bool IsValidUtf8(std::string_view Text);

// Text as a message shows what the user gave: valid UTF-8 stays as it is,
// while each byte outside a valid sequence and each control character (which
// could move a terminal's cursor) becomes "\xNN".
std::string PrintableText(std::string_view Text);

// A message of one line or more as it is printed: its line ends (LF, CR LF,
// CR) become line feeds, and each line is shown as PrintableText shows it.
std::string PrintableLines(std::string_view Text);

// Leaves out of Text, in place, the bytes that DecodeUtf8 leaves out; returns
// the size of what stays. Valid text is not moved.
size_t KeepValidUtf8(char* Text, size_t Size);

// Simple one-to-one case folding: ASCII, Latin-1, Latin Extended-A, Greek,
// Cyrillic and the full-width Latin letters (Ａ-Ｚ), which Japanese text
// uses often. Other characters fold to themselves.
char32_t FoldCase(char32_t C);

// Whether A and B are the same text apart from letter case.
bool SameText(std::string_view A, std::string_view B);

// A text that two names share exactly when SameText holds for them, to look
// names up in a hash table.
std::string FoldKey(std::string_view Name);

// The 64-bit FNV-1a hash of FoldKey(Name), without building it: names that
// SameText holds for hash alike, and a table of a million names needs no
// text of its own for each.
std::uint64_t FoldKeyHash(std::string_view Name);

// UTF-16 little-endian bytes to UTF-8, ending at the first zero code unit
// (strings of the registry end there). An odd last byte is ignored; unpaired
// surrogates become U+FFFD.
std::string Utf16LEToUtf8(std::string_view Bytes);

// UTF-8 to UTF-16 little-endian bytes (without terminator); invalid bytes are
// left out as DecodeUtf8 does.
std::string Utf8ToUtf16LE(std::string_view Text);

} // namespace pairlume
