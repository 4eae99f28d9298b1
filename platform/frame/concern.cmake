# Tests of the frame bases: views, the splitter, status bar and rebar layout.
file(GLOB PLATFORM_FRAME_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/frame/tests/*_test.cpp)
if(PLATFORM_FRAME_TESTS)
  vardelin_add_test(NAME platform_frame_tests SOURCES ${PLATFORM_FRAME_TESTS} LIBS platform)
endif()
