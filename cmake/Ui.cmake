# pairlume_ui and the program duplora, on Qt 6 Widgets.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTOUIC ON)
set(CMAKE_AUTORCC ON)

add_executable(duplora app/main.cpp)
target_link_libraries(duplora PRIVATE pairlume_engine Qt6::Widgets)
set_target_properties(duplora PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
