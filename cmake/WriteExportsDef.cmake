# Writes the module-definition file of tarvex.dll: every function the public
# header declares as an export, by its plain name, and nothing else.
#   cmake -DHEADER=include/tarvex.h -DOUTPUT=tarvex.def [-DNAMES_OUTPUT=exports.txt] -P WriteExportsDef.cmake
# An export is declared on a line of the form
#   TARVEX_API <result> TARVEX_CALL <Name>(
# A declaration that names TARVEX_API without TARVEX_CALL would be exported
# with the wrong calling convention, so it stops the build.
if(NOT HEADER OR NOT OUTPUT)
  message(FATAL_ERROR "WriteExportsDef.cmake needs HEADER and OUTPUT")
endif()

file(STRINGS ${HEADER} lines REGEX "^[ \t]*TARVEX_API[ \t]")
set(names)
foreach(line IN LISTS lines)
  if(line MATCHES "TARVEX_CALL[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\(")
    list(APPEND names ${CMAKE_MATCH_1})
  else()
    message(FATAL_ERROR "${HEADER}: an export without TARVEX_CALL before its name:\n  ${line}")
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
if(NOT names)
  message(FATAL_ERROR "${HEADER} declares no exports")
endif()

set(def "; Made from tarvex.h by WriteExportsDef.cmake.\nLIBRARY tarvex.dll\nEXPORTS\n")
foreach(name IN LISTS names)
  string(APPEND def "  ${name}\n")
endforeach()
# Rewritten only when it changes, so that an edit elsewhere in the header
# does not relink the DLL.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL def)
  file(WRITE ${OUTPUT} "${def}")
endif()
if(NAMES_OUTPUT)
  list(SORT names)
  list(JOIN names "\n" text)
  file(WRITE ${NAMES_OUTPUT} "${text}\n")
endif()
