# The Debian package: cpack builds it, lintian finds no error, its Depends
# name the libraries the program links and the fonts, and the program
# unpacked from it into a scratch root runs.
# Run as: cmake -DCPACK_CONFIG=... -DSCRATCH=... -DVERSION=... -DDESKTOP_START=DesktopStartTest.sh
#   -P PackageTest.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/CheckRun.cmake)

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
check_run(cpack -G DEB --config ${CPACK_CONFIG} -B ${SCRATCH})
file(GLOB deb ${SCRATCH}/pairlume_${VERSION}_*.deb)
list(LENGTH deb found)
if(NOT found EQUAL 1)
  message(FATAL_ERROR "cpack made no pairlume_${VERSION} package in ${SCRATCH}")
endif()

check_run(dpkg-deb -f ${deb} Depends)
foreach(needed fonts-ipafont-mincho fonts-ipafont-gothic qt6-translations-l10n libqt6widgets6 libjpeg62-turbo
               libharfbuzz0b libfontconfig1)
  string(FIND "${RUN_OUTPUT}" "${needed}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Depends lacks ${needed}: ${RUN_OUTPUT}")
  endif()
endforeach()

check_run(lintian --fail-on error ${deb})

check_run(dpkg -x ${deb} ${SCRATCH}/root)
check_run(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${SCRATCH}/root/usr/bin/duplora --version)
if(NOT RUN_OUTPUT MATCHES "^Pairlume バージョン ${VERSION}\n")
  message(FATAL_ERROR "the unpacked program's version: ${RUN_OUTPUT}")
endif()
# It also opens a pair in a real window with what the package depends on.
check_run(${DESKTOP_START} ${SCRATCH}/root/usr/bin/duplora ${SCRATCH}/desktop-start)
# Installed where the user cannot write, it asks nothing and keeps its
# settings in the user's own folder.
check_run(${DESKTOP_START} ${SCRATCH}/root/usr/bin/duplora ${SCRATCH}/installed-start installed)
file(REMOVE_RECURSE ${SCRATCH})
