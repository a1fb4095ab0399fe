#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include "platform/Exception.h"
#include "platform/TemporaryFiles.h"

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

} // namespace

TReadResult ReadWholeFile(const std::string& Path, std::uint64_t MaxSize, const std::function<char*(size_t)>& Place,
                          size_t& Size)
{
    Size = 0;
    // Not blocking: opening a pipe would otherwise wait for a writer.
    TFd Fd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (Fd.Get() < 0)
        return errno == ENOENT || errno == ENOTDIR ? TReadResult::Missing : TReadResult::Failed;
    struct stat St;
    if (::fstat(Fd.Get(), &St) != 0)
        return TReadResult::Failed;
    if (!S_ISREG(St.st_mode)) {
        errno = S_ISDIR(St.st_mode) ? EISDIR : EINVAL;
        return TReadResult::Failed;
    }
    if (static_cast<std::uint64_t>(St.st_size) > MaxSize)
        return TReadResult::TooLarge;
    const size_t Want = static_cast<size_t>(St.st_size);
    char* const Out = Place(Want);
    while (Size < Want) {
        const ssize_t N = ::read(Fd.Get(), Out + Size, Want - Size);
        if (N < 0) {
            if (errno == EINTR)
                continue;
            return TReadResult::Failed;
        }
        if (N == 0)
            break;
        Size += static_cast<size_t>(N);
    }
    return TReadResult::Ok;
}

TReadResult ReadWholeFile(const std::string& Path, std::string& Data, std::uint64_t MaxSize)
{
    Data.clear();
    size_t Size = 0;
    const TReadResult Result = ReadWholeFile(
        Path, MaxSize,
        [&](size_t Want) {
            Data.resize(Want);
            return Data.data();
        },
        Size);
    Data.resize(Result == TReadResult::Ok ? Size : 0);
    return Result;
}

