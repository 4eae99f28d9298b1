# Bitmap font packages: the builder library (for tests and the demo unit) and
# vardelin-mkbmfont, which renders an outline font through FreeType into one.
# FreeType is a dependency of this tool only.
find_package(Freetype REQUIRED)

add_library(toolsbmfont STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/BitmapFontBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CharTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/FixedTexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GlyphRender.cpp)
target_include_directories(toolsbmfont PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include
  ${PROJECT_SOURCE_DIR}/KTCommon/display/include)
target_link_libraries(toolsbmfont PUBLIC platform Freetype::Freetype vardelincli)

add_executable(vardelin-mkbmfont ${CMAKE_CURRENT_LIST_DIR}/src/mkbmfont_main.cpp)
target_link_libraries(vardelin-mkbmfont PRIVATE toolsbmfont toolsfonttables vardelincli)

vardelin_add_test(NAME tools_bmfont_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/BitmapFontBuilder_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/FontArchiveGarbage_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/FontArchiveEngine_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/FixedTexts_test.cpp
  LIBS toolsbmfont KTCommon Freetype::Freetype)
target_include_directories(tools_bmfont_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support
  ${PROJECT_SOURCE_DIR}/KTCommon/display/fuzz ${PROJECT_SOURCE_DIR}/KTCommon/search/tests
  ${PROJECT_SOURCE_DIR}/KTCommon/core/tests/filecache)
target_compile_definitions(tools_bmfont_tests PRIVATE
  VARDELIN_MKBMFONT="$<TARGET_FILE:vardelin-mkbmfont>"
  IPA_GOTHIC="/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf")
add_dependencies(tools_bmfont_tests vardelin-mkbmfont)
