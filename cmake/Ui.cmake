# pairlume_ui and the program duplora, on Qt 6 Widgets.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTOUIC ON)
set(CMAKE_AUTORCC ON)

set(PAIRLUME_SITE_NAME "Velmora" CACHE STRING "The maker's name as the web-site menu item shows it")
set(PAIRLUME_SITE_URL "https://www.velmora.example/pairlume/" CACHE STRING "The maker's web page")

add_library(pairlume_ui STATIC)
# The window header includes the header uic makes from resources/Unit1.ui.
target_include_directories(pairlume_ui PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/pairlume_ui_autogen/include)
target_compile_definitions(pairlume_ui PUBLIC
  PAIRLUME_SITE_NAME="${PAIRLUME_SITE_NAME}" PAIRLUME_SITE_URL="${PAIRLUME_SITE_URL}")
target_link_libraries(pairlume_ui PUBLIC pairlume_engine Qt6::Widgets)
target_compile_options(pairlume_ui PRIVATE -Wall -Wextra)
set_target_properties(pairlume_ui PROPERTIES AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/resources)

# Each unit of the window layer adds its files on a line of its own.
target_sources(pairlume_ui PRIVATE lib/OxVista/OxVista.cpp lib/OxVista/OxVista.h)
target_sources(pairlume_ui PRIVATE app/Application.cpp app/Application.h)
target_sources(pairlume_ui PRIVATE app/StdMessageDlg.cpp app/StdMessageDlg.h)
target_sources(pairlume_ui PRIVATE app/BitmapImage.cpp app/BitmapImage.h)
target_sources(pairlume_ui PRIVATE app/BusyCursor.h)
target_sources(pairlume_ui PRIVATE app/PaintBox.cpp app/PaintBox.h)
target_sources(pairlume_ui PRIVATE app/TrackBar.cpp app/TrackBar.h)
target_sources(pairlume_ui PRIVATE app/Unit1.cpp app/Unit1.h resources/Unit1.ui)
target_sources(pairlume_ui PRIVATE resources/duplora.qrc)
target_sources(pairlume_ui PRIVATE lib/OxHistoryMenu/OxHistoryMenu.cpp lib/OxHistoryMenu/OxHistoryMenu.h)
target_sources(pairlume_ui PRIVATE app/dlgIniStyle.cpp app/dlgIniStyle.h resources/dlgIniStyle.ui)
target_sources(pairlume_ui PRIVATE lib/OxCommon/OxCommonUi.cpp lib/OxCommon/OxCommonUi.h)
target_sources(pairlume_ui PRIVATE app/TerminationSignals.cpp app/TerminationSignals.h)
target_sources(pairlume_ui PRIVATE app/ProgramMain.cpp app/ProgramMain.h)
# The commands that make pictures without the window (no Qt inside).
target_sources(pairlume_ui PRIVATE app/StoredSettings.cpp app/StoredSettings.h app/SettingDefaults.h)
target_sources(pairlume_ui PRIVATE app/NaturalOrder.cpp app/NaturalOrder.h)
target_sources(pairlume_ui PRIVATE app/BatchOptions.cpp app/BatchOptions.h)
target_sources(pairlume_ui PRIVATE app/BatchPairing.cpp app/BatchPairing.h)
target_sources(pairlume_ui PRIVATE app/BatchProgress.cpp app/BatchProgress.h)
target_sources(pairlume_ui PRIVATE app/BatchCommand.cpp app/BatchCommand.h)

include(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.cmake)
pairlume_version_source(${CMAKE_CURRENT_BINARY_DIR}/generated/VersionInfoData.cpp)
add_executable(duplora app/main.cpp ${CMAKE_CURRENT_BINARY_DIR}/generated/VersionInfoData.cpp)
target_link_libraries(duplora PRIVATE pairlume_ui)
set_target_properties(duplora PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

install(TARGETS duplora RUNTIME DESTINATION bin)
install(FILES resources/duplora.desktop DESTINATION share/applications)
install(FILES resources/duplora.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES resources/icons/duplora-${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME duplora.png)
endforeach()