namespace {

constexpr int MaxLinkHops = 40;

// The file that Path names once symbolic links at its end are followed; a
// dangling link gives the missing file it points to. False (errno set) when
// the links loop or cannot be read.
bool FollowLinks(const std::string& Path, std::string& Target)
{
    Target = Path;
    for (int Hop = 0;; ++Hop) {
        struct stat St;
        if (::lstat(Target.c_str(), &St) != 0 || !S_ISLNK(St.st_mode))
            return true;
        if (Hop == MaxLinkHops) {
            errno = ELOOP;
            return false;
        }
        std::string Link(static_cast<size_t>(St.st_size > 0 ? St.st_size : PATH_MAX) + 1, '\0');
        const ssize_t N = ::readlink(Target.c_str(), Link.data(), Link.size());
        if (N < 0)
            return false;
        if (static_cast<size_t>(N) >= Link.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        Link.resize(static_cast<size_t>(N));
        if (Link.empty()) {
            errno = ENOENT;
            return false;
        }
        const size_t Slash = Target.rfind('/');
        Target = Link[0] == '/' || Slash == std::string::npos ? Link : Target.substr(0, Slash + 1) + Link;
    }
}

bool WriteAll(int Fd, std::string_view Data, off_t Offset)
{
    size_t Done = 0;
    while (Done < Data.size()) {
        const ssize_t N = ::pwrite(Fd, Data.data() + Done, Data.size() - Done, Offset + static_cast<off_t>(Done));
        if (N < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        Done += static_cast<size_t>(N);
    }
    return true;
}

// Short enough that a name of 255 bytes still has room beside it, and
// starting with a dot so that file lists do not show it.
std::string TemporaryName()
{
    static const char Chars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    static thread_local std::mt19937_64 Random{std::random_device{}()};
    std::string Name = ".~";
    for (int I = 0; I < 10; ++I)
        Name += Chars[Random() % 36];
    return Name + ".tmp";
}

// Writes over the open file Fd, for a folder that takes no new file. The old
// bytes are put back when the new ones cannot all be written.
bool WriteInPlace(const std::string& Target, TFd& Fd, std::string_view Data)
{
    std::string Old;
    const bool HaveOld = ReadWholeFile(Target, Old, std::uint64_t(1) << 30) == TReadResult::Ok;
    const auto Fail = [&] {
        const int Saved = errno;
        if (HaveOld && WriteAll(Fd.Get(), Old, 0))
            ::ftruncate(Fd.Get(), static_cast<off_t>(Old.size()));
        errno = Saved;
        return false;
    };
    if (!WriteAll(Fd.Get(), Data, 0) || ::ftruncate(Fd.Get(), static_cast<off_t>(Data.size())) != 0 ||
        ::fsync(Fd.Get()) != 0)
        return Fail();
    return Fd.Close();
}

} // namespace

namespace {

// A new file with a short random name in Dir (empty: the current folder),
// open for writing, on the list of temporary files; -1 with errno set when
// none can be made.
int CreateTemporary(const std::string& Dir, mode_t Mode, TTemporaryFile& Temp)
{
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const int Fd = Temp.Create(Dir + TemporaryName(), Mode);
        if (Fd >= 0 || errno != EEXIST)
            return Fd;
    }
    return -1;
}

// Writes Data into the new file Fd and syncs and closes it; on failure the
// file is removed and errno tells why.
bool FillTemporary(TFd& Fd, TTemporaryFile& Temp, std::string_view Data)
{
    if (WriteAll(Fd.Get(), Data, 0) && ::fsync(Fd.Get()) == 0 && Fd.Close())
        return true;
    const int Saved = errno;
    if (Fd.Get() >= 0)
        Fd.Close();
    Temp.Remove();
    errno = Saved;
    return false;
}

// Makes a rename in Dir durable; a failure here leaves a correct file.
void SyncFolder(const std::string& Dir)
{
    TFd DirFd(::open(Dir.empty() ? "." : Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (DirFd.Get() >= 0)
        ::fsync(DirFd.Get());
}

std::string FolderOf(const std::string& Path)
{
    const size_t Slash = Path.rfind('/');
    return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

} // namespace

bool WriteFileAtomic(const std::string& Path, std::string_view Data)
{
    std::string Target;
    if (!FollowLinks(Path, Target))
        return false;
    const std::string Dir = FolderOf(Target);
    if (Dir.size() == Target.size()) {
        errno = EISDIR;
        return false;
    }

    struct stat Old;
    const bool HasOld = ::stat(Target.c_str(), &Old) == 0;
    if (HasOld && S_ISDIR(Old.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (HasOld && !S_ISREG(Old.st_mode)) {
        // A pipe or a device would block or take the bytes somewhere else.
        errno = EINVAL;
        return false;
    }
    // A file that a plain write could not open is not replaced either; the
    // descriptor serves the in-place write where the folder needs it.
    TFd Existing(HasOld ? ::open(Target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY) : -1);
    if (HasOld && Existing.Get() < 0)
        return false;
    const mode_t Mode = HasOld ? (Old.st_mode & 07777) : 0666;
    const auto FolderRefuses = [](int Error) { return Error == EACCES || Error == EPERM; };

    TTemporaryFile Temp;
    TFd Fd(CreateTemporary(Dir, Mode, Temp));
    if (Fd.Get() < 0) {
        if (HasOld && FolderRefuses(errno))
            return WriteInPlace(Target, Existing, Data);
        return false;
    }
    if (HasOld && ::fchmod(Fd.Get(), Mode) != 0 && errno != EPERM) {
        const int Saved = errno;
        Fd.Close();
        Temp.Remove();
        errno = Saved;
        return false;
    }
    if (!FillTemporary(Fd, Temp, Data))
        return false;
    if (::rename(Temp.Path().c_str(), Target.c_str()) != 0) {
        const int Saved = errno;
        Temp.Remove();
        // A sticky folder lets only the owner replace a file that others may
        // still write.
        if (HasOld && FolderRefuses(Saved))
            return WriteInPlace(Target, Existing, Data);
        errno = Saved;
        return false;
    }
    Temp.Forget();
    SyncFolder(Dir);
    return true;
}

bool WriteNewFileAtomic(const std::string& Path, std::string_view Data)
{
    const std::string Dir = FolderOf(Path);
    if (Dir.size() == Path.size()) {
        errno = EISDIR;
        return false;
    }
    TTemporaryFile Temp;
    TFd Fd(CreateTemporary(Dir, 0666, Temp));
    if (Fd.Get() < 0 || !FillTemporary(Fd, Temp, Data))
        return false;
    const auto Done = [&](bool Placed) {
        const int Saved = errno;
        if (Placed) {
            Temp.Forget();
            SyncFolder(Dir);
        } else {
            Temp.Remove();
        }
        errno = Saved;
        return Placed;
    };
    if (::renameat2(AT_FDCWD, Temp.Path().c_str(), AT_FDCWD, Path.c_str(), RENAME_NOREPLACE) == 0)
        return Done(true);
    // A file system without that kind of rename: a new hard link cannot
    // replace a file either.
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        if (::link(Temp.Path().c_str(), Path.c_str()) == 0) {
            Temp.Remove();
            SyncFolder(Dir);
            return true;
        }
        // Nor hard links (a memory card's FAT): look, then rename.
        if (errno != EEXIST) {
            struct stat St;
            if (::lstat(Path.c_str(), &St) == 0)
                errno = EEXIST;
            else if (::rename(Temp.Path().c_str(), Path.c_str()) == 0)
                return Done(true);
        }
    }
    return Done(false);
}

bool FolderTakesNewFiles(const std::string& Folder)
{
    TTemporaryFile Probe;
    TFd Fd(CreateTemporary(Folder.empty() || Folder.back() == '/' ? Folder : Folder + "/", 0600, Probe));
    if (Fd.Get() < 0)
        return false;
    const std::string Block(4096, '\0');
    if (!WriteAll(Fd.Get(), Block, 0) || !Fd.Close())
        return false; // the probe goes with its object
    return true;
}

TMessage FileErrorText(int Error)
{
    switch (Error) {
    case ENOSPC:
    case EDQUOT:
        return TMsg::DiskFull;
    case EROFS:
        return TMsg::ReadOnlyDrive;
    case ENOENT:
        return TMsg::FolderNotFound;
    case ENOTDIR:
        return TMsg::NotAFolderInPath;
    case ENAMETOOLONG:
        return TMsg::NameTooLong;
    case EACCES:
    case EPERM:
        return TMsg::NoWritePermission;
    case EISDIR:
        return TMsg::FolderOfThatName;
    case ELOOP:
        return TMsg::LinkLoop;
    case EINVAL:
        return TMsg::NotRegularFile;
    case EIO:
        return TMsg::DiskIoError;
    case EFBIG:
        return TMsg::FileTooLargeToWrite;
    case ETXTBSY:
        return TMsg::FileBusy;
    case EMFILE:
    case ENFILE:
        return TMsg::TooManyOpenFiles;
    case ENOMEM:
        return TMsg::OutOfMemory;
    default:
        return Msg(TMsg::SystemError, Error);
    }
}

Exception CannotCreateError(const std::string& Path, int Error)
{
    return Exception(Msg(TMsg::CannotCreateFile, FileErrorText(Error)), Path);
}

} // namespace pairlume
