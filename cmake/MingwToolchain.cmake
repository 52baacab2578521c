# The settings the two Windows cross builds share: Debian's mingw-w64 -posix
# compilers (their C++ runtime has std::mutex and std::thread) for
# TARVEX_MINGW_TRIPLET, which the toolchain file that includes this sets.
set(CMAKE_C_COMPILER ${TARVEX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVEX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVEX_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${TARVEX_MINGW_TRIPLET}-objdump)
set(CMAKE_DLLTOOL ${TARVEX_MINGW_TRIPLET}-dlltool)
set(CMAKE_OBJCOPY ${TARVEX_MINGW_TRIPLET}-objcopy)

set(CMAKE_FIND_ROOT_PATH /usr/${TARVEX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine; the caller picks the prefix (WINEPREFIX).
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TARVEX_WINE_PROGRAM wine)
  if(TARVEX_WINE_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TARVEX_WINE_PROGRAM})
  endif()
endif()
