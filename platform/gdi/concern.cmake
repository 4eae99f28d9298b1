# Tests of the graphics concern.
file(GLOB PLATFORM_GDI_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gdi/tests/*_test.cpp)
vardelin_add_test(NAME platform_gdi_tests SOURCES ${PLATFORM_GDI_TESTS} LIBS platform)
