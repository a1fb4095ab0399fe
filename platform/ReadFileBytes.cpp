#include "platform/ReadFileBytes.h"

#include <cerrno>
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

} // namespace

std::vector<std::uint8_t> ReadFileBytes(const std::string& FileName)
{
    // Opening a named pipe for reading waits for a writer, and a device
    // (/dev/zero, a terminal) reads without end, or acts when it is opened;
    // neither is a picture file. So only what is a regular file is opened,
    // without waiting should it have been replaced meanwhile, and only what
    // is still one once open goes on to be read.
    struct stat Info;
    if (::stat(FileName.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode))
        throw Exception(Format("ファイル %s は開けません", FileName.c_str()));
    TFileHandle File{::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (File.Fd < 0 || ::fstat(File.Fd, &Info) != 0 || !S_ISREG(Info.st_mode))
        throw Exception(Format("ファイル %s は開けません", FileName.c_str()));
    if (std::uint64_t(Info.st_size) > MaxPictureFileBytes)
        throw Exception(Format("ファイル %s は大きすぎます", FileName.c_str()));
    const int Flags = ::fcntl(File.Fd, F_GETFL);
    if (Flags != -1)
        ::fcntl(File.Fd, F_SETFL, Flags & ~O_NONBLOCK);

    std::vector<std::uint8_t> Bytes;
    // Read in one go into a buffer of the file's size; whatever a file that
    // grew since fstat still holds is appended, up to the limit.
    Bytes.resize(size_t(Info.st_size));
    size_t Done = 0;
    std::uint8_t Extra[65536];
    for (;;) {
        const bool Full = Done == Bytes.size();
        std::uint8_t* Target = Full ? Extra : Bytes.data() + Done;
        const size_t Room = Full ? sizeof Extra : Bytes.size() - Done;
        const ssize_t N = ::read(File.Fd, Target, Room);
        if (N < 0) {
            if (errno == EINTR)
                continue;
            throw Exception("ストリームからの読み込みエラー");
        }
        if (N == 0)
            break;
        if (Full) {
            if (Bytes.size() + size_t(N) > MaxPictureFileBytes)
                throw Exception(Format("ファイル %s は大きすぎます", FileName.c_str()));
            Bytes.insert(Bytes.end(), Extra, Extra + N);
        }
        Done += size_t(N);
    }
    Bytes.resize(Done);
    return Bytes;
}

} // namespace pairlume
