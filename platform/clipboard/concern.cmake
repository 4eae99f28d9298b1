# Tests of the clipboard, message boxes and the shell.
file(GLOB PLATFORM_CLIPBOARD_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/clipboard/tests/*_test.cpp)
vardelin_add_test(NAME platform_clipboard_tests SOURCES ${PLATFORM_CLIPBOARD_TESTS} LIBS platform)
