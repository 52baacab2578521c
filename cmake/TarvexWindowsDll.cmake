# tarvex.dll: the objects of every layer, built with the Win32 platform
# layer; included from src/CMakeLists.txt when WIN32, after the layers
# (TARVEX_LAYER_OBJECTS) are made.
#
# The DLL needs only system DLLs that every Windows has: the C and C++
# runtimes of the compiler are linked in statically, and
# TARVEX_WIN32_SYSTEM_LIBRARIES are the only imports (tests/win32/check_dll.sh
# checks both).

# The export list is made from the header, so an export added there is
# exported here without a second list to keep.
set(TARVEX_DEF_FILE ${CMAKE_CURRENT_BINARY_DIR}/tarvex.def)
set(TARVEX_EXPORT_NAMES_FILE ${CMAKE_CURRENT_BINARY_DIR}/tarvex-exports.txt)
add_custom_command(OUTPUT ${TARVEX_DEF_FILE} ${TARVEX_EXPORT_NAMES_FILE}
  COMMAND ${CMAKE_COMMAND} -DHEADER=${PROJECT_SOURCE_DIR}/include/tarvex.h
          -DOUTPUT=${TARVEX_DEF_FILE} -DNAMES_OUTPUT=${TARVEX_EXPORT_NAMES_FILE}
          -P ${PROJECT_SOURCE_DIR}/cmake/WriteExportsDef.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/include/tarvex.h ${PROJECT_SOURCE_DIR}/cmake/WriteExportsDef.cmake
  COMMENT "Export list of tarvex.dll from tarvex.h")
add_custom_target(tarvex_def DEPENDS ${TARVEX_DEF_FILE})

add_library(tarvex SHARED ${TARVEX_LAYER_OBJECTS} ${TARVEX_DEF_FILE})
add_dependencies(tarvex tarvex_def)
target_link_libraries(tarvex PRIVATE ${TARVEX_WIN32_SYSTEM_LIBRARIES})
target_include_directories(tarvex PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# "tarvex.dll" (not "libtarvex.dll"); the import library for mingw hosts
# is libtarvex.dll.a. --kill-at exports the __stdcall functions by their
# plain names (ConnectPopServer, not ConnectPopServer@16) on i686.
set_target_properties(tarvex PROPERTIES PREFIX "" IMPORT_PREFIX "lib"
  LINK_DEPENDS ${TARVEX_DEF_FILE})
target_link_options(tarvex PRIVATE -static -Wl,--kill-at -Wl,--enable-stdcall-fixup
  -Wl,--no-undefined -Wl,--dynamicbase -Wl,--nxcompat)
set_property(GLOBAL PROPERTY TARVEX_EXPORT_NAMES_FILE ${TARVEX_EXPORT_NAMES_FILE})
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # The linker's import library would name the plain symbols, which no
  # caller of a __stdcall declaration asks for.
  add_custom_command(TARGET tarvex POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL} -DNAMES=${TARVEX_EXPORT_NAMES_FILE}
            "-DOBJECTS=$<JOIN:${TARVEX_LAYER_OBJECTS},|>"
            -DDEF=${CMAKE_CURRENT_BINARY_DIR}/tarvex-stdcall.def -DIMPLIB=$<TARGET_LINKER_FILE:tarvex>
            -P ${PROJECT_SOURCE_DIR}/cmake/WriteStdcallImportLibrary.cmake
    COMMENT "Import library of tarvex.dll with the __stdcall names" VERBATIM)
endif()

# The tests link the layers' static libraries, not the DLL: the header's
# functions are then plain functions of the program.
target_compile_definitions(tarvex_static INTERFACE TARVEX_STATIC)

install(TARGETS tarvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tarvex.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
