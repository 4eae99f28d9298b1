# Tests of drag and drop: files from the desktop, drags between the program's windows.
file(GLOB PLATFORM_DRAGDROP_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/dragdrop/tests/*_test.cpp)
if(PLATFORM_DRAGDROP_TESTS)
  vardelin_add_test(NAME platform_dragdrop_tests SOURCES ${PLATFORM_DRAGDROP_TESTS} LIBS platform)
endif()
