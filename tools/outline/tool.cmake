# Outline font builder: library for tests, vardelin-mkoutline for unit images.
# FreeType is a dependency of this tool (the TrueType converter) only.
find_package(Freetype REQUIRED)

add_library(toolsoutline STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/OutlineFontBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/OutlineDescription.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/OutlineTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/TrueTypeImport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/StrokeAssembler.cpp)
target_include_directories(toolsoutline PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include
  ${PROJECT_SOURCE_DIR}/KTCommon/outline_font/include)
target_link_libraries(toolsoutline PUBLIC Freetype::Freetype vardelincli)

add_executable(vardelin-mkoutline ${CMAKE_CURRENT_LIST_DIR}/src/mkoutline_main.cpp)
target_link_libraries(vardelin-mkoutline PRIVATE toolsoutline vardelincli)

vardelin_add_test(NAME tools_outline_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/OutlineFontBuilder_test.cpp
  LIBS toolsoutline KTCommon)
target_compile_definitions(tools_outline_tests PRIVATE
  VARDELIN_MKOUTLINE="$<TARGET_FILE:vardelin-mkoutline>"
  IPA_GOTHIC="/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"
  OUTLINE_TABLES_DESC="${CMAKE_CURRENT_LIST_DIR}/tests/data/glyph-tables.desc"
  DEMO_OUTLINE_FONT="${PROJECT_SOURCE_DIR}/scripts/demo-outline-font")
add_dependencies(tools_outline_tests vardelin-mkoutline)

# Stroke fonts: stroke programs and size adjustment programs from their
# assembly form (tools/outline/README.md), vardelin-mkstroke and its tests.
add_executable(vardelin-mkstroke ${CMAKE_CURRENT_LIST_DIR}/src/mkstroke_main.cpp)
target_link_libraries(vardelin-mkstroke PRIVATE toolsoutline vardelincli)

vardelin_add_test(NAME tools_stroke_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/StrokeAssembler_test.cpp
  LIBS toolsoutline KTCommon)
target_compile_definitions(tools_stroke_tests PRIVATE
  VARDELIN_MKSTROKE="$<TARGET_FILE:vardelin-mkstroke>"
  STROKE_DEMO_SOURCE="${CMAKE_CURRENT_LIST_DIR}/demo/stroke-demo.txt")
add_dependencies(tools_stroke_tests vardelin-mkstroke)
