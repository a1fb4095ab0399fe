/*
 * Checks that writing a file leaves either the whole new contents or the old file, with errno
 * telling why a write failed. The fixture gives each test a folder of its own; most tests provoke
 * one kind of failure, then compare the contents and count the folder's entries, so a leftover
 * temporary file shows up as one too many. Steps that would change the whole test process, such as
 * another user, a private mount or the final clean-up, run in a child process whose result code
 * says which check failed.
 */
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "TestFiles.h"
#include "platform/TemporaryFiles.h"
#include "UnwritableFolder.h"

using namespace pairlume;
using namespace pairlume::tests;
namespace fs = std::filesystem;

namespace {

class AtomicFile : public ::testing::Test {
protected:
    std::string At(const std::string& Name) const { return (FDir / Name).string(); }
    // Counts hidden names as well, but not "." and "..", and does not go into subfolders.
    size_t Entries(const fs::path& Folder) const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(Folder), fs::directory_iterator()));
    }
    // errno of a failed write, or 0 when it succeeded.
    static int WriteError(const std::string& Path, std::string_view Data)
    {
        // Cleared first, so that a value left by an earlier call is not taken for this write's
        // reason.
        errno = 0;
        return WriteFileAtomic(Path, Data) ? 0 : errno;
    }

    TTestFolder Folder{"atomic-"};
    // Initialised from Folder, so it must stay declared after it.
    const fs::path FDir = Folder.Path();
};

// Follows symbolic links, and gives 0 for a path that cannot be read, since the struct starts
// zeroed.
ino_t Inode(const std::string& Path)
{
    struct stat St {};
    ::stat(Path.c_str(), &St);
    return St.st_ino;
}

} // namespace

TEST_F(AtomicFile, ReplacesTheFileAndKeepsItsMode)
{
    WriteFile(At("a.ini"), "old contents that are longer");
    ::chmod(At("a.ini").c_str(), 0640);
    // The old file still exists while its replacement is made, so the two cannot share an inode
    // number; a changed number therefore proves a replacement, an equal one a write in place.
    const ino_t Before = Inode(At("a.ini"));
    ASSERT_TRUE(WriteFileAtomic(At("a.ini"), "new"));
    EXPECT_EQ(ReadFile(At("a.ini")), "new");
    EXPECT_NE(Inode(At("a.ini")), Before);  // a new file took its place
    EXPECT_EQ(fs::status(At("a.ini")).permissions(), fs::perms(0640));
    EXPECT_EQ(Entries(FDir), 1u);
}

TEST_F(AtomicFile, SymbolicLinksAreWrittenThrough)
{
    fs::create_directory(FDir / "real");
    WriteFile(At("real/target.ini"), "old");
    // A relative target counts from the link's own folder, not from the working directory of the
    // test.
    fs::create_symlink("real/target.ini", FDir / "link.ini");          // relative
    fs::create_symlink(FDir / "link.ini", FDir / "chain.ini");          // a link to a link
    fs::create_symlink("real/not-yet.ini", FDir / "dangling.ini");     // to a missing file
    fs::create_symlink("loop2.ini", FDir / "loop1.ini");
    fs::create_symlink("loop1.ini", FDir / "loop2.ini");

    ASSERT_TRUE(WriteFileAtomic(At("chain.ini"), "through two links"));
    EXPECT_EQ(ReadFile(At("real/target.ini")), "through two links");
    ASSERT_TRUE(WriteFileAtomic(At("dangling.ini"), "created"));
    EXPECT_EQ(ReadFile(At("real/not-yet.ini")), "created");
    for (const char* Link : {"link.ini", "chain.ini", "dangling.ini"})
        EXPECT_TRUE(fs::is_symlink(FDir / Link)) << Link;
    // target.ini and not-yet.ini: the second was made where the dangling link points, and no
    // temporary file stayed beside them.
    EXPECT_EQ(Entries(FDir / "real"), 2u);

    EXPECT_EQ(WriteError(At("loop1.ini"), "x"), ELOOP);
    EXPECT_TRUE(fs::is_symlink(FDir / "loop1.ini"));
}

