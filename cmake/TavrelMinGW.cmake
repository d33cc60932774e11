# Included right after project(Tavrel) in the MinGW cross build (see mingw-w64-x86_64.cmake).

# GoogleTest is built for the target from its sources (Debian's package googletest), since the
# host's libraries cannot be linked into Windows programs. tests/ then finds it as usual.
# (The option TAVREL_BUILD_TESTS is declared later, so unset means on.)
if((NOT DEFINED TAVREL_BUILD_TESTS OR TAVREL_BUILD_TESTS) AND NOT TARGET GTest::gtest)
  set(TAVREL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
  if(NOT EXISTS ${TAVREL_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${TAVREL_GTEST_SOURCE_DIR} (Debian package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${TAVREL_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
  # find_package(GTest) takes the targets above.
  set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-gtest CACHE PATH "" FORCE)
endif()

# With Qt the programs need the MinGW runtime DLLs, which the compiler knows where to find.
set(TAVREL_MINGW_RUNTIME_DLLS)
if(TAVREL_QT_PREFIX)
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(path "${path}" REALPATH)
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "${dll} of the MinGW toolchain not found")
    endif()
    list(APPEND TAVREL_MINGW_RUNTIME_DLLS ${path})
  endforeach()
endif()

# ctest runs each .exe through Wine in the build's own prefix with the Japanese code page
# (tools/windows/wine-run.sh prepares the prefix on first use), finding Qt's and the runtime's
# DLLs where they lie.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TAVREL_WINE NAMES wine64 wine PATHS /usr/lib/wine)
  if(TAVREL_WINE)
    set(TAVREL_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix the tests run in")
    set(TAVREL_WINE_RUN ${PROJECT_SOURCE_DIR}/tools/windows/wine-run.sh --wine=${TAVREL_WINE})
    if(TAVREL_QT_PREFIX)
      list(APPEND TAVREL_WINE_RUN --path=${TAVREL_QT_PREFIX}/bin)
      foreach(dll ${TAVREL_MINGW_RUNTIME_DLLS})
        get_filename_component(dir ${dll} DIRECTORY)
        list(APPEND TAVREL_WINE_RUN --path=${dir})
      endforeach()
      list(REMOVE_DUPLICATES TAVREL_WINE_RUN)
    endif()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVREL_WINE_RUN} --prefix=${TAVREL_WINEPREFIX})
  endif()
endif()
