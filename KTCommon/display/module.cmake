# Drawing surface: the picture decoders' libraries, the module's tests
# (label unit, one headless-window test among them), the garbage-input test of
# the picture decoders and bitmap readers, and their fuzz target (clang only).
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
target_link_libraries(KTCommon PRIVATE JPEG::JPEG GIF::GIF)

set(DISPLAY_DIR ${CMAKE_CURRENT_SOURCE_DIR}/display)
find_package(PkgConfig REQUIRED)
pkg_check_modules(DISPLAY_TEST_PNG REQUIRED IMPORTED_TARGET libpng)

file(GLOB DISPLAY_TESTS CONFIGURE_DEPENDS ${DISPLAY_DIR}/tests/*_test.cpp)
vardelin_add_test(NAME display_tests
  SOURCES ${DISPLAY_TESTS} ${DISPLAY_DIR}/tests/TestPictures.cpp
  LIBS KTCommon JPEG::JPEG GIF::GIF PkgConfig::DISPLAY_TEST_PNG)
target_include_directories(display_tests PRIVATE ${DISPLAY_DIR}/tests ${DISPLAY_DIR}/fuzz)

vardelin_add_fuzz(NAME display_picture_fuzz
  SOURCES ${DISPLAY_DIR}/fuzz/PictureFuzz.cpp
  INSTRUMENTED KTCommon
  INCLUDES ${DISPLAY_DIR}/include ${DISPLAY_DIR}/fuzz
  CORPUS ${DISPLAY_DIR}/fuzz/corpus)

# The glyph server's tables (code types, extended attributes, replacement strings,
# external characters and images, the Shift_JIS table) read through the engine's file
# cache from in-memory unit files built by tools/fonttables; their garbage-input test
# and fuzz target (clang only).
set(DISPLAY_TABLE_TEST_INCLUDES ${DISPLAY_DIR}/tests/fonttables ${DISPLAY_DIR}/fuzz
  ${CMAKE_CURRENT_SOURCE_DIR}/search/tests ${CMAKE_CURRENT_SOURCE_DIR}/core/tests/filecache)
file(GLOB DISPLAY_TABLE_TESTS CONFIGURE_DEPENDS ${DISPLAY_DIR}/tests/fonttables/*_test.cpp)
vardelin_add_test(NAME display_fonttables_tests SOURCES ${DISPLAY_TABLE_TESTS}
  LIBS KTCommon toolsfonttables)
target_include_directories(display_fonttables_tests PRIVATE ${DISPLAY_TABLE_TEST_INCLUDES})
target_compile_definitions(display_fonttables_tests PRIVATE
  VARDELIN_MKFONTTABLES="$<TARGET_FILE:vardelin-mkfonttables>")
add_dependencies(display_fonttables_tests vardelin-mkfonttables)
vardelin_add_fuzz(NAME display_fonttables_fuzz
  SOURCES ${DISPLAY_DIR}/fuzz/FontTablesFuzz.cpp
  INSTRUMENTED KTCommon
  INCLUDES ${DISPLAY_TABLE_TEST_INCLUDES} ${CMAKE_CURRENT_SOURCE_DIR}/core/src
  CORPUS ${DISPLAY_DIR}/fuzz/tables_corpus)

# The bitmap font archive reader's fuzz target (clang only); its garbage-input
# test and seed corpus writer are in tools/bmfont, next to the package builder.
vardelin_add_fuzz(NAME display_fontarchive_fuzz
  SOURCES ${DISPLAY_DIR}/fuzz/FontArchiveFuzz.cpp
  INSTRUMENTED KTCommon
  INCLUDES ${DISPLAY_DIR}/include ${DISPLAY_DIR}/fuzz
  CORPUS ${DISPLAY_DIR}/fuzz/fontarchive-corpus)

# Unicode fonts and outline glyphs: their tests and fuzz target (ucfont.cmake).
include(${DISPLAY_DIR}/ucfont.cmake)

# The glyph server over all its fonts: its tests (fontsrv.cmake).
include(${DISPLAY_DIR}/fontsrv.cmake)
