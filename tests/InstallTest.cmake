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
  share/doc/pairlume/changelog.gz
  lib/pairlume/libpairlume_platform.so
  lib/pairlume/libpairlume_engine.so
  lib/pairlume/libpairlume_cli.so
  lib/pairlume/duplora-window.so
  lib/pairlume/duplora-align.so
  lib/pairlume/duplora-heif.so)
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

# The installed program finds the modules it loads when needed in its own
# prefix (installed, nothing of it points into the build folder).
execute_process(COMMAND convert -size 160x120 plasma:fractal -seed 7 ${SCRATCH}/left.jpg)
execute_process(COMMAND convert ${SCRATCH}/left.jpg -roll +4+0 ${SCRATCH}/right.jpg)
execute_process(COMMAND ${prefix}/bin/duplora --compose ${SCRATCH}/left.jpg ${SCRATCH}/right.jpg
                        -o ${SCRATCH}/aligned.jpg --align --height 60
                RESULT_VARIABLE aligned_rc ERROR_VARIABLE aligned_err)
# Without its alignment module it says which part is missing, and writes nothing.
file(REMOVE ${prefix}/lib/pairlume/duplora-align.so)
execute_process(COMMAND ${prefix}/bin/duplora --compose ${SCRATCH}/left.jpg ${SCRATCH}/right.jpg
                        -o ${SCRATCH}/missing.jpg --align --height 60
                RESULT_VARIABLE missing_rc ERROR_VARIABLE missing_err)
if(NOT aligned_rc EQUAL 0 OR NOT EXISTS ${SCRATCH}/aligned.jpg OR aligned_err MATCHES "部品")
  message(FATAL_ERROR "the installed program could not align (${aligned_rc}): ${aligned_err}")
endif()
if(missing_rc EQUAL 0 OR EXISTS ${SCRATCH}/missing.jpg OR
   NOT missing_err MATCHES "プログラムの部品 duplora-align.so を読み込めません")
  message(FATAL_ERROR "without its alignment module (${missing_rc}): ${missing_err}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
