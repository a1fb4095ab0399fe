// File names in the order people number them.
#include "cli/NaturalOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace pairlume;

TEST(NaturalOrder, NumbersCompareByValueAndTheOrderIsTotal)
{
    // Each name sorts before the next one.
    const std::vector<std::string> Sorted = {
        "", "1", "2", "10", "IMG",
        // Equal as numbers and letters: the plain bytes decide.
        "IMG01", "IMG1", "img1",
        "IMG1a", "IMG1b", "IMG2", "IMG2.jpg", "IMG9", "IMG10", "IMG10.jpg", "IMG099", "IMG100",
        // Longer than any machine number.
        "IMG18446744073709551616", "IMG18446744073709551617", "IMG99999999999999999999999",
        "img_2", "IMG_10", "x", "写真2", "写真10",
    };
    for (std::size_t I = 0; I < Sorted.size(); ++I)
        for (std::size_t J = 0; J < Sorted.size(); ++J)
            EXPECT_EQ(NaturalLess(Sorted[I], Sorted[J]), I < J) << Sorted[I] << " / " << Sorted[J];

    std::vector<std::string> Shuffled = {"DSC_0010.JPG", "DSC_0002.JPG", "DSC_0100.JPG", "DSC_0001.JPG", "DSC_0011.JPG"};
    std::sort(Shuffled.begin(), Shuffled.end(), [](const auto& A, const auto& B) { return NaturalLess(A, B); });
    EXPECT_EQ(Shuffled, (std::vector<std::string>{"DSC_0001.JPG", "DSC_0002.JPG", "DSC_0010.JPG", "DSC_0011.JPG",
                                                  "DSC_0100.JPG"}));
}
