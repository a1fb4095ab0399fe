#pragma once
// The files that exist only while a write is under way: a new file under a
// short temporary name, which takes its real name once it is whole. A signal
// that ends the program at once (a second Ctrl+C) first removes every one of
// them, so a half-written file is never left behind.
#include <sys/types.h>

#include <string>

namespace pairlume {

class TTemporaryFile {
public:
    TTemporaryFile() = default;
    // Removes the file when it is still there under its temporary name.
    ~TTemporaryFile();
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    // Creates Path (O_CREAT | O_EXCL, for writing) and keeps it on the list
    // of files to remove; the descriptor, or -1 with errno set (EEXIST when
    // the name is taken, EINTR when the program is ending).
    int Create(const std::string& Path, mode_t Mode);
    const std::string& Path() const { return FPath; }
    // The file has taken another name (or was removed): nothing to remove.
    void Forget();
    // Removes the file now and forgets it.
    void Remove();

private:
    std::string FPath;
    int FSlot = -1;
    bool FCreated = false;
};

// Removes every temporary file of the program, from a signal handler (it
// calls only functions that are safe there); from then on no new one is
// created. A write that is just creating one is waited for.
void RemoveTemporaryFilesNow();

} // namespace pairlume
