# The desktop program typing into its panes on the demo unit, served by the unit emulator in
# this process through the real transport.
if(TARGET desktop AND TARGET unitemu AND TARGET UsbTether)
  add_executable(vardelin-bench-desktop ${CMAKE_CURRENT_LIST_DIR}/desktop_bench.cpp)
  target_link_libraries(vardelin-bench-desktop PRIVATE desktop unitemu vardelincli)
  target_compile_definitions(vardelin-bench-desktop PRIVATE VARDELIN_BENCH_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(vardelin-bench-desktop UsbTether)
endif()
