#include "platform/ReadFileBytes.h"

#include <cerrno>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exception.h"

namespace pairlume {

namespace {

struct TFileHandle {
    int Fd;
    ~TFileHandle()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

// Opening a named pipe for reading waits for a writer, and a device
// (/dev/zero, a terminal) reads without end, or acts when it is opened;
// neither is a picture file. So only what is a regular file is opened,
// without waiting should it have been replaced meanwhile, and only what is
// still one once open goes on to be read. Size: its size once open.
void OpenPictureFile(const std::string& FileName, TFileHandle& File, std::uint64_t& Size)
{
    struct stat Info;
    if (::stat(FileName.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode))
        throw Exception(TMsg::CannotOpenFile, FileName);
    File.Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (File.Fd < 0 || ::fstat(File.Fd, &Info) != 0 || !S_ISREG(Info.st_mode))
        throw Exception(TMsg::CannotOpenFile, FileName);
    if (std::uint64_t(Info.st_size) > MaxPictureFileBytes)
        throw Exception(TMsg::FileTooLarge, FileName);
    const int Flags = ::fcntl(File.Fd, F_GETFL);
    if (Flags != -1)
        ::fcntl(File.Fd, F_SETFL, Flags & ~O_NONBLOCK);
    Size = std::uint64_t(Info.st_size);
}

// Reads up to Room bytes into Target; how many there were.
size_t ReadUpTo(int Fd, std::uint8_t* Target, size_t Room)
{
    size_t Done = 0;
    while (Done < Room) {
        const ssize_t N = ::read(Fd, Target + Done, Room - Done);
        if (N < 0) {
            if (errno == EINTR)
                continue;
            throw Exception(TMsg::StreamReadError);
        }
        if (N == 0)
            break;
        Done += size_t(N);
    }
    return Done;
}

} // namespace

std::vector<std::uint8_t> ReadFileBytes(const std::string& FileName)
{
    TFileHandle File{-1};
    std::uint64_t Size = 0;
    OpenPictureFile(FileName, File, Size);
    std::vector<std::uint8_t> Bytes;
    // Read in one go into a buffer of the file's size; whatever a file that
    // grew since fstat still holds is appended, up to the limit.
    Bytes.resize(size_t(Size));
    Bytes.resize(ReadUpTo(File.Fd, Bytes.data(), Bytes.size()));
    if (Bytes.size() < Size)
        return Bytes;
    std::uint8_t Extra[65536];
    while (const size_t N = ReadUpTo(File.Fd, Extra, sizeof Extra)) {
        if (Bytes.size() + N > MaxPictureFileBytes)
            throw Exception(TMsg::FileTooLarge, FileName);
        Bytes.insert(Bytes.end(), Extra, Extra + N);
    }
    return Bytes;
}

TFileBuffer ReadFileBuffer(const std::string& FileName)
{
    TFileHandle File{-1};
    std::uint64_t Expected = 0;
    OpenPictureFile(FileName, File, Expected);
    TFileBuffer Buffer;
    // One byte more tells a file that grew.
    Buffer.Memory = TBigBuffer(size_t(Expected) + 1);
    Buffer.Size = ReadUpTo(File.Fd, reinterpret_cast<std::uint8_t*>(Buffer.Memory.Data()), size_t(Expected) + 1);
    if (Buffer.Size > Expected)
        throw Exception(TMsg::FileGrewWhileRead, FileName);
    return Buffer;
}

} // namespace pairlume
