# The entry layout against the unit emulator (in this process) through the real
# transport and the block cache, next to the decoder's time for the same lines.
if(TARGET KTCommon AND TARGET unitemu AND TARGET UsbTether AND TARGET toolsdictbuild)
  add_executable(vardelin-bench-layout ${CMAKE_CURRENT_LIST_DIR}/layout_bench.cpp)
  target_link_libraries(vardelin-bench-layout PRIVATE KTCommon unitemu toolsdictbuild vardelincli)
  add_dependencies(vardelin-bench-layout UsbTether)
endif()
