#include "platform/Cp932.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace pairlume;

namespace {

// What iconv itself makes of Bytes, leaving out one byte wherever it stops:
// the decoder must give exactly this, only faster.
std::string ThroughIconv(const std::string& Bytes, bool& Complete)
{
    const iconv_t H = iconv_open("UTF-8", "CP932");
    std::string Out;
    Complete = true;
    char* In = const_cast<char*>(Bytes.data());
    size_t InLeft = Bytes.size();
    while (InLeft > 0) {
        char Buffer[4096];
        char* OutPtr = Buffer;
        size_t OutLeft = sizeof(Buffer);
        const size_t R = iconv(H, &In, &InLeft, &OutPtr, &OutLeft);
        Out.append(Buffer, static_cast<size_t>(OutPtr - Buffer));
        if (R == static_cast<size_t>(-1) && errno != E2BIG) {
            Complete = false;
            ++In;
            --InLeft;
        }
    }
    iconv_close(H);
    return Out;
}

void ExpectSameAsIconv(const std::string& Bytes)
{
    bool IconvComplete;
    const std::string Expected = ThroughIconv(Bytes, IconvComplete);
    bool Complete;
    ASSERT_EQ(Cp932ToUtf8(Bytes, &Complete), Expected) << ::testing::PrintToString(Bytes);
    ASSERT_EQ(Complete, IconvComplete) << ::testing::PrintToString(Bytes);
    // In place: the bytes at the end of a buffer three times their size,
    // the text written from its start over them.
    std::vector<char> Buffer(3 * Bytes.size());
    std::copy(Bytes.begin(), Bytes.end(), Buffer.begin() + 2 * std::ptrdiff_t(Bytes.size()));
    const char* const End = Cp932ToUtf8(std::string_view(Buffer.data() + 2 * Bytes.size(), Bytes.size()), Buffer.data());
    ASSERT_EQ(std::string(static_cast<const char*>(Buffer.data()), End), Expected) << ::testing::PrintToString(Bytes);
    // Bytes that are all Shift-JIS also decode to text ending where they end.
    size_t Size = 0;
    ASSERT_EQ(IsCp932(Bytes, &Size), IconvComplete) << ::testing::PrintToString(Bytes);
    if (IconvComplete) {
        ASSERT_EQ(Size, Expected.size());
        std::string Tail(Expected.size() > Bytes.size() ? Expected.size() - Bytes.size() : 0, '\0');
        Tail += Bytes;
        Cp932ToUtf8(std::string_view(Tail).substr(Tail.size() - Bytes.size()), Tail.data());
        ASSERT_EQ(Tail, Expected) << ::testing::PrintToString(Bytes);
    }
}

} // namespace

TEST(Cp932, DecodesEveryByteAndPairAsIconvDoes)
{
    for (int A = 0; A < 256; ++A) {
        ExpectSameAsIconv(std::string(1, char(A)));
        for (int B = 0; B < 256; ++B)
            ExpectSameAsIconv(std::string{char(A), char(B)});
    }
    std::mt19937 Random(932);
    for (int I = 0; I < 2000; ++I) {
        std::string Bytes(1 + Random() % 40, '\0');
        for (char& C : Bytes)
            C = char(Random() % 3 == 0 ? 0x80 + Random() % 0x80 : Random() % 256);
        ExpectSameAsIconv(Bytes);
    }
    // Half-width katakana grows most, a byte to three, with damage between.
    for (int I = 0; I < 200; ++I) {
        std::string Bytes(1 + Random() % 200, '\xB1');
        for (char& C : Bytes)
            if (Random() % 8 == 0)
                C = char(Random() % 256);
        ExpectSameAsIconv(Bytes);
    }
    EXPECT_TRUE(IsCp932("a\xB1\x93\xFA"));
    for (const char* Damaged : {"\x80", "a\x93", "\xFF", "\x81\x7F"})
        EXPECT_FALSE(IsCp932(Damaged)) << Damaged;
}

TEST(Cp932, EncodesOnlyWhatComesBackTheSame)
{
    std::string Bytes;
    ASSERT_TRUE(Utf8ToCp932("日本語ｱｲｳ", Bytes));
    EXPECT_EQ(Bytes, "\x93\xFA\x96\x7B\x8C\xEA\xB1\xB2\xB3");
    for (const char* Text : {"¥", "〜", "😀", "é"})
        EXPECT_FALSE(Utf8ToCp932(Text, Bytes)) << Text;
}
