# What `cmake --install` puts into the prefix (the program, its icons, desktop
# entry, MIME type, AppStream data, manual page and documents), and the Debian
# package that cpack makes of it.
include(GNUInstallDirs)

install(TARGETS duplora RUNTIME DESTINATION bin)
# The program's own libraries and the modules it loads when it needs them.
install(TARGETS pairlume_platform pairlume_engine pairlume_cli duplora-window duplora-align duplora-heif
        LIBRARY DESTINATION ${PAIRLUME_LIBRARY_DIR})
install(FILES resources/duplora.desktop DESTINATION share/applications)
install(FILES resources/duplora.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES resources/icons/duplora-${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME duplora.png)
endforeach()

set(PAIRLUME_APPSTREAM_ID "example.velmora.Pairlume")
configure_file(${PROJECT_SOURCE_DIR}/resources/${PAIRLUME_APPSTREAM_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/${PAIRLUME_APPSTREAM_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/package/changelog.in ${PROJECT_BINARY_DIR}/package/changelog @ONLY)

# Debian wants the manual page and the change log compressed, reproducibly.
find_program(PAIRLUME_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/package/duplora.1.gz
  COMMAND ${PAIRLUME_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/resources/duplora.1 > ${PROJECT_BINARY_DIR}/package/duplora.1.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/duplora.1 VERBATIM)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/package/changelog.gz
  COMMAND ${PAIRLUME_GZIP} -9n -c ${PROJECT_BINARY_DIR}/package/changelog > ${PROJECT_BINARY_DIR}/package/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/package/changelog VERBATIM)
add_custom_target(pairlume_package_files ALL
  DEPENDS ${PROJECT_BINARY_DIR}/package/duplora.1.gz ${PROJECT_BINARY_DIR}/package/changelog.gz)

install(FILES resources/duplora-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME duplora.xml)
install(FILES ${PROJECT_BINARY_DIR}/${PAIRLUME_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_BINARY_DIR}/package/duplora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES resources/package/copyright ${PROJECT_BINARY_DIR}/package/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pairlume)

# A project that takes Pairlume in through add_subdirectory makes its own package.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pairlume)
set(CPACK_PACKAGE_VENDOR "${PAIRLUME_SITE_NAME}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velmora <pairlume@velmora.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PAIRLUME_SITE_URL}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "stereo pair maker for left and right photos
Pairlume (duplora) is a Japanese-language desktop tool for stereo
photographers. It scales a left and a right photo to one height, can cut
each to a square, sets them side by side with a viewing icon and a
vertical caption in the gap, and saves the result as a progressive JPEG
file. It also opens MPO and JPS stereo files.")
# The libraries come from what the program links; the fonts, Qt's Japanese
# texts of its standard dialogs and its window plugins are no libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-ipafont-mincho, fonts-ipafont-gothic, qt6-translations-l10n, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
