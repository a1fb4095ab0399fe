#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace pairlume;

TEST(Utf8, KeepingValidTextInPlaceLeavesOutWhatDecodingDoes)
{
    // Stray continuation bytes, overlong forms, surrogates, values past
    // U+10FFFF and sequences cut short, between valid text.
    std::vector<std::string> Cases = {
        "", "abc", "日本語", "\x80" "a", "a\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80x",
        "\xF4\x90\x80\x80", "\xF0\x9F\x98\x80", "x\xE6\x97\xE6\x97\xA5", "\xFF\xFE" "b",
    };
    std::mt19937 Random(8);
    for (int I = 0; I < 2000; ++I) {
        std::string Bytes(1 + Random() % 24, '\0');
        for (char& C : Bytes)
            C = char(Random() % 2 ? 0x80 + Random() % 0x80 : Random() % 256);
        Cases.push_back(Bytes);
    }
    for (const std::string& Bytes : Cases) {
        bool Valid;
        const std::string Expected = EncodeUtf8(DecodeUtf8(Bytes, &Valid));
        std::string Text = Bytes;
        Text.resize(KeepValidUtf8(Text.data(), Text.size()));
        ASSERT_EQ(Text, Expected) << ::testing::PrintToString(Bytes);
        ASSERT_EQ(Valid, Text.size() == Bytes.size()) << ::testing::PrintToString(Bytes);
    }
}

TEST(Utf8, NamesThatCompareAlikeHashAlike)
{
    const auto Fnv = [](const std::string& Bytes) {
        std::uint64_t H = 1469598103934665603ull;
        for (char C : Bytes)
            H = (H ^ static_cast<unsigned char>(C)) * 1099511628211ull;
        return H;
    };
    const std::pair<const char*, const char*> Alike[] = {
        {"Zoom", "zOOM"}, {"ｱｲｳ", "ｱｲｳ"}, {"Ａｂｃ1", "ａＢＣ1"}, {"ÉTÉ", "été"}, {"ΣΟΦΙΑ", "σοφια"},
        {"Text\xFF", "Text\xFF"}, {"", ""},
    };
    for (const auto& [A, B] : Alike) {
        ASSERT_TRUE(SameText(A, B)) << A;
        EXPECT_EQ(FoldKeyHash(A), Fnv(FoldKey(A))) << A;
        EXPECT_EQ(FoldKeyHash(A), FoldKeyHash(B)) << A;
    }
    // Bytes that are no text hash as themselves, apart from any text.
    EXPECT_NE(FoldKeyHash("A\xFF"), FoldKeyHash("a\xFF"));
    EXPECT_NE(FoldKeyHash("ｱ1"), FoldKeyHash("ｱ2"));
}

// Text shown in a message: what is valid stays, the rest is spelt out.
TEST(Utf8, PrintableTextEscapesWhatIsNotValidOrACharacterToShow)
{
    const struct {
        std::string Bytes;
        std::string Shown;
    } Cases[] = {
        {"", ""},
        {"--height=日本", "--height=日本"},
        {"a\xFF" "b", "a\\xFFb"},
        {"\xE3\x81", "\\xE3\\x81"},  // a character cut short
        {"\x1B[2J\n", "\\x1B[2J\\x0A"}, // a terminal's control sequence, a line end
        {"\x7F\xC0\xAF", "\\x7F\\xC0\\xAF"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(PrintableText(C.Bytes), C.Shown) << ::testing::PrintToString(C.Bytes);
        EXPECT_TRUE(IsValidUtf8(PrintableText(C.Bytes)));
    }
    // A message of several lines keeps them, with plain line feeds.
    EXPECT_EQ(PrintableLines("a\r\n\xFF\rc\n\n\x1B"), "a\n\\xFF\nc\n\n\\x1B");
    EXPECT_EQ(PrintableLines("\r\n"), "\n");
}
