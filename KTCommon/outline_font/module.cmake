# Tests of the outline font engine (FreeType is the rasteriser's oracle here,
# never a dependency of the engine), its fuzz target and its benchmark harness.
find_package(Freetype REQUIRED)
set(OUTLINE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/outline_font)

add_library(outline_raster_harness STATIC ${OUTLINE_DIR}/tests/RasterHarness.cpp)
target_include_directories(outline_raster_harness PUBLIC ${OUTLINE_DIR}/tests)
target_link_libraries(outline_raster_harness PUBLIC KTCommon Freetype::Freetype)

vardelin_add_test(NAME outline_font_tests
  SOURCES ${OUTLINE_DIR}/tests/FontRaster_test.cpp
  LIBS outline_raster_harness)
# The line walk's oracle test reaches the renderer's own header.
target_include_directories(outline_font_tests PRIVATE ${OUTLINE_DIR}/src)

# Engine tests over fonts written by the outline font builder (tools/outline).
vardelin_add_test(NAME outline_engine_tests
  SOURCES ${OUTLINE_DIR}/tests/FontEngine_test.cpp
  LIBS KTCommon toolsoutline)
target_include_directories(outline_engine_tests PRIVATE ${OUTLINE_DIR}/tests)

# Deterministic garbage input (unit) and the libFuzzer target of the reader
# (clang only; over the engine compiled with coverage).
vardelin_add_test(NAME outline_garbage_tests
  SOURCES ${OUTLINE_DIR}/tests/FontGarbage_test.cpp
  LIBS KTCommon toolsoutline)
target_include_directories(outline_garbage_tests PRIVATE ${OUTLINE_DIR}/tests)
target_compile_definitions(outline_garbage_tests PRIVATE
  OUTLINE_TABLES_DESC="${PROJECT_SOURCE_DIR}/tools/outline/tests/data/glyph-tables.desc"
  UNIT_TABLES_DESC="${PROJECT_SOURCE_DIR}/tools/outline/tests/data/unit-tables.desc")
vardelin_add_fuzz(NAME outline_font_fuzz
  SOURCES ${OUTLINE_DIR}/fuzz/outline_font_fuzz.cpp
  INSTRUMENTED KTCommon
  INCLUDES ${OUTLINE_DIR}/include ${OUTLINE_DIR}/tests
  CORPUS ${OUTLINE_DIR}/fuzz/corpus)
# The wrapper as the glyph server drives it, over fonts with the per-size and per-glyph tables.
vardelin_add_fuzz(NAME outline_lib_fuzz
  SOURCES ${OUTLINE_DIR}/fuzz/outline_lib_fuzz.cpp
  INSTRUMENTED KTCommon
  INCLUDES ${OUTLINE_DIR}/include ${OUTLINE_DIR}/tests
  CORPUS ${OUTLINE_DIR}/fuzz/lib_corpus)

# Glyph loading and assembly over built fonts, and the driver against FreeType
# on 2,000 glyphs converted from IPA Gothic at three sizes (under a second).
vardelin_test_apart(${OUTLINE_DIR}/tests/FontGlyphData_test.cpp
  ${OUTLINE_DIR}/tests/FontUnitFaces_test.cpp)
vardelin_add_test(NAME outline_glyph_tests
  SOURCES ${OUTLINE_DIR}/tests/FontGlyph_test.cpp ${OUTLINE_DIR}/tests/FontHint_test.cpp
    ${OUTLINE_DIR}/tests/FontGlyphData_test.cpp ${OUTLINE_DIR}/tests/FontPartGlyph_test.cpp
    ${OUTLINE_DIR}/tests/FontUnitFaces_test.cpp
  LIBS KTCommon toolsoutline outline_raster_harness)
target_include_directories(outline_glyph_tests PRIVATE ${OUTLINE_DIR}/tests)
# The fixture of the unit-font tables and the demo's stroke glyphs.
target_compile_definitions(outline_glyph_tests PRIVATE
  UNIT_TABLES_DESC="${PROJECT_SOURCE_DIR}/tools/outline/tests/data/unit-tables.desc"
  STROKE_DEMO_SOURCE="${PROJECT_SOURCE_DIR}/tools/outline/demo/stroke-demo.txt")

# Stroke programs, size adjustment and separation over fonts written by
# vardelin-mkstroke's assembler (the demo unit's stroke glyphs among them).
vardelin_add_test(NAME outline_stroke_tests
  SOURCES ${OUTLINE_DIR}/tests/FontStroke_test.cpp ${OUTLINE_DIR}/tests/FontStrokeDraw_test.cpp
  LIBS KTCommon toolsoutline outline_raster_harness)
target_include_directories(outline_stroke_tests PRIVATE ${OUTLINE_DIR}/tests)
target_compile_definitions(outline_stroke_tests PRIVATE
  STROKE_DEMO_SOURCE="${PROJECT_SOURCE_DIR}/tools/outline/demo/stroke-demo.txt")

# Bit-identity of the renderer: checksums of the coverage bytes of IPA glyphs
# (scan converter and whole driver) and of the demo's stroke glyphs.
vardelin_add_test(NAME outline_golden_tests
  SOURCES ${OUTLINE_DIR}/tests/FontGolden_test.cpp
  LIBS KTCommon toolsoutline outline_raster_harness)
target_include_directories(outline_golden_tests PRIVATE ${OUTLINE_DIR}/tests)
target_compile_definitions(outline_golden_tests PRIVATE
  STROKE_DEMO_SOURCE="${PROJECT_SOURCE_DIR}/tools/outline/demo/stroke-demo.txt")
