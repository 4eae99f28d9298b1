# vardelin-entry: reads a served unit through the engine and shows its dictionaries' mark-up
# rules, tag-line walks and result lists (developer tool; tests of the entry layout use it from outside).
if(TARGET KTCommon AND TARGET UsbTether)
  find_package(PNG REQUIRED)
  add_executable(vardelin-entry ${CMAKE_CURRENT_LIST_DIR}/src/entry_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/entry_list.cpp ${CMAKE_CURRENT_LIST_DIR}/src/entry_render.cpp)
  # The program's own dictionary classes, so that the tool lays entries out as the program does.
  target_link_libraries(vardelin-entry PRIVATE customdict KTCommon toolsdictbuild vardelincli PNG::PNG)
  add_dependencies(vardelin-entry UsbTether)
endif()
