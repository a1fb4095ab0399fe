// The main of the window tests. Google Test reads its flags first, so that
// listing the tests, which is how ctest learns them one by one, needs no
// display; then the program's own application object runs them.
#include <gtest/gtest.h>

#include "ui/Application.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    pairlume::TApplication App(argc, argv);
    return RUN_ALL_TESTS();
}
