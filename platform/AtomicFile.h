#pragma once
// Whole-file reading and crash-safe whole-file replacement for the settings
// stores and the saved pictures.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace pairlume {

enum class TReadResult { Ok, Missing, Failed, TooLarge };

// Reads the whole regular file at Path into Data (at most MaxSize bytes).
// Anything else (a folder, a pipe, a device) fails at once, without waiting
// for a writer or reading without end. The file is read up to the size it
// had when opened.
TReadResult ReadWholeFile(const std::string& Path, std::string& Data, std::uint64_t MaxSize);

// The same, into memory that Place gives once it knows the file's size: it
// returns where that many bytes go. Size becomes the number of bytes read,
// fewer when the file shrank meanwhile.
TReadResult ReadWholeFile(const std::string& Path, std::uint64_t MaxSize, const std::function<char*(size_t)>& Place,
                          size_t& Size);

// Replaces the file at Path by Data so that a reader, a crash or a full disk
// sees either the old file whole or the new one whole: the data goes to a new
// file with a short name in the same folder, is synced, and is then renamed
// over Path. The new file takes over the old one's permissions.
//
// A symbolic link at Path, dangling or not, is followed, so the link stays and
// its target is written (created when missing). A file that a plain write
// could not open (write-protected, not a regular file) is refused and left as
// it is. Where the folder takes no new file but the old file is writable, the
// file is written in place instead (written over, cut to length, synced): not
// crash-safe, but the only way to save there.
//
// On failure no temporary file is left, the old file is untouched (in place,
// it is put back as well as the disk allows), the result is false and errno
// tells why.
bool WriteFileAtomic(const std::string& Path, std::string_view Data);

// The same for a file that must not replace anything: Path takes the new
// file only while nothing is there under that name (no link is followed),
// also when something appears there while the data is being written; else
// the result is false with errno EEXIST and the thing there is left as it is.
bool WriteNewFileAtomic(const std::string& Path, std::string_view Data);

// Whether Folder takes a new file: a small one (a few kilobytes, less than
// any picture) is written there and removed again. False, errno telling
// why, when it cannot be.
bool FolderTakesNewFiles(const std::string& Folder);

// Why a file operation failed, in words for the user.
TMessage FileErrorText(int Error);

// The error "cannot create Path", with the reason for Error.
Exception CannotCreateError(const std::string& Path, int Error);

} // namespace pairlume
