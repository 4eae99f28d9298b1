# Glyphs per second from the bitmap font archives and from the whole glyph server on
# the demo unit (the unit emulator in this process, the real transport beside the
# program), against FreeType on the same characters.
if(TARGET toolsbmfont AND TARGET unitemu AND TARGET UsbTether)
  add_executable(vardelin-bench-bmfont ${CMAKE_CURRENT_LIST_DIR}/bmfont_bench.cpp)
  target_link_libraries(vardelin-bench-bmfont PRIVATE toolsbmfont KTCommon unitemu vardelincli)
  add_dependencies(vardelin-bench-bmfont UsbTether)
endif()
