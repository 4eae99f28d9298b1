# Unicode fonts and outline-font glyphs: their tests (label unit; fonts built
# by tools/ucfont and tools/outline, files served through the engine's block
# cache over an in-memory unit), the garbage-input test of the Unicode font
# reader and its fuzz target (clang only).
find_package(Freetype REQUIRED)
set(UCFONT_TEST_INCLUDES ${DISPLAY_DIR}/tests/ucfont ${DISPLAY_DIR}/fuzz
  ${PROJECT_SOURCE_DIR}/KTCommon/search/tests ${PROJECT_SOURCE_DIR}/KTCommon/core/tests/filecache)

file(GLOB UCFONT_TESTS CONFIGURE_DEPENDS ${DISPLAY_DIR}/tests/ucfont/*_test.cpp)
vardelin_add_test(NAME display_ucfont_tests
  SOURCES ${UCFONT_TESTS}
  LIBS KTCommon toolsucfont toolsoutline Freetype::Freetype)
target_include_directories(display_ucfont_tests PRIVATE ${UCFONT_TEST_INCLUDES})
target_compile_definitions(display_ucfont_tests PRIVATE
  VARDELIN_MKUCFONT="$<TARGET_FILE:vardelin-mkucfont>"
  IPA_GOTHIC="/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf")
add_dependencies(display_ucfont_tests vardelin-mkucfont)

vardelin_add_fuzz(NAME display_ucfont_fuzz
  SOURCES ${DISPLAY_DIR}/fuzz/UCFontFuzz.cpp
  INSTRUMENTED KTCommon
  INCLUDES ${UCFONT_TEST_INCLUDES} ${DISPLAY_DIR}/include
  CORPUS ${DISPLAY_DIR}/fuzz/ucfont-corpus)
