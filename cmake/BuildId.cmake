# Writes the build's identity as a header: the program's version and a hash
# of what the engine's libraries and the modules loaded beside them must
# agree on (the headers of platform/, engine/ and cli/, the compiler and its
# flags). A module whose identity differs is refused (engine/LoadedModules.h),
# so a module left from another build never runs against this one.
# Run as: cmake -DOUT=BuildId.h -DROOT=source -DVERSION=... -DFLAGS=... -DHEADERS=a.h;b.h
#   -P BuildId.cmake
cmake_minimum_required(VERSION 3.25)

set(text "${FLAGS}\n")
list(SORT HEADERS)
foreach(header IN LISTS HEADERS)
  file(SHA256 ${header} hash)
  file(RELATIVE_PATH name ${ROOT} ${header})
  string(APPEND text "${name} ${hash}\n")
endforeach()
string(SHA256 hash "${text}")
string(SUBSTRING ${hash} 0 24 hash)
set(content "// Made by the build (cmake/BuildId.cmake).\n#define PAIRLUME_BUILD_ID \"${VERSION}+${hash}\"\n")
# Rewritten only when it changes, so that what includes it is not rebuilt
# for nothing.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE ${OUT} "${content}")
