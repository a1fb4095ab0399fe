#include "engine/LoadedModules.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/Exception.h"

namespace pairlume {

void* LoadModule(const char* Name, const char* Entry)
{
    // A bare name: the loader looks in the program's run path, which the
    // build sets to the module folder (and nowhere a user's files lie).
    // dlerror's text is English and is not shown.
    void* const Handle = ::dlopen(Name, RTLD_NOW | RTLD_LOCAL);
    void* const Symbol = Handle ? ::dlsym(Handle, Entry) : nullptr;
    if (!Symbol)
        throw EMissingPart(std::string("プログラムの部品 ") + Name +
                        " を読み込めません。Pairlume を入れ直してください");
    return Symbol;
}

namespace {

template <typename TModule>
const TModule& Loaded(const char* Name, const char* Entry)
{
    // A failed load is tried again next time (and says so again) rather than
    // remembered: the message must reach whoever asked.
    static std::mutex Lock;
    static const TModule* Module = nullptr;
    std::lock_guard<std::mutex> G(Lock);
    if (!Module) {
        using TEntry = const TModule* (*)();
        const TModule* const M = reinterpret_cast<TEntry>(LoadModule(Name, Entry))();
        if (!M || M->Version != ModuleVersion)
            throw EMissingPart(std::string("プログラムの部品 ") + Name +
                               " がこのプログラムと合いません。Pairlume を入れ直してください");
        Module = M;
    }
    return *Module;
}

} // namespace

const TAlignModule& AlignModule()
{
    return Loaded<TAlignModule>("duplora-align.so", "pairlume_align_module");
}

const THeifModule& HeifModule()
{
    return Loaded<THeifModule>("duplora-heif.so", "pairlume_heif_module");
}

} // namespace pairlume
