# Rewrites the import library of the 32-bit tarvex.dll so that C and C++
# hosts can link against it with the header's __stdcall declarations: the
# DLL exports plain names ("ConnectPopServer"), a caller's object asks for
# the decorated one ("_ConnectPopServer@16"), and the import library maps
# the one to the other (dlltool --kill-at), as the system's own import
# libraries do.
#   cmake -DNM=nm -DDLLTOOL=dlltool -DNAMES=exports.txt -DOBJECTS="a.obj|b.obj"
#         -DDEF=decorated.def -DIMPLIB=libtarvex.dll.a -P WriteStdcallImportLibrary.cmake
foreach(variable NM DLLTOOL NAMES OBJECTS DEF IMPLIB)
  if(NOT ${variable})
    message(FATAL_ERROR "WriteStdcallImportLibrary.cmake needs ${variable}")
  endif()
endforeach()

string(REPLACE "|" ";" objects "${OBJECTS}")
execute_process(COMMAND ${NM} --defined-only ${objects} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on the library's objects")
endif()

file(STRINGS ${NAMES} names)
set(def "LIBRARY tarvex.dll\nEXPORTS\n")
foreach(name IN LISTS names)
  # The __stdcall symbol: "_Name@<bytes of the arguments>".
  if(NOT symbols MATCHES " T _${name}@([0-9]+)")
    message(FATAL_ERROR "${name} is not defined as a __stdcall function")
  endif()
  string(APPEND def "  ${name}@${CMAKE_MATCH_1}\n")
endforeach()
file(WRITE ${DEF} "${def}")

execute_process(COMMAND ${DLLTOOL} --kill-at -d ${DEF} -D tarvex.dll -l ${IMPLIB} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} could not write ${IMPLIB}")
endif()
