/*
 * Pins down which strings TryStrToInt takes as a 32-bit int and which it refuses, and what
 * StrToIntDef returns for the refused ones.
 */
#include "platform/StrToInt.h"

#include <gtest/gtest.h>

using namespace pairlume;

TEST(StrToIntTest, AcceptsDecimalAndHexadecimalForms)
{
    struct TCase {
        const char* Text;
        int Value;
    };
    // Decimal stops at the int limits, while hexadecimal may fill all 32 bits, so "$FFFFFFFF"
    // gives -1.
    for (const TCase& C : {TCase{"0", 0}, TCase{"300", 300}, TCase{"  300", 300}, TCase{"+300", 300},
                           TCase{"-5", -5}, TCase{"$12C", 300}, TCase{"x12c", 300}, TCase{"X12C", 300},
                           TCase{"0x12C", 300}, TCase{"0X12c", 300}, TCase{"007", 7},
                           TCase{"2147483647", 2147483647}, TCase{"-2147483648", -2147483647 - 1},
                           TCase{"$7FFFFFFF", 2147483647}, TCase{"$FFFFFFFF", -1}}) {
        SCOPED_TRACE(C.Text);
        // No case expects 12345, so a call that never wrote Value would show.
        int Value = 12345;
        EXPECT_TRUE(TryStrToInt(C.Text, Value));
        EXPECT_EQ(Value, C.Value);
    }
}

TEST(StrToIntTest, RejectsEverythingElse)
{
    for (const char* Text : {"", " ", "300 ", "3 00", "abc", "12a", "+", "-", "$", "x", "0x", "-$12C", "+0x1",
                             "$12G", "\t300", "2147483648", "-2147483649", "$100000000", "３００", "1.5"}) {
        SCOPED_TRACE(Text);
        int Value = 12345;
        EXPECT_FALSE(TryStrToInt(Text, Value));
        // A refused text must leave the caller's variable as it was.
        EXPECT_EQ(Value, 12345);
        EXPECT_EQ(StrToIntDef(Text, -1), -1);
    }
}
