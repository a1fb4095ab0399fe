#pragma once
// Watches a folder for files renamed into it, which is how the stores replace
// their files, so that tests can count the replacements honestly.
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace pairlume::tests {

// Counts the files renamed into a folder, which is how the values file is
// replaced, while the object lives.
class TReplacements {
public:
    explicit TReplacements(const std::filesystem::path& Folder)
    {
        FFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(FFd, Folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~TReplacements() { ::close(FFd); }
    // Replacements of Name since the last call.
    int Of(const std::string& Name)
    {
        int N = 0;
        alignas(inotify_event) char Buffer[65536];
        ssize_t Got;
        while ((Got = ::read(FFd, Buffer, sizeof(Buffer))) > 0)
            for (char* P = Buffer; P < Buffer + Got;) {
                const auto* E = reinterpret_cast<const inotify_event*>(P);
                if ((E->mask & IN_MOVED_TO) && E->len > 0 && Name == E->name)
                    ++N;
                P += sizeof(inotify_event) + E->len;
            }
        return N;
    }

private:
    int FFd;
};


} // namespace pairlume::tests
