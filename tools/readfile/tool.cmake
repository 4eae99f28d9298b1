# vardelin-readfile: reads one unit file through the engine (connection,
# transport, unit socket), for the walkthrough and for developers.
if(TARGET KTCommon AND TARGET UsbTether)
  add_executable(vardelin-readfile ${CMAKE_CURRENT_LIST_DIR}/src/readfile_main.cpp)
  target_link_libraries(vardelin-readfile PRIVATE KTCommon vardelincli)
  add_dependencies(vardelin-readfile UsbTether)
endif()
