# The headword search on the demo unit's largest dictionary (scripts/demo-unit
# builds it) against the unit emulator in this process through the real
# transport and the block cache.
if(TARGET KTCommon AND TARGET unitemu AND TARGET UsbTether AND TARGET toolsdictbuild)
  add_executable(vardelin-bench-search ${CMAKE_CURRENT_LIST_DIR}/search_bench.cpp)
  target_link_libraries(vardelin-bench-search PRIVATE KTCommon unitemu toolsdictbuild vardelincli)
  add_dependencies(vardelin-bench-search UsbTether)
endif()
