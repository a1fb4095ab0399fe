# pairlume_engine: everything that works without a display and without Qt.
find_package(PkgConfig REQUIRED)
find_package(JPEG REQUIRED)
find_package(Threads REQUIRED)
# The caption: fontconfig finds the family, HarfBuzz shapes, FreeType rasterises.
pkg_check_modules(ENGINE_HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(ENGINE_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(ENGINE_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# Alignment of the two views: features, matching, resampling and the optical
# flow that follows matches to a fraction of a pixel.
find_package(OpenCV REQUIRED COMPONENTS core imgproc features2d video)

# The icon strip is compiled into the engine so the composer never depends on
# the working folder.
set(PAIRLUME_ICONSTRIP_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/IconStripData.cpp)
add_custom_command(
  OUTPUT ${PAIRLUME_ICONSTRIP_CPP}
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/resources/IconStrip.bmp
          -DOUT=${PAIRLUME_ICONSTRIP_CPP} -DNAME=IconStripBmp
          -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/IconStrip.bmp ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
  VERBATIM)

add_library(pairlume_engine STATIC
  platform/Exception.cpp
  platform/Bitmap.cpp
  platform/BmpReader.cpp
  platform/VersionInfo.cpp
  platform/FontLibrary.cpp
  platform/VerticalText.cpp
  platform/StrToInt.cpp
  platform/PictureSize.cpp
  platform/ReadFileBytes.cpp
  platform/JPEGImage.cpp
  platform/JpegSegments.cpp
  platform/TiffReader.cpp
  platform/ExifOrientation.cpp
  platform/MpoFile.cpp
  lib/OxImgLoad/OxImgLoad.cpp
  lib/OxCommon/OxCommon.cpp
  platform/Utf8.cpp
  platform/Cp932.cpp
  platform/BigBuffer.cpp
  platform/AtomicFile.cpp
  platform/MemIniFile.cpp
  platform/Registry.cpp
  lib/OxRegIni/OxRegIni.cpp
  lib/OxBLibResize/OxBLibResize.cpp
  app/DrawCaption.cpp
  app/PairComposer.cpp
  lib/OxStereoAlign/OxStereoAlign.cpp
  app/MeasureAlignmentCommand.cpp
  app/CompositeJpeg.cpp
  ${PAIRLUME_ICONSTRIP_CPP}
)
target_include_directories(pairlume_engine PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_features(pairlume_engine PUBLIC cxx_std_20)
target_link_libraries(pairlume_engine PUBLIC Threads::Threads PRIVATE JPEG::JPEG)
target_link_libraries(pairlume_engine PRIVATE PkgConfig::ENGINE_HARFBUZZ)
target_link_libraries(pairlume_engine PRIVATE PkgConfig::ENGINE_FREETYPE)
target_link_libraries(pairlume_engine PRIVATE PkgConfig::ENGINE_FONTCONFIG)
target_include_directories(pairlume_engine SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
target_link_libraries(pairlume_engine PRIVATE ${OpenCV_LIBS})
target_compile_options(pairlume_engine PRIVATE -Wall -Wextra)
