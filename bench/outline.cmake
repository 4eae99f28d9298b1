# The outline font engine's scan converter against FreeType on the same outlines.
if(TARGET outline_raster_harness)
  add_executable(vardelin-bench-outline ${CMAKE_CURRENT_LIST_DIR}/outline_bench.cpp)
  target_link_libraries(vardelin-bench-outline PRIVATE outline_raster_harness vardelincli)
endif()
