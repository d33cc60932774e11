# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which the C++
# standard library's threads need):
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DTAVREL_WITH_QT=OFF
#
# Programs are linked statically, so each .exe runs on its own (and under Wine) without the
# MinGW runtime DLLs beside it. When Wine is installed, ctest runs the tests through it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAVREL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAVREL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVREL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVREL_MINGW_TRIPLET}-windres)

# Libraries, headers and packages come from the target's sysroot only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TAVREL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# After project(Tavrel): GoogleTest for the target, and Wine as the emulator that runs the tests.
set(CMAKE_PROJECT_Tavrel_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/TavrelMinGW.cmake)
