/*
 * Checks FormatFileSize against a table of sizes, including negative ones and both 32-bit limits.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/CompositeJpeg.h"

using namespace pairlume;

TEST(CompositeJpeg, FileSizeInWordsOfTheJpegPage)
{
    struct TCase {
        std::int32_t Size;
        const char* Text;
    };
    // From 1024 up, the remainder counts as thousandths: 1124 is 1 + 100/1000, "1.1K", and 2024 is
    // 1 + 1000/1000, "2K".
    const TCase Cases[] = {{0, "0bytes"},         {1023, "1023bytes"},    {1024, "1K"},         {1025, "1.001K"},
                           {1124, "1.1K"},        {1536, "1.512K"},       {2023, "1.999K"},     {2024, "2K"},
                           {2047, "2.023K"},      {2048, "2K"},           {1048576, "1024K"},   {10485760, "10240K"},
                           {-1023, "-1023bytes"}, {-1536, "-1.512K"},     {45678, "44.622K"},   {-1, "-1bytes"},
                           {INT32_MAX, "2097152.023K"}, {INT32_MIN, "-2097152K"}};
    for (const TCase& C : Cases)
        EXPECT_EQ(FormatFileSize(C.Size), C.Text) << C.Size;
}