TEST_F(AtomicFile, NamesUpToTheLongestTheSystemAllows)
{
    // The whole name, ".ini" included, has Length bytes. Near 255 there is no room for a temporary
    // name made by adding to the file's own, so a write that did so would fail here although the
    // name itself is allowed.
    for (size_t Length : {242u, 250u, 255u}) {
        const std::string Name = std::string(Length - 4, 'n') + ".ini";
        EXPECT_EQ(WriteError(At(Name), "x"), 0) << Length;
        EXPECT_EQ(ReadFile(At(Name)), "x") << Length;
        EXPECT_EQ(WriteError(At(Name), "again"), 0) << Length;
        EXPECT_EQ(ReadFile(At(Name)), "again") << Length;
    }
    EXPECT_EQ(WriteError(At(std::string(256, 'n')), "x"), ENAMETOOLONG);
    EXPECT_EQ(Entries(FDir), 3u);
}

TEST_F(AtomicFile, AFolderThatTakesNoNewFileIsWrittenInPlace)
{
    fs::create_directory(FDir / "locked");
    WriteFile(At("locked/duplora.ini"), "old contents, longer than the new ones");
    const ino_t Before = Inode(At("locked/duplora.ini"));
    TUnwritableFolder Lock(FDir / "locked");
    if (!Lock.Works())
        GTEST_SKIP() << "this system cannot make a folder unwritable";
    // The new text is shorter than the old, so writing over the same inode must also cut off the
    // old tail.
    ASSERT_EQ(WriteError(At("locked/duplora.ini"), "new"), 0);
    EXPECT_EQ(ReadFile(At("locked/duplora.ini")), "new");
    EXPECT_EQ(Inode(At("locked/duplora.ini")), Before);
    ASSERT_EQ(WriteError(At("locked/duplora.ini"), std::string(100000, 'g')), 0);
    EXPECT_EQ(ReadFile(At("locked/duplora.ini")), std::string(100000, 'g'));
    // A write that fails half-way puts the old bytes back: the file size
    // limit makes write() fail as a full disk would, even for root.
    rlimit Saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Saved), 0);
    // By default SIGXFSZ ends the process; ignored, it lets write() fail with EFBIG instead.
    const auto OldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit Small = Saved;
    // Only the soft limit is lowered. The hard one stays, so the saved value can be set again
    // without special rights.
    Small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
    ASSERT_EQ(WriteFileAtomic(At("locked/duplora.ini"), "short"), true);
    // The first 4096 of the 100000 bytes fit before the limit stops the write, so "short" has
    // already been overwritten and must be put back. The result is checked only after the limit
    // and the handler are restored.
    const int Full = WriteError(At("locked/duplora.ini"), std::string(100000, 'h'));
    ::setrlimit(RLIMIT_FSIZE, &Saved);
    ::signal(SIGXFSZ, OldHandler);
    EXPECT_EQ(Full, EFBIG);
    EXPECT_EQ(ReadFile(At("locked/duplora.ini")), "short");

    // A file that is not there yet cannot be made there.
    const int Error = WriteError(At("locked/new.ini"), "x");
    EXPECT_TRUE(Error == EACCES || Error == EPERM) << Error;
    EXPECT_EQ(Entries(FDir / "locked"), 1u);
}

