# The entry-text decoder against the unit emulator (in this process) through
# the real transport and the block cache.
if(TARGET KTCommon AND TARGET unitemu AND TARGET UsbTether AND TARGET toolsdictbuild)
  add_executable(vardelin-bench-datafile ${CMAKE_CURRENT_LIST_DIR}/datafile_bench.cpp)
  target_link_libraries(vardelin-bench-datafile PRIVATE KTCommon unitemu toolsdictbuild vardelincli)
  add_dependencies(vardelin-bench-datafile UsbTether)
endif()
