# Fails when a source under platform/, engine/ or cli/ includes a Qt header
# (<QString>, <QtCore/...>, <qglobal.h>) or a header uic makes (ui_*.h):
# those layers run without a display and are tested without Qt.
#   cmake -DROOT=<source folder> -P NoQtOutsideUi.cmake
set(found "")
foreach(layer platform engine cli)
  file(GLOB_RECURSE sources ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} lines
         REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/[^>\"]*|q[a-z0-9_]+\\.h|ui_[^>\"]*)[>\"]")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH name ${ROOT} ${source})
      string(STRIP "${line}" line)
      string(APPEND found "  ${name}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(NOT found STREQUAL "")
  message(FATAL_ERROR "Qt belongs in ui/ only; these files include it:\n${found}")
endif()
