// The modules the program loads when it needs them (the alignment, the HEIC
// decoder, the window) belong to the build that made the program: a module
// from another build is refused with a message before anything of it runs.
// Run as a user runs the program, on a copy of the build's library folder
// in which one module carries another build's identity.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "AlignTestPairs.h"
#include "HeicTestFiles.h"
#include "JpegTestFiles.h"
#include "ProgramRun.h"
#include "TestFiles.h"
#include "engine/LoadedModules.h"

using namespace pairlume;
using namespace pairlume::tests;
using pairlume::testing::PhotoJpeg;
namespace fs = std::filesystem;

namespace {

class ModuleBuild : public TProgramTest {
protected:
    const fs::path Built = fs::path(PAIRLUME_PROGRAM).parent_path() / "lib/pairlume";
    const fs::path Copied = Sandbox.Folder() / "lib";

    ModuleBuild()
    {
        fs::copy(Built, Copied);
        WriteBytes(In("left.jpg"), PhotoJpeg(320, 240));
        WriteBytes(In("right.jpg"), PhotoJpeg(320, 240));
        TBitmap L, R;
        test::MakeScene(L, 96, 64, 3);
        test::MakeScene(R, 96, 64, 4);
        const THeicFile Heic = EncodeHeic({{&L}, {&R}}, 0);
        WriteBytes(In("pair.heic"), WithStereoGroup(Heic, Heic.Ids[0], Heic.Ids[1]));
    }

    // The copied module as another build made it: the same file but for its identity.
    void FromAnotherBuild(const std::string& Module)
    {
        TBytes Bytes = ReadBytes(Copied / Module);
        const std::string Own = ThisBuild();
        const auto At = std::search(Bytes.begin(), Bytes.end(), Own.begin(), Own.end());
        ASSERT_NE(At, Bytes.end()) << Module << " carries no " << Own;
        At[Own.size() - 1] = At[Own.size() - 1] == '0' ? '1' : '0';
        WriteBytes(Copied / Module, Bytes);
    }

    // The program with the copied libraries in place of the build's.
    TRun RunCopy(const std::vector<std::string>& Args)
    {
        return Run(Args, TStart{.Environment = {"LD_LIBRARY_PATH=" + Copied.string()}});
    }
};

} // namespace

TEST_F(ModuleBuild, AModuleFromAnotherBuildIsRefused)
{
    struct TCase {
        const char* Module;
        std::vector<std::string> Args;
    };
    std::vector<TCase> Cases = {
        {"duplora-align.so", {"--compose", "left.jpg", "right.jpg", "--align", "-o", "out.jpg"}},
        {"duplora-heif.so", {"--compose", "pair.heic", "-o", "out.jpg"}},
    };
    // The window's module, where the build has one: refused before any display is needed.
    if (fs::exists(Built / "duplora-window.so"))
        Cases.push_back({"duplora-window.so", {}});
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Module);
        // The copy itself runs: what is refused below is the module alone.
        if (!C.Args.empty()) {
            const TRun Good = RunCopy(C.Args);
            EXPECT_EQ(Good.Status, 0) << Good.Errors;
            EXPECT_TRUE(fs::exists(In("out.jpg")));
            fs::remove(In("out.jpg"));
        }
        const TBytes Kept = ReadBytes(Copied / C.Module);
        FromAnotherBuild(C.Module);
        const TRun R = RunCopy(C.Args);
        EXPECT_EQ(R.Status, 1) << R.Errors;
        EXPECT_NE(R.Errors.find(std::string("プログラムの部品 ") + C.Module +
                                " がこのプログラムと合いません。Pairlume を入れ直してください"),
                  std::string::npos)
            << R.Errors;
        EXPECT_FALSE(fs::exists(In("out.jpg")));
        WriteBytes(Copied / C.Module, Kept);
    }
}

#ifdef PAIRLUME_WITHOUT_WINDOW
// Built without the window, the program runs its commands (the tests above)
// and says what is missing when the window is asked for.
TEST_F(ModuleBuild, WithoutTheWindowStartingItSaysWhichPartIsMissing)
{
    for (const std::vector<std::string>& Args : {std::vector<std::string>{}, {"left.jpg", "right.jpg"}}) {
        const TRun R = Run(Args);
        EXPECT_EQ(R.Status, 1) << R.Errors;
        // The loader's own reason comes with it, for whoever mends the install.
        EXPECT_EQ(R.Errors.rfind("duplora: プログラムの部品 duplora-window.so を読み込めません（", 0), 0u) << R.Errors;
        EXPECT_NE(R.Errors.find("duplora-window.so: cannot open shared object file"), std::string::npos) << R.Errors;
        EXPECT_TRUE(R.Errors.ends_with("）。Pairlume を入れ直してください\n")) << R.Errors;
        EXPECT_EQ(R.Output, "");
    }
}
#endif
