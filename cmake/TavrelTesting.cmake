# tavrel_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [QT])
#
# One test executable, one ctest entry. QT tests run with the offscreen platform inside the
# private D-Bus session that the test command starts, and get a main() that creates the
# application object before GoogleTest runs.
function(tavrel_add_test)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS" ${ARGN})
  if(T_QT AND NOT TAVREL_WITH_QT)
    return()  # a build without Qt (the Windows cross build) has no Qt tests
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_QT)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tavrel_qttestmain GTest::gtest GTest::gmock Qt6::Test)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE TAVREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               TAVREL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 300)
  if(T_QT)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
