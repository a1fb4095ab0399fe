#include "platform/ThreadBudget.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/TryStartThread.h"

using namespace pairlume;

namespace {

pid_t ThreadId()
{
    return pid_t(::syscall(SYS_gettid));
}

} // namespace

TEST(ThreadBudget, HoldsTheCoresBesideTheCallingThreadAndNoMore)
{
    const unsigned Extra = ExtraThreadsInBudget();
    EXPECT_EQ(Extra + 1, CoresForThreads());
    {
        TExtraThreads All(Extra + 5);
        EXPECT_EQ(All.Count(), Extra);
        // Nothing is left for anyone else, nested or beside.
        EXPECT_EQ(TExtraThreads(3).Count(), 0u);
        std::thread Refused = TryStartThread([] {});
        EXPECT_FALSE(Refused.joinable());
        EXPECT_EQ(MostThreadsHeld(), Extra);
    }
    // Given back, they are there for the next.
    EXPECT_EQ(TExtraThreads(Extra).Count(), Extra);
    if (Extra > 0) {
        std::thread Started = TryStartThread([] {});
        EXPECT_TRUE(Started.joinable());
        Started.join();
    }
}

// Both halves run, on two threads when one is free and one after the other
// on the calling thread when none is; either way the first half's failure
// is the one raised, and the second half runs after a first that succeeded.
TEST(ThreadBudget, BothHalvesRunWithOrWithoutAFreeThread)
{
    struct TCase {
        bool FirstFails;
        bool SecondFails;
        const char* Raised;
    } const Cases[] = {
        {false, false, ""},
        {true, false, "first"},
        {false, true, "second"},
        {true, true, "first"},
    };
    for (const bool Held : {false, true}) {
        for (const TCase& C : Cases) {
            SCOPED_TRACE(std::string(Held ? "budget held" : "budget free") + ", " + C.Raised);
            TExtraThreads Holder(Held ? ExtraThreadsInBudget() : 0u);
            const pid_t Caller = ThreadId();
            pid_t FirstOn = 0, SecondOn = 0;
            std::string Raised;
            try {
                RunBothAtOnce(
                    [&] {
                        FirstOn = ThreadId();
                        if (C.FirstFails)
                            throw std::runtime_error("first");
                    },
                    [&] {
                        SecondOn = ThreadId();
                        if (C.SecondFails)
                            throw std::runtime_error("second");
                    });
            } catch (const std::exception& E) {
                Raised = E.what();
            }
            EXPECT_EQ(Raised, C.Raised);
            EXPECT_EQ(FirstOn, Caller);
            const bool Beside = !Held && ExtraThreadsInBudget() > 0;
            if (Beside)
                EXPECT_NE(SecondOn, Caller);
            else if (C.FirstFails)
                EXPECT_EQ(SecondOn, 0) << "after a failed first half the second does not run";
            else
                EXPECT_EQ(SecondOn, Caller);
        }
    }
}
