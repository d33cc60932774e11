# GoogleTest as built from source inside the MinGW cross build (TavrelMinGW.cmake).
foreach(lib gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${lib})
    set(GTest_FOUND FALSE)
    set(GTest_NOT_FOUND_MESSAGE "GTest::${lib} is not built in this project")
    return()
  endif()
endforeach()
set(GTest_FOUND TRUE)
