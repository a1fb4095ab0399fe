#pragma once
// Folders and processes that refuse writes, for the tests of what the program
// does when it cannot write where it wants to.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace pairlume::tests {

// Makes a folder refuse new files, also to root (through the immutable
// attribute), for as long as the object lives. The files already in it stay
// writable.
class TUnwritableFolder {
public:
    explicit TUnwritableFolder(const std::filesystem::path& Folder) : FFolder(Folder)
    {
        std::filesystem::permissions(Folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        FFd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY);
        int Flags = 0;
        if (FFd >= 0 && ::ioctl(FFd, FS_IOC_GETFLAGS, &Flags) == 0) {
            Flags |= FS_IMMUTABLE_FL;
            FImmutable = ::ioctl(FFd, FS_IOC_SETFLAGS, &Flags) == 0;
        }
    }
    ~TUnwritableFolder()
    {
        int Flags = 0;
        if (FImmutable && ::ioctl(FFd, FS_IOC_GETFLAGS, &Flags) == 0) {
            Flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(FFd, FS_IOC_SETFLAGS, &Flags);
        }
        if (FFd >= 0)
            ::close(FFd);
        std::filesystem::permissions(FFolder, std::filesystem::perms::owner_all);
    }
    TUnwritableFolder(const TUnwritableFolder&) = delete;
    TUnwritableFolder& operator=(const TUnwritableFolder&) = delete;
    bool Works() const
    {
        const std::filesystem::path Probe = FFolder / "probe";
        const int Fd = ::open(Probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (Fd < 0)
            return true;
        ::close(Fd);
        ::unlink(Probe.c_str());
        return false;
    }

private:
    std::filesystem::path FFolder;
    int FFd = -1;
    bool FImmutable = false;
};

// Runs Body in a child process and returns what it returns (0..254), or -1
// when the child died. Whatever Body changes (user, mounts) ends with it.
inline int InChildProcess(const std::function<int()>& Body)
{
    const pid_t Pid = ::fork();
    if (Pid < 0)
        return -1;
    if (Pid == 0)
        ::_exit(Body() & 0xFF);
    int Status = 0;
    if (::waitpid(Pid, &Status, 0) != Pid || !WIFEXITED(Status))
        return -1;
    return WEXITSTATUS(Status);
}

} // namespace pairlume::tests
