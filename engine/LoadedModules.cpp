#include "engine/LoadedModules.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/Exception.h"

namespace pairlume {

namespace {

// The modules lie beside this library, in the build folder as once
// installed; its own path says where (not the run path: a sanitizer's
// dlopen looks in its own).
std::string ModuleFolder()
{
    Dl_info Info{};
    if (::dladdr(reinterpret_cast<void*>(&LoadModule), &Info) == 0 || !Info.dli_fname)
        return {};
    const std::string Path = Info.dli_fname;
    const std::size_t Slash = Path.rfind('/');
    return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

} // namespace

void* LoadModule(const char* Name, const char* Entry)
{
    // dlerror's text is English and is not shown.
    const std::string Path = ModuleFolder() + Name;
    void* const Handle = ::dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* const Symbol = Handle ? ::dlsym(Handle, Entry) : nullptr;
    if (!Symbol)
        throw EMissingPart(Msg(TMsg::ModuleCannotLoad, Name));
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
            throw EMissingPart(Msg(TMsg::ModuleMismatch, Name));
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
