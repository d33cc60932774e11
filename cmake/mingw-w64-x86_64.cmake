# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which the C++
# standard library's threads need). The whole program, against Qt built for Windows by
# tools/windows/build-qt.sh:
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DTAVREL_QT_PREFIX="$(tools/windows/build-qt.sh)"
#
# or only what lies below the window, with no Qt: -DTAVREL_WITH_QT=OFF instead. Without Qt the
# programs are linked statically, so each .exe runs on its own; with Qt, whose libraries are DLLs,
# they use the MinGW runtime DLLs as Qt does, so the process holds one C++ runtime. When Wine is
# installed, ctest runs the tests through it.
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

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAVREL_QT_PREFIX)
if(TAVREL_QT_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${TAVREL_QT_PREFIX})
  # Qt's code generators (moc, rcc, uic) are the host's, of the same version.
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
else()
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()

# After project(Tavrel): GoogleTest for the target, and Wine as the emulator that runs the tests.
set(CMAKE_PROJECT_Tavrel_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/TavrelMinGW.cmake)
