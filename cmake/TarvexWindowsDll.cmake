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

# The folder of this architecture in the install and the package
# (bin/x86, lib/x64, ...), as Windows names them.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(TARVEX_WINDOWS_ARCH x86)
  set(TARVEX_ARCH_DESCRIPTION "(32-bit)")
else()
  set(TARVEX_WINDOWS_ARCH x64)
  set(TARVEX_ARCH_DESCRIPTION "(64-bit)")
endif()

# The version resource (VERSIONINFO) from the project's version.
enable_language(RC)
configure_file(${PROJECT_SOURCE_DIR}/src/tarvex.rc.in ${CMAKE_CURRENT_BINARY_DIR}/tarvex.rc @ONLY)

add_library(tarvex SHARED ${TARVEX_LAYER_OBJECTS} ${TARVEX_DEF_FILE} ${CMAKE_CURRENT_BINARY_DIR}/tarvex.rc)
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
# The import library for MSVC-style linkers (tarvex.lib) and the .def
# it is made from, as an MSVC host's own "lib /def:tarvex.def" would use
# it: on i686 each export with the size of its __stdcall arguments
# ("ConnectPopServer@16"), which such an import library maps to the DLL's
# plain name; on x64 the plain names.
find_program(TARVEX_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(TARVEX_MSVC_DEF ${CMAKE_CURRENT_BINARY_DIR}/tarvex-msvc.def)
set(TARVEX_MSVC_IMPLIB ${CMAKE_CURRENT_BINARY_DIR}/tarvex.lib)
set_property(GLOBAL PROPERTY TARVEX_MSVC_IMPLIB ${TARVEX_MSVC_IMPLIB})
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # The linker's import library would name the plain symbols, which no
  # caller of a __stdcall declaration asks for.
  add_custom_command(TARGET tarvex POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL} -DNAMES=${TARVEX_EXPORT_NAMES_FILE}
            "-DOBJECTS=$<JOIN:${TARVEX_LAYER_OBJECTS},|>"
            -DDEF=${CMAKE_CURRENT_BINARY_DIR}/tarvex-stdcall.def -DIMPLIB=$<TARGET_LINKER_FILE:tarvex>
            -P ${PROJECT_SOURCE_DIR}/cmake/WriteStdcallImportLibrary.cmake
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_BINARY_DIR}/tarvex-stdcall.def ${TARVEX_MSVC_DEF}
    COMMAND ${TARVEX_LLVM_DLLTOOL} -m i386 --kill-at -d ${TARVEX_MSVC_DEF} -D tarvex.dll -l ${TARVEX_MSVC_IMPLIB}
    COMMENT "Import libraries of tarvex.dll with the __stdcall names" VERBATIM)
else()
  add_custom_command(TARGET tarvex POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${TARVEX_DEF_FILE} ${TARVEX_MSVC_DEF}
    COMMAND ${TARVEX_LLVM_DLLTOOL} -m i386:x86-64 -d ${TARVEX_MSVC_DEF} -D tarvex.dll -l ${TARVEX_MSVC_IMPLIB}
    COMMENT "MSVC import library of tarvex.dll" VERBATIM)
endif()

# The DLL without its debug information (15 MB become under 1 MB); the
# symbols go to tarvex.dll.debug beside it, which the DLL names in its
# .gnu_debuglink section so that a debugger finds them. The build folder's
# DLL is the stripped one, so the tests run what is shipped.
add_custom_command(TARGET tarvex POST_BUILD
  COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:tarvex> $<TARGET_FILE:tarvex>.debug
  COMMAND ${CMAKE_OBJCOPY} --strip-all $<TARGET_FILE:tarvex>
  COMMAND ${CMAKE_COMMAND} -E chdir $<TARGET_FILE_DIR:tarvex>
          ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE_NAME:tarvex>.debug $<TARGET_FILE_NAME:tarvex>
  COMMENT "Debug information of tarvex.dll into tarvex.dll.debug" VERBATIM)

# The tests link the layers' static libraries, not the DLL: the header's
# functions are then plain functions of the program.
target_compile_definitions(tarvex_static INTERFACE TARVEX_STATIC)

# The install has the package's layout (scripts/package-windows installs
# both architectures into one folder): bin/<arch>/ the DLL and its symbols,
# lib/<arch>/ the import libraries and the .def, include/, docs/ with the
# README and the VBA module.
install(TARGETS tarvex RUNTIME DESTINATION bin/${TARVEX_WINDOWS_ARCH}
  ARCHIVE DESTINATION lib/${TARVEX_WINDOWS_ARCH})
install(FILES $<TARGET_FILE:tarvex>.debug DESTINATION bin/${TARVEX_WINDOWS_ARCH})
install(FILES ${TARVEX_MSVC_IMPLIB} DESTINATION lib/${TARVEX_WINDOWS_ARCH})
install(FILES ${TARVEX_MSVC_DEF} DESTINATION lib/${TARVEX_WINDOWS_ARCH} RENAME tarvex.def)
install(FILES ${PROJECT_SOURCE_DIR}/include/tarvex.h DESTINATION include)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/examples/vba/Tarvex.bas DESTINATION docs)
