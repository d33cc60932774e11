# tavrel_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [DEPENDS <targets...>]
#                 [QT] [XSESSION] [WAYLAND] [MUTTER] [GNOME_SHELL] [KWIN] [KWIN_X11] [OWN_BUS]
#                 [SERIAL])
#
# One test executable, one ctest entry.
# QT       the test needs Qt: it runs with the offscreen platform, and gets a main() that creates
#          the application object before GoogleTest runs. A build without Qt has no such test.
# XSESSION the test runs in a private X session with a window manager (tests/support/xsession.sh)
#          instead of offscreen, for what only a real window system shows; from a folder of its
#          own, so that a settings file beside the program is its alone.
# WAYLAND  the same in a private Wayland session (tests/support/waylandsession.sh).
# MUTTER   the same in a private GNOME Wayland session (tests/support/muttersession.sh);
# GNOME_SHELL there with GNOME Shell itself as the compositor.
# KWIN     the same in a private KDE Plasma Wayland session (tests/support/kwinsession.sh);
# KWIN_X11 there on X11, in its Xwayland.
# OWN_BUS  the test runs on a private session bus of its own (dbus-run-session), so that what it
#          registers there never meets another test's players.
# SERIAL   no other test runs at the same time.
# DEPENDS  programs the test starts, built before it.
#
# On Linux every test runs through tests/support/run-test.sh, which takes from the superuser the
# rights that pass over file permissions, so locked files and folders are locked for every test.
function(tavrel_add_test)
  cmake_parse_arguments(T "QT;XSESSION;WAYLAND;MUTTER;GNOME_SHELL;KWIN;KWIN_X11;OWN_BUS;SERIAL" "NAME" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(T_QT AND NOT TAVREL_WITH_QT)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_QT)
    set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tavrel_qttestmain GTest::gtest GTest::gmock Qt6::Test)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${T_NAME} PRIVATE TAVREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               TAVREL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()

  if(WIN32)
    # Named by its target, so that ctest runs it through the cross build's emulator (Wine).
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  else()
    set(command $<TARGET_FILE:${T_NAME}>)
    if(T_XSESSION)
      set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}.d)
      list(PREPEND command ${PROJECT_SOURCE_DIR}/tests/support/xsession.sh)
    endif()
    if(T_WAYLAND)
      set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}.d)
      list(PREPEND command ${PROJECT_SOURCE_DIR}/tests/support/waylandsession.sh)
    endif()
    if(T_MUTTER OR T_GNOME_SHELL)
      set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}.d)
      if(T_GNOME_SHELL)
        list(PREPEND command --shell)
      endif()
      list(PREPEND command ${PROJECT_SOURCE_DIR}/tests/support/muttersession.sh)
    endif()
    if(T_KWIN OR T_KWIN_X11)
      set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}.d)
      if(T_KWIN_X11)
        list(PREPEND command --x11)
      endif()
      list(PREPEND command ${PROJECT_SOURCE_DIR}/tests/support/kwinsession.sh)
    endif()
    if(T_OWN_BUS)
      find_program(TAVREL_DBUS_RUN_SESSION dbus-run-session REQUIRED)
      list(PREPEND command ${TAVREL_DBUS_RUN_SESSION} --)
    endif()
    add_test(NAME ${T_NAME} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/run-test.sh ${command})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 300)
  if(T_QT)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  if(T_SERIAL)
    set_tests_properties(${T_NAME} PROPERTIES RUN_SERIAL TRUE)
  endif()
  # Two X sessions started at the same moment can race for a display and a window manager; one at
  # a time, beside the other tests.
  if(T_XSESSION)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK xsession)
  endif()
  # The Wayland client library keeps allocations past the end of the program in the sanitizer
  # build; the same window's leaks are checked in the offscreen and X session tests.
  if((T_WAYLAND OR T_MUTTER OR T_GNOME_SHELL OR T_KWIN OR T_KWIN_X11) AND TAVREL_SANITIZE)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
  endif()
endfunction()
