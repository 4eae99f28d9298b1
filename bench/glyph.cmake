# The whole glyph path of the outline font engine (RenderChar) against
# FreeType's load and render, on a TrueType font converted in memory.
if(TARGET toolsoutline)
  find_package(Freetype REQUIRED)
  add_executable(vardelin-bench-glyph ${CMAKE_CURRENT_LIST_DIR}/glyph_bench.cpp)
  target_link_libraries(vardelin-bench-glyph PRIVATE KTCommon toolsoutline Freetype::Freetype
    vardelincli)
endif()