TEST_F(AtomicFile, AWriteProtectedFileIsRefusedAsAPlainWriteWouldBe)
{
    // Root may write any file, so the refusal shows only for another user;
    // as root the write happens in a child process that became "nobody".
    WriteFile(At("protected.ini"), "keep me");
    ::chmod(At("protected.ini").c_str(), 0444);
    const bool Root = ::geteuid() == 0;
    if (Root) {
        // The folder goes to the other user as well, so that the file's mode 0444 is the only
        // thing that can refuse the write.
        ASSERT_EQ(::chown(FDir.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(At("protected.ini").c_str(), 65534, 65534), 0);
    }
    // Replacing a file by rename needs write permission on the folder, not on the file, so a
    // rename alone would succeed here. The errno comes back as the child's result; 255 is no errno
    // on Linux and stands for a failed change of user.
    const int Error = InChildProcess([&] {
        // The group must change first: after setuid the process no longer has the right to do it.
        if (Root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 255;
        return WriteError(At("protected.ini"), "replaced");
    });
    ASSERT_NE(Error, 255) << "cannot become another user";
    EXPECT_EQ(Error, EACCES);
    EXPECT_EQ(ReadFile(At("protected.ini")), "keep me");
    EXPECT_EQ(Entries(FDir), 1u);
}

TEST_F(AtomicFile, FailuresSayWhyInJapanese)
{
    WriteFile(At("file"), "x");
    fs::create_directory(FDir / "folder.ini");
    // A plain open of a pipe for writing waits until somebody reads it, so a write that did not
    // look at the file type first could hang here.
    ASSERT_EQ(::mkfifo(At("pipe.ini").c_str(), 0600), 0);
    struct TCase {
        std::string Path;
        int Error;
        TMsg Reason;
    };
    const TCase Cases[] = {
        {At("vanished/duplora.ini"), ENOENT, TMsg::FolderNotFound},
        {At(std::string(300, 'n')), ENAMETOOLONG, TMsg::NameTooLong},
        {At("file/duplora.ini"), ENOTDIR, TMsg::NotAFolderInPath},
        {At("folder.ini"), EISDIR, TMsg::FolderOfThatName},
        {At("pipe.ini"), EINVAL, TMsg::NotRegularFile},
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(WriteError(C.Path, "data"), C.Error) << C.Path;
        const Exception E = CannotCreateError(C.Path, C.Error);
        EXPECT_EQ(E.Message(), Msg(TMsg::CannotCreateFile, C.Reason)) << C.Path;
        EXPECT_EQ(E.File(), C.Path);
    }
    // The file, the folder and the pipe made above: none was replaced and no failed write added
    // anything.
    EXPECT_EQ(Entries(FDir), 3u);
    EXPECT_EQ(FileErrorText(EACCES), TMessage(TMsg::NoWritePermission));
    EXPECT_EQ(FileErrorText(EPERM), TMessage(TMsg::NoWritePermission));
    // An error without a text of its own falls back to the general message with its number.
    EXPECT_EQ(FileErrorText(EHOSTDOWN), Msg(TMsg::SystemError, EHOSTDOWN));
}

TEST_F(AtomicFile, AFullDiskAndAReadOnlyDriveLeaveTheOldFile)
{
    // A small file system of its own, mounted in a mount namespace that ends
    // with the child process.
    fs::create_directory(FDir / "small");
    const std::string Mount = At("small");
    const int Result = InChildProcess([&] {
        // A mount namespace needs administrator rights; an ordinary user gets them inside a new
        // user namespace, where the system allows that.
        const int Flags = CLONE_NEWNS | (::geteuid() == 0 ? 0 : CLONE_NEWUSER);
        // Made private first, so that the mounts below do not spread back to the system's own
        // namespace.
        if (::unshare(Flags) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", Mount.c_str(), "tmpfs", 0, "size=64k") != 0)
            return 255;
        const std::string Path = Mount + "/duplora.ini";
        if (!WriteFileAtomic(Path, "old"))
            return 254;
        // One megabyte cannot fit into 64 KB, so the write runs out of space part-way and "old"
        // must survive it.
        if (WriteError(Path, std::string(1 << 20, 'x')) != ENOSPC || ReadFile(Path) != "old")
            return 1;
        // Only the old file may remain; a part-written temporary file would also keep the little
        // space occupied.
        if (Entries(Mount) != 1)
            return 2;
        if (::mount(nullptr, Mount.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return 253;
        if (WriteError(Path, "new") != EROFS || ReadFile(Path) != "old")
            return 3;
        return 0;
    });
    // 255 means the system does not permit the mount, which is no failure. The other codes are:
    // 253 and 254 for a step of preparation, 1 to 3 for a broken expectation.
    if (Result == 255)
        GTEST_SKIP() << "cannot mount a small file system here";
    EXPECT_EQ(Result, 0);
    EXPECT_EQ(FileErrorText(ENOSPC), TMessage(TMsg::DiskFull));
    EXPECT_EQ(FileErrorText(EROFS), TMessage(TMsg::ReadOnlyDrive));
}

// A new file never replaces anything, not even through a link, and a write
// that cannot be placed leaves nothing behind.
TEST_F(AtomicFile, ANewFileNeverReplacesAnything)
{
    WriteFile(At("there.jpg"), "the user's file");
    // Its target does not exist, so a check that follows links would find the name free and create
    // target.jpg.
    fs::create_symlink("target.jpg", FDir / "dangling.jpg");
    fs::create_directory(FDir / "folder.jpg");
    EXPECT_TRUE(WriteNewFileAtomic(At("new.jpg"), "new"));
    EXPECT_EQ(ReadFile(At("new.jpg")), "new");
    // new.jpg was written just above, so the function must also refuse to replace its own earlier
    // output.
    for (const char* Name : {"there.jpg", "dangling.jpg", "folder.jpg", "new.jpg"}) {
        errno = 0;
        EXPECT_FALSE(WriteNewFileAtomic(At(Name), "other")) << Name;
        EXPECT_EQ(errno, EEXIST) << Name;
    }
    EXPECT_EQ(ReadFile(At("there.jpg")), "the user's file");
    EXPECT_EQ(ReadFile(At("new.jpg")), "new");
    EXPECT_FALSE(fs::exists(FDir / "target.jpg"));
    errno = 0;
    EXPECT_FALSE(WriteNewFileAtomic(At("missing/new.jpg"), "new"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(Entries(FDir), 4u);
}

// What a signal handler does before the program ends at once: the files
// being written go, a file that has taken its name stays, and no new one is
// made afterwards. The clean-up is for good, so it runs in a child process.
TEST_F(AtomicFile, TheFilesBeingWrittenGoWhenTheProgramEndsAtOnce)
{
    const std::string Dir = FDir.string() + "/";
    const int Result = InChildProcess([&] {
        TTemporaryFile Writing, Placed;
        if (Writing.Create(Dir + ".~writing.tmp", 0600) < 0 || Placed.Create(Dir + ".~placed.tmp", 0600) < 0)
            return 10;
        if (::rename(Placed.Path().c_str(), (Dir + "placed.jpg").c_str()) != 0)
            return 11;
        // After the rename the object still holds the old name; Forget ends its care for the file,
        // which now belongs under its final name.
        Placed.Forget();
        RemoveTemporaryFilesNow();
        if (Entries(Dir) != 1 || !fs::exists(Dir + "placed.jpg"))
            return 1;
        TTemporaryFile Late;
        errno = 0;
        // From here on creation is refused with EINTR, so another thread could not leave a new
        // file behind after the clean-up.
        if (Late.Create(Dir + ".~late.tmp", 0600) >= 0 || errno != EINTR)
            return 2;
        if (WriteFileAtomic(Dir + "late.jpg", "late") || FolderTakesNewFiles(Dir))
            return 3;
        // Counted again, since the refused calls must not have left a file either.
        return Entries(Dir) == 1 ? 0 : 4;
    });
    EXPECT_EQ(Result, 0);
}

// A folder is tried with a small file that goes again.
TEST_F(AtomicFile, AFolderIsTriedWithoutATrace)
{
    EXPECT_TRUE(FolderTakesNewFiles(FDir.string()));
    EXPECT_EQ(Entries(FDir), 0u);
    errno = 0;
    EXPECT_FALSE(FolderTakesNewFiles(At("missing")));
    EXPECT_EQ(errno, ENOENT);
    fs::create_directory(FDir / "locked");
    TUnwritableFolder Lock(FDir / "locked");
    // Where the folder cannot be locked only this part is left out; the checks around it still
    // hold.
    if (Lock.Works()) {
        errno = 0;
        EXPECT_FALSE(FolderTakesNewFiles(At("locked")));
        EXPECT_TRUE(errno == EACCES || errno == EPERM) << errno;
    }
    EXPECT_EQ(Entries(FDir), 1u);
}
