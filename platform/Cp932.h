#pragma once
// The Japanese Windows code page (932, Shift-JIS with the Microsoft
// extensions) through iconv.
#include <string>
#include <string_view>

namespace pairlume {

// Shift-JIS bytes to UTF-8. Bytes that are not Shift-JIS (a lead byte without
// a valid trail byte, 0x80, 0xA0, 0xFD-0xFF, ...) are left out one byte at a
// time, so decoding goes on right after them and nothing else is lost.
// Valid becomes false when anything was left out.
std::string Cp932ToUtf8(std::string_view Bytes, bool* Valid = nullptr);

// The same, written at Out; returns the end of what was written, which is at
// most three bytes for each byte read. Out may lie in the same memory before
// Bytes when Out + 2 * Bytes.size() <= Bytes.data(): what is written then
// never reaches a byte not yet read, so a file read into the end of a buffer
// three times its size decodes in place. Bytes that are all Shift-JIS never
// shrink, so their text may also end where they end: Out + text size ==
// Bytes.data() + Bytes.size().
char* Cp932ToUtf8(std::string_view Bytes, char* Out, bool* Valid = nullptr);

// True when every byte of Bytes belongs to a Shift-JIS character; Utf8Size
// then becomes the size of their UTF-8 text.
bool IsCp932(std::string_view Bytes, size_t* Utf8Size = nullptr);

// True when Bytes are all below 0x80 and the code page keeps each of them as
// that same character, so that the bytes are their own UTF-8 text.
bool IsCp932PlainAscii(std::string_view Bytes);

// UTF-8 text to Shift-JIS. Succeeds only when the bytes decode back to exactly
// Text: iconv maps some characters to look-alikes ("¥" to "\", "〜" to "～"),
// and those must not be stored as something else.
bool Utf8ToCp932(std::string_view Text, std::string& Bytes);

} // namespace pairlume
