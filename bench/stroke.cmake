# A stroke glyph whose program drives its registers to 32-bit values and takes normals over
# them, against the plain stroke, through the outline font wrapper.
if(TARGET toolsoutline)
  add_executable(vardelin-bench-stroke ${CMAKE_CURRENT_LIST_DIR}/stroke_bench.cpp)
  target_link_libraries(vardelin-bench-stroke PRIVATE KTCommon toolsoutline vardelincli)
endif()
