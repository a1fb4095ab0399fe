# `cmake --install` into a scratch prefix: every file in its standard place,
# the entries pass their validators, and the installed program runs with no
# display. Run as: cmake -DBUILD=... -DSCRATCH=... -DVERSION=... -P InstallTest.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/CheckRun.cmake)

file(REMOVE_RECURSE ${SCRATCH})
set(prefix ${SCRATCH}/prefix)
check_run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

set(expected
  bin/duplora
  share/applications/duplora.desktop
  share/icons/hicolor/scalable/apps/duplora.svg
  share/mime/packages/duplora.xml
  share/metainfo/example.velmora.Pairlume.metainfo.xml
  share/man/man1/duplora.1.gz
  share/doc/pairlume/copyright
  share/doc/pairlume/changelog.gz)
foreach(size 16 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/duplora.png)
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

check_run(desktop-file-validate ${prefix}/share/applications/duplora.desktop)
check_run(appstreamcli validate --no-net ${prefix}/share/metainfo/example.velmora.Pairlume.metainfo.xml)
file(READ ${prefix}/share/metainfo/example.velmora.Pairlume.metainfo.xml metainfo)
if(NOT metainfo MATCHES "<release version=\"${VERSION}\"")
  message(FATAL_ERROR "the metainfo's release is not ${VERSION}")
endif()

# The new file types are known once the database is rebuilt from the package
# folder, and every type the desktop entry opens is known.
file(COPY ${prefix}/share/mime/packages DESTINATION ${SCRATCH}/mime)
file(COPY /usr/share/mime/packages/freedesktop.org.xml DESTINATION ${SCRATCH}/mime/packages)
check_run(update-mime-database ${SCRATCH}/mime)
file(READ ${SCRATCH}/mime/globs2 globs)
foreach(glob "image/x-mpo:\\*\\.mpo" "image/x-jps:\\*\\.jps")
  if(NOT globs MATCHES "${glob}")
    message(FATAL_ERROR "no ${glob} in the rebuilt database")
  endif()
endforeach()
file(STRINGS ${prefix}/share/applications/duplora.desktop mime_line REGEX "^MimeType=")
string(REGEX MATCHALL "[a-z]+/[a-z0-9.+-]+" types "${mime_line}")
file(READ ${SCRATCH}/mime/types known)
foreach(type IN LISTS types)
  string(FIND "${known}" "${type}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry opens ${type}, which the database does not know")
  endif()
endforeach()

check_run(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${prefix}/bin/duplora --version)
if(NOT RUN_OUTPUT MATCHES "^Pairlume バージョン ${VERSION}\n")
  message(FATAL_ERROR "the installed program's version: ${RUN_OUTPUT}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
