#include "ui/ProgramMain.h"

int main(int argc, char** argv)
{
    return pairlume::ProgramMain(argc, argv);
}
