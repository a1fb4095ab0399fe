#pragma once
// The built program run as a user runs it: a copy of it in a settings
// sandbox, started as a process of its own in that folder, with no display,
// no Wayland and no Qt platform in its environment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SettingsSandbox.h"
#include "TestFiles.h"

extern char** environ;

namespace pairlume::tests {

struct TRun {
    int Status = -1;
    std::string Errors; // what the program wrote to stderr
    std::string Output; // and to stdout
    long PeakKiB = 0;   // the most memory the program held at once (with TStart::MeasurePeak)
};

// How the program is started besides its arguments.
struct TStart {
    // Standard descriptors (0, 1, 2) the program starts without.
    std::vector<int> Closed;
    // The largest file it may write (RLIMIT_FSIZE), as a full disk would stop it.
    rlim_t FileSizeLimit = RLIM_INFINITY;
    // Measure the program's peak memory with GNU time, which starts it from
    // a small process of its own: a process started straight from the test
    // would count the test's own memory as its peak (the kernel keeps the
    // largest resident size across exec).
    bool MeasurePeak = false;
    // NAME=VALUE entries put into its environment, over what the test has.
    std::vector<std::string> Environment;
};

// The memory a process holds now, in KiB (0 once it is gone).
inline long ResidentKiB(pid_t Process)
{
    std::ifstream Status("/proc/" + std::to_string(Process) + "/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind("VmRSS:", 0) == 0)
            return std::atol(Line.c_str() + 6);
    return 0;
}

class TProgramTest : public ::testing::Test {
protected:
    // The settings of the window and of the program live in the sandbox: the
    // program is a copy in its folder, so its INI file is the window's.
    TSettingsSandbox Sandbox;
    std::filesystem::path Program;

    TProgramTest()
    {
        Program = Sandbox.Folder() / "duplora";
        std::filesystem::copy_file(PAIRLUME_PROGRAM, Program);
    }

    std::filesystem::path In(const std::string& Name) const { return Sandbox.Folder() / Name; }

    // When set, a run that holds more memory than this fails, and is stopped
    // before it takes the machine's.
    long MemoryLimitKiB = 0;

    // Starts the program with Args in the sandbox's folder, without a
    // display; its standard error goes to stderr.txt there.
    pid_t Start(const std::vector<std::string>& Args, const TStart& How = {})
    {
        std::vector<std::string> Env = {"XDG_CONFIG_HOME=" + (Sandbox.Folder() / "config").string(),
                                        "HOME=" + Sandbox.Folder().string()};
        std::vector<std::string> Dropped = {"XDG_CONFIG_HOME=", "HOME=", "DISPLAY=", "WAYLAND_DISPLAY=",
                                            "QT_QPA_PLATFORM="};
        for (const std::string& E : How.Environment) {
            Env.push_back(E);
            Dropped.push_back(E.substr(0, E.find('=') + 1));
        }
        for (char** E = environ; *E; ++E) {
            bool Keep = true;
            for (const std::string& Name : Dropped)
                Keep = Keep && std::strncmp(*E, Name.c_str(), Name.size()) != 0;
            if (Keep)
                Env.emplace_back(*E);
        }
        std::vector<char*> EnvP;
        for (std::string& E : Env)
            EnvP.push_back(E.data());
        EnvP.push_back(nullptr);
        std::vector<std::string> Words = {Program.string()};
        if (How.MeasurePeak)
            Words.insert(Words.begin(), {"/usr/bin/time", "-f", "%M", "-o", PeakFile().string()});
        Words.insert(Words.end(), Args.begin(), Args.end());
        std::vector<char*> Argv;
        for (std::string& W : Words)
            Argv.push_back(W.data());
        Argv.push_back(nullptr);

        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, ErrorFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, OutputFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        for (const int Fd : How.Closed)
            posix_spawn_file_actions_addclose(&Actions, Fd);
        posix_spawn_file_actions_addchdir_np(&Actions, Sandbox.Folder().c_str());
        // The child inherits the limit; the test gets its own back at once.
        rlimit Own{};
        getrlimit(RLIMIT_FSIZE, &Own);
        if (How.FileSizeLimit != RLIM_INFINITY) {
            rlimit Limited = Own;
            Limited.rlim_cur = How.FileSizeLimit;
            setrlimit(RLIMIT_FSIZE, &Limited);
        }
        pid_t Child = 0;
        const int Spawned = posix_spawn(&Child, Argv[0], &Actions, nullptr, Argv.data(), EnvP.data());
        setrlimit(RLIMIT_FSIZE, &Own);
        posix_spawn_file_actions_destroy(&Actions);
        if (Spawned != 0) {
            ADD_FAILURE() << "cannot start the program";
            return -1;
        }
        return Child;
    }

    // Waits for the program Start started; Tick runs every 2 ms meanwhile.
    // Status: the exit status, or 1000 + the signal that ended it.
    TRun Finish(pid_t Child, const std::function<void()>& Tick = nullptr)
    {
        TRun Result;
        if (Child <= 0)
            return Result;
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int Raw = 0;
        rusage Usage{};
        while (wait4(Child, &Raw, WNOHANG, &Usage) == 0) {
            if (std::chrono::steady_clock::now() > Deadline) {
                kill(Child, SIGKILL);
                wait4(Child, &Raw, 0, &Usage);
                ADD_FAILURE() << "the program did not end";
                break;
            }
            if (MemoryLimitKiB > 0 && ResidentKiB(Child) > MemoryLimitKiB) {
                kill(Child, SIGKILL);
                wait4(Child, &Raw, 0, &Usage);
                break;
            }
            if (Tick)
                Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        Result.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : 1000 + WTERMSIG(Raw);
        if (std::filesystem::exists(PeakFile())) {
            // GNU time's last line is the peak; a line before it says how
            // the program ended when that was not an exit status of 0.
            std::istringstream Lines(ReadFile(PeakFile()));
            std::string Line, Last;
            while (std::getline(Lines, Line))
                if (!Line.empty())
                    Last = Line;
            Result.PeakKiB = std::atol(Last.c_str());
            std::filesystem::remove(PeakFile());
        }
        if (MemoryLimitKiB > 0)
            EXPECT_LE(Result.PeakKiB, MemoryLimitKiB) << "the program held too much memory";
        Result.Errors = ReadFile(ErrorFile());
        Result.Output = ReadFile(OutputFile());
        return Result;
    }

    // Runs the program with Args in the sandbox's folder, without a display.
    // With StopWhenThere, SIGINT is sent once that file exists.
    TRun Run(const std::vector<std::string>& Args, const std::filesystem::path& StopWhenThere = {})
    {
        const pid_t Child = Start(Args);
        bool Stopped = StopWhenThere.empty();
        return Finish(Child, [&] {
            if (!Stopped && std::filesystem::exists(StopWhenThere)) {
                kill(Child, SIGINT);
                Stopped = true;
            }
        });
    }

    TRun Run(const std::vector<std::string>& Args, const TStart& How) { return Finish(Start(Args, How)); }

private:
    std::filesystem::path ErrorFile() const { return Sandbox.Folder() / "stderr.txt"; }
    std::filesystem::path OutputFile() const { return Sandbox.Folder() / "stdout.txt"; }
    std::filesystem::path PeakFile() const { return Sandbox.Folder() / "peak.txt"; }
};

} // namespace pairlume::tests
