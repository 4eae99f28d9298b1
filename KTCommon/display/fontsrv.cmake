# The glyph server as a whole (label unit): bitmap packages from tools/bmfont,
# a Unicode font from tools/ucfont and IPA Gothic converted by tools/outline,
# served through the engine's block cache over an in-memory unit.
file(GLOB FONTSRV_TESTS CONFIGURE_DEPENDS ${DISPLAY_DIR}/tests/fontsrv/*_test.cpp)
vardelin_add_test(NAME display_fontsrv_tests
  SOURCES ${FONTSRV_TESTS}
  LIBS KTCommon toolsbmfont toolsucfont toolsoutline)
target_include_directories(display_fontsrv_tests PRIVATE ${DISPLAY_DIR}/tests/ucfont
  ${PROJECT_SOURCE_DIR}/KTCommon/search/tests ${PROJECT_SOURCE_DIR}/KTCommon/core/tests/filecache)
target_compile_definitions(display_fontsrv_tests PRIVATE
  IPA_GOTHIC="/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf")
