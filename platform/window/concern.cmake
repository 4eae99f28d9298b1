# Tests of the window system (windows, messages, loops, resources).
file(GLOB PLATFORM_WINDOW_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/window/tests/*_test.cpp)
vardelin_add_test(NAME platform_window_tests SOURCES ${PLATFORM_WINDOW_TESTS} LIBS platform)
