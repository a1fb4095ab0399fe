// Compiled into each module the program loads: the build it comes from,
// which the engine holds against its own before it uses anything of the
// module (engine/LoadedModules.h).
#include "pairlume/BuildId.h"

extern "C" __attribute__((visibility("default"))) const char pairlume_module_build[] = PAIRLUME_BUILD_ID;
