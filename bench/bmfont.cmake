# Glyphs per second from the bitmap font archives against FreeType on the same characters.
if(TARGET toolsbmfont)
  find_package(CLI11 CONFIG REQUIRED)
  add_executable(vardelin-bench-bmfont ${CMAKE_CURRENT_LIST_DIR}/bmfont_bench.cpp)
  target_link_libraries(vardelin-bench-bmfont PRIVATE toolsbmfont KTCommon CLI11::CLI11 vardelincli)
endif()
