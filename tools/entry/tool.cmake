# vardelin-entry: reads a served unit through the engine and shows its dictionaries' mark-up
# rules and tag-line walks (developer tool; tests of the entry layout use it from outside).
if(TARGET KTCommon AND TARGET UsbTether)
  add_executable(vardelin-entry ${CMAKE_CURRENT_LIST_DIR}/src/entry_main.cpp)
  target_link_libraries(vardelin-entry PRIVATE KTCommon toolsdictbuild vardelincli)
  add_dependencies(vardelin-entry UsbTether)
endif()
