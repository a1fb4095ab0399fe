#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

namespace pairlume {

namespace {

class TFd {
public:
    explicit TFd(int Fd) : FFd(Fd) {}
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    // Closes now and reports the result, which for a written file matters.
    bool Close()
    {
        const int Fd = FFd;
        FFd = -1;
        return ::close(Fd) == 0;
    }

private:
    int FFd;
};

std::string ResolveLink(const std::string& Path)
{
    struct stat St;
    if (::lstat(Path.c_str(), &St) != 0 || !S_ISLNK(St.st_mode))
        return Path;
    char* Real = ::realpath(Path.c_str(), nullptr);
    if (!Real)
        return Path;
    std::string Result(Real);
    std::free(Real);
    return Result;
}

} // namespace

TReadResult ReadWholeFile(const std::string& Path, std::string& Data, std::uint64_t MaxSize)
{
    Data.clear();
    TFd Fd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC));
    if (Fd.Get() < 0)
        return errno == ENOENT || errno == ENOTDIR ? TReadResult::Missing : TReadResult::Failed;
    struct stat St;
    if (::fstat(Fd.Get(), &St) != 0)
        return TReadResult::Failed;
    if (S_ISDIR(St.st_mode)) {
        errno = EISDIR;
        return TReadResult::Failed;
    }
    if (static_cast<std::uint64_t>(St.st_size) > MaxSize)
        return TReadResult::TooLarge;
    Data.reserve(static_cast<size_t>(St.st_size));
    char Buffer[65536];
    for (;;) {
        const ssize_t N = ::read(Fd.Get(), Buffer, sizeof(Buffer));
        if (N < 0) {
            if (errno == EINTR)
                continue;
            return TReadResult::Failed;
        }
        if (N == 0)
            break;
        if (Data.size() + static_cast<size_t>(N) > MaxSize)
            return TReadResult::TooLarge;
        Data.append(Buffer, static_cast<size_t>(N));
    }
    return TReadResult::Ok;
}

bool WriteFileAtomic(const std::string& Path, std::string_view Data)
{
    const std::string Target = ResolveLink(Path);
    const size_t Slash = Target.rfind('/');
    const std::string Dir = Slash == std::string::npos ? std::string(".") : Target.substr(0, Slash + 1);
    const std::string Base = Slash == std::string::npos ? Target : Target.substr(Slash + 1);
    if (Base.empty()) {
        errno = EISDIR;
        return false;
    }

    struct stat Old;
    const bool HasOld = ::stat(Target.c_str(), &Old) == 0;
    if (HasOld && S_ISDIR(Old.st_mode)) {
        errno = EISDIR;
        return false;
    }
    const mode_t Mode = HasOld ? (Old.st_mode & 07777) : 0666;

    static thread_local std::mt19937_64 Random{std::random_device{}()};
    std::string Temp;
    int RawFd = -1;
    for (int Attempt = 0; Attempt < 100 && RawFd < 0; ++Attempt) {
        Temp = (Slash == std::string::npos ? std::string() : Dir) + "." + Base + ".tmp" +
               std::to_string(Random() % 1000000000u);
        RawFd = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
        if (RawFd < 0 && errno != EEXIST)
            return false;
    }
    if (RawFd < 0)
        return false;
    TFd Fd(RawFd);

    const auto Fail = [&] {
        const int Saved = errno;
        if (Fd.Get() >= 0)
            Fd.Close();
        ::unlink(Temp.c_str());
        errno = Saved;
        return false;
    };

    if (HasOld && ::fchmod(Fd.Get(), Mode) != 0 && errno != EPERM)
        return Fail();
    size_t Done = 0;
    while (Done < Data.size()) {
        const ssize_t N = ::write(Fd.Get(), Data.data() + Done, Data.size() - Done);
        if (N < 0) {
            if (errno == EINTR)
                continue;
            return Fail();
        }
        Done += static_cast<size_t>(N);
    }
    if (::fsync(Fd.Get()) != 0)
        return Fail();
    if (!Fd.Close()) {
        const int Saved = errno;
        ::unlink(Temp.c_str());
        errno = Saved;
        return false;
    }
    if (::rename(Temp.c_str(), Target.c_str()) != 0) {
        const int Saved = errno;
        ::unlink(Temp.c_str());
        errno = Saved;
        return false;
    }
    // Make the rename itself durable; a failure here leaves a correct file.
    TFd DirFd(::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (DirFd.Get() >= 0)
        ::fsync(DirFd.Get());
    return true;
}

} // namespace pairlume
