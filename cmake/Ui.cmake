# pairlume_ui and the program duplora, on Qt 6 Widgets.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTOUIC ON)
set(CMAKE_AUTORCC ON)

add_library(pairlume_ui STATIC app/UiPlaceholder.cpp)
target_include_directories(pairlume_ui PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pairlume_ui PUBLIC pairlume_engine Qt6::Widgets)
target_compile_options(pairlume_ui PRIVATE -Wall -Wextra)
set_target_properties(pairlume_ui PROPERTIES AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/resources)

# Each unit of the window layer adds its files on a line of its own.
target_sources(pairlume_ui PRIVATE lib/OxVista/OxVista.cpp lib/OxVista/OxVista.h)

include(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.cmake)
pairlume_version_source(${CMAKE_CURRENT_BINARY_DIR}/generated/VersionInfoData.cpp)
add_executable(duplora app/main.cpp ${CMAKE_CURRENT_BINARY_DIR}/generated/VersionInfoData.cpp)
target_link_libraries(duplora PRIVATE pairlume_ui)
set_target_properties(duplora PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
