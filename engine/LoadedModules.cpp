#include "engine/LoadedModules.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>

#include "pairlume/BuildId.h"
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

const char* ThisBuild()
{
    return PAIRLUME_BUILD_ID;
}

void* LoadModule(const char* Name, const char* Entry)
{
    const std::string Path = ModuleFolder() + Name;
    ::dlerror();
    void* const Handle = ::dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* const Symbol = Handle ? ::dlsym(Handle, Entry) : nullptr;
    if (!Symbol) {
        // The loader's reason (a library the module needs that is missing,
        // say) is kept, in its own words, for whoever mends the install.
        const char* Reason = ::dlerror();
        throw EMissingPart(Reason ? Msg(TMsg::ModuleCannotLoadBecause, Name, Reason) : Msg(TMsg::ModuleCannotLoad, Name));
    }
    // The module's own symbol: none of the libraries it links defines one.
    const auto* Build = static_cast<const char*>(::dlsym(Handle, "pairlume_module_build"));
    if (!Build || std::strcmp(Build, ThisBuild()) != 0)
        throw EMissingPart(Msg(TMsg::ModuleMismatch, Name));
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
        Module = reinterpret_cast<TEntry>(LoadModule(Name, Entry))();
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
